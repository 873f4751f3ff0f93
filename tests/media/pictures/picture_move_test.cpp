#include <gtest/gtest.h>

#include <climits>

#include "media/picture_support.h"

namespace {

using namespace media_test;

constexpr int kKeep = -1000000;
constexpr int kWhite = 0x646464;

class PictureMoveTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WritePng("a.png", 64, 32, 0xFFFFFFFFu);
  }
  Game_Picture& Idle(int n = 1, int x = 0, int y = 0) {
    Show(n, "a.png", x, y);
    pictureList.Update();  // counter 0 -> -1
    return *Find(n);
  }
  static void MoveTo(Game_Picture& p, int x, int y, int frames, bool relative = false) {
    p.Move(x, y, kKeep, kKeep, 15, frames, kKeep, kKeep, kKeep, 0x1000000, 0, relative);
  }
};

TEST_F(PictureMoveTest, MovesStartFromTheValueInFlight) {
  Game_Picture& p = Idle(1, 100, 0);
  // Two relative moves by 10 in one frame: the second starts from the first's value in flight.
  MoveTo(p, 10, 0, 10, true);
  MoveTo(p, 10, 0, 10, true);
  EXPECT_EQ(p.xOrigin, 101);
  EXPECT_EQ(p.xTarget, 111);
  EXPECT_EQ(p.GetInfo(0), 101);

  // A move issued at 11 of 20 counts down to 10 and starts from halfway.
  Game_Picture& q = Idle(2, 0, 0);
  q.Move(101, 0, kKeep, kKeep, 15, 20, 201, 201, kKeep, 0x1000000, 0, false);
  for (int i = 0; i < 9; ++i) pictureList.Update();
  EXPECT_EQ(q.frameCounter, 11);
  MoveTo(q, 0, 0, 5);
  EXPECT_EQ(q.xOrigin, 50);  // 101 / 2 truncated
  EXPECT_DOUBLE_EQ(q.zoomXOrigin, 150.5);

  // A move of 0 frames shows its targets at once; the next update makes the counter -1.
  MoveTo(q, 7, 8, 0);
  EXPECT_EQ(q.GetInfo(0), 7);
  pictureList.Update();
  EXPECT_EQ(q.frameCounter, -1);
}

// A move over any frame count of 0 or less shows its target once the counter is down.
TEST_F(PictureMoveTest, AMoveOverNoFramesEndsAtItsTarget) {
  for (int frames : {INT_MIN, -2000000000, -1, 0}) {
    Game_Picture& p = Idle(1, 10, 20);
    MoveTo(p, 300, 200, frames);
    pictureList.Update();
    EXPECT_EQ(p.frameCounter, -1) << frames;
    EXPECT_EQ(p.GetInfo(0), 300) << frames;
    EXPECT_EQ(p.GetInfo(1), 200) << frames;
    MoveTo(p, 5, 5, 10, true);
    EXPECT_EQ(p.xTarget, 305) << frames << ": the next move starts from the target";
  }
}

TEST_F(PictureMoveTest, KeepMarkersColoursAndThePatternCheck) {
  Game_Picture& p = Idle();
  p.Move(0, 0, kKeep, kKeep, 15, 0, 150, kKeep, kKeep, 150 * 65536 + 200 * 256 + 0, 0, false);
  EXPECT_EQ(p.zoomXTarget, 100);  // the zoom pair only together
  EXPECT_EQ(p.colorTarget[0], 127);
  EXPECT_EQ(p.colorTarget[1], 255);
  EXPECT_EQ(p.colorTarget[2], -255);
  p.Move(0, 0, kKeep, kKeep, 15, 0, kKeep, kKeep, kKeep, 0x1000000 | 6579300, 0, false);
  EXPECT_EQ(p.colorTarget[0], 127);  // bit 24 keeps
  p.Move(0, 0, kKeep, kKeep, 15, 0, kKeep, kKeep, kKeep, 6579300, 0, false);
  EXPECT_EQ(p.colorTarget[0], 0);

  pictureList.ShowRangeFromText(3, 3, "a.png", 2, 2, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kWhite, 0, false, false);
  Game_Picture& q = *Find(3);
  q.Move(0, 0, 4, kKeep, 15, 9, kKeep, kKeep, kKeep, 0x1000000, 0, false);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(q.frameTotal, 9);
  q.Move(30, 0, 5, kKeep, 15, 12, kKeep, kKeep, kKeep, 0x1000000, 0, false);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(q.pattern, 5);
  EXPECT_EQ(q.xTarget, 30);
  EXPECT_EQ(q.frameTotal, 9);  // the move was not started
}

TEST_F(PictureMoveTest, FourCornersFromTheRectangleAndAbsoluteMoves) {
  Game_Picture& p = Idle();
  p.anchor = p.anchorOrigin = 1;
  p.xTarget = p.xOrigin = 100;
  p.yTarget = p.yOrigin = 100;
  // Corners from the centre-anchored 64 x 32 rectangle (right and bottom add 0.5 at scale 1), then a
  // relative move by nothing keeps them.
  p.MoveEx(0, 0, 0, 0, 0, 0, 0, 0, kKeep, kKeep, 15, 0, kKeep, kKeep, kKeep, 0x1000000, 0, true);
  EXPECT_TRUE(p.freeTransform);
  const double xs[4] = {68, 132, 68, 132}, ys[4] = {84, 84, 116, 116};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.cornerXTarget[k], xs[k]) << k;
    EXPECT_EQ(p.cornerYTarget[k], ys[k]) << k;
  }
  EXPECT_EQ(p.GetInfo(13), 68);
  EXPECT_EQ(p.GetInfo(20), 116);
  // An absolute move places the truncated mean of the corners.
  pictureList.Update();
  MoveTo(p, 100, 50, 0);
  EXPECT_EQ(p.GetInfo(0), 100);
  EXPECT_EQ(p.GetInfo(1), 50);
  EXPECT_EQ(p.cornerXTarget[1] - p.cornerXTarget[0], 64);

  // A string picture is only moved to the first corner.
  pictureList.ShowRangeString(2, 2, "hi", 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kWhite, 0, false);
  Game_Picture& s = *Find(2);
  s.MoveEx(40, 41, 0, 0, 0, 0, 0, 0, kKeep, kKeep, 15, 0, kKeep, kKeep, kKeep, 0x1000000, 0, false);
  EXPECT_FALSE(s.freeTransform);
  EXPECT_EQ(s.xTarget, 40);
  EXPECT_EQ(s.yTarget, 41);
}

TEST_F(PictureMoveTest, EraseFadesOnceAndZeroFramesGoesAtOnce) {
  Game_Picture& p = Idle(1);
  p.Erase(10, 0, 0x1000000);
  EXPECT_TRUE(p.erasing);
  p.Erase(2, 0, 0x1000000);  // ignored
  EXPECT_EQ(p.frameTotal, 10);
  for (int i = 0; i < 9; ++i) pictureList.Update();
  EXPECT_EQ(pictureList.GetInfo(1, 9), 1);
  pictureList.Update();
  EXPECT_EQ(pictureList.GetInfo(1, 9), 0);  // removed in the frame its erase ran out

  Game_Picture& q = Idle(2);
  q.Erase(0, 0, 0x1000000);
  EXPECT_TRUE(q.erased);
  pictureList.Update();
  EXPECT_EQ(Find(2), nullptr);
  EXPECT_EQ(pictureImageCache.Find("a.png", 1, 1), -1);  // its name released and swept

  // At frame step 3 an erase of 10 frames ends in the fourth update.
  frameStep = 3;
  Game_Picture& r = Idle(3);
  r.Erase(10, 0, 0x1000000);
  for (int i = 0; i < 3; ++i) pictureList.Update();
  EXPECT_NE(Find(3), nullptr);
  pictureList.Update();
  EXPECT_EQ(Find(3), nullptr);
}

TEST_F(PictureMoveTest, DelayedCommandsRunInOrderWhenDue) {
  struct Case {
    int step, delay, dueAfter;
  } cases[] = {{1, 3, 4}, {2, 3, 3}, {1, 1, 2}};
  for (const Case& c : cases) {
    pictureList.Reset(true);
    frameStep = c.step;
    Game_Picture& p = Idle();
    p.Move(50, 0, kKeep, kKeep, 15, 0, kKeep, kKeep, kKeep, 0x1000000, c.delay, false);
    p.Erase(0, c.delay, 0x1000000);
    EXPECT_EQ(p.xTarget, 0);  // queued: nothing changes
    int updates = 0;
    while (Find(1) != nullptr && Find(1)->xTarget == 0 && updates < 10) {
      pictureList.Update();
      ++updates;
    }
    EXPECT_EQ(updates, c.dueAfter) << c.step << " " << c.delay;
    // The move and the erase fell due together and ran in queue order: the picture is gone.
    EXPECT_EQ(Find(1), nullptr) << c.step << " " << c.delay;
  }
}

TEST_F(PictureMoveTest, ClearDelayedAndAMoveDuringAnErase) {
  Game_Picture& p = Idle();
  MoveTo(p, 9, 9, 0);
  p.Move(1, 1, kKeep, kKeep, 15, 0, kKeep, kKeep, kKeep, 0x1000000, 5, false);
  pictureList.ClearDelayedRange(1, 1);
  EXPECT_TRUE(Find(1)->delayedCommands.empty());
  Game_Picture& q = *Find(1);
  q.Erase(10, 0, 0x1000000);
  MoveTo(q, 0, 0, 30);
  EXPECT_EQ(q.frameCounter, 30);  // the rest of the fade
}

}  // namespace
