// The end of the program, as the program itself ends (its process end installed): every way of
// closing writes the pending saves and Game.ini first and then ends the process at once, with the
// kit's teardown and the static objects' destructors left to the system. Each run is a child process
// (a death test), since it ends its process; the child reports what held at its end in a file.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "core/error_report.h"
#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/http_request.h"
#include "core/program_restart.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "events/saves/game_state_set.h"
#include "events/saves/save_cache.h"
#include "events/saves/save_file.h"
#include "events/store/game_variables.h"
#include "platform/base/kit_clock.h"
#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"
#include "platform/net/kit_http.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_process.h"
#include "platform/system/kit_system.h"
#include "restart_game.h"
#include "runtime/run_game.h"
#include "support/child_process.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace {

using restart_game::Op;
using restart_game::V;

enum class Close { kGameEnds, kWindow, kSigterm };

struct Case {
  const char* name;
  Close close;
};

// Set in the child only.
std::string childFolder;
Close childClose = Close::kGameEnds;
int childFrames = 0;
std::thread::id childMainThread;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs in the child: the program's own end, with what holds at that moment written down first.
void RecordingEnd(int code) {
  std::string report;
  report += "kit running " + std::to_string(KitSystemIsRunning() ? 1 : 0) + "\n";
  report += "watchdog started " + std::to_string(KitEndWatchdogIsStarted() ? 1 : 0) + "\n";
  report += "guards held " + std::to_string(KitEndGuardsHeld()) + "\n";
  WriteFile(childFolder + "end.txt", report);
  KitProcessEnd(code);
}

void ChildFrame() {
  // Start-up wrote Game.ini; gone here, it can only come back from the end of the run.
  if (++childFrames == 1) std::remove((childFolder + "Game.ini").c_str());
  if (childFrames != 20) return;
  if (childClose == Close::kWindow) KitTestRequestClose();
  if (childClose == Close::kSigterm) std::raise(SIGTERM);
}

// The game of folder with frame as each frame's map update, ended by the program's own end.
// The child is a copy of the test program as it stood at the fork, and the end guard's word and the
// exit watchdog's flags are the process's for good: an end decided, a close asked or a guard left held
// by an earlier test of the program would make this run end differently or wait for ever. Such a
// leftover ends the child at once with 95 and names itself.
[[noreturn]] void RunGameInChild(const std::string& folder, void (*frame)()) {
  if (KitEndDecided() || KitEndCloseAsked() || KitEndGuardsHeld() != 0 || KitEndWatchdogIsStarted()) {
    std::printf("inherited from the test program: end decided %d, close asked %d, guards held %d, watchdog started %d\n",
                KitEndDecided() ? 1 : 0, KitEndCloseAsked() ? 1 : 0, KitEndGuardsHeld(), KitEndWatchdogIsStarted() ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(95);
  }
  KitProcessFolderOverride(folder);
  KitTestClockUseManual(0, 20);
  dataFolder = "Data/";
  InstallGameSystems();
  frameCalls.mapUpdate = frame;
  programEndHook = RecordingEnd;
  const char* argv[] = {"pyrel"};
  RunGame(1, const_cast<char**>(argv));
  std::_Exit(99);  // RunGame returned: the program's end was not reached
}

// Normal variable n as slot 1's save file (or the file named) holds it, or a note of why it cannot be read. Command 222
// creates the file empty at once, so only the value read back shows that the pending write was done.
// Read in a child: the reader takes the game's globals (its folder, title and part readers), and a
// data file it cannot read ends the process.
std::string SavedVariable(const pyrel_test::TempDir& dir, int n, const char* file = "Save/SaveData01.sav") {
  const std::string folder = dir.path().string() + "/";
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&]() -> int {
    std::ifstream in(folder + file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      std::printf("an empty or missing file");
      return 0;
    }
    InstallGameSystems();  // the readers of every part of a save
    gameFolder = folder;
    dataFolder = folder + "Data/";
    KitCurrentFolderSet(folder);
    gameBasicInfo.texts.assign(13, std::string());
    gameBasicInfo.texts[0] = "Restart Game";  // the game's title (restart_game.h)
    GameStateSet set;
    const SaveCheck check = SaveFileDecode(bytes, set);
    if (check != SaveCheck::Ok) {
      std::printf("a file that does not read back (%d)", static_cast<int>(check));
      return 0;
    }
    std::printf("%d", set.variables.GetNumber(V + n));
    return 0;
  });
  if (end.timedOut || !end.exited) {
    std::ostringstream why;
    why << "no answer: " << end;
    return why.str();
  }
  return end.output;
}

[[noreturn]] void RunChild(const std::string& folder, Close close) {
  childFolder = folder;
  childClose = close;
  // Only the exit path may end this process: not the watchdog (its second would hide a slow end).
  KitTestSetEndGraceMillis(60 * 60 * 1000);
  // A process that ends through exit() destroys its static objects and runs this; the program's end
  // must not.
  std::atexit([] { WriteFile(childFolder + "teardown.txt", "ran"); });
  RunGameInChild(folder, ChildFrame);
}

TEST(ProcessEnd, EveryCloseWritesTheFilesThenEndsTheProcessWithoutTeardown) {
  const Case cases[] = {
      {"the game's own end", Close::kGameEnds},
      {"the window's close", Close::kWindow},
      {"SIGTERM", Close::kSigterm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pyrel_test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    // Variable 3 becomes 7 and is written into slot 1. The game that ends itself does so in the same
    // frame, which ends before the frame's own save write: only the end of the run writes it. The
    // others stop the event and wait for the close.
    std::vector<EventCommand> commands = {Op({121, V + 3, 7, 0, 0}), Op({222, V + 3, 1, V + 3})};
    if (c.close == Close::kGameEnds) {
      commands.push_back(Op({175}));
    } else {
      commands.push_back(Op({121, V + 99, 1, 0, 0}));
    }
    commands.push_back(Op({-1}));
    restart_game::Write(folder, commands);

    const pyrel_test::ChildEnd end = pyrel_test::RunInChildWithThreads([&]() -> int { RunChild(folder, c.close); });
    ASSERT_FALSE(end.timedOut) << end;
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end;

    EXPECT_EQ(dir.Read("end.txt"), "kit running 1\nwatchdog started 1\nguards held 0\n")
        << "at the end: the kit was not torn down first, the watchdog covers the rest, no file is under way";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "teardown.txt")) << "the process ended through exit()";
    const std::string ini = dir.Read("Game.ini");
    EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos) << ini;
    EXPECT_EQ(SavedVariable(dir, 3), "7");
  }
}

// A download under way when the game closes: the request is stopped before the process ends, so
// its temporary file is gone and its target never appears, however the game is closed. With the main
// thread hung after the close, the exit watchdog ends the process and removes the temporary file.
enum class DownloadClose { kGameEnds, kWindow, kSigterm, kHungMainThread };

constexpr int kDownloadPart = 3000;  // bytes the slow server sends before it falls silent
DownloadClose childDownloadClose = DownloadClose::kGameEnds;

void DownloadFrame() {
  static bool closed = false;
  if (closed) return;
  // Waits (in frames of the manual clock) until part of the body is in the temporary file.
  if (httpRequest.Snapshot(0) < kDownloadPart) {
    if (++childFrames > 20000) std::_Exit(98);  // the transfer never started
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  closed = true;
  switch (childDownloadClose) {
    case DownloadClose::kGameEnds: runtimeState.gameState = -1; break;  // as the end-of-game command does
    case DownloadClose::kWindow: KitTestRequestClose(); break;
    case DownloadClose::kSigterm: std::raise(SIGTERM); break;
    case DownloadClose::kHungMainThread:
      std::raise(SIGTERM);
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

[[noreturn]] void RunDownloadChild(const std::string& folder, DownloadClose close) {
  childFolder = folder;
  childDownloadClose = close;
  // Made in the child: a forked process has none of its parent's threads.
  static pyrel_test::HttpTestServer* server = new pyrel_test::HttpTestServer;
  server->Route("/slow.bin", [](const auto&) {
    return pyrel_test::HttpTestServer::Announcing(100000, std::string(kDownloadPart, 'x'), true);
  });
  // Download into dl/ without waiting; the event then ends.
  restart_game::Write(folder, {Op({260, 0, 0, 0}, 0, {server->Url("/slow.bin"), "dl/"}), Op({121, V + 99, 1, 0, 0}),
                               Op({-1})});
  KitTestSetEndGraceMillis(close == DownloadClose::kHungMainThread ? 0 : 60 * 60 * 1000);
  RunGameInChild(folder, DownloadFrame);
}

TEST(ProcessEnd, ADownloadUnderWayLeavesNeitherItsTemporaryFileNorItsTarget) {
  struct DownloadCase {
    const char* name;
    DownloadClose close;
    int code;
  };
  const DownloadCase cases[] = {
      {"the game's own end", DownloadClose::kGameEnds, 0},
      {"the window's close", DownloadClose::kWindow, 0},
      {"SIGTERM", DownloadClose::kSigterm, 0},
      {"SIGTERM with the main thread hung", DownloadClose::kHungMainThread, 128 + SIGTERM},
  };
  for (const DownloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    pyrel_test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const pyrel_test::ChildEnd end =
        pyrel_test::RunInChildWithThreads([&]() -> int { RunDownloadChild(folder, c.close); });
    ASSERT_FALSE(end.timedOut) << end;
    EXPECT_TRUE(end.exited && end.exitCode == c.code) << end;
    if (c.close != DownloadClose::kHungMainThread) {
      EXPECT_EQ(dir.Read("end.txt"), "kit running 1\nwatchdog started 1\nguards held 0\n");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "dl")) << "the request had started";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "dl/slow.bin"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find("_tmp"), std::string::npos) << entry.path();
  }
}

// A download's commit whose rename waits on a slow disk (3 s, on the download's thread): the game's
// frames go on meanwhile, each looking a name up in the folder being changed and writing a file. The
// child notes the longest time between two frames while the rename was held, and how many frames
// ran then, and closes once the file is in place.
std::atomic<bool> childRenameHeld{false};

void HoldDownloadRename(const std::vector<KitOwnNameChange>& changes) {
  if (std::this_thread::get_id() == childMainThread ||
      std::none_of(changes.begin(), changes.end(), [](const KitOwnNameChange& c) { return c.added && c.name == "big.bin"; }))
    return;
  childRenameHeld = true;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  childRenameHeld = false;
}

void GapFrame() {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last;
  static Clock::duration longest{};
  static int heldFrames = 0;
  static bool closed = false;
  if (closed) return;
  const Clock::time_point now = Clock::now();
  if (childRenameHeld) {
    if (heldFrames++ > 0) longest = std::max(longest, now - last);
    DxFileGetSize((childFolder + "dl/BIG.BIN").c_str());
    const std::string frame = "frame " + std::to_string(heldFrames);
    if (!KitFileWriteNoFollow(childFolder + "frame.txt", frame.data(), frame.size())) std::_Exit(96);
  } else if (heldFrames > 0 && DxFileGetSize((childFolder + "dl/big.bin").c_str()) == 50000) {
    closed = true;
    WriteFile(childFolder + "gaps.txt",
              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()) + " " +
                  std::to_string(heldFrames));
    KitTestRequestClose();
  }
  last = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(HeldCommit, TheGamesFramesGoOnWhileADownloadsRenameWaitsOnTheDisk) {
  pyrel_test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  const pyrel_test::ChildEnd end = pyrel_test::RunInChildWithThreads([&]() -> int {
    childFolder = folder;
    childMainThread = std::this_thread::get_id();
    static pyrel_test::HttpTestServer* server = new pyrel_test::HttpTestServer;  // made in the child
    server->Route("/big.bin", [](const auto&) { return pyrel_test::HttpTestServer::Ok(std::string(50000, 'b')); });
    restart_game::Write(folder, {Op({260, 0, 0, 0}, 0, {server->Url("/big.bin"), "dl/"}), Op({121, V + 99, 1, 0, 0}),
                                 Op({-1})});
    kitOwnChangeHook = HoldDownloadRename;
    KitTestSetEndGraceMillis(60 * 60 * 1000);
    RunGameInChild(folder, GapFrame);
  });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end;
  std::istringstream gaps(dir.Read("gaps.txt"));
  long longestMillis = -1, heldFrames = 0;
  gaps >> longestMillis >> heldFrames;
  RecordProperty("longest_gap_ms", static_cast<int>(longestMillis));
  RecordProperty("frames_while_held", static_cast<int>(heldFrames));
  // A frame that waited for the rename would show a gap near its 3 s; the bound leaves room for a
  // busy machine.
  EXPECT_GE(longestMillis, 0) << "the rename was never held";
  EXPECT_LT(longestMillis, 1500);
  EXPECT_GT(heldFrames, 10);
  EXPECT_EQ(dir.Read("dl/big.bin"), std::string(50000, 'b'));
}

// A close while the request's worker is held where no cancel reaches it (the system's name lookup on
// a network whose name server never answers): the pending single-value save and Game.ini are written
// all the same, before anything waits for the worker, and nothing of the request is left.
// "Before" is seen as an order, not timed: the end's Game.ini is put in place while the request is
// still the game's (busy), not after the stop has given the worker its pauses and let it go. A child
// that writes it after the stop ends at once with kWrittenAfterTheStop. (An end that waited for the
// worker before the files would have the exit watchdog end the process at the close's grace, with
// Game.ini not written; the grace is long here, so that a busy machine's slow end is not taken for
// that.)
std::atomic<bool> childWorkerHeld{false};
constexpr int kWrittenAfterTheStop = 94;

void HeldFrame() {
  static bool closed = false;
  // Start-up wrote Game.ini; gone here, it can only come back from the end of the run.
  if (++childFrames == 1) std::remove((childFolder + "Game.ini").c_str());
  if (closed || !childWorkerHeld) return;
  closed = true;
  std::raise(SIGTERM);
}

// Game.ini put in place by the main thread once the game runs (start-up's writes come before the
// first frame): the end's write.
void CheckIniWrittenBeforeTheStop(const std::vector<KitOwnNameChange>& changes) {
  if (std::this_thread::get_id() != childMainThread || childFrames == 0 ||
      std::none_of(changes.begin(), changes.end(), [](const KitOwnNameChange& c) { return c.added && c.name == "Game.ini"; }))
    return;
  if (httpRequest.Busy()) return;
  std::printf("Game.ini was written after the request was stopped\n");
  std::fflush(stdout);
  std::_Exit(kWrittenAfterTheStop);
}

[[noreturn]] void RunHeldChild(const std::string& folder, bool gameEnds) {
  childFolder = folder;
  childMainThread = std::this_thread::get_id();
  kitHttpTransferStartHook = [] {
    childWorkerHeld = true;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  };
  kitOwnChangeHook = CheckIniWrittenBeforeTheStop;
  // The end's own steps take under a second, a few seconds under ThreadSanitizer on a busy machine.
  KitTestSetEndGraceMillis(30 * 1000);
  // Variable 3 becomes 7 and is written into slot 1 while the download is held; then the game ends
  // itself, or waits for the close.
  std::vector<EventCommand> commands = {Op({260, 0, 0, 0}, 0, {"http://127.0.0.1:9/held.bin", "dl/"}),
                                        Op({121, V + 3, 7, 0, 0}), Op({222, V + 3, 1, V + 3})};
  commands.push_back(gameEnds ? Op({175}) : Op({121, V + 99, 1, 0, 0}));
  commands.push_back(Op({-1}));
  restart_game::Write(folder, commands);
  RunGameInChild(folder, HeldFrame);
}

TEST(ProcessEnd, AWorkerHeldInItsNameLookupDoesNotKeepTheFilesFromBeingWritten) {
  for (const bool gameEnds : {true, false}) {
    SCOPED_TRACE(gameEnds ? "the game's own end" : "SIGTERM");
    pyrel_test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const pyrel_test::ChildEnd end =
        pyrel_test::RunInChildWithThreads([&]() -> int { RunHeldChild(folder, gameEnds); });
    ASSERT_FALSE(end.timedOut) << end;
    // The exit path ends the process (the stop gives up on the worker after its pauses), within the
    // grace.
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end;
    const std::string ini = dir.Read("Game.ini");
    EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos) << ini;
    EXPECT_EQ(SavedVariable(dir, 3), "7");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find("_tmp"), std::string::npos) << entry.path();
  }
}

// A close in a frame that outlasts the exit watchdog's grace (a command that runs for seconds): the
// frame's own write of the saves never comes, nor does the end of the run's write of Game.ini, so the
// watchdog writes what the game queued in that frame and the settings as they stand before it ends
// the process. Slot 4 holds 4242 (written by an earlier frame); the frame of the close queues 5353,
// changes a setting that Game.ini keeps and then never ends: its last update step raises SIGTERM and
// hangs.
bool (*childFrameStillRuns)() = nullptr;
void (*childTransitionUpdate)() = nullptr;

void LongFrameTail() {
  if (childTransitionUpdate != nullptr) childTransitionUpdate();
  if (!childFrameStillRuns()) return;
  // What the slot held when the close came.
  std::filesystem::copy_file(childFolder + "Save/SaveData04.sav", childFolder + "before.sav");
  std::raise(SIGTERM);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

[[noreturn]] void RunLongFrameChild(const std::string& folder, const EventCommand& changeSetting) {
  childFolder = folder;
  restart_game::Write(folder, {Op({121, V + 3, 4242, 0, 0}), Op({222, V + 3, 4, V + 3}), Op({180, 1}),
                               Op({121, V + 3, 5353, 0, 0}), Op({222, V + 3, 4, V + 3}), changeSetting,
                               Op({121, V + 99, 1, 0, 0}), Op({-1})});
  // The frame hangs once 5353 is queued; 4242 was written by the flush of an earlier frame.
  childFrameStillRuns = [] {
    SaveCacheLock lock;
    return gameVariables.GetNumber(V + 3) == 5353 && !saveCache.changedFiles.empty();
  };
  KitTestSetEndGraceMillis(200);
  InstallGameSystems();
  childTransitionUpdate = frameCalls.transitionUpdate;
  frameCalls.transitionUpdate = LongFrameTail;
  RunGameInChild(folder, [] {});
}

TEST(ProcessEnd, ACloseInAFrameLongerThanTheGraceStillWritesTheSaveAndTheSettingChangedInThatFrame) {
  // Start-up writes Game.ini with the frame-skip level 0 and a window (no Game.ini to read).
  struct SettingCase {
    const char* name;
    EventCommand change;
    const char* line;
  };
  const SettingCase cases[] = {
      {"the frame-skip level", Op({121, 9000033, 2, 0, 0}), "\r\nFrameSkip=2\r\n"},
      {"the window mode, to full screen", Op({121, 9000138, 2, 0, 0}), "\r\nWindowModeFlag=0\r\n"},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    pyrel_test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const pyrel_test::ChildEnd end =
        pyrel_test::RunInChildWithThreads([&]() -> int { RunLongFrameChild(folder, c.change); });
    ASSERT_FALSE(end.timedOut) << end;
    EXPECT_TRUE(end.exited && end.exitCode == 128 + SIGTERM) << "the watchdog ended it: " << end;
    EXPECT_EQ(SavedVariable(dir, 3, "before.sav"), "4242");
    EXPECT_EQ(SavedVariable(dir, 3, "Save/SaveData04.sav"), "5353");
    const std::string ini = dir.Read("Game.ini");
    EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find(c.line), std::string::npos) << ini;
    EXPECT_TRUE(ini.ends_with("\r\nSelectedText_to_ClipBoard_F2=0\r\n")) << "whole: " << ini;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// A close that comes while the game reads a save for longer than the exit watchdog's grace and the
// writer's old one-second wait (a save of hundreds of megabytes decodes for seconds). The frame has
// queued 5353 for slot 4 (4242 is on disk) and then reads slot 6, a copy the cache has not seen, so it
// is decoded under the save lock; the decoding raises SIGTERM and takes 2.5 s. The writer waits for
// the read to end and writes 5353 before the process ends.
std::atomic<bool> childSlowReadDone{false};

bool SlowPartRead(SavePartState&) {
  if (!childSlowReadDone.exchange(true)) {
    std::raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  }
  return true;
}

[[noreturn]] void RunSlowReadChild(const std::string& folder) {
  childFolder = folder;
  restart_game::Write(folder, {Op({121, V + 3, 4242, 0, 0}), Op({222, V + 3, 4, V + 3}), Op({180, 1}),
                               Op({1000, 2}, 0, {"Save/SaveData04.sav", "Save/SaveData06.sav"}),
                               Op({121, V + 3, 5353, 0, 0}), Op({222, V + 3, 4, V + 3}), Op({221, V + 5, 6, V + 3}),
                               Op({121, V + 99, 1, 0, 0}), Op({-1})});
  // A part that holds nothing: files stay as the game's own parts write them. Its read is the slow
  // one, once.
  SavePartHooks hooks;
  hooks.create = [] { return std::make_unique<SavePartState>(); };
  hooks.clone = [](const SavePartState&) { return std::make_unique<SavePartState>(); };
  hooks.write = [](const SavePartState&) {};
  hooks.read = &SlowPartRead;
  SavePartRegister(kSavePartPictures, hooks);
  KitTestSetEndGraceMillis(200);
  RunGameInChild(folder, [] {});
}

TEST(ProcessEnd, ACloseDuringALongSaveReadWaitsForItAndWritesTheQueuedSave) {
  pyrel_test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  const pyrel_test::ChildEnd end = pyrel_test::RunInChildWithThreads([&]() -> int { RunSlowReadChild(folder); });
  ASSERT_FALSE(end.timedOut) << end;
  // The writer ends the process once it has written; the game, let go right after the read, may
  // reach its own end first.
  EXPECT_TRUE(end.exited && (end.exitCode == 128 + SIGTERM || end.exitCode == 0)) << end;
  EXPECT_EQ(SavedVariable(dir, 3, "Save/SaveData06.sav"), "4242") << "the copy the game read";
  EXPECT_EQ(SavedVariable(dir, 3, "Save/SaveData04.sav"), "5353");
}

// A close asked while the restart command is under way. Until the restart has decided to replace the
// process, a close (SIGTERM, the window's close) wins: the restart gives way, nothing after it runs
// (neither the commands after it nor any other runner of that frame), no failure is reported, and
// the game ends as after any close, through its exit path (the pending save and Game.ini written, the
// commit it waited for landed whole, no scratch file left); the new program is never started. A
// signal after the decision ends the process at once. The exec is this test's hook: it notes that
// the new program would start and ends the child with 77.
enum class RestartClose {
  kSigtermDuringCommit,
  kWindowDuringCommit,
  // The commit's rename itself waits on a slow disk (3 s) while the game's frames use files; the
  // signal comes 1.0 s or 2.4 s into the restart's wait for it.
  kSigtermAfter1sOfAHeldRename,
  kSigtermAfter2400msOfAHeldRename,
  kSigtermBeforeRestart,
  // A signal whose handler, on another thread, has marked the end guard's word and not yet the kit.
  kSignalMarkedOnlyBeforeRestart,
  kSigtermAfterDecision,
  // The worker's removal of the download's temporary file after its commit waits on a slow disk (20 s).
  // The signal comes 0.2 s into it while the restart waits for the worker to stop, or 1.0 s into it
  // in a game that never reaches its restart.
  kSigtermAfter200msOfAHeldRemovalBeforeRestart,
  kSigtermAfter1sOfAHeldRemovalWithoutRestart,
};

constexpr int kStarted = 77;
RestartClose childRestartClose = RestartClose::kSigtermBeforeRestart;
std::atomic<bool> childCommitHeld{false};
bool (*childProgramRestart)() = nullptr;
int childFramesAfterRestart = 0;

bool HeldRename(RestartClose close) {
  return close == RestartClose::kSigtermAfter1sOfAHeldRename || close == RestartClose::kSigtermAfter2400msOfAHeldRename;
}

bool HeldRemoval(RestartClose close) {
  return close == RestartClose::kSigtermAfter200msOfAHeldRemovalBeforeRestart ||
         close == RestartClose::kSigtermAfter1sOfAHeldRemovalWithoutRestart;
}

bool Commits(RestartClose close) {
  return close == RestartClose::kSigtermDuringCommit || close == RestartClose::kWindowDuringCommit || HeldRename(close) ||
         HeldRemoval(close);
}

void AskClose() {
  if (childRestartClose == RestartClose::kWindowDuringCommit) {
    KitTestRequestClose();  // as the window's close arrives: an event in the window's queue
  } else {
    kill(getpid(), SIGTERM);
  }
}

// The restart holds the end guard: a guard asked for on another thread is refused.
bool RestartHolds() {
  bool refused = false;
  std::thread([&] {
    KitEndGuard probe;
    refused = !probe.granted();
  }).join();
  return refused;
}

// A slow disk: the download's commit is held at its rename until the restart waits for it; the close
// is asked then, while the commit is still held.
bool HoldCommit(KitAtomicStage stage) {
  if (stage != KitAtomicStage::Rename || std::this_thread::get_id() == childMainThread || childCommitHeld.exchange(true))
    return false;
  for (int i = 0; !RestartHolds(); ++i) {
    if (i == 20000) std::_Exit(97);  // the restart never came
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  AskClose();
  return false;
}

// A slow disk inside the commit's rename: the download's thread is held in the file layer's change
// that puts pack.bin in place, for 3 s from the moment the restart waits for it, and the close is
// asked 1.0 s or 2.4 s into that wait. The game's frames meanwhile look names up and write a file
// (RestartFrame), which a lock held across the rename would stop.
void HoldRename(const std::vector<KitOwnNameChange>& changes) {
  if (std::this_thread::get_id() == childMainThread || childCommitHeld.load()) return;
  if (std::none_of(changes.begin(), changes.end(), [](const KitOwnNameChange& c) { return c.added && c.name == "pack.bin"; }))
    return;
  childCommitHeld = true;
  for (int i = 0; !RestartHolds(); ++i) {
    if (i == 20000) std::_Exit(97);  // the restart never came
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int closeAt = childRestartClose == RestartClose::kSigtermAfter1sOfAHeldRename ? 1000 : 2400;
  std::this_thread::sleep_for(std::chrono::milliseconds(closeAt));
  AskClose();
  std::this_thread::sleep_for(std::chrono::milliseconds(3000 - closeAt));
}

// A slow disk under the worker's removal of pack.bin's temporary file, once the file is in place: held
// for kRemovalHoldMillis, the signal 0.2 s or 1.0 s into it. Game.ini goes right before the signal, so
// that only the end can write it again. The signal's time (steady clock, in milliseconds) goes to
// signal.txt, for the test to time the end from it. The hold is long against the end's own steps
// (under a second, a few seconds under ThreadSanitizer on a busy machine), so that an end that waits
// for the removal is told from a slow one by a wide margin; a run that passes does not wait for it.
constexpr int kRemovalHoldMillis = 20000;

void HoldRemoval(const std::string& path) {
  if (std::this_thread::get_id() == childMainThread || std::filesystem::path(path).filename() != "pack.bin_tmp" ||
      childCommitHeld.exchange(true))
    return;
  const int closeAt = childRestartClose == RestartClose::kSigtermAfter200msOfAHeldRemovalBeforeRestart ? 200 : 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(closeAt));
  std::remove((childFolder + "Game.ini").c_str());
  using namespace std::chrono;
  WriteFile(childFolder + "signal.txt",
            std::to_string(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
  AskClose();
  std::this_thread::sleep_for(std::chrono::milliseconds(kRemovalHoldMillis - closeAt));
}

// The program's own restart. When it returns, the new program was not started: Game.ini, which it
// wrote for that program, goes, so that only the end of this run can write it again.
// Normal variable 2 becomes 1 once the restart returned: from then on the parallel events would
// each make a folder, should they run.
bool ChildRestart() {
  if (childRestartClose == RestartClose::kSigtermBeforeRestart) kill(getpid(), SIGTERM);
  if (childRestartClose == RestartClose::kSignalMarkedOnlyBeforeRestart) KitEndAskClose();
  const bool started = childProgramRestart();
  std::remove((childFolder + "Game.ini").c_str());
  gameVariables.SetNumber(V + 2, 1);
  return started;
}

// Reports go to a file; those made while the game ends are dropped, as the error report drops them.
void ChildReport(const std::string& line1, const std::string&, const std::string&) {
  if (runtimeState.gameState == -1) return;
  std::ofstream(childFolder + "reports.txt", std::ios::app) << line1 << "\n";
}

bool ChildExec(const std::string&, const std::vector<std::string>&, const std::string&) {
  if (childRestartClose == RestartClose::kSigtermAfterDecision) {
    kill(getpid(), SIGTERM);
    // The signal ends the process here; a process still alive after ten seconds goes on to the start.
    for (int i = 0; i < 10000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  WriteFile(childFolder + "started.txt", "the new program would start");
  std::_Exit(kStarted);
}

// Normal variable 1 lets the event go on to the restart: once the commit is held, or at the second
// frame, after the first frame put the test's restart around the program's own.
// A game that went on past its restart is closed a while later, so that the run ends and shows what
// ran meanwhile.
void RestartFrame() {
  if (++childFrames == 1) {
    childProgramRestart = programRestartHook;
    programRestartHook = ChildRestart;
  }
  if (childRestartClose != RestartClose::kSigtermAfter1sOfAHeldRemovalWithoutRestart &&
      (Commits(childRestartClose) ? childCommitHeld.load() : childFrames == 2))
    gameVariables.SetNumber(V + 1, 1);
  if (HeldRename(childRestartClose) && childCommitHeld.load()) {
    const std::string frame = "frame " + std::to_string(childFrames);
    DxFileGetSize((childFolder + "dl/pack.bin").c_str());  // a name in the folder being changed
    if (!KitFileWriteNoFollow(childFolder + "frame.txt", frame.data(), frame.size())) std::_Exit(96);
  }
  if (gameVariables.GetNumber(V + 2) == 1 && ++childFramesAfterRestart == 30) KitTestRequestClose();
}

// restart: the command that restarts (1001, or 10001 sub-code 14).
[[noreturn]] void RunRestartChild(const std::string& folder, RestartClose close, const EventCommand& restart = Op({1001})) {
  childFolder = folder;
  childRestartClose = close;
  childMainThread = std::this_thread::get_id();
  static pyrel_test::HttpTestServer* server = new pyrel_test::HttpTestServer;  // made in the child
  server->Route("/pack.bin", [](const auto&) { return pyrel_test::HttpTestServer::Ok(std::string(50000, 'p')); });
  const int equal = 2 | 16;
  std::vector<EventCommand> commands;
  // The download, without a wait; variable 3 becomes 7 and is to be written into slot 1 (the
  // restart's own flush writes it); then the restart once variable 1 is 1. The commands after it
  // would save 8 into slot 1 and make a folder, and each parallel event makes one once the restart
  // returned (variable 2 is 1).
  if (Commits(close)) commands.push_back(Op({260, 0, 0, 0}, 0, {server->Url("/pack.bin"), "dl/"}));
  for (const EventCommand& c : {Op({121, V + 3, 7, 0, 0}), Op({222, V + 3, 1, V + 3}), Op({170}),
                                Op({111, 1, V + 1, 1, equal}, 1), Op({401, 1}, 1), Op({171}, 2), Op({499}, 1),
                                Op({180, 1}, 1), Op({498}), restart, Op({121, V + 3, 8, 0, 0}),
                                Op({222, V + 3, 1, V + 3}), Op({1000, 1}, 0, {"after_restart"}),
                                Op({121, V + 99, 1, 0, 0}), Op({-1})})
    commands.push_back(c);
  std::vector<std::vector<EventCommand>> parallel;
  for (const char* made : {"parallel_a", "parallel_b"})
    parallel.push_back({Op({111, 1, V + 2, 1, equal}), Op({401, 1}), Op({1000, 1}, 1, {made}), Op({499}), Op({-1})});
  restart_game::Write(folder, commands, parallel);
  eventErrorSink = ChildReport;
  if (HeldRemoval(close)) {
    kitEndScratchRemoveHook = HoldRemoval;
  } else if (HeldRename(close)) {
    kitOwnChangeHook = HoldRename;
  } else {
    kitAtomicWriteFaultHook = HoldCommit;
  }
  kitProcessExecHook = ChildExec;
  KitTestSetEndGraceMillis(60 * 60 * 1000);  // only the exit path, or the signal's own end, ends it
  RunGameInChild(folder, RestartFrame);
}

void ExpectNoScratchLeft(const pyrel_test::TempDir& dir) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("_tmp"), std::string::npos) << entry.path();
    EXPECT_EQ(name.find("_unzip"), std::string::npos) << entry.path();
  }
}

TEST(ProcessEnd, ACloseAskedBeforeARestartDecidedToStartTheProgramEndsTheGameAsAnyCloseDoes) {
  struct RestartCase {
    const char* name;
    RestartClose close;
  };
  const RestartCase cases[] = {
      {"SIGTERM while the restart waits for a commit", RestartClose::kSigtermDuringCommit},
      {"the window's close while the restart waits for a commit", RestartClose::kWindowDuringCommit},
      {"SIGTERM 1.0 s into the restart's wait for a rename held on the disk", RestartClose::kSigtermAfter1sOfAHeldRename},
      {"SIGTERM 2.4 s into the restart's wait for a rename held on the disk", RestartClose::kSigtermAfter2400msOfAHeldRename},
      {"SIGTERM just before a restart with nothing under way", RestartClose::kSigtermBeforeRestart},
      {"a signal seen by the end guard and not yet by the kit", RestartClose::kSignalMarkedOnlyBeforeRestart},
  };
  for (const RestartCase& c : cases) {
    for (const EventCommand& restart : {Op({1001}), Op({10001, 14})}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE("command " + std::to_string(restart.args[0]));
      pyrel_test::TempDir dir;
      const std::string folder = dir.path().string() + "/";
      const pyrel_test::ChildEnd end =
          pyrel_test::RunInChildWithThreads([&]() -> int { RunRestartChild(folder, c.close, restart); });
      ASSERT_FALSE(end.timedOut) << end;
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "started.txt")) << "the new program was started";
      EXPECT_TRUE(end.exited && end.exitCode == 0) << end;
      EXPECT_TRUE(std::filesystem::exists(dir.path() / "end.txt")) << "the game did not end through its exit path";
      const std::string ini = dir.Read("Game.ini");
      EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos) << ini;
      EXPECT_EQ(SavedVariable(dir, 3), "7");
      if (Commits(c.close)) {
        EXPECT_EQ(dir.Read("dl/pack.bin"), std::string(50000, 'p')) << "the commit landed whole";
      }
      for (const char* made : {"after_restart", "parallel_a", "parallel_b"})
        EXPECT_FALSE(std::filesystem::exists(dir.path() / made)) << made << ": ran after the restart gave way";
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "reports.txt")) << dir.Read("reports.txt");
      ExpectNoScratchLeft(dir);
    }
  }
}

// A close while the download's worker removes its temporary file on a slow disk, after the commit:
// the game ends as after any close, within the same time as without the slow disk, also when the
// close comes while a restart waits for the worker; the end does not wait for that removal (no guard
// covers it), which it cuts short: the temporary file is left, the one thing of the download's that
// may stay after an end (kit_end_guard.h). Nothing of the game's is lost.
TEST(ProcessEnd, AScratchRemovalHeldOnTheDiskDoesNotHoldTheEnd) {
  struct HeldRemovalCase {
    const char* name;
    RestartClose close;
  };
  const HeldRemovalCase cases[] = {
      {"SIGTERM 0.2 s into it while the restart waits for the worker",
       RestartClose::kSigtermAfter200msOfAHeldRemovalBeforeRestart},
      {"SIGTERM 1.0 s into it in a game that does not restart", RestartClose::kSigtermAfter1sOfAHeldRemovalWithoutRestart},
  };
  for (const HeldRemovalCase& c : cases) {
    SCOPED_TRACE(c.name);
    pyrel_test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const pyrel_test::ChildEnd end = pyrel_test::RunInChildWithThreads([&]() -> int { RunRestartChild(folder, c.close); });
    using namespace std::chrono;
    const long long endedAt = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    ASSERT_FALSE(end.timedOut) << end;
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end;
    const std::string signalAt = dir.Read("signal.txt");
    ASSERT_FALSE(signalAt.empty()) << "the removal was never held: " << end;
    // The end's own steps take under a second (the stop's pauses for the worker, the wait after
    // Game.ini, the end's quarter of a second for the held removal), a few seconds under
    // ThreadSanitizer on a busy machine. An end that waits for the removal takes the rest of the hold,
    // nearly all of it: the bound is half the hold, far from either.
    const long long took = endedAt - std::stoll(signalAt);
    RecordProperty(c.close == RestartClose::kSigtermAfter200msOfAHeldRemovalBeforeRestart ? "end_after_signal_ms_restart"
                                                                                          : "end_after_signal_ms",
                   static_cast<int>(took));
    EXPECT_LT(took, kRemovalHoldMillis / 2) << "the end waited for the held removal";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "started.txt")) << "the new program was started";
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "end.txt")) << "the game did not end through its exit path";
    const std::string ini = dir.Read("Game.ini");
    EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos) << ini;
    EXPECT_EQ(SavedVariable(dir, 3), "7");
    EXPECT_EQ(dir.Read("dl/pack.bin"), std::string(50000, 'p'));
    for (const char* made : {"after_restart", "parallel_a", "parallel_b"})
      EXPECT_FALSE(std::filesystem::exists(dir.path() / made)) << made;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "reports.txt")) << dir.Read("reports.txt");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "pack.bin_tmp")) << "the removal the end cut short";
  }
}

// A signal once the restart has decided to replace the process: the process ends at once with the
// signal's code, as the exit watchdog ends it, with the files the restart wrote before its decision
// (the pending save, Game.ini); the new program is never started.
TEST(ProcessEnd, ASignalAfterARestartDecidedToStartTheProgramEndsTheProcessInstead) {
  pyrel_test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  const pyrel_test::ChildEnd end =
      pyrel_test::RunInChildWithThreads([&]() -> int { RunRestartChild(folder, RestartClose::kSigtermAfterDecision); });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "started.txt")) << "the new program was started";
  EXPECT_TRUE(end.exited && end.exitCode == 128 + SIGTERM) << end;
  const std::string ini = dir.Read("Game.ini");
  EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos) << ini;
  EXPECT_EQ(SavedVariable(dir, 3), "7");
  ExpectNoScratchLeft(dir);
}

// The children above start the game's threads, which ThreadSanitizer does not follow in a child
// forked beside another thread of the test program. Such a thread, left by an earlier test, fails the
// test at once, by its name, and no child runs; once it has ended the child is made, and starts
// threads of its own (the sanitizers' own threads, there by then, do not count).
TEST(ProcessEnd, AChildThatStartsThreadsIsNotForkedBesideAThreadLeftRunning) {
  static std::atomic<bool> stop;
  static pyrel_test::ChildEnd refused;
  stop = false;
  std::thread left([] {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  pthread_setname_np(left.native_handle(), "left running");
  EXPECT_NONFATAL_FAILURE(refused = pyrel_test::RunInChildWithThreads([] { return 0; }), "\"left running\"");
  stop = true;
  left.join();
  EXPECT_FALSE(refused.exited) << refused;
  EXPECT_NE(refused.notForked.find("\"left running\""), std::string::npos) << refused;

  const pyrel_test::ChildEnd made = pyrel_test::RunInChildWithThreads([] {
    std::thread([] {}).join();
    return 5;
  });
  EXPECT_TRUE(made.exited && made.exitCode == 5) << made;
}

}  // namespace
