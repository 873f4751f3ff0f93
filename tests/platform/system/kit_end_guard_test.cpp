// The end of the process is one way: once decided no guard is granted, and the process may end when
// the guards granted before are let go. Deciding it cannot be undone in a process, so each test
// decides it in a child.
#include "platform/base/kit_end_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/kit_os.h"
#include "platform/system/kit_process.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// Deciding the end refuses every guard asked for afterwards, and the end may come once the guards
// granted before are let go. The thread that holds such a guard finishes its work under it, nested
// writes included (the end of a run writes its files under one guard); a write asked for anywhere
// else does not start, and its file keeps its bytes.
TEST(KitEndGuard, AfterTheDecisionOnlyWorkUnderAGuardGrantedBeforeItIsDone) {
  pyrel_test::TempDir dir;
  dir.Write("under.txt", "old");
  dir.Write("other.txt", "old");
  dir.Write("late.txt", "old");
  const std::string under = (dir.path() / "under.txt").string();
  const std::string other = (dir.path() / "other.txt").string();
  const std::string late = (dir.path() / "late.txt").string();
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&] {
    {
      KitEndGuard outer;
      const bool decided = KitEndDecide();
      std::printf("held %d %d; decide while held %d %d; ", outer.granted(), KitEndGuardsHeld(), decided, KitEndDecided());
      {
        KitEndGuard nested;
        std::printf("nested %d; ", nested.granted());
      }
      std::printf("write under %d; ", KitFileWriteAtomic(under, "new", 3));
      std::thread([&] {
        KitEndGuard elsewhere;
        std::printf("elsewhere %d %d; ", elsewhere.granted(), KitFileWriteAtomic(other, "new", 3));
      }).join();
    }
    const bool first = KitEndDecide();
    const bool again = KitEndDecide();
    std::printf("decide %d %d; ", first, again);
    {
      KitEndGuard afterwards;
      std::printf("afterwards %d %d; ", afterwards.granted(), KitEndGuardsHeld());
    }
    std::printf("write late %d\n", KitFileWriteAtomic(late, "new", 3));
    return 0;
  });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(end.output,
            "held 1 1; decide while held 0 1; nested 1; write under 1; elsewhere 0 0; decide 1 1; afterwards 0 0; "
            "write late 0\n");
  EXPECT_EQ(dir.Read("under.txt"), "new");
  EXPECT_EQ(dir.Read("other.txt"), "old");
  EXPECT_EQ(dir.Read("late.txt"), "old");
  EXPECT_EQ(FolderNames(dir.path()).size(), 3u) << "no temporary file was left";
}

// Writers on several threads take guards one after another without a pause, while the end is decided
// on another: the decision is not starved by them, and once it says the process may end no writer is
// inside its guard and none gets one again.
TEST(KitEndGuard, BusyWritersDoNotHoldOffTheEndAndNoneIsInsideItAfterwards) {
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([] {
    constexpr int kWriters = 4;
    std::atomic<int> inside{0};
    std::atomic<int> started{0};
    std::atomic<bool> ended{false};
    std::atomic<int> grantedAfter{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([&] {
        started.fetch_add(1);
        for (;;) {
          KitEndGuard guard;
          if (!guard.granted()) return;
          inside.fetch_add(1);
          if (ended.load()) grantedAfter.fetch_add(1);
          std::this_thread::yield();
          inside.fetch_sub(1);
        }
      });
    }
    while (started.load() < kWriters) std::this_thread::yield();
    while (!KitEndDecide()) std::this_thread::yield();
    ended.store(true);
    const int insideAtEnd = inside.load();
    for (std::thread& t : writers) t.join();
    std::printf("inside %d, granted after %d, held %d\n", insideAtEnd, grantedAfter.load(), KitEndGuardsHeld());
    return 0;
  });
  ASSERT_FALSE(end.timedOut) << "the end was never decided: " << end;
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(end.output, "inside 0, granted after 0, held 0\n");
}

// A restart replaces the process, and with it every thread wherever it stands: a write that another
// thread has begun under a guard is finished before the new program starts, and none begins from then
// on. A restart that fails grants guards again, since the game goes on.
TEST(KitEndGuard, ARestartWaitsForAWriteUnderWayAndAFailedOneGrantsGuardsAgain) {
  struct Seen {
    bool writeDone = false;
    bool grantedElsewhere = true;
    int held = -1;
  };
  static std::atomic<bool> writeDone{false};
  static Seen seen;
  writeDone = false;
  seen = Seen();
  std::atomic<bool> inside{false};
  std::thread writer([&] {
    KitEndGuard guard;
    inside = guard.granted();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writeDone = true;
  });
  while (!inside) std::this_thread::yield();
  kitProcessExecHook = [](const std::string&, const std::vector<std::string>&, const std::string&) {
    seen.writeDone = writeDone;
    seen.held = KitEndGuardsHeld();
    std::thread([] {
      KitEndGuard late;
      seen.grantedElsewhere = late.granted();
    }).join();
    return false;
  };
  EXPECT_FALSE(KitProcessRestart({}, ""));
  kitProcessExecHook = nullptr;
  writer.join();
  EXPECT_TRUE(seen.writeDone) << "the new program would have started in the middle of the write";
  EXPECT_EQ(seen.held, 0);
  EXPECT_FALSE(seen.grantedElsewhere) << "a write began while the process was being replaced";
  KitEndGuard after;
  EXPECT_TRUE(after.granted()) << "the failed restart left guards refused";
  EXPECT_FALSE(KitEndDecided());
}

// A worker's removal of its scratch path may wait on a slow disk for as long as the disk takes: no
// guard covers it, and neither the restart's removal nor the end waits for it beyond a moment. They
// remove what is still listed and leave the held path to its worker, which removes it once the disk
// answers; a name no longer listed, made anew by other work, stays. A removal that another worker
// began as the end came, and that takes only that moment, is waited for: its path is gone when the
// end returns. The held removal is let go once the end has come, with a bound, so that an end that
// waits for it shows as "held 0" rather than as a hang.
std::atomic<int> scratchRemovalHold{0};  // 1 held, 2 let go, 3 over; the child's own copy
std::atomic<bool> scratchQuickBegun{false};
std::string scratchHeldPath, scratchQuickPath;

TEST(KitEndGuard, AScratchRemovalHeldOnTheDiskHoldsNeitherTheRestartNorTheEnd) {
  pyrel_test::TempDir dir;
  for (const char* name : {"held.bin_tmp", "quick.bin_tmp", "other.bin_tmp"}) dir.Write(name, "part");
  const std::string held = (dir.path() / "held.bin_tmp").string();
  const std::string quick = (dir.path() / "quick.bin_tmp").string();
  const std::string other = (dir.path() / "other.bin_tmp").string();
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&] {
    scratchHeldPath = held;
    scratchQuickPath = quick;
    kitEndScratchRemoveHook = [](const std::string& path) {
      if (path == scratchQuickPath) {
        // Begun before the end, over right after it was decided.
        scratchQuickBegun = true;
        for (int i = 0; i < 5000 && !KitEndDecided(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (path != scratchHeldPath) return;
      scratchRemovalHold = 1;
      for (int i = 0; i < 5000 && scratchRemovalHold.load() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      scratchRemovalHold = 3;
    };
    KitEndScratchAdd(held);
    KitEndScratchAdd(other);
    std::thread heldWorker([&] { KitEndScratchRemove(held); });
    while (scratchRemovalHold.load() == 0) std::this_thread::yield();
    KitEndScratchRemoveNow();
    const bool heldAtRestart = scratchRemovalHold.load() == 1;
    const bool otherGone = !std::filesystem::exists(other);
    std::FILE* remade = std::fopen(other.c_str(), "w");
    if (remade != nullptr) std::fclose(remade);
    KitEndScratchRemove(other);
    KitEndScratchAdd(quick);
    std::thread quickWorker([&] { KitEndScratchRemove(quick); });
    while (!scratchQuickBegun.load()) std::this_thread::yield();
    KitEndFinish();
    const bool heldAtEnd = scratchRemovalHold.load() == 1;
    const bool heldStays = std::filesystem::exists(held);
    const bool quickGone = !std::filesystem::exists(quick);
    scratchRemovalHold = 2;
    heldWorker.join();
    quickWorker.join();
    std::printf("held at the restart's removal %d, other gone %d; held at the end %d, still there %d, quick one gone %d, "
                "decided %d; removed by its worker %d, remade name kept %d\n",
                heldAtRestart, otherGone, heldAtEnd, heldStays, quickGone, KitEndDecided(), !std::filesystem::exists(held),
                std::filesystem::exists(other));
    return 0;
  });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(end.output,
            "held at the restart's removal 1, other gone 1; held at the end 1, still there 1, quick one gone 1, "
            "decided 1; removed by its worker 1, remade name kept 1\n");
}

}  // namespace
