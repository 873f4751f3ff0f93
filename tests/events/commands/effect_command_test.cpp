// Command 290, Effect, beyond its picture branch: one character's effects, the map zoom, the screen
// mask and the masked flags of pictures, characters and map layers, and the rows that do nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "events/event_world.h"
#include "media/pictures/game_picture_list.h"
#include "media/screen/screen_mask.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "support/screen_mask_reset.h"
#include "support/temp_dir.h"

namespace {

using world::Program;
using world::S;
using world::V;

int Word(int target, int type) { return target | type << 4; }

class EffectCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world::Reset();
    savedDataPath = dataPath;
    dataPath = (dir.path() / "Data").string() + "/";
    std::filesystem::create_directories(dir.path() / "Data");
    uint32_t white[16];
    std::fill(std::begin(white), std::end(white), 0xFFFFFFFFu);
    const int image = KitImageCreateFromPixels(4, 4, white);
    DxImageSavePng(image, (dir.path() / "Data/m2.png").string().c_str(), 1);
    DxImageSavePng(image, (dir.path() / "outside.png").string().c_str(), 1);
    DxHandleDelete(image);
    pictureList.Reset(true);
    Fresh();
  }
  void TearDown() override {
    Fresh();
    pictureList.Reset(true);
    dataPath = savedDataPath;
    eventErrorSink = nullptr;
  }
  static void Fresh() { pyrel_test::ResetScreenMasks(); }
  // Runs the program as the page of map event 0 on a map with events 0, 1 and 2.
  static void RunOnMap(Program p) {
    p.Let(V + 99, 1).End();
    world::SetUpMap(1, {p.list, {}, {}});
    gameMap.events[0].startRequest = 1;
    gameSystem.mainRunner.Init(true);
    world::RunUntilIdle();
    ASSERT_EQ(world::Var(99), 1) << "every 290 is done";
  }
  // Runs a further program alone, as an auto-start common event.
  static void RunAgain(Program p) {
    commonEventList.resize(1);
    gameVariables.SetNumber(V + 99, 0);
    world::RunAsCommon(p);
  }
  static std::vector<int> Masked() {
    std::vector<int> out;
    for (int id = -7; id <= -2; ++id) out.push_back(MapCharacter(id)->masked);
    for (const Game_Event& e : gameMap.events) out.push_back(e.masked);
    return out;
  }

  pyrel_test::TempDir dir;
  std::string savedDataPath;
};

TEST_F(EffectCommandTest, MaskedFlagsOfCharactersAndMapLayers) {
  struct Case {
    int type, a, b;
    std::vector<int> masked;  // followers -7..-3, the player, events 0..2
  };
  const Case cases[] = {
      {7, -1, -1, {0, 0, 0, 0, 0, 0, 1, 0, 0}},  // this event
      {7, 2, -3, {0, 0, 0, 0, 1, 1, 1, 1, 1}},   // either order
      {7, -100, 100, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
    world::Reset();
    Program p;
    p.Op({290, Word(3, c.type), 0, c.a, c.b});
    RunOnMap(p);
    EXPECT_EQ(Masked(), c.masked);
  }
  Program p;
  p.Op({290, Word(3, 7), 0, -7, 2}).Op({290, Word(3, 8), 0, 1, -5}).Op({290, Word(3, 9)});
  RunOnMap(p);
  EXPECT_EQ(Masked(), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(gameSystem.mapMaskMode, 1);
  Program off;
  off.Op({290, Word(3, 10)});
  RunOnMap(off);
  EXPECT_EQ(gameSystem.mapMaskMode, 0);
}

TEST_F(EffectCommandTest, TheScreenMaskAndPictureMasks) {
  for (int n : {1, 2, 3})
    pictureList.ShowRangeFromText(n, n, "", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
  auto maskOf = [](int n) {
    for (const Game_Picture& pic : pictureList.pictures)
      if (pic.number == n) return pic.maskEnabled;
    return -1;
  };
  gameVariables.SetNumber(V + 1, 2);
  gameVariables.SetString(S + 1, nullptr, "../outside.png");
  Program p;
  p.Op({290, Word(3, 1), 0, 3, 2});                           // mask on for 2..3
  p.Op({290, Word(3, 4)});                                     // fill 1
  p.Op({290, Word(3, 5), 0, 0, 0, 3, 4, 0}, {"m\\v[1].png"});  // an image by an expanded name, mode 0
  p.Op({290, Word(3, 6), 0, 0, 0, 5, 6, 1}, {"m2.png"});       // mode 1, centred
  p.Op({290, Word(3, 5), 0, 0, 0, 0, 0, 0}, {"\\s[1]"});       // a name that leaves the data folder
  world::RunAsCommon(p);
  EXPECT_EQ(maskOf(1), 0);
  EXPECT_EQ(maskOf(2), 1);
  EXPECT_EQ(maskOf(3), 1);
  ASSERT_EQ(screenMask.recordedOps.size(), 4u);
  EXPECT_EQ(screenMask.recordedOps[0].mode, 1);
  EXPECT_EQ(screenMask.recordedNames[1], "m2.png");
  EXPECT_EQ(screenMask.recordedOps[1].x, 3);
  EXPECT_EQ(screenMask.recordedOps[1].mode, 0);
  EXPECT_EQ(screenMask.recordedOps[2].x, 3);  // centred on (5, 6): less half of 4
  EXPECT_EQ(screenMask.recordedOps[2].y, 4);
  EXPECT_EQ(screenMask.recordedOps[2].mode, 1);
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][1], "../outside.png");
  EXPECT_EQ(screenMask.maskImages.at("../outside.png"), -1);

  Program q;
  q.Op({290, Word(3, 3)});  // fill 0
  RunAgain(q);
  ASSERT_EQ(screenMask.recordedOps.size(), 1u);
  EXPECT_EQ(screenMask.recordedOps[0].mode, 0);

  Program r;
  r.Op({290, Word(3, 2), 0, 3, 3}).Op({290, Word(3, 0)});  // mask off for 3, then everything off and clear
  RunAgain(r);
  EXPECT_EQ(maskOf(2), 0);
  EXPECT_EQ(maskOf(3), 0);
  EXPECT_TRUE(screenMask.maskImages.empty());
}

TEST_F(EffectCommandTest, OneCharacterAndTheMapZoom) {
  gameVariables.SetNumber(V + 1, 150);
  Program p;
  p.Op({290, Word(1, 0), 12, -2, 0, 500, -30, 0});   // tint: percents held to -100..100
  p.Op({290, Word(1, 1), 8, -2, 0, 3, 4, 5});
  p.Op({290, Word(1, 3), 6, -2, 0, 0, 0, 100});
  p.Op({290, Word(1, 4), 9, -2, 0, V + 1});
  p.Op({290, Word(1, 5), 0, -2, 0, 3});
  p.Op({290, Word(1, 6), 0, -2, 0, 7});
  p.Op({290, Word(1, 8), 0, -2, 0, 7});               // raw, held to 0..1
  p.Op({290, Word(1, 50), 0, -2}, {"hero\\v[1].png"});
  p.Op({290, Word(1, 0), 5, 77, 0, 1, 1, 1});        // no such character: nothing
  p.Op({290, Word(2, 0), 20, 0, 0, 30, 40, -5});     // zoom: percent at least 1
  world::RunAsCommon(p);
  const Game_Character& h = gamePlayer;
  EXPECT_EQ(h.tintColor, 0x646464 + 100 * 65536 - 30 * 256);
  EXPECT_EQ(h.tintTotal, 12);
  EXPECT_EQ(h.shakeAmpX, 3);
  EXPECT_EQ(h.shakeCount, 5);
  EXPECT_EQ(h.flashMode, 1);
  EXPECT_EQ(h.flashColor, 0x646464 + 100);
  EXPECT_EQ(h.opacityTarget, 150);
  EXPECT_EQ(h.cellOverride, 3);
  EXPECT_EQ(h.height, 7);
  EXPECT_EQ(h.alwaysAnimate, 1);
  EXPECT_EQ(h.graphicName, "hero150.png");
  EXPECT_EQ(gameMap.zoomTargetX, 30);
  EXPECT_EQ(gameMap.zoomTargetPercent, 1);
}

TEST_F(EffectCommandTest, FilterRows) {
  gameVariables.SetNumber(V + 1, 400);
  Program p;
  p.Op({290, Word(2, 12), 30, 0, 0, V + 1, -20, 15});  // layer A, absolute hue, values read as values
  p.Op({290, Word(2, 18), 12, 0, 0, 9, 99, 99});       // layer B blur: b and c unused
  world::RunAsCommon(p);
  EXPECT_EQ(gameSystem.filtersOn, 1);
  EXPECT_EQ(gameSystem.hsbMode[0], 1);
  EXPECT_EQ(std::vector<int>(gameSystem.filterLayerA.hsbTarget, gameSystem.filterLayerA.hsbTarget + 3),
            (std::vector<int>{400, -20, 15}));
  EXPECT_EQ(gameSystem.filterLayerA.hsbTotal, 30);
  EXPECT_EQ(gameSystem.filterLayerB.blurTarget, 9);
  EXPECT_EQ(gameSystem.filterLayerB.blurTotal, 12);
  const int buffer = gameSystem.effectBuffer;
  EXPECT_GT(buffer, 0);

  Program off;
  off.Op({290, Word(2, 10), 5, 0, 0, 1, 1, 1});
  commonEventList.resize(1);
  gameVariables.SetNumber(V + 99, 0);
  world::RunAsCommon(off);
  EXPECT_EQ(gameSystem.filtersOn, 0);
  EXPECT_EQ(gameSystem.filterLayerA.hsbTarget[0], 0);
  EXPECT_EQ(static_cast<int>(gameSystem.effectBuffer), buffer) << "the buffer stays for the next request";
}

// The rows not met above: a flash of mode 0, a move by pixels, a layered graphic by an expanded
// name, and the four other filter rows with their layers and hue modes.
TEST_F(EffectCommandTest, FlashMoveLayerAndTheOtherFilterRows) {
  gameVariables.SetNumber(V + 1, 3);
  Program p;
  p.Op({290, Word(1, 2), 7, -2, 0, -100, 0, 500});                 // flash, mode 0
  p.Op({290, Word(1, 7), 0, -2, 0, 5, -6});                        // moved by pixels
  p.Op({290, Word(1, 51), 0, -2, 0, V + 1}, {"cape\\v[1].png"});  // layer 3
  p.Op({290, Word(2, 11), 4, 0, 0, 10, 20, 30});                   // layer A, relative hue
  p.Op({290, Word(2, 13), 5, 0, 0, 7, 99, 99});                    // layer A blur
  p.Op({290, Word(2, 16), 6, 0, 0, -40, 0, 0});                    // layer B, relative hue
  p.Op({290, Word(2, 17), 8, 0, 0, 200, 1, 2});                    // layer B, absolute hue
  world::RunAsCommon(p);
  const Game_Character& h = gamePlayer;
  EXPECT_EQ(h.flashMode, 0);
  EXPECT_EQ(h.flashPeriod, 7);
  EXPECT_EQ(h.flashColor, 0x646464 - 100 * 65536 + 100);
  EXPECT_EQ(h.pixelMove[2], 5);
  EXPECT_EQ(h.pixelMove[3], -6);
  EXPECT_EQ(h.layeredGraphics, (std::vector<std::string>{"", "", "cape3.png"}));
  const FilterLayer& a = gameSystem.filterLayerA;
  const FilterLayer& b = gameSystem.filterLayerB;
  EXPECT_EQ(gameSystem.hsbMode[0], 0);
  EXPECT_EQ(std::vector<int>(a.hsbTarget, a.hsbTarget + 3), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(a.hsbTotal, 4);
  EXPECT_EQ(a.blurTarget, 7);
  EXPECT_EQ(a.blurTotal, 5);
  EXPECT_EQ(gameSystem.hsbMode[1], 1) << "the later row sets the mode of its layer";
  EXPECT_EQ(std::vector<int>(b.hsbTarget, b.hsbTarget + 3), (std::vector<int>{200, 1, 2}));
  EXPECT_EQ(b.hsbTotal, 8);
  EXPECT_EQ(b.hsbFrom[0], 0) << "the change replaced starts from what showed: nothing yet";
  EXPECT_EQ(b.blurTarget, 0);
  EXPECT_EQ(gameSystem.filtersOn, 1);
}

// The rows that do nothing leave everything as it was and are still done.
TEST_F(EffectCommandTest, RowsThatDoNothing) {
  Program p;
  for (int type : {9, 49, 52, 255}) p.Op({290, Word(1, type), 5, -2, 0, 1, 1, 1}, {"x.png"});
  for (int type : {1, 2, 5, 8, 9, 14, 15, 19, 255}) p.Op({290, Word(2, type), 5, 0, 0, 50, 50, 50});
  for (int type : {11, 12, 255}) p.Op({290, Word(3, type), 5, -100, 100, 1, 1, 1}, {"x.png"});
  for (int target : {4, 15}) p.Op({290, Word(target, 0), 5, -100, 100, 1, 1, 1}, {"x.png"});
  RunOnMap(p);
  const Game_Character fresh;
  EXPECT_EQ(gamePlayer.graphicName, fresh.graphicName);
  EXPECT_EQ(gamePlayer.tintColor, fresh.tintColor);
  EXPECT_EQ(gameMap.zoomTargetPercent, Game_Map().zoomTargetPercent);
  EXPECT_EQ(screenMask.created, 0);
  EXPECT_EQ(gameSystem.filtersOn, 0);
  EXPECT_EQ(gameSystem.mapMaskMode, 0);
  EXPECT_EQ(Masked(), (std::vector<int>(9, 0)));
  EXPECT_TRUE(world::reports.empty());
}

}  // namespace
