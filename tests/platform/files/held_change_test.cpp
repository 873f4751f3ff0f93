// A change of this process that waits on the disk (a slow or network file system) holds up no other
// thread's file use: lookups, reads and writes on another thread return while it waits, and answer
// as the folder stood before the change or as the disk has it; once the change returns, the cached
// listings know it without reading the folder again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"
#include "support/gate.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::Gate;
using pyrel_test::TempDir;
using Clock = std::chrono::steady_clock;

Gate* hookGate = nullptr;
std::function<bool(const KitOwnNameChange&)> hookHolds;

void HoldingHook(const std::vector<KitOwnNameChange>& changes) {
  if (hookGate != nullptr && std::any_of(changes.begin(), changes.end(), hookHolds)) hookGate->Wait();
}

bool IsTemporaryOf(const std::string& name, const std::string& target) {
  return name.starts_with("." + target + ".") && KitIsReplaceTemporary(name);
}

class HeldChange : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root_ = dir_.path().string();
    dir_.Write("data/a.txt", "aaaa");
    dir_.Write("dl/old.txt", "old");
    if (GetParam()) KitFileSetGameFolder(root_);
  }
  void TearDown() override {
    kitOwnChangeHook = nullptr;
    hookGate = nullptr;
    hookHolds = nullptr;
    KitFileSetGameFolder("");
    KitFileCacheClear();
  }
  // The file use of one frame of a game on the main thread: lookups in the folder being changed and
  // in another, a search, small writes read back. Returns how long it took.
  Clock::duration Frame(int n) {
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(DxFileGetSize((root_ + "/DATA/A.TXT").c_str()), 4);
    EXPECT_EQ(DxFileGetSize((root_ + "/dl/old.txt").c_str()), 3);
    EXPECT_FALSE(KitPathExists(root_ + "/dl/missing.txt"));
    const std::string text = "frame " + std::to_string(n);
    for (const char* folder : {"/dl/", "/data/"}) {
      EXPECT_TRUE(KitFileWriteNoFollow(root_ + folder + "frame.txt", text.data(), text.size()));
      std::vector<unsigned char> back;
      EXPECT_TRUE(KitFileReadAll(root_ + folder + "FRAME.TXT", &back));
      EXPECT_EQ(std::string(back.begin(), back.end()), text);
    }
    DxFileFindInfo info;
    const int search = DxFileFindFirst((root_ + "/dl/*.txt").c_str(), &info);
    EXPECT_GE(search, 0);
    DxFileFindClose(search);
    return Clock::now() - start;
  }
  // Runs frames while the gate holds a change on another thread; the hold ends after them. A layer
  // that held its lock across the change would stop the frames: they are given up on after a bound
  // far above any frame, and the change is released so that the test ends.
  void FramesWhileHeld(Gate& gate) {
    ASSERT_TRUE(gate.Reached(std::chrono::seconds(30))) << "the change never began";
    auto frames = std::async(std::launch::async, [&] {
      Clock::duration longest{};
      for (int n = 0; n < 20; ++n) longest = std::max(longest, Frame(n));
      return longest;
    });
    const bool done = frames.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    gate.Release();
    ASSERT_TRUE(done) << "the frames waited for the held change";
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(frames.get());
    // Far above a frame's file use on a busy machine, far below a held disk.
    EXPECT_LT(longest.count(), 5000);
  }
  TempDir dir_;
  std::string root_;
};

// The system calls a download's commit and a game's writes make: the rename that puts a file in
// place, the creation of its temporary file, the creation of a folder.
TEST_P(HeldChange, FramesGoOnWhileAnotherThreadsChangeWaitsOnTheDisk) {
  struct Case {
    const char* what;
    std::function<bool(const KitOwnNameChange&)> holds;
    std::function<bool(const std::string& root)> change;
    const char* made;  // what stands after the change
  };
  const Case cases[] = {
      {"the rename into place", [](const KitOwnNameChange& c) { return c.added && c.name == "big.bin"; },
       [](const std::string& root) { return KitFileWriteNoFollow(root + "/dl/big.bin", std::string(100, 'b').data(), 100); },
       "dl/big.bin"},
      {"the temporary file's creation",
       [](const KitOwnNameChange& c) { return c.added && IsTemporaryOf(c.name, "big.bin"); },
       [](const std::string& root) { return KitFileWriteNoFollow(root + "/dl/big.bin", std::string(100, 'b').data(), 100); },
       "dl/big.bin"},
      {"a folder's creation", [](const KitOwnNameChange& c) { return c.added && c.name == "made"; },
       [](const std::string& root) { return KitFolderCreate(root + "/dl/made"); }, "dl/made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gate gate;
    hookGate = &gate;
    hookHolds = c.holds;
    kitOwnChangeHook = HoldingHook;
    bool changed = false;
    std::thread worker([&] { changed = c.change(root_); });
    FramesWhileHeld(gate);
    worker.join();
    kitOwnChangeHook = nullptr;
    EXPECT_TRUE(changed);
    EXPECT_TRUE(fs::exists(root_ + "/" + c.made));
    // What the frames and the change made is seen in any spelling.
    EXPECT_TRUE(KitPathExists(root_ + "/DL/" + fs::path(c.made).filename().string()));
    EXPECT_EQ(DxFileGetSize((root_ + "/Dl/Frame.txt").c_str()), 8);
    EXPECT_EQ(DxFileGetSize((root_ + "/dl/old.txt").c_str()), 3);
    fs::remove_all(root_ + "/" + c.made);
    KitFileCacheClear();
  }
}

// Between the system call and the end of the change, the folder's listing is the one from before the
// change: a lookup there finds the name the change made by its exact spelling (on the disk) and not
// yet by another, and a name it removed is missing. Once the change ends, every spelling answers
// without a reading of the folder.
TEST_P(HeldChange, LookupsWhileTheChangeIsUnderWayAnswerFromBeforeOrFromTheDisk) {
  const std::string from = root_ + "/dl/.part";
  const std::string to = root_ + "/dl/Big.bin";
  dir_.Write("dl/.part", std::string(100, 'b'));
  // A game's folders are old: what another program made there has long settled, so a listing is
  // not read again for a miss.
  for (const char* folder : {"", "/dl", "/data"})
    fs::last_write_time(root_ + folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_EQ(DxFileGetSize(to.c_str()), -1);
  ASSERT_EQ(DxFileGetSize(from.c_str()), 100);
  KitFileFolderReadCountBelow(root_);
  Gate gate;
  bool renamed = false;
  std::thread worker([&] {
    renamed = KitFileOwnChange({KitOwnNameChangeOf(from, false), KitOwnNameChangeOf(to, true)}, [&] {
      const bool done = rename(from.c_str(), to.c_str()) == 0;
      gate.Wait();  // landed on the disk; the change has not ended
      return done;
    });
  });
  ASSERT_TRUE(gate.Reached(std::chrono::seconds(30)));
  auto during = std::async(std::launch::async, [&] {
    return std::vector<int64_t>{DxFileGetSize(to.c_str()), DxFileGetSize((root_ + "/dl/BIG.BIN").c_str()),
                                DxFileGetSize(from.c_str()), DxFileGetSize((root_ + "/dl/old.txt").c_str())};
  });
  const bool answered = during.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  gate.Release();
  worker.join();
  ASSERT_TRUE(answered) << "the lookups waited for the change";
  EXPECT_EQ(during.get(), (std::vector<int64_t>{100, -1, -1, 3}));
  EXPECT_TRUE(renamed);
  // A lookup during the change may read the folder (the name it found listed had gone); from here on
  // the listing the change brought up to date answers.
  KitFileFolderReadCountBelow(root_);
  EXPECT_EQ(DxFileGetSize((root_ + "/dl/BIG.BIN").c_str()), 100);
  EXPECT_EQ(KitPathResolve(root_ + "/DL/big.BIN"), to);
  EXPECT_EQ(DxFileGetSize(from.c_str()), -1);
  EXPECT_EQ(KitFileFolderReadCount(), 0u) << "the folder was read again";
}

// Two threads change one folder at once: neither change waits for the other, and afterwards the
// listing answers as the disk does.
TEST_P(HeldChange, TwoChangesOfOneFolderAtOnceLeaveTheListingAsTheDiskHasIt) {
  Gate gate;
  hookGate = &gate;
  hookHolds = [](const KitOwnNameChange& c) { return c.added && c.name == "held.bin"; };
  kitOwnChangeHook = HoldingHook;
  std::thread worker([&] { EXPECT_TRUE(KitFileWriteNoFollow(root_ + "/dl/held.bin", "h", 1)); });
  ASSERT_TRUE(gate.Reached(std::chrono::seconds(30)));
  auto main = std::async(std::launch::async, [&] {
    bool ok = KitFileWriteNoFollow(root_ + "/dl/beside.bin", "bb", 2);
    ok = KitFileDelete(root_ + "/dl/old.txt") && ok;
    return ok;
  });
  const bool done = main.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  gate.Release();
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_TRUE(main.get());
  kitOwnChangeHook = nullptr;
  EXPECT_EQ(DxFileGetSize((root_ + "/DL/HELD.BIN").c_str()), 1);
  EXPECT_EQ(DxFileGetSize((root_ + "/DL/BESIDE.BIN").c_str()), 2);
  EXPECT_EQ(DxFileGetSize((root_ + "/DL/OLD.TXT").c_str()), -1);
  std::vector<std::string> names;
  DxFileFindInfo info;
  const int search = DxFileFindFirst((root_ + "/dl/*").c_str(), &info);
  ASSERT_GE(search, 0);
  do names.push_back(info.name);
  while (DxFileFindNext(search, &info) == 0);
  DxFileFindClose(search);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"beside.bin", "held.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Layer, HeldChange, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("InGameFolder") : std::string("Elsewhere");
                         });

}  // namespace
