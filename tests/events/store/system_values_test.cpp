// System values and system strings: the table of settings, clamps, read-only and unlisted entries,
// the injected clock, the key configuration, the clipboard consent and the scroll bounds.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/input.h"
#include "platform/system/kit_input.h"
#include "events/event_world.h"
#include "events/interpreter/event_system.h"
#include "events/store/system_values.h"
#include "events/store/game_system.h"
#include "media/sound/game_sound.h"
#include "map/game_player.h"
#include "media/text_game_link.h"
#include "text/font_cache.h"
#include "core/file_helpers.h"
#include "runtime/game_ini.h"
#include "core/game_random.h"
#include "platform/system/kit_clipboard.h"
#include "platform/system/kit_system.h"
#include "runtime/run_game.h"
#include "support/reference_text_helpers.h"

namespace {

constexpr int SV = 9000000;
constexpr int SS = 9900000;

class SystemValues : public ::testing::Test {
 protected:
  void SetUp() override {
    world::Reset();
    saved_ = {tileSize, screenScale, screenWidth, screenHeight};
    tileSize = 32;
    screenScale = 1;
    screenWidth = 640;
    screenHeight = 480;
    systemValueGlobals = SystemValueGlobals();
    systemClockSeconds = nullptr;
  }
  void TearDown() override {
    systemClockSeconds = nullptr;
    systemValueGlobals = SystemValueGlobals();
    clipboardUse = 0;
    // Later tests place things on the screen: they must not find it doubled or its tiles halved.
    tileSize = saved_[0];
    screenScale = saved_[1];
    screenWidth = saved_[2];
    screenHeight = saved_[3];
  }
  std::array<int, 4> saved_{};
  static int Get(int n) { return gameVariables.GetNumber(SV + n); }
  static void Set(int n, int v) { gameVariables.SetNumber(SV + n, v); }
};

struct WriteCase {
  int n;
  int written;
  int read;
};

// Written through the variable store, read back the same way.
TEST_F(SystemValues, WritesReadBackWithTheirClamps) {
  const WriteCase cases[] = {
      {0, 7, 7},           {1, 100, 100},       {1, -1, 16},          {2, -1, 304},        {3, -1, 320},
      {4, -1, 170},        {5, 70000, 4464},    {6, -3, -3},          {7, 2, 2},           {8, 22, 22},
      {9, 60, 60},         {10, 4, 4},          {11, 30, 30},         {14, 0x101, 1},      {15, 0, 1},
      {15, 9, 9},          {16, -5, 1},         {17, 3, 3},           {18, 4, 4},          {19, 5, 5},
      {21, 2, 2},          {22, 5, 3},          {22, -1, 0},          {23, -4, 0},         {25, 12, 12},
      {26, 8, 8},          {27, 9, 9},          {36, 70000, 4464},    {37, 3, 3},          {40, 50, 50},
      {41, 60, 60},        {42, 9, 3},          {49, 4, 4},           {50, 1, 1},          {59, 1, 1},
      {60, 1, 1},          {61, 2, 2},          {62, 3, 3},           {63, 4, 4},          {64, 1, 1},
      {65, 128, 128},      {66, 5, 5},          {67, 6, 6},           {68, 7, 7},          {73, 1, 1},
      {74, 5, 1},          {74, 0, 0},          {75, 1, 1},           {83, -3600, -3600},  {87, 4, 4},
      {91, 9, 9},          {95, 80, 80},        {96, 120, 120},       {97, 70, 70},        {98, 90, 90},
      {100, -20, 0},       {101, 50, 50},       {102, 30, 30},        {120, 7, 2},         {120, -1, 0},
      {121, 1, 1},         {122, 5, 1},         {123, -2, 0},         {125, 12, 10},       {125, 0, 1},
      {127, 3, 1},         {129, 20000, 10000}, {130, -1, 0},         {131, 200000, 99999}, {132, -200000, -99999},
      {134, 2, 1},         {135, -1, 0},        {139, 3, 1},
  };
  for (const auto& c : cases) {
    Set(c.n, c.written);
    EXPECT_EQ(Get(c.n), c.read) << "system value " << c.n << " written " << c.written;
  }
}

TEST_F(SystemValues, DefaultWindowPositionsFollowTileSizeAndScale) {
  screenScale = 2;
  screenWidth = 640;
  screenHeight = 480;
  Set(4, -1);
  EXPECT_EQ(Get(4), 85);
  tileSize = 16;
  Set(2, -1);
  EXPECT_EQ(Get(2), 152);
  EXPECT_EQ(Get(84), 0);  // 320 x 240 shown at double size
  EXPECT_EQ(Get(116), 320);
  EXPECT_EQ(Get(119), 2);
}

TEST_F(SystemValues, TheTitlePointGivesTheWindowsTheirDefaultPositions) {
  TitlePointCalls saved = titlePointCalls;
  titlePointCalls = TitlePointCalls();
  EventSystemInstall();
  titlePointCalls.resetGameObjects();
  titlePointCalls = saved;
  EXPECT_EQ(Get(1), 16);
  EXPECT_EQ(Get(2), 304);
  EXPECT_EQ(Get(3), 320);
  EXPECT_EQ(Get(4), 170);
}

TEST_F(SystemValues, MouseValuesGoThroughTheInputRecord) {
  inputState.mouseX = 12;
  inputState.mouseY = 34;
  EXPECT_EQ(Get(71), 12);
  EXPECT_EQ(Get(72), 34);
  Set(71, 200);
  EXPECT_EQ(inputState.mouseX, 200);
  EXPECT_EQ(inputState.mouseXLast, 200) << "no movement is seen at the next poll";
  Set(72, 2000000000);  // far beyond the window: no overflow
  EXPECT_EQ(Get(72), 2000000000);

  // Value 74 hides the cursor only over the screen of an active window.
  KitTestSetWindowActive(1);
  inputState.mouseYRaw = 10;
  Set(74, 0);
  EXPECT_EQ(DxMouseIsVisible(), 0);
  inputState.mouseYRaw = -5;
  Set(74, 0);
  EXPECT_EQ(DxMouseIsVisible(), 1);
  KitTestSetWindowActive(-1);
  InputReset();
  inputState.mouseX = inputState.mouseY = inputState.mouseXLast = inputState.mouseYLast = inputState.mouseYRaw = 0;
}

// Values 71 and 72 take any number. A window larger than the game screen scales it past the int
// range on its way to the cursor; the cursor then stands beyond the screen's edge on the same side,
// and the value reads back as written.
TEST_F(SystemValues, MouseValuesFarBeyondAScaledWindowKeepTheirSide) {
  struct Case {
    int n;
    int value;
  };
  const Case cases[] = {{71, 2000000000}, {71, -2000000000}, {72, 2147483647}, {72, -2147483647 - 1}};
  DxWindowSetScale(2.0, 2.0);
  for (const Case& c : cases) {
    Set(c.n, c.value);
    EXPECT_EQ(Get(c.n), c.value);
    int x = 0, y = 0;
    DxMouseGetPosition(&x, &y);
    const int at = c.n == 71 ? x : y;
    const int side = c.n == 71 ? screenWidth : screenHeight;
    if (c.value > 0) EXPECT_GT(at, side) << c.n << " written " << c.value;
    else EXPECT_LT(at, 0) << c.n << " written " << c.value;
  }
  DxWindowSetScale(1.0, 1.0);
  Set(71, 0);
  Set(72, 0);
}

TEST_F(SystemValues, ReadOnlyAndUnlistedEntries) {
  gameSystem.loadResult = 1;
  Set(24, 0);
  EXPECT_EQ(Get(24), 1);
  Set(39, 5);
  EXPECT_EQ(Get(39), 0);
  Set(12, 1);
  EXPECT_EQ(Get(12), 0);
  Set(113, 3);
  EXPECT_EQ(Get(113), 0);
  for (int n : {34, 38, 58, 86, 92, 99, 103, 106, 124, 140, 142, 99999}) {
    Set(n, 5);
    EXPECT_EQ(Get(n), -1) << n;
  }
  EXPECT_EQ(gameVariables.GetString(SS + 66), "");
  gameVariables.SetString(SS + 25, nullptr, "x");
  EXPECT_EQ(gameVariables.GetString(SS + 25), "");
  EXPECT_EQ(gameVariables.GetString(SS + 52), dataFolder);
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(SystemValues, ChoiceMarginsNeedNewerData) {
  dataVersion = 229;
  const int before = Get(26);
  Set(26, before + 8);
  EXPECT_EQ(Get(26), before);
  dataVersion = 230;
  Set(26, 8);
  EXPECT_EQ(Get(26), 8);
}

TEST_F(SystemValues, AStoreWithoutSystemStateReadsZeroAndACopyKeepsItsOwn) {
  Game_System copy;
  Game_Variables store = gameVariables;
  store.gameSystem = &copy;
  store.SetNumber(SV + 0, 42);
  EXPECT_EQ(copy.faceNumber, 42);
  EXPECT_EQ(gameSystem.faceNumber, 0);
  store.gameSystem = nullptr;
  EXPECT_EQ(store.GetNumber(SV + 0), 0);
  EXPECT_EQ(store.GetNumber(SV + 34), 0);
}

// Through a cached save's store: the frame-skip level is the running program's (the save keeps the
// value too); the player's movement and the music tempos are read from the running program; the
// save's own fields stay the save's.
TEST_F(SystemValues, ACachedSavesStoreReachesTheRunningProgram) {
  Game_System save;
  save.skipLevel = 0;
  save.bgmTempo = 80;
  save.bgsTempo = 70;
  SetFrameSkipLevel(0);
  SystemValueSet(33, 2, &save);
  EXPECT_EQ(save.skipLevel, 2);
  EXPECT_EQ(frameClock.skipLevel, 2);
  EXPECT_EQ(gameSystem.skipLevel, 2);
  EXPECT_EQ(SystemValueGet(33, &save), 2);
  SystemValueSet(33, 7, &save);  // the running level is clamped; the save keeps what was written
  EXPECT_EQ(frameClock.skipLevel, 2);
  EXPECT_EQ(save.skipLevel, 7);
  SetFrameSkipLevel(0);

  struct Read {
    int n;
    int running;
  } reads[] = {{35, 1}, {96, 150}, {98, 60}};
  const int savedTempo[2] = {gameSound.bgmFrequencyPercent, gameSound.bgsFrequencyPercent};
  gameSound.bgmFrequencyPercent = 150;
  gameSound.bgsFrequencyPercent = 60;
  gamePlayer.x = gamePlayer.y = 4;
  gamePlayer.realX = 4 * 2 * tileSize + 8;  // half a tile's step under way
  gamePlayer.realY = 4 * 2 * tileSize;
  for (const Read& r : reads) {
    EXPECT_EQ(SystemValueGet(r.n, &save), r.running) << r.n;
    EXPECT_EQ(SystemValueGet(r.n, &gameSystem), r.running) << r.n;
  }
  gamePlayer.realX = 4 * 2 * tileSize;
  EXPECT_EQ(SystemValueGet(35, &save), 0);
  EXPECT_EQ(save.bgmTempo, 80);
  EXPECT_EQ(save.bgsTempo, 70);
  gameSound.bgmFrequencyPercent = savedTempo[0];
  gameSound.bgsFrequencyPercent = savedTempo[1];
}

TEST_F(SystemValues, ClockFromAnInjectedTime) {
  systemClockSeconds = [] { return int64_t{1700000000}; };  // 2023-11-14 22:13:20 UTC
  Set(75, 1);
  EXPECT_EQ(Get(77), 2023);
  EXPECT_EQ(Get(78), 11);
  EXPECT_EQ(Get(79), 14);
  EXPECT_EQ(Get(80), 22);
  EXPECT_EQ(Get(81), 13);
  EXPECT_EQ(Get(82), 20);
  Set(83, 2 * 3600);  // two hours later: past midnight
  EXPECT_EQ(Get(79), 15);
  EXPECT_EQ(Get(80), 0);
  Set(77, 1999);  // read-only
  EXPECT_EQ(Get(77), 2023);
  const int dst = Get(76);
  EXPECT_TRUE(dst == 0 || dst == 1);
}

TEST_F(SystemValues, SeedOfTheRandomGenerator) {
  Set(110, 12345);
  EXPECT_EQ(Get(110), 12345);
  const int a = gameVariables.GetNumber(8000000 + 1000), b = gameVariables.GetNumber(8000000 + 1000);
  Set(110, 12345);
  EXPECT_EQ(gameVariables.GetNumber(8000000 + 1000), a);
  EXPECT_EQ(gameVariables.GetNumber(8000000 + 1000), b);
}

TEST_F(SystemValues, KeyConfigurationSwapsAndNames) {
  EXPECT_EQ(Get(52), 144);
  EXPECT_EQ(gameVariables.GetString(SS + 1), "Z");
  Set(53, 144);  // cancel takes Z, confirm takes cancel's X
  EXPECT_EQ(Get(53), 144);
  EXPECT_EQ(Get(52), 145);
  EXPECT_EQ(gameVariables.GetString(SS + 1), "X");
  Set(52, 99);  // refused
  EXPECT_EQ(Get(52), 145);
  EXPECT_EQ(Get(55), 301);
  Set(55, 302);
  EXPECT_EQ(Get(55), 302);
  EXPECT_EQ(Get(56), 301);
  EXPECT_EQ(gameVariables.GetString(SS + 4), "ボタン2");
  Set(57, 318);  // the mask of 307
  EXPECT_EQ(Get(57), 307);
  Set(55, 400);
  EXPECT_EQ(Get(55), 302);
  gameVariables.SetString(SS + 1, nullptr, "Q");  // names are read-only
  EXPECT_EQ(gameVariables.GetString(SS + 1), "X");
}

TEST_F(SystemValues, StringsOfSettingsAndTheKeptText) {
  gameVariables.SetString(SS + 26, nullptr, "<");
  gameVariables.SetString(SS + 27, nullptr, ">");
  gameVariables.SetString(SS + 51, nullptr, "kept");
  EXPECT_EQ(gameVariables.GetString(SS + 26), "<");
  EXPECT_EQ(gameVariables.GetString(SS + 27), ">");
  gameSystem = Game_System();  // a return to the title point keeps the global text
  EXPECT_EQ(gameVariables.GetString(SS + 51), "kept");
  gameBasicInfo.texts.resize(13);
  gameBasicInfo.texts[0] = "Quest";
  gameBasicInfo.texts[8] = "Plus";
  gameVariables.SetString(SS + 60, nullptr, "<TITLE> - <TITLE_PLUS><TITLE>");
  EXPECT_EQ(gameSystem.titleTemplate, "Quest - PlusQuest");
  EXPECT_EQ(runtimeState.infoMode, -10);
}

TEST_F(SystemValues, GraphicNamesAreCleaned) {
  EXPECT_EQ(CleanGraphicName("\x01\x02\x01//Chara/a.png"), "/Chara/a.png");
  EXPECT_EQ(CleanGraphicName("a///b\x01\x02\x01" "c"), "a/b/c");
  gamePlayer.SetGraphic("old.png");
  gameVariables.SetString(SS + 10, nullptr, std::string("Chara\x01\x02\x01\x01\x02\x01p.png"));
  EXPECT_EQ(gamePlayer.graphicName, "Chara/p.png");
  EXPECT_EQ(gameVariables.GetString(SS + 10), "Chara/p.png");
}

// Every name of up to five pieces: encoded backslashes that join slashes into runs, escape bytes
// that only look like part of one, slashes at both ends.
TEST(CleanGraphicName, AnswersAsTheRestartingLoop) {
  const std::string pieces[] = {"/", "a", "\x01", "\x02", std::string("\x01\x02\x01", 3)};
  std::vector<std::string> level = {""};
  for (int length = 0; length <= 5; ++length) {
    std::vector<std::string> next;
    for (const std::string& name : level) {
      ASSERT_EQ(CleanGraphicName(name), ReferenceCleanGraphicName(name)) << name;
      if (length < 5) {
        for (const std::string& piece : pieces) next.push_back(name + piece);
      }
    }
    level = std::move(next);
  }
}

TEST_F(SystemValues, ClipboardAsksOnceAndARefusalLastsTheRun) {
  clipboardUse = 0;
  gameVariables.SetString(SS + 57, nullptr, "note");
  EXPECT_EQ(gameVariables.GetString(SS + 57), "note");
  // Without a window nobody can be asked: that is a refusal, for the rest of the run.
  clipboardUse = 1;
  EXPECT_EQ(gameVariables.GetString(SS + 57), "<<AccessDenied>>");
  EXPECT_TRUE(systemValueGlobals.clipboardAsked);
  world::Reset();  // a return to the title point
  EXPECT_EQ(gameVariables.GetString(SS + 57), "<<AccessDenied>>");
}

TEST_F(SystemValues, ClipboardConsentIsAskedOnceWithAWindow) {
  ASSERT_EQ(KitSystemInit(), 0);
  KitTestClearMessageBoxes();
  KitTestSetMessageBoxAnswer(kAnswerYes);
  clipboardUse = 1;
  startClipboardText = KitClipboardGet();
  // The clipboard still holds what it held at start-up and the game wrote nothing yet.
  EXPECT_EQ(gameVariables.GetString(SS + 57), "<<StartClipBoard>>");
  gameVariables.GetString(SS + 57);
  ASSERT_EQ(KitTestGetMessageBoxes().size(), 1u);
  EXPECT_EQ(KitTestGetMessageBoxes()[0].caption, "確認");
  EXPECT_EQ(KitTestGetMessageBoxes()[0].buttons, kMessageBoxYesNo);

  systemValueGlobals = SystemValueGlobals();
  KitTestSetMessageBoxAnswer(kAnswerNo);
  EXPECT_EQ(gameVariables.GetString(SS + 57), "<<AccessDenied>>");
  EXPECT_EQ(gameVariables.GetString(SS + 57), "<<AccessDenied>>");
  EXPECT_EQ(KitTestGetMessageBoxes().size(), 2u);
  KitTestSetMessageBoxAnswer(0);
  DxSystemEnd();
}

TEST_F(SystemValues, ScrollBoundsOfLoopingAndFixedMaps) {
  SystemMapView map;
  map.width = 50;
  map.height = 40;
  map.loopX = true;
  EXPECT_EQ(ScrollValueWrite(map, false, 32, -400), -319 * 4);
  EXPECT_EQ(ScrollValueWrite(map, false, 32, 5000), 40 * 32 * 4);
  map.loopX = false;
  EXPECT_EQ(ScrollValueWrite(map, false, 32, -400), 0);
  EXPECT_EQ(ScrollValueWrite(map, false, 32, 5000), 30 * 32 * 4);
  EXPECT_EQ(ScrollValueWrite(map, true, 32, 5000), (25 * 32 + 1) * 4);
  map.loopY = true;
  EXPECT_EQ(ScrollValueWrite(map, true, 32, -1000), -241 * 4);
  map.width = 15;
  map.loopX = false;
  for (int v : {-50, 0, 77, 100000}) EXPECT_EQ(ScrollValueWrite(map, false, 32, v), 0);
  map.width = 50;
  map.scrollX = (50 * 32 - 100) * 4;  // beyond (W - 10) x T: shown as the negative side
  EXPECT_EQ(ScrollValueRead(map, false, 32), -100);
  SystemMapView none;
  EXPECT_EQ(ScrollValueRead(none, false, 32), 0);
  EXPECT_EQ(ScrollValueWrite(none, true, 32, 50), 0);
  EXPECT_EQ(Get(104), 0);  // no map installed
}

TEST_F(SystemValues, FrameAndRunnerState) {
  runtimeState.stepCounter = 17;
  EXPECT_EQ(Get(108), 17);
  testPlay = 1;
  EXPECT_EQ(Get(112), 1);
  EXPECT_EQ(Get(13), 0);
  Set(33, 5);
  EXPECT_EQ(Get(33), 2);
  Set(33, 0);
  Set(141, 1);
  EXPECT_EQ(uiLanguage, 1);
  EXPECT_EQ(gameSystem.languageSetting, 1);
  Set(141, 7);
  EXPECT_EQ(Get(141), 1);
  Set(141, -1);
  EXPECT_EQ(gameSystem.languageSetting, -1);
  EXPECT_EQ(Get(141), 0);
  uiLanguage = 0;
}

TEST_F(SystemValues, FontSlotsReadTheFamilyTheyDrawWith) {
  TextSystemInstall();
  SelectDefaultFont();
  gameVariables.SetString(SS + 62, nullptr, "MS Gothic");
  gameVariables.SetString(SS + 63, nullptr, "");
  gameVariables.SetString(SS + 67, nullptr, "No Such Family 4");
  EXPECT_EQ(gameVariables.GetString(SS + 62), "MS Gothic");
  EXPECT_EQ(gameSystem.fontFound[0], 1);
  // No name asked: the slot's own family, not "<<NotFound>>".
  EXPECT_EQ(gameVariables.GetString(SS + 63), fontCache.defaultFontName);
  EXPECT_EQ(gameSystem.fontFound[1], 0);
  EXPECT_EQ(gameVariables.GetString(SS + 67), "<<NotFound>>");
  EXPECT_EQ(gameSystem.fontSlotDefault, fontCache.defaultFontName);

  // A new weight makes new fonts; the same weight keeps them.
  const int handle = fontCache.GetHandle(0, 20, 5, 0, 0);
  SystemValueSet(125, gameSystem.fontWeight);
  EXPECT_EQ(fontCache.StoredHandle(0, 0, 0, 20), handle);
  SystemValueSet(125, gameSystem.fontWeight + 1);
  EXPECT_EQ(fontCache.StoredHandle(0, 0, 0, 20), 0);
  fontCache.Clear();
}

// Value 125 compares the value as written with the weight held, whichever store writes it; the
// cache it clears is the running program's.
TEST_F(SystemValues, FontWeightClearsTheCacheWhenTheWrittenValueDiffers) {
  TextSystemInstall();
  SelectDefaultFont();
  struct Case {
    bool saveStore;
    int held, written, stored;
    bool cleared;
  };
  const Case cases[] = {
      {false, 10, 12, 10, true},  // clamped to the held weight, yet not the same value
      {false, 5, 5, 5, false},
      {false, 1, -3, 1, true},
      {true, 5, 6, 6, true},      // a save's weight: the running fonts are rebuilt all the same
      {true, 6, 6, 6, false},
  };
  for (const Case& c : cases) {
    Game_System copy;
    Game_System& target = c.saveStore ? copy : gameSystem;
    gameSystem.fontWeight = 3;
    target.fontWeight = c.held;
    fontCache.Clear();
    ASSERT_NE(fontCache.GetHandle(0, 20, 5, 0, 0), 0);
    SystemValueSet(125, c.written, &target);
    EXPECT_EQ(target.fontWeight, c.stored) << c.written;
    EXPECT_EQ(fontCache.StoredHandle(0, 0, 0, 20) == 0, c.cleared) << c.saveStore << " " << c.written;
    EXPECT_EQ(gameSystem.fontWeight, c.saveStore ? 3 : c.stored);
  }
  fontCache.Clear();
}

}  // namespace
