// The demo game's data loads through every reader, and the player runs it without a report.
#include "media/media_install.h"
#include "media/text_game_link.h"
#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "data/map_file.h"
#include "data/tileset.h"
#include "data_test_support.h"
#include "datawriter/demo_game.h"
#include "core/frame_hooks.h"
#include "core/game_random.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "events/interpreter/event_system.h"
#include "map/map_install.h"
#include "events/store/game_system.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "events/store/game_variables.h"
#include "media/sound/game_sound.h"
#include "media/screen/screen_effects.h"
#include "media/screen/transition.h"
#include "platform/base/kit_clock.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"
#include "runtime/run_game.h"
#include "support/game_run_reset.h"
#include "support/temp_dir.h"

#include <array>
#include <filesystem>

namespace {

using data_test::DataTest;

class DemoGameTest : public DataTest {
 protected:
  void TearDown() override {
    dataFolder = savedFolder;
    dataPath = savedPath;
    userDatabase = Game_Database();
    variableDatabase = Game_Database();
    systemDatabase = Game_Database();
    DataTest::TearDown();
  }
  std::string savedFolder = dataFolder;
  std::string savedPath = dataPath;
};

TEST_F(DemoGameTest, EveryFileLoads) {
  pyrel_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(DemoGameWrite(dir.path().string(), &error)) << error;
  dataFolder = dir.path().string() + "/Data/";
  dataPath = dataFolder;

  Game_BasicInfo info;
  ASSERT_TRUE(info.Load(dataFolder + "BasicData/Game.dat", true));
  EXPECT_EQ(info.GetText(0), "Pyrel Demo");
  EXPECT_EQ(info.GetDataVersion(), 300);

  ASSERT_TRUE(CommonEventLoad("BasicData/CommonEvent.dat"));
  CommonEventBuildNameIndex();
  EXPECT_EQ(commonEventNameIndex.at("Called"), 1);

  DatabaseLoadAll(false);
  DatabaseBuildNameMaps();
  EXPECT_EQ(systemDatabase.GetNumber(7, 0, 1), 9);
  const std::string mapFile = systemDatabase.GetString(0, 0, 0);
  EXPECT_EQ(mapFile, kDemoMapFile);
  EXPECT_EQ(userDatabase.GetString(0, 1, 0), "Stone");
  EXPECT_EQ(variableDatabase.GetNumber(0, 0, 1), 1);

  std::vector<TilesetRecord> tilesets;
  ASSERT_TRUE(TilesetLoad(tilesets));
  EXPECT_EQ(tilesets[0].flags[33], 0x0F);

  MapFileRecord map;
  ASSERT_TRUE(MapFileLoad(map, mapFile));
  EXPECT_EQ(map.width, 20);
  EXPECT_EQ(map.layers[0][3][14], 1);
  EXPECT_EQ(map.events.size(), 15u) << "the sign, the door, the walker, the villager, the clock, the lamp, the guide, the key keeper, the music box, the seer, the lamplighter and four lamp posts";
  // The guide's texts: window images, text colours up to the ruby colour, icons and the talk.
  EXPECT_EQ(systemDatabase.GetString(10, 0, 0), "System/keycursor.png");
  EXPECT_EQ(systemDatabase.GetNumber(10, 0, 1), 4);
  EXPECT_EQ(systemDatabase.GetNumber(10, 2, 1), 2);
  EXPECT_GE(systemDatabase.GetDataCount(12), 14);
  for (const char* icon : {"icon001.png", "icon002.png", "icon003.png", "icon004.png"})
    EXPECT_GT(DxImageLoad((dataFolder + "BasicData/" + icon).c_str()), 0) << icon;
  for (const char* image : {"System/keycursor.png", "System/frame.png", "System/choice.png", "System/message_frame.png",
                            "CharaChip/door.png", "CharaChip/lamppost.png"})
    EXPECT_GT(DxImageLoad((dataFolder + image).c_str()), 0) << image;
  EXPECT_TRUE(commonEventNameIndex.count("Talk"));
  EXPECT_TRUE(notices().boxes.empty());
  EXPECT_TRUE(notices().reports.empty());
}

struct DemoRun {
  int code = -1;
  std::string lastError;
  std::string errorLog;
  std::vector<KitMessageBoxRecord> boxes;
  int variables[32] = {};  // normal variables 0..31 at the end
  bool slot1Saved = false;  // Save/SaveData01.sav lies in the game folder
  std::string exported;     // Export/Party.csv
  bool shotSaved = false;   // Shot.png
  int mapId = -1;
  int playerX = 0;
  int confirmKey = 0;
  int playerMayWalkUp = 0;
  std::string lastMessage;
};

// Runs the demo over the scripted frames; the window closes after the last.
DemoRun RunDemo(std::vector<KitInputFrame> script) {
  DemoRun run;
  pyrel_test::TempDir dir;
  std::string error;
  EXPECT_TRUE(DemoGameWrite(dir.path().string(), &error)) << error;
  const std::string savedFolder = KitCurrentFolderGet();
  KitProcessFolderOverride(dir.path().string());
  KitTestClearMessageBoxes();
  KitTestClockUseManual(0, 20);
  // The generator is seeded from the real clock when the process starts; the play starts from a
  // fixed state instead, so that the demo's walkers take the same ways on every run and a scripted
  // walk is never held up by one of them in some runs only.
  GameRandom(2, 20261213);
  dataFolder = "Data/";
  script.push_back(KitInputFrame());
  script.back().closeWindow = true;
  KitTestInputStart(script);
  InstallGameSystems();  // as the program does before it runs the game
  const char* argv[] = {"pyrel"};
  run.code = RunGame(1, const_cast<char**>(argv));
  KitTestInputStop();
  KitTestClockUseReal();
  KitProcessFolderOverride("");
  KitCurrentFolderSet(savedFolder);
  run.lastError = runtimeState.lastErrorText;
  run.errorLog = dir.Read("Game_ErrorLog.txt");
  run.boxes = KitTestGetMessageBoxes();
  for (int n = 0; n <= 31; ++n) run.variables[n] = gameVariables.GetNumber(2000000 + n);
  run.slot1Saved = std::filesystem::exists(dir.path() / "Save/SaveData01.sav");
  run.exported = dir.Read("Export/Party.csv");
  run.shotSaved = std::filesystem::exists(dir.path() / "Shot.png");
  run.mapId = gameMap.mapId;
  run.playerX = gamePlayer.x;
  run.confirmKey = gameSystem.confirmKeyCode;
  run.playerMayWalkUp = inputState.playerButtonEnabled[kInputUp];
  run.lastMessage = runtimeState.lastMessageText;
  pyrel_test::ResetAfterGameRun();
  return run;
}

TEST(DemoGameRun, PlaysHeadlessWithoutAnErrorReport) {
  // A few hundred frames of play, then the window closes.
  const DemoRun run = RunDemo(std::vector<KitInputFrame>(400));
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
  EXPECT_EQ(run.lastError, "");
  EXPECT_EQ(run.variables[0], 1) << "the start event ran and ended its own condition";
  EXPECT_EQ(run.errorLog, "");
  EXPECT_EQ(run.playerMayWalkUp, 1) << "no corner holds the player at the start";
}

TEST(DemoGameRun, TheMapsTilesAreDrawnOnTheBackScreen) {
  RunDemo(std::vector<KitInputFrame>(90));
  const kit::Surface s = kit::BackScreen();
  ASSERT_EQ(s.width, 640);
  auto at = [&s](int tileX, int tileY) {
    const uint32_t p = s.pixels[static_cast<size_t>(tileY * 32 + 16) * static_cast<size_t>(s.stride) + tileX * 32 + 16];
    return std::array<int, 3>{static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
  };
  // Away from the pictures, the characters and the light.
  const auto grass = at(1, 9), water = at(17, 11), wall = at(11, 5);
  EXPECT_GT(grass[1], 90) << "grass is green, not black";
  EXPECT_GT(grass[1], grass[0] + 30);
  EXPECT_GT(water[2], 150) << "the pond is blue";
  EXPECT_GT(wall[0], 100) << "the wall row is drawn above the ground";
}

// The confirm key changes only when the player asks the key keeper: keys pressed on the way (a
// letter, an arrow) leave Z confirming.
TEST(DemoGameRun, KeysPressedOnTheWayLeaveTheConfirmKeyAlone) {
  std::vector<KitInputFrame> script(200);
  for (int f = 100; f < 104; ++f) script[static_cast<size_t>(f)].keys = {0x1E};  // A
  for (int f = 130; f < 134; ++f) script[static_cast<size_t>(f)].keys = {0xCB};  // left
  const DemoRun run = RunDemo(script);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.lastError, "");
  EXPECT_EQ(run.variables[2], 0) << "no change was asked for";
  EXPECT_EQ(run.confirmKey, 144);
  EXPECT_EQ(run.playerMayWalkUp, 1);
}

// The song changes at the music box only: confirm in front of the Guide opens his talk and leaves the
// melody playing; one step east and a turn to the box, confirm cross-fades to the waltz at dusk.
TEST(DemoGameRun, MusicStartsAndConfirmAtTheMusicBoxCrossFadesToTheWaltz) {
  std::vector<KitInputFrame> script(240);
  auto hold = [&script](int from, int key) {
    for (int f = from; f < from + 4; ++f) script[static_cast<size_t>(f)].keys = {key};
  };
  hold(60, 0xD0);   // down: the Guide is in the way, the hero faces him
  hold(100, 0x1C);  // Enter: confirm
  DemoRun run = RunDemo(script);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.lastError, "");
  EXPECT_NE(run.lastMessage.find("Welcome"), std::string::npos) << "the Guide talks: " << run.lastMessage;
  EXPECT_EQ(gameSystem.bgmNumber, 0) << "the melody plays on";
  EXPECT_EQ(gameSystem.bgsNumber, 0) << "the rain plays";
  EXPECT_EQ(run.variables[12], 0);
  EXPECT_EQ(gameSystem.toneCurrent[0], 0) << "no dusk";
  script.assign(260, KitInputFrame());
  hold(60, 0xCD);   // right: a step east
  hold(90, 0xC8);   // up: the box is in the way, the hero turns to it
  hold(120, 0x1C);  // Enter: confirm
  run = RunDemo(script);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.lastError, "");
  EXPECT_EQ(run.errorLog, "");
  EXPECT_EQ(run.variables[12], 1);
  EXPECT_EQ(gameSystem.bgmNumber, 1) << "the waltz, a MIDI song, took over";
  EXPECT_TRUE(gameSound.bgmIsMidi);
  EXPECT_EQ(gameSystem.toneCurrent[0], -102) << "dusk: 60 % of red";
}

TEST(DemoGameRun, TheSaveCornerSavesAndLoadsSlotOne) {
  std::vector<KitInputFrame> script(260);
  auto press = [&script](int frame, int key) {
    for (int f = frame; f < frame + 3; ++f) script[static_cast<size_t>(f)].keys = {key};
  };
  press(60, 0x1F);   // S: the count is 1 in the save, and a message says so
  press(90, 0x2C);   // Z closes it
  press(120, 0x2D);  // X: the count is 2
  press(160, 0x26);  // L: counted to 3, then the save brings back 1
  const DemoRun run = RunDemo(script);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.lastError, "");
  EXPECT_TRUE(run.slot1Saved);
  EXPECT_EQ(run.variables[20], 1) << "the counter as it was saved";
  EXPECT_GE(run.variables[21], 0) << "slot 1's play time, read out of its file";
  EXPECT_EQ(run.variables[22], 0) << "slot 2 has no file";
}

// Each key says in a message what it wrote; the corner takes the next key once that is closed.
TEST(DemoGameRun, TheFileCornerExportsThePartyAndSavesAScreenshot) {
  std::vector<KitInputFrame> script(200);
  for (int f = 60; f < 63; ++f) script[static_cast<size_t>(f)].keys = {0x12};   // E
  for (int f = 100; f < 103; ++f) script[static_cast<size_t>(f)].keys = {0x2C};  // Z closes its message
  for (int f = 130; f < 133; ++f) script[static_cast<size_t>(f)].keys = {0x19};  // P
  const DemoRun run = RunDemo(script);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.lastError, "");
  EXPECT_NE(run.exported.find("Hero"), std::string::npos) << run.exported;
  EXPECT_TRUE(run.shotSaved);
  EXPECT_NE(run.lastMessage.find("saved as Shot.png"), std::string::npos) << run.lastMessage;
}

TEST(DemoGameRun, ThePlayerWalksThroughTheDoorToTheSecondMapAndBack) {
  std::vector<KitInputFrame> script(170);
  KitInputFrame right, left;
  right.keys = {0xCD};
  left.keys = {0xCB};
  script.insert(script.end(), 500, right);
  script.insert(script.end(), 40, KitInputFrame());
  script.insert(script.end(), 800, left);
  const DemoRun run = RunDemo(script);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.lastError, "");
  EXPECT_EQ(run.variables[31], 2) << "through one door and back through the other";
  EXPECT_EQ(run.mapId, 0) << "back on the first map";
  EXPECT_LT(run.playerX, 28) << "west of the first map's door";
}

}  // namespace
