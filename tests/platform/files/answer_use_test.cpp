// What a lookup learned, and the system call that uses its answer, beside this process's own changes
// on other threads. A change of another folder costs a lookup nothing: what it reads is kept. A change
// that lands between a lookup and the open, the folder reading or the look that uses its answer
// leaves that call the disk before the change or after it, never a name that stood in neither.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/kit_file.h"
#include "platform/files/kit_file_rename.h"
#include "platform/files/kit_os.h"
#include "platform/files/game_folder_param.h"
#include "support/gate.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::Gate;
constexpr std::chrono::seconds kBound(30);

// A change held right after its system call, when its name is heldName.
Gate* landedGate = nullptr;
std::string heldName;
void HoldLanded(const std::vector<KitOwnNameChange>& changes, bool ok) {
  for (const KitOwnNameChange& c : changes) {
    if (ok && landedGate != nullptr && c.name == heldName) landedGate->Wait();
  }
}

// The first use of an answer at usePath, on the thread that asks, held.
Gate* useGate = nullptr;
std::string usePath;
std::atomic<int> uses{0};
void HoldUse(const std::string& real) {
  if (useGate != nullptr && real == usePath && uses++ == 0) useGate->Wait();
}

// A lookup held right after its look at lookPath (a folder's reading ends in "/").
Gate* lookGate = nullptr;
std::string lookPath;
std::atomic<int> looks{0};
void HoldLook(const std::string& path) {
  if (lookGate != nullptr && path == lookPath && looks++ == 0) lookGate->Wait();
}

class AnswerUse : public GameFolderParam {
 protected:
  void TearDown() override {
    landedGate = useGate = lookGate = nullptr;
    GameFolderParam::TearDown();
  }
};

// What an open gives: the bytes read, and the size its handle tells (seek to the end, tell).
struct Opened {
  bool open = false;
  std::string bytes;
  int64_t told = -1;
};
Opened OpenAndRead(const std::string& path) {
  Opened o;
  const int handle = DxFileOpen(path.c_str());
  if (handle == 0) return o;
  o.open = true;
  char buf[256];
  int64_t n;
  while ((n = DxFileRead(buf, sizeof buf, handle)) > 0) o.bytes.append(buf, static_cast<size_t>(n));
  if (DxFileSeek(handle, 0, 2) == 0) o.told = DxFileTell(handle);
  DxFileClose(handle);
  return o;
}

// A change that begins, lands and ends between a lookup and the system call that uses its answer:
// the call answers the disk before the change or after it.
TEST_P(AnswerUse, AChangeBetweenTheLookupAndItsUseLeavesTheDiskBeforeOrAfter) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;
    // The real path whose use is held (below the root), and the change, given what the call
    // answered before.
    std::function<std::string(const std::string& first)> heldUse;
    std::function<bool(const std::string& root, const std::string& first)> change;
    std::function<std::string(const std::string& root)> ask;
    std::vector<std::string> after;  // what the call answers after the change (before: what it answered first)
  };
  auto fixed = [](const char* path) { return [path](const std::string&) { return std::string(path); }; };
  auto open = [](const char* path) {
    return [path](const std::string& root) {
      const Opened o = OpenAndRead(root + "/" + path);
      if (!o.open) return std::string("<missing>");
      // A handle whose size is not what it reads is neither the file before nor after.
      return o.told == static_cast<int64_t>(o.bytes.size()) ? o.bytes : "<size " + std::to_string(o.told) + ">";
    };
  };
  const Case cases[] = {
      // Neither twin is the spelling asked for: the open answers one of them, which is renamed away.
      {"a twin renamed away before the open",
       {{"Save/Save01.sav", "save"}, {"Save/save01.SAV", "save0001"}},
       [](const std::string& first) { return std::string(first == "save" ? "Save/Save01.sav" : "Save/save01.SAV"); },
       [](const std::string& root, const std::string& first) {
         const std::string twin = first == "save" ? "/Save/Save01.sav" : "/Save/save01.SAV";
         return FileRenameNoReplace(root + twin, root + "/Save/gone") == FileRenameResult::Done;
       },
       open("Save/SAVE01.SAV"),
       {"save", "save0001"}},
      {"a folder renamed in letter case before the open",
       {{"Data/x.txt", "xxx"}},
       fixed("Data/x.txt"),
       [](const std::string& root, const std::string&) { return FileRenameNoReplace(root + "/Data", root + "/DATA") == FileRenameResult::Done; },
       open("data/X.TXT"),
       {"xxx"}},
      {"a file replaced whole before the open",
       {{"Save/Save01.sav", "save"}},
       fixed("Save/Save01.sav"),
       [](const std::string& root, const std::string&) { return KitFileWriteAtomic(root + "/Save/Save01.sav", "save-version", 12); },
       open("Save/Save01.sav"),
       {"save-version"}},
      {"a folder renamed in letter case before its search reads it",
       {{"Box/a.sav", "a"}},
       fixed("Box"),
       [](const std::string& root, const std::string&) { return FileRenameNoReplace(root + "/Box", root + "/BOX") == FileRenameResult::Done; },
       [](const std::string& root) {
         DxFileFindInfo info;
         const int handle = DxFileFindFirst((root + "/box/*.sav").c_str(), &info);
         if (handle < 0) return std::string("<none>");
         DxFileFindClose(handle);
         return info.name;
       },
       {"a.sav"}},
      {"a folder renamed in letter case before a path's look",
       {{"Data/x.txt", "xxx"}},
       fixed("Data/x.txt"),
       [](const std::string& root, const std::string&) { return FileRenameNoReplace(root + "/Data", root + "/DATA") == FileRenameResult::Done; },
       [](const std::string& root) { return std::to_string(KitPathExists(root + "/data/X.TXT")) + std::to_string(KitFileSize(root + "/data/X.TXT")); },
       {"13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [path, bytes] : c.files) dir_.Write(path, bytes);
    Start();
    // Every folder on the way listed, the path found before.
    const std::string first = c.ask(root_);
    ASSERT_TRUE(first != "<missing>" && first != "<none>");
    Gate use;
    useGate = &use;
    usePath = root_ + "/" + c.heldUse(first);
    uses = 0;
    kitAnswerUseHook = HoldUse;
    auto answer = std::async(std::launch::async, [&] { return c.ask(root_); });
    ASSERT_TRUE(use.Reached(kBound)) << "the use was never held";
    EXPECT_TRUE(c.change(root_, first));  // begins, lands and ends while the use is held
    use.Release();
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    kitAnswerUseHook = nullptr;
    useGate = nullptr;
    const std::string got = answer.get();
    EXPECT_TRUE(got == first || std::find(c.after.begin(), c.after.end(), got) != c.after.end()) << got;
    const std::string afterwards = c.ask(root_);
    EXPECT_TRUE(std::find(c.after.begin(), c.after.end(), afterwards) != c.after.end()) << afterwards;
    if (c.after.size() > 1) {
      EXPECT_NE(afterwards, first);  // the twin renamed away answers no more
    }
    Clean();
  }
}

// A worker's own changes in its own folder, held on the disk or one after another: lookups in another
// folder read that folder once, hits and misses alike, and keep it.
TEST_P(AnswerUse, ChangesOfAnotherFolderDoNotMakeALookupReadItsFolderAgain) {
  for (int i = 0; i < 50; ++i) dir_.Write("Big/file" + std::to_string(i) + ".png", "p");
  dir_.Write("work/.keep", "");
  dir_.Write("Big/Sub/deep.png", "d");
  Start();
  struct Case {
    const char* what;
    const char* heldName;  // "" for a run of changes that are not held
    std::function<bool(const std::string& root, int i)> change;
  };
  const Case cases[] = {
      {"a creation held in a folder beside", "held.bin",
       [](const std::string& root, int) { return KitFileWriteNoFollow(root + "/work/held.bin", "w", 1); }},
      {"a creation held in the folder above", "above.bin",
       [](const std::string& root, int) { return KitFileWriteNoFollow(root + "/above.bin", "w", 1); }},
      {"a run of creations beside", "",
       [](const std::string& root, int i) { return KitFileWriteNoFollow(root + "/work/n" + std::to_string(i), "w", 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KitFileCacheClear();
    KitFileFolderReadCountBelow(root_ + "/Big");
    Gate landed;
    std::atomic<bool> stop{false};
    std::thread worker;
    if (*c.heldName != '\0') {
      landedGate = &landed;
      heldName = c.heldName;
      kitOwnChangeLandedHook = HoldLanded;
      worker = std::thread([&] { EXPECT_TRUE(c.change(root_, 0)); });
      ASSERT_TRUE(landed.Reached(kBound));
    } else {
      worker = std::thread([&] {
        for (int i = 0; !stop; ++i) c.change(root_, i % 200);
      });
    }
    for (int i = 0; i < 40; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(DxFileGetSize((root_ + "/BIG/File" + n + ".PNG").c_str()), 1);
      EXPECT_EQ(DxFileGetSize((root_ + "/big/none" + n + ".png").c_str()), -1);
      EXPECT_EQ(DxFileGetSize((root_ + "/big/SUB/Deep.png").c_str()), 1);
    }
    const uint64_t reads = KitFileFolderReadCount();
    stop = true;
    landed.Release();
    worker.join();
    kitOwnChangeLandedHook = nullptr;
    landedGate = nullptr;
    // Big and Big/Sub, once each.
    EXPECT_LE(reads, 2u);
  }
}

// A lookup held right after it read a folder, while an own change adds a name there and hundreds of
// changes of other folders follow: it keeps nothing of that folder, so the name is found afterwards
// although the folder's time says nothing moved (a coarse clock, here set back by hand). The changes
// of other folders do not wash out what the held lookup must see of its own.
TEST_P(AnswerUse, ALookupHeldAcrossAChangeOfItsFolderKeepsNothingOfItAfterManyOthers) {
  dir_.Write("Big/a.png", "a");
  dir_.Write("work/.keep", "");
  Start();
  const std::string big = root_ + "/Big";
  struct stat before{};
  ASSERT_EQ(stat(big.c_str(), &before), 0);
  Gate look;
  lookGate = &look;
  lookPath = big + "/";
  looks = 0;
  kitLookHook = HoldLook;
  auto held = std::async(std::launch::async, [&] { return DxFileGetSize((root_ + "/BIG/New.png").c_str()); });
  ASSERT_TRUE(look.Reached(kBound));
  ASSERT_TRUE(KitFileWriteNoFollow(big + "/new.png", "nn", 2));
  for (int i = 0; i < 1200; ++i) ASSERT_TRUE(KitFileWriteNoFollow(root_ + "/work/f" + std::to_string(i), "w", 1));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, big.c_str(), times, 0), 0);
  look.Release();
  ASSERT_EQ(held.wait_for(kBound), std::future_status::ready);
  kitLookHook = nullptr;
  lookGate = nullptr;
  const int64_t during = held.get();
  EXPECT_TRUE(during == -1 || during == 2) << during;
  EXPECT_EQ(DxFileGetSize((root_ + "/BIG/New.png").c_str()), 2);
}

INSTANTIATE_TEST_SUITE_P(Layer, AnswerUse, ::testing::Values(false, true), GameFolderParamName);

}  // namespace
