/*
 * Checks the current map's state as frames pass: scrolling, shake, zoom, the frame counter, the
 * list of parallel common events and the music that goes with a map. Each test begins on a blank
 * 30 x 20 map, calls methods or sets fields on the global gameMap, runs Update() where frames
 * matter, and reads the fields back. Scroll positions are in quarter pixels, so a 32-pixel tile is
 * 128 units. The sound test puts recording functions into mapSoundCalls and compares the order of
 * the calls.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "map_world.h"

using namespace mapworld;

namespace {

class MapUpdate : public ::testing::Test {
 protected:
  // Fresh() replaces gameMap with a new object, so it has to come before Load(), whose map it
  // would otherwise throw away.
  void SetUp() override {
    Fresh();
    Load(Blank(30, 20));
  }
};

TEST_F(MapUpdate, ScrollOnLoopingAndNarrowMaps) {
  gameMap.loopX = true;
  const int span = 30 * 32 * 4;
  gameMap.ScrollRight(span + 40);
  EXPECT_EQ(gameMap.scrollX, span + 40) << "right on a looping map grows past the width";
  gameMap.ScrollLeft(80);
  EXPECT_EQ(gameMap.scrollX, span - 40) << "left wraps into range";
  // From 3800 this goes to 3800 - 3840 = -40, and the wrap adds the span of 3840 back, which gives
  // 3800 again.
  gameMap.ScrollLeft(span);
  EXPECT_EQ(gameMap.scrollX, span - 40);
  Load(Blank(10, 20));  // narrower than the 640-pixel screen
  gameMap.ScrollRight(400);
  EXPECT_EQ(gameMap.scrollX, 0);
  gameMap.ScrollDown(400);
  EXPECT_EQ(gameMap.scrollY, 400);
  // The map is 640 pixels high and the screen 480, so the limit is 160 pixels or 640 units. The
  // 400 above fits under it; this request is cut to it.
  gameMap.ScrollDown(1000000);
  EXPECT_EQ(gameMap.scrollY, (20 * 32 - 480) * 4);
}

TEST_F(MapUpdate, PendingScrollAlongALine) {
  // The distance is 500 (a 3-4-5 triangle), and the speeds 12 and 9 split in the same 4:3 ratio,
  // so both axes arrive together. Neither 400 nor 300 is a multiple of its speed, so the exact end
  // positions below also check that the last step is shortened.
  gameMap.StartScroll(400, -300, 3);
  EXPECT_EQ(gameMap.scrollSpeedX, 12);
  EXPECT_EQ(gameMap.scrollSpeedY, 9);
  // A start at 1000 leaves room for the 300 units upwards, so the scroll ends at 700 instead of
  // meeting the top edge.
  gameMap.scrollY = 1000;
  int frames = 0;
  while (gameMap.IsScrolling() && frames < 100) {
    gameMap.Update();
    ++frames;
  }
  EXPECT_EQ(gameMap.scrollX, 400);
  EXPECT_EQ(gameMap.scrollY, 700);
  gameMap.StartScroll(0, 0, 5);
  EXPECT_EQ(gameMap.scrollSpeedX, 1) << "no distance: speed 1, no division by 0";
  EXPECT_FALSE(gameMap.IsScrolling());
  gameMap.StartScroll(64, 0, 8);
  gameMap.Update();
  EXPECT_FALSE(gameMap.IsScrolling()) << "speed 8 is instant";
  // The distance is about 1000.05 and 2T is 64, twice the tile size. That gives 6400 / 1000.05 =
  // 6.4, cut to 6, and 64000000 / 1000.05 = 63996.8, cut to 63996.
  gameMap.StartScroll(10, 1000, 8);
  EXPECT_EQ(gameMap.scrollSpeedX, 6) << "2T x 10 x 10 / d";
  EXPECT_EQ(gameMap.scrollSpeedY, 63996) << "2T x 1000 x 1000 / d";
}

TEST_F(MapUpdate, ShakeAndItsZeroCrossing) {
  SetAxisMotion(2, 3, 1, 100000);
  // Both start at 0, so the strict comparisons below hold only if the swing went to both sides.
  // They are int64_t because std::min and std::max need both arguments to have the type of
  // shakeSwingX.
  int64_t minSwing = 0, maxSwing = 0;
  for (int i = 0; i < 2000; ++i) {
    gameMap.Update();
    minSwing = std::min(minSwing, gameMap.shakeSwingX);
    maxSwing = std::max(maxSwing, gameMap.shakeSwingX);
  }
  EXPECT_GT(gameMap.shakeFramesX, 0) << "an endless shake never runs out";
  EXPECT_LT(minSwing, 0);
  EXPECT_GT(maxSwing, 0);
  EXPECT_NE(gameMap.shakeOffsetX, 0);
  ClearAxisMotion();
  int frames = 0;
  // Clearing the motion lets the swing run on until it reaches 0. The cap of 1000 frames turns a
  // swing that never settles into a failed check instead of an endless loop.
  while (gameMap.shakeSwingX != 0 && frames < 1000) {
    gameMap.Update();
    ++frames;
  }
  EXPECT_EQ(gameMap.shakeSwingX, 0) << "the swing stops at its next zero crossing";
  EXPECT_LT(frames, 1000);
  SetAxisMotion(15, 15, 0, 2147483647);  // the largest exponents and count: no overflow
  for (int i = 0; i < 10; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.shakeFramesY, 2147483647);
}

// A shake as a save may hold it (any ints): the swing and the offset saturate instead of wrapping.
TEST_F(MapUpdate, ShakeStateFromASaveAtTheIntRangesEnds) {
  struct Case {
    int strength, speed, frames, swing, dir, sign;
  } cases[] = {{INT_MAX, INT_MAX, 0, INT_MAX, 1, 1},   {INT_MAX, INT_MAX, 0, INT_MIN, -1, -1},
               {INT_MIN, INT_MIN, 5, INT_MAX, 1, 1},   {INT_MAX, INT_MIN, 0, INT_MIN, 1, -1}};
  // The fields are written directly, as a load would leave them. In all four cases the expected
  // sign is that of the starting swing, whatever the direction: the last one starts at INT_MIN
  // with direction 1 and must still be negative. A sum that wrapped would flip the sign.
  for (const Case& c : cases) {
    gameMap.shakeStrengthX = c.strength;
    gameMap.shakeSpeedX = c.speed;
    gameMap.shakeFramesX = c.frames;
    gameMap.shakeSwingX = c.swing;
    gameMap.shakeDirX = c.dir;
    gameMap.Update();
    EXPECT_EQ(gameMap.shakeSwingX > 0 ? 1 : -1, c.sign) << c.strength << " " << c.swing;
    // A second frame starts from the saturated result, which must be a usable state too.
    gameMap.Update();
  }
}

TEST_F(MapUpdate, ZoomStartsFromTheZoomInEffect) {
  gameMap.StartZoom(100, 100, 200, 10);
  for (int i = 0; i < 5; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.zoomPercent, 150);
  // Five of ten frames from 100 to 200 percent give 150, and the new zoom has to start there to
  // avoid a visible jump.
  gameMap.StartZoom(300, 300, 100, 4);
  EXPECT_EQ(gameMap.zoomStartPercent, 150) << "half way, not the old start";
  EXPECT_EQ(gameMap.zoomStartX, 100);
  for (int i = 0; i < 4; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.zoomPercent, 100);
  EXPECT_EQ(gameMap.zoomCentreX, 300);
  gameMap.StartZoom(2000000000, -2000000000, 50, 3);
  // One update more than the zoom's three frames, so the centre must also stay on its target once
  // the zoom is over. Differences this large, multiplied by a frame number, exceed 32 bits.
  for (int i = 0; i < 4; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.zoomCentreX, 2000000000);
}

TEST_F(MapUpdate, CounterWrapsAndCommonEventsAreBuiltOnce) {
  gameMap.frameCounter = 2399999;
  gameMap.Update();
  EXPECT_EQ(gameMap.frameCounter, 0);
  Program p;
  p.Set(V + 1, ADD, 1, PLUS, 0);
  AddCommon(p, 0x23);
  // SetUp() has already set up a map before the common event existed. Emptying the list makes the
  // next Load() build it again, and the second Load() must then not add the same event twice.
  gameMap.parallelCommonEvents.clear();
  Load(Blank(5, 5));
  Load(Blank(5, 5));
  EXPECT_EQ(gameMap.parallelCommonEvents.size(), 1u) << "set up twice, built once";
}

// The map's music through the sound calls: numbers, sounds by file name, and the volume change of
// each kind after it.
TEST_F(MapUpdate, MapSoundsThroughTheSoundCalls) {
  // The recorders below capture nothing, so what they write to and answer from has to be static.
  static std::vector<std::string> calls;
  static int fileEntry;
  struct Case {
    const char* name;
    int bgm, bgs;    // number items 1 and 2
    int items;       // items of system-database type 0
    int fileResult;  // what the file-name call answers
    int bgsNumber;   // the BGS playing before
    std::vector<std::string> calls;
  };
  // The expected calls run through the BGM (kind 0) first and then the BGS (kind 1), with the
  // volume call last for each kind. In "by file name", -3 makes the BGM go through playFile, whose
  // answer 7 is then played, and the 80 it left in percentLeft becomes the volume. The BGS number
  // 4 is played directly at volume 100.
  const Case cases[] = {
      {"numbers", 3, -1, 8, 0, 0, {"play 0 3", "volume 0 100", "play 1 -1", "volume 1 100"}},
      {"-2 leaves a kind alone", -2, -2, 8, 0, 0, {"volume 0 100", "volume 1 100"}},
      {"by file name", -3, 4, 8, 7, 0,
       {"file 0 town.ogg", "play 0 7", "volume 0 80", "play 1 4", "volume 1 100"}},
      {"a file-name BGM answering -10 is not played", -3, -2, 8, -10, 0, {"file 0 town.ogg", "volume 0 80", "volume 1 100"}},
      {"a file-name BGS answering -10 is played unless the BGS is -3", -2, -3, 8, -10, 2,
       {"volume 0 100", "file 1 rain.ogg", "play 1 -10", "volume 1 80"}},
      {"... and skipped while it is", -2, -3, 8, -10, -3, {"volume 0 100", "file 1 rain.ogg", "volume 1 80"}},
      {"no string items: -3 does nothing", -3, -3, 5, 7, 0, {"volume 0 100", "volume 1 100"}},
  };
  const MapSoundCalls saved = mapSoundCalls;
  mapSoundCalls.play = [](int kind, int number, int frames, int start, int extra) {
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(extra, -1);
    calls.push_back("play " + std::to_string(kind) + " " + std::to_string(number));
  };
  mapSoundCalls.playFile = [](int kind, int frames, int start, int volume, int frequency, int extra,
                              const std::string& text, int* percentLeft) {
    EXPECT_EQ(frames + start + volume + frequency + extra, 5 + 0 + 100 + 100 - 1);
    calls.push_back("file " + std::to_string(kind) + " " + text);
    *percentLeft = 80;
    return fileEntry;
  };
  mapSoundCalls.startVolume = [](int kind, int factor) {
    calls.push_back("volume " + std::to_string(kind) + " " + std::to_string(factor));
  };
  for (const Case& c : cases) {
    SetUp();
    systemDatabase.ResizeTypeCount(1);
    DbTypeContent& maps = systemDatabase.types[0];
    const std::vector<int32_t> codes = {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003};
    // A prefix of the codes sets the type's items: 8 includes the string items 2001 to 2003, while
    // 5 stops after the number items, so there is no file name for -3 to use.
    maps.itemCodes.assign(codes.begin(), codes.begin() + c.items);
    maps.rows.resize(2);
    // Row 1 belongs to map 1, the id under which Load() sets up its map.
    maps.rows[1].numbers = {c.bgm, c.bgs, 0, 0};
    maps.rows[1].strings = {"map1.mps", "town.ogg", "rain.ogg", ""};
    fileEntry = c.fileResult;
    gameSystem.bgsNumber = c.bgsNumber;
    // Drops whatever the set-up above may have recorded, so the list holds the calls of
    // StartMapSounds() alone.
    calls.clear();
    gameMap.StartMapSounds();
    EXPECT_EQ(calls, c.calls) << c.name;
  }
  mapSoundCalls = saved;
}

}  // namespace
