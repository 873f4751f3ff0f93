#include <gtest/gtest.h>

#include "events/event_world.h"
#include "media/pictures/game_picture_list.h"
#include "media/media_test_support.h"

namespace {

using world::Program;
using world::V;

class PictureCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world::Reset();
    savedDataPath = dataPath;
    dataPath = (dir.path() / "Data").string() + "/";
    media_test::WritePngAt(dir.path() / "Data/a.png", 8, 8, 0xFFFFFFFFu);
    pictureList.Reset(true);
  }
  void TearDown() override {
    pictureList.Reset(true);
    dataPath = savedDataPath;
    eventErrorSink = nullptr;
  }
  // Command 150 with arguments 1.. as given (the code first).
  static std::vector<int> Args(std::vector<int> rest) {
    rest.insert(rest.begin(), 150);
    return rest;
  }
  Game_Picture* Find(int n) {
    for (Game_Picture& p : pictureList.pictures)
      if (p.number == n) return &p;
    return nullptr;
  }

  pyrel_test::TempDir dir;
  std::string savedDataPath;
};

TEST_F(PictureCommandTest, ShowDecodesRangeColourZoomAndDelay) {
  // word: show, kind 0, blend 1 (bits 8-11), anchor 1 (bits 12-15), relative, zoom mode 3, range.
  const int word = 0 | (1 << 8) | (1 << 12) | (1 << 16) | (3 << 20) | (1 << 24);
  Program p;
  p.Let(V + 1, 40);
  p.Op(Args({word, 10, 0, 1, 1, 1, 200, V + 1, 20, 150, 0, 0, (1 << 25), 0, 8, 50, 100, 250, 75}), {"a.png"});
  world::RunAsCommon(p);
  ASSERT_EQ(pictureList.pictures.size(), 3u);  // 8 to 10
  Game_Picture& q = *Find(8);
  EXPECT_EQ(q.xTarget, 40);  // argument 8 read as a value
  EXPECT_EQ(q.yTarget, 20);
  EXPECT_EQ(q.opacityTarget, 200);
  EXPECT_EQ(q.blendType, 1);
  EXPECT_EQ(q.anchor, 1);
  EXPECT_EQ(q.zoomXTarget, 150);
  EXPECT_EQ(q.zoomYTarget, 75);
  // Colour from arguments 16-18, each clamped to 0..200.
  EXPECT_EQ(q.colorTarget[0], -127);
  EXPECT_EQ(q.colorTarget[1], 0);
  EXPECT_EQ(q.colorTarget[2], 255);
  EXPECT_EQ(q.shownCommonEventId, 1);

  // Delay and zoom mode 4 (both kept).
  pictureList.Reset(true);
  world::Reset();
  Program d;
  d.Op(Args({4 << 20, 3, 0, 1, 1, 0, 0, 0, 0, 100, 0, 0, 0x646464, 6}), {"a.png"});
  world::RunAsCommon(d);
  ASSERT_EQ(pictureList.pictures.size(), 1u);
  ASSERT_EQ(pictureList.pictures[0].delayedCommands.size(), 1u);
  EXPECT_EQ(pictureList.pictures[0].delayedCommands[0][0], 6);
  EXPECT_EQ(pictureList.pictures[0].delayedCommands[0][10], -1000000);
}

TEST_F(PictureCommandTest, WindowShowsAndShortCommands) {
  Program p;
  p.Op(Args({3 << 4, 2, 0, 40, 20, 1, 255}), {"<SQUARE>"});
  p.Op(Args({0, 5}), {"a.png"});  // a command of two arguments shows picture 5
  world::RunAsCommon(p);
  ASSERT_NE(Find(2), nullptr);
  EXPECT_TRUE(Find(2)->isWindow);
  EXPECT_EQ(Find(2)->splitX, 40);
  ASSERT_NE(Find(5), nullptr);
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(PictureCommandTest, MoveEraseStringsInfoAndPictureText) {
  Program p;
  p.Let(V + 1, 42);
  p.Op(Args({0, 3, 0, 1, 1, 1, 255, 0, 0, 100}), {"a.png"});
  p.Op(Args({2 << 4, 4, 0, 0, 0, 1, 255, 10, 10, 100}), {"v=\\v[1]"});
  // Move picture 3 by (5, 6) relative over 0 frames with zoom mode 4 (kept).
  p.Op(Args({1 | (1 << 16) | (4 << 20), 3, 0, 0, 0, -1000000, -1000000, 5, 6, 300, 0, 0, 0x646464}));
  // Picture info: 124 kind 4 (bits 12-15) into V2 (x of 3), V3 (shown 9 of a missing 8).
  p.Op({124, V + 2, 4 << 12, 3, 0});
  p.Op({124, V + 3, 4 << 12, 8, 9});
  p.Op({124, V + 4, 4 << 12, 8, 0});
  // Erase picture 4 with a delay of 2 through the range form (bit 24), ending at 4.
  p.Op(Args({2 | (1 << 24), 4, 0, 2, 0, 4}));
  world::RunAsCommon(p);
  ASSERT_NE(Find(3), nullptr);
  EXPECT_EQ(Find(3)->xTarget, 5);
  EXPECT_EQ(Find(3)->zoomXTarget, 100);
  EXPECT_EQ(world::Var(2), 5);
  EXPECT_EQ(world::Var(3), 0);
  EXPECT_EQ(world::Var(4), -1);
  ASSERT_NE(Find(4), nullptr);
  EXPECT_TRUE(Find(4)->isString);
  EXPECT_EQ(pictureList.GetText(4), "v=42");
  EXPECT_EQ(Find(4)->delayedCommands.size(), 1u);
  for (int i = 0; i < 4; ++i) pictureList.Update();
  EXPECT_EQ(Find(4), nullptr);
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(PictureCommandTest, EffectCommandOnAReversedRangeAndClearingDelays) {
  for (int n : {1, 2, 3}) pictureList.ShowRangeFromText(n, n, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0,
                                                        0x646464, 9, false, false);
  Program p;
  p.Op({290, 0 | (0 << 4), 10, 3, 2, 200, 0, 0});  // flash on 3..2
  p.Op(Args({3 | (1 << 24), 1, 2}));                 // clear the delays of 1..2
  world::RunAsCommon(p);
  EXPECT_EQ(Find(1)->flashFrames, 0);
  EXPECT_EQ(Find(2)->flashFrames, 10);
  EXPECT_EQ(Find(3)->flashFrames, 10);
  EXPECT_TRUE(Find(1)->delayedCommands.empty());
  EXPECT_TRUE(Find(2)->delayedCommands.empty());
  EXPECT_EQ(Find(3)->delayedCommands.size(), 1u);
}

}  // namespace

namespace {

TEST(PictureWatchLines, WatchedPicturesAreLoggedInTestPlay) {
  world::Reset();
  pictureList.Reset(true);
  pictureWatchNumbers = {5};
  debugWindowOpen = 1;
  testPlay = 1;
  debugLogText.clear();
  uiLanguage = 1;
  Game_Picture p;
  p.number = 5;
  p.Move(1, 1, -1000000, -1000000, 15, 0, -1000000, -1000000, -1000000, 0x1000000, 3, false);
  ASSERT_EQ(p.delayedTexts.size(), 1u);
  ASSERT_EQ(p.delayedTexts[0].size(), 2u);
  EXPECT_EQ(p.delayedTexts[0][1].rfind("# PictureWatch=> 5 <Move/D>\r\n     -->[", 0), 0u) << p.delayedTexts[0][1];
  // The line reaches the debug log when the delayed move runs.
  for (int i = 0; i < 4; ++i) p.Update();
  EXPECT_NE(debugLogText.find("PictureWatch=> 5"), std::string::npos);
  // An unwatched picture's line is empty.
  Game_Picture q;
  q.number = 6;
  EXPECT_EQ(q.WatchLine(1), "");
  pictureWatchNumbers.clear();
  debugWindowOpen = 0;
  testPlay = 0;
  debugLogText.clear();
}

}  // namespace
