// The close writer (the exit watchdog's last writes) on its own thread while the game runs: it
// writes the saves the game queued, and reads nothing of the running game to do so. Under the thread
// sanitizer a read of a value the game changes meanwhile fails the run; under the address sanitizer
// every file must be whole and hold the value it was queued with.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "events/saves/game_state_set.h"
#include "events/saves/save_cache.h"
#include "events/saves/save_file.h"
#include "platform/base/kit_clock.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"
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

}  // namespace
