// The close writer (the exit watchdog's last writes) on its own thread while the game runs: it
// writes the saves the game queued, and reads nothing of the running game to do so. Under the thread
// sanitizer a read of a value the game changes meanwhile fails the run; under the address sanitizer
// every file must be whole and hold the value it was queued with.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/error_report.h"
#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "events/save_world.h"
#include "events/saves/game_state_set.h"
#include "events/saves/save_cache.h"
#include "events/saves/save_file.h"
#include "platform/base/kit_clock.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "runtime/startup/restart_game.h"
#include "runtime/run_game.h"
#include "support/game_run_reset.h"
#include "support/temp_dir.h"

namespace {

using restart_game::Op;
using restart_game::V;

constexpr int kFrames = 60;
constexpr int kFirstSlot = 101;

// Every frame, a parallel common event counts variable 10 up and queues it into a new save (slot 100 +
// the count), then, twenty times, sets the player's shadow (system value 36) to it and queues it into
// slot 1. A new save's set has no parts yet, and the player part of a fresh set takes the live shadow
// when it is built: it must be built when the save is queued, on the game's thread. Were the writer
// to build it, it would read the shadow while the game, between two of its save writes, sets it.
std::vector<EventCommand> EveryFrame() {
  return {
      Op({121, V + 10, 1, 0, 1 << 8}),               // V10 += 1
      Op({121, V + 11, V + 10, kFirstSlot - 1, 0}),  // V11 := V10 + 100
      Op({222, V + 10, V + 11, V + 10}),
      Op({179, 20}),
      Op({121, 9000036, V + 10, 0, 0}, 1),  // the player's shadow := V10
      Op({222, V + 10, 1, V + 10}, 1),
      Op({498}),
      Op({-1}),
  };
}

int SavedCount(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (!KitFileReadAll(path, &bytes) || bytes.empty()) return -1;
  GameStateSet set;
  if (SaveFileDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), set) != SaveCheck::Ok) return -2;
  return set.variables.GetNumber(V + 10);
}

TEST(CloseWriter, WritesTheQueuedSavesWhileTheGameRunsAndReadsNothingOfIt) {
  pyrel_test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  const std::string savedFolder = KitCurrentFolderGet();
  restart_game::Write(folder, {Op({121, V + 99, 1, 0, 0}), Op({-1})}, {EveryFrame()});
  KitProcessFolderOverride(folder);
  KitTestClockUseManual(0, 20);
  dataFolder = "Data/";
  std::vector<KitInputFrame> script(kFrames);
  script.push_back(KitInputFrame());
  script.back().closeWindow = true;
  KitTestInputStart(script);
  InstallGameSystems();

  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread closer([&] {
    while (!stop.load()) {
      if (SaveCacheWriteAtClose(std::chrono::seconds(60))) ++rounds;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const char* argv[] = {"pyrel"};
  const int code = RunGame(1, const_cast<char**>(argv));
  stop = true;
  closer.join();

  // Read back under the game's own title and part readers, before they are reset.
  const int frames = gameVariables.GetNumber(V + 10);
  std::vector<int> counts;
  for (int n = 1; n <= frames; ++n)
    counts.push_back(SavedCount(folder + "Save/SaveData" + std::to_string(kFirstSlot - 1 + n) + ".sav"));
  const int last = SavedCount(folder + "Save/SaveData01.sav");

  KitTestInputStop();
  KitTestClockUseReal();
  KitProcessFolderOverride("");
  KitCurrentFolderSet(savedFolder);
  pyrel_test::ResetAfterGameRun();

  EXPECT_EQ(code, 0);
  EXPECT_GT(rounds.load(), 0);
  ASSERT_GT(frames, 10) << "the game hardly ran";
  for (int n = 1; n <= frames; ++n) EXPECT_EQ(counts[static_cast<size_t>(n - 1)], n) << "slot " << kFirstSlot - 1 + n;
  EXPECT_EQ(last, frames);
}

// A report raised inside the game's save work waits for the player's key when the close comes. The
// writer gives up behind it once the report has waited for the key for a second, and only then: a
// present in the report's wait that stalls for seconds (a busy X server) is no wait for the player.
// The report sees the close once the present ends and leaves, the save work ends, and the writer
// writes the queued value.
class CloseWriterBehindAReport : public saves::SaveGame {
 protected:
  void TearDown() override {
    KitTestSetPresentHook(nullptr);
    KitTestInputStop();
    DxSystemEnd();
    InputReset();
    saves::SaveGame::TearDown();
  }
};

TEST_F(CloseWriterBehindAReport, GivesUpOnlyForTheTimeTheReportWaitsForAKey) {
  // What the present hook sees; it runs on the main thread, the writer sets `written`.
  static bool stall = false;
  static int presents = 0;
  static std::atomic<int> written{-1};
  static std::chrono::steady_clock::time_point start;
  const struct {
    const char* name;
    bool stall;
    int written;
  } cases[] = {
      {"a present stalls for 3 s as the close comes", true, 1},
      {"the player does not answer", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stall = c.stall;
    presents = 0;
    written = -1;
    start = std::chrono::steady_clock::now();
    KitTestSetPresentHook([] {
      ++presents;
      // The first present is the report's band, the second the first one of its wait.
      if (stall && presents == 2) {
        KitTestRequestClose();
        std::this_thread::sleep_for(std::chrono::seconds(3));
      }
      // Unanswered, the report ends with the close once the writer gave up, or after a while when it
      // never does (it would wait for its minute).
      if (!stall && (written.load() != -1 || std::chrono::steady_clock::now() - start > std::chrono::seconds(20)))
        KitTestRequestClose();
    });
    runtimeState.gameState = 1;
    KitScreenSetMode(640, 480, 32, 60);
    ASSERT_EQ(KitSystemInit(), 0);
    KitTestInputStart(std::vector<KitInputFrame>(10));  // no key: only the close ends the report
    InputPoll();
    std::filesystem::remove(Path("Save/SaveData04.sav"));
    SaveFileSetNumber(4, V + 1, 5353, "Save/SaveData");

    std::thread closer;
    {
      SaveCacheLock saveWork;
      closer = std::thread([] { written = SaveCacheWriteAtClose(std::chrono::seconds(60)); });
      ErrorReport(false, "line one", "line two", "line three");
      EXPECT_EQ(runtimeState.gameState, -1) << "the report saw the close";
      EXPECT_GE(presents, 2) << "the wait presented";
    }
    closer.join();
    EXPECT_EQ(written.load(), c.written);
    GameStateSet set;
    const SaveCheck check = SaveFileDecode(saves::ReadBytes(Path("Save/SaveData04.sav")), set);
    if (c.written == 1) {
      ASSERT_EQ(check, SaveCheck::Ok);
      EXPECT_EQ(set.variables.GetNumber(V + 1), 5353);
    } else {
      EXPECT_TRUE(saves::ReadBytes(Path("Save/SaveData04.sav")).empty()) << "nothing written behind the report";
    }
    KitTestSetPresentHook(nullptr);
    KitTestInputStop();
    DxSystemEnd();
    saveCache = SaveCache();
  }
}

}  // namespace
