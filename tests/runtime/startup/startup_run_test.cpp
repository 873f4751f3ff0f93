#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "map/game_player.h"
#include "platform/base/kit_clock.h"
#include "platform/graphics/gfx_codec.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "runtime/loading_screen.h"
#include "runtime/main_loop.h"
#include "runtime/run_game.h"
#include "core/runtime_state.h"
#include "support/child_process.h"
#include "support/game_run_reset.h"
#include "support/temp_dir.h"
#include "archive/pack_folder.h"
#include "datawriter/data_writer.h"

namespace {

// A whole run of the program in a small game folder: start-up, the title point, the main loop until
// the window is closed, and the exit. Each test runs it in a process of its own (a new one, or a
// child): the run leaves the exit watchdog's thread for the life of its process, and the children of
// the later tests that run the game must be forked from a test program without other threads.
class StartupRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.path().string() + "/";
    savedFolder_ = KitCurrentFolderGet();
    Game_BasicInfo info;
    info.settingBytes[0] = 16;  // 16-pixel tiles: a 320 x 240 screen
    info.settingBytes[3] = 0;   // no MIDI
    info.texts[0] = "Small Game";
    WriterSaveFile(folder_ + "Data/BasicData/Game.dat", GameDatWrite(info, {}));
    WriterSaveFile(folder_ + "Data/BasicData/CommonEvent.dat", CommonEventFileWrite({Game_CommonEvent()}, {}));
    Game_Database sys;
    for (int type = 0; type < 8; ++type) AddType(sys, type == 7 ? std::vector<int32_t>{5, 3, 4} : std::vector<int32_t>{0, 0, 0});
    WriteDatabase("SysDataBase", sys);
    WriteDatabase("DataBase", sys);
    WriteDatabase("CDataBase", sys);
    KitProcessFolderOverride(folder_);
    KitTestClearMessageBoxes();
    KitTestClockUseManual(0, 20);
    dataFolder = "Data/";
  }
  void TearDown() override {
    KitTestInputStop();
    KitTestClockUseReal();
    KitProcessFolderOverride("");
    KitCurrentFolderSet(savedFolder_);
    pyrel_test::ResetAfterGameRun();
  }
  static void AddType(Game_Database& db, std::vector<int32_t> numbers) {
    DbTypeContent t;
    t.itemCodes = {1000, 1001, 1002};
    t.rows.assign(1, DbDataRow());
    t.rows[0].numbers = numbers;
    t.rows[0].strings.clear();
    db.types.push_back(t);
    DbTypeDef d;
    d.typeName = "T" + std::to_string(db.types.size());
    d.itemNames = {"a", "b", "c"};
    d.dataNames = {"row"};
    d.itemDefaults = {0, 0, 0};
    d.itemTexts.assign(3, "");
    d.itemTextLists.assign(3, {});
    d.itemNumberLists.assign(3, {});
    db.definitions.push_back(d);
  }
  void WriteDatabase(const std::string& name, const Game_Database& db) {
    DatabaseFiles files = DatabaseWrite(db, {});
    WriterSaveFile(folder_ + "Data/BasicData/" + name + ".dat", files.dat);
    WriterSaveFile(folder_ + "Data/BasicData/" + name + ".project", files.project);
  }
  int Run(int framesBeforeClose, std::vector<const char*> args = {}) {
    std::vector<KitInputFrame> script(static_cast<size_t>(framesBeforeClose));
    KitInputFrame close;
    close.closeWindow = true;
    script.push_back(close);
    KitTestInputStart(script);
    args.insert(args.begin(), "pyrel");
    return RunGame(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }
  pyrel_test::TempDir dir_;
  std::string folder_;
  std::string savedFolder_;
};

TEST_F(StartupRunTest, RunsUntilTheWindowClosesAndWritesGameIni) {
  if (pyrel_test::RanInANewProcess()) return;
  static int frames;
  frames = 0;
  frameCalls.mapUpdate = [] { ++frames; };
  EXPECT_EQ(Run(120), 0);
  EXPECT_TRUE(KitTestGetMessageBoxes().empty()) << KitTestGetMessageBoxes()[0].text;
  // A 320 x 240 game is shown at double size.
  EXPECT_EQ(screenScale, 2);
  EXPECT_EQ(screenWidth, 640);
  EXPECT_EQ(screenHeight, 480);
  // The title point took the start position from the system database (tiles to half tiles).
  EXPECT_EQ(runtimeState.startMapId, 5);
  EXPECT_EQ(runtimeState.startX, 6);
  EXPECT_EQ(runtimeState.startY, 8);
  // The game loop ran (the loading screen took some of the scripted frames).
  EXPECT_GT(frames, 60);
  EXPECT_EQ(dir_.Read("Game.ini").substr(0, 28), "[DEFAULT]\r\r\nStart=0\r\nSoftMod");
  EXPECT_FALSE(KitSystemIsRunning());
}

TEST_F(StartupRunTest, CaptionAndReturnToTitle) {
  if (pyrel_test::RanInANewProcess()) return;
  static int frames;
  static std::string caption;
  frames = 0;
  frameCalls.mapUpdate = [] {
    caption = KitWindowGetTitle();
    // The game asks for the title once; the title point runs again and play goes on.
    if (++frames == 10) runtimeState.gameState = 0;
  };
  EXPECT_EQ(Run(150), 0);
  EXPECT_GT(frames, 20);
  // Once play is drawn the information overlay puts the game's caption in place of the start-up gauge.
  EXPECT_EQ(caption, WindowCaptionText(-1, "Small Game", "", 0));
}

// What every title point gives a fresh play, on the first one and after a return to title outside test
// play: the hero in the graphic and the character settings of Game.dat, the databases linked to each
// other, and no ".common" file remembered from the play before.
TEST_F(StartupRunTest, EveryTitlePointGivesTheHeroItsGraphicAndLinksTheDatabases) {
  if (pyrel_test::RanInANewProcess()) return;
  Game_BasicInfo info;
  info.settingBytes[0] = 16;
  info.settingBytes[3] = 0;
  info.settingBytes[7] = 5;  // five patterns: the hero rests on pattern 2
  info.settingBytes[8] = 1;  // steps of two half tiles
  info.texts[7] = "CharaChip/Hero.png";
  WriterSaveFile(folder_ + "Data/BasicData/Game.dat", GameDatWrite(info, {}));
  // The user database's type 0 takes its data names from the system database's type 1. The play
  // starts on no map (-1), so no map file is needed.
  Game_Database sys;
  for (int type = 0; type < 8; ++type) AddType(sys, type == 7 ? std::vector<int32_t>{-1, 0, 0} : std::vector<int32_t>{0, 0, 0});
  sys.definitions[1].dataNames = {"Sword"};
  Game_Database user = sys;
  user.types[0].dataNameMode = 10001;
  WriteDatabase("SysDataBase", sys);
  WriteDatabase("DataBase", user);

  struct Seen {
    std::string graphic;
    int stopPattern = 0, stepSize = 0;
    std::string linkedName;
    size_t insertedFiles = 1;
  };
  static int frames;
  static Seen seen[2];
  frames = 0;
  seen[0] = seen[1] = Seen();
  InstallGameSystems();  // the player and the databases belong to the event and map systems
  frameCalls.mapUpdate = [] {
    ++frames;
    if (frames != 5 && frames != 20) return;
    Seen& s = seen[frames == 5 ? 0 : 1];
    s.graphic = gamePlayer.graphicName;
    s.stopPattern = gamePlayer.stopPattern;
    s.stepSize = gamePlayer.stepSize;
    s.linkedName = userDatabase.GetDataName(0, 0);
    s.insertedFiles = insertedCommonFiles.size();
    if (frames == 5) {
      // The play changes the hero and inserts a ".common" file, then the game returns to title.
      gamePlayer.SetGraphic("CharaChip/Other.png");
      insertedCommonFiles["Extra.common"] = 1;
      runtimeState.gameState = 0;
    }
  };
  EXPECT_EQ(Run(150), 0);
  ASSERT_GE(frames, 20);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first title point" : "after the return to title");
    EXPECT_EQ(seen[pass].graphic, "CharaChip/Hero.png");
    EXPECT_EQ(seen[pass].stopPattern, 2);
    EXPECT_EQ(seen[pass].stepSize, 2);
    EXPECT_EQ(seen[pass].linkedName, "Sword");
    EXPECT_EQ(seen[pass].insertedFiles, 0u);
  }
}

// The loading screen shows how far the title point has come: the light picture is uncovered to the
// percent reached when each step of the rebuild runs (45 while the old sounds are released, 63 while
// the icons load).
TEST_F(StartupRunTest, TheTitlePointShowsItsProgressStepByStep) {
  if (pyrel_test::RanInANewProcess()) return;
  Game_BasicInfo info;
  info.settingBytes[0] = 16;
  info.settingBytes[3] = 0;
  info.texts[10] = "light.png";  // 100 x 4, drawn at (0, 0)
  info.settingWords[19] = info.settingWords[20] = 0;
  WriterSaveFile(folder_ + "Data/BasicData/Game.dat", GameDatWrite(info, {}));
  const std::vector<uint32_t> green(100 * 4, 0xFF00FF00u);
  ASSERT_TRUE(gfx::EncodePng((folder_ + "Data/light.png").c_str(), green.data(), 100, 100, 4, false, 6));

  // The percent on screen: the uncovered width of the light picture in game pixels.
  static std::vector<std::pair<std::string, int>> shown;
  shown.clear();
  struct Step {
    static void Seen(const char* step) {
      std::vector<uint32_t> pixels;
      int w = 0, h = 0;
      if (!KitTestGetPresentedFrame(&pixels, &w, &h)) return;
      int lit = 0;
      while (lit < w && (pixels[static_cast<size_t>(lit)] & 0xFFFFFF) == 0x00FF00) ++lit;
      shown.emplace_back(step, lit / screenScale);
    }
  };
  titlePointCalls.stopSound = [] { Step::Seen("stop sounds"); };
  titlePointCalls.resetSound = [] { Step::Seen("release sounds"); };
  titlePointCalls.selectFonts = [] { Step::Seen("fonts"); };
  titlePointCalls.loadIcons = [] { Step::Seen("icons"); };
  titlePointCalls.initSoundSlots = [] { Step::Seen("sound slots"); };
  EXPECT_EQ(Run(30), 0);
  const std::vector<std::pair<std::string, int>> expected = {
      {"stop sounds", 40}, {"release sounds", 45}, {"fonts", 55}, {"icons", 63}, {"sound slots", 67}};
  EXPECT_EQ(shown, expected);
}

// Start-up removes the temporary files that a killed run left beside the saves and Game.ini, in the
// save folder and the game folder alone: one further below stays until a write into its folder, and
// one of a process that runs is kept.
TEST_F(StartupRunTest, StartUpRemovesTheTemporaryFilesAKilledRunLeftInTheSaveAndGameFolders) {
  if (pyrel_test::RanInANewProcess()) return;
  const std::string ended = std::to_string(pyrel_test::EndedProcessId());
  const std::string running = std::to_string(getppid());
  for (const std::string& name : {"Save/.SaveData01.sav." + ended + "-0.tmp", ".Game.ini." + ended + "-1.tmp",
                                  "Data/.notes.txt." + ended + "-2.tmp", "Save/.SaveData02.sav." + running + "-3.tmp"})
    dir_.Write(name, "cut");
  EXPECT_EQ(Run(1), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "Save/.SaveData01.sav." + ended + "-0.tmp"));
  EXPECT_FALSE(std::filesystem::exists(folder_ + ".Game.ini." + ended + "-1.tmp"));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "Data/.notes.txt." + ended + "-2.tmp"));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "Save/.SaveData02.sav." + running + "-3.tmp"));
}

TEST_F(StartupRunTest, AnotherDataFolderAndAFrameRateAboveSixty) {
  if (pyrel_test::RanInANewProcess()) return;
  Game_BasicInfo info;
  info.settingBytes[3] = 0;
  info.settingBytes[4] = 120;  // 60 / 120 would make no frame advance at all
  WriterSaveFile(folder_ + "Data/BasicData/Game.dat", GameDatWrite(info, {}));
  std::error_code ec;
  std::filesystem::rename(folder_ + "Data", folder_ + "MyData", ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(Run(40, {"-f", "MyData"}), 0);
  EXPECT_TRUE(KitTestGetMessageBoxes().empty()) << KitTestGetMessageBoxes()[0].text;
  EXPECT_EQ(dataFolder, "MyData/");
  EXPECT_EQ(frameStep, 1);
  EXPECT_EQ(screenScale, 1);
}

TEST_F(StartupRunTest, RunsFromAnArchive) {
  if (pyrel_test::RanInANewProcess()) return;
  std::string error;
  ASSERT_TRUE(PackFolder(folder_ + "Data", folder_ + "Data.yarb", 10, "", &error)) << error;
  ASSERT_TRUE(KitFolderRemoveTree(folder_ + "Data"));
  EXPECT_EQ(Run(40), 0);
  EXPECT_TRUE(KitTestGetMessageBoxes().empty()) << KitTestGetMessageBoxes()[0].text;
  EXPECT_EQ(screenScale, 2);
  EXPECT_EQ(runtimeState.startMapId, 5);
}

TEST_F(StartupRunTest, ADamagedCommonEventFileIsReportedAndEndsTheRun) {
  std::string bytes = dir_.Read("Data/BasicData/CommonEvent.dat");
  bytes.resize(bytes.size() / 2);
  dir_.Write("Data/BasicData/CommonEvent.dat", bytes);
  // The loader may end the program itself or give the file up; either way the run fails, after a
  // message box (the headless kit prints it).
  const pyrel_test::ChildEnd end = pyrel_test::RunInChildWithThreads([&]() -> int { std::exit(Run(40)); });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_TRUE(end.exited && end.exitCode == 1) << end;
  EXPECT_NE(end.output.find("CommonEvent.dat\" is broken"), std::string::npos) << end.output;
  // The report reached the error log before the end.
  std::string log = dir_.Read("Game_ErrorLog.txt");
  EXPECT_NE(log.find("CommonEvent.dat"), std::string::npos) << log;
  EXPECT_NE(log.find("--------------------\r\r\n"), std::string::npos);
}

}  // namespace
