// Lookups that overlap a change this process makes on another thread. Each change here is held right
// after its system call (on the disk, not yet ended), or a lookup right after one of its looks, as a
// slow disk or a preempted thread holds them. A lookup then answers the disk as it stood before the
// change or after it, never a name that stands in neither; and no cache keeps what such a lookup
// learned, so once the change has ended every spelling answers as the disk has it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/pack_folder.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_file_rename.h"
#include "platform/files/kit_os.h"
#include "platform/files/game_folder_param.h"
#include "support/gate.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::Gate;
constexpr std::chrono::seconds kBound(30);

// A change held right after its system call: the first whose names one matches.
Gate* landedGate = nullptr;
std::function<bool(const KitOwnNameChange&)> landedHolds;
void HoldLanded(const std::vector<KitOwnNameChange>& changes, bool ok) {
  if (ok && landedGate != nullptr && std::any_of(changes.begin(), changes.end(), landedHolds)) landedGate->Wait();
}

// A change held before its system call.
Gate* startGate = nullptr;
std::function<bool(const KitOwnNameChange&)> startHolds;
void HoldStart(const std::vector<KitOwnNameChange>& changes) {
  if (startGate != nullptr && std::any_of(changes.begin(), changes.end(), startHolds)) startGate->Wait();
}

// A lookup held right after its lookHeldNth look at one path, on the thread that lookHeldThread names.
Gate* lookGate = nullptr;
std::string lookHeldPath;
std::thread::id lookHeldThread;
int lookHeldNth = 1;
std::atomic<int> looksSeen{0};
void HoldLook(const std::string& path) {
  if (lookGate != nullptr && path == lookHeldPath && std::this_thread::get_id() == lookHeldThread &&
      ++looksSeen == lookHeldNth)
    lookGate->Wait();
}

// Runs lookup on a thread of its own, held by gate right after its nth look at path.
template <class F>
auto StartHeldAfterLook(Gate& gate, const std::string& path, F lookup, int nth = 1) {
  lookGate = &gate;
  lookHeldPath = path;
  lookHeldNth = nth;
  looksSeen = 0;
  std::promise<std::thread::id> id;
  std::future<std::thread::id> idKnown = id.get_future();
  std::promise<void> go;
  auto result = std::async(std::launch::async, [id = std::move(id), started = go.get_future(), lookup]() mutable {
    id.set_value(std::this_thread::get_id());
    started.wait();  // until the hook knows this thread
    return lookup();
  });
  lookHeldThread = idKnown.get();
  kitLookHook = HoldLook;
  go.set_value();
  return result;
}

// What a lookup answers: the file's size, and the path it resolves to (kept only when it is on the
// disk, so that a path that never was shows as "").
struct Answer {
  int64_t size = -1;
  std::string resolved;
};
Answer Ask(const std::string& path) {
  Answer a;
  a.size = DxFileGetSize(path.c_str());
  const std::string real = KitPathResolve(path);
  if (fs::exists(real)) a.resolved = real;
  return a;
}

std::string ReadThroughLayer(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (!KitFileReadAll(path, &bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

class OverlappingChange : public GameFolderParam {
 protected:
  void TearDown() override {
    landedGate = startGate = lookGate = nullptr;
    GameFolderParam::TearDown();
  }
  // Runs change on another thread, held right after the system call that holds picks, and during on
  // a third thread meanwhile; returns what during returned. A lookup that waited for the change would
  // hold during: it is given up on after a bound, and the test fails.
  template <class F>
  auto WhileLanded(std::function<bool(const KitOwnNameChange&)> holds, std::function<bool()> change, F during) {
    Gate gate;
    landedGate = &gate;
    landedHolds = std::move(holds);
    kitOwnChangeLandedHook = HoldLanded;
    bool changed = false;
    std::thread worker([&] { changed = change(); });
    EXPECT_TRUE(gate.Reached(kBound)) << "the change was never held";
    auto result = std::async(std::launch::async, during);
    const bool answered = result.wait_for(kBound) == std::future_status::ready;
    gate.Release();
    worker.join();
    kitOwnChangeLandedHook = nullptr;
    landedGate = nullptr;
    EXPECT_TRUE(changed);
    EXPECT_TRUE(answered) << "the lookups waited for the change";
    return result.get();
  }
};

// A folder made on one thread, and a file another thread writes into it before the making ends: the
// file is seen, during and after, in every spelling. (The new folder's listing must not be taken as
// empty from a look that came after the other thread's write.)
TEST_P(OverlappingChange, AFileWrittenIntoAFolderWhileItsMakingEndsIsSeen) {
  dir_.Write("ext/keep.txt", "k");
  Start();
  ASSERT_EQ(DxFileGetSize((root_ + "/EXT/keep.txt").c_str()), 1);
  const std::string made = root_ + "/ext/d0";
  const auto during = WhileLanded([](const KitOwnNameChange& c) { return c.madeEmptyFolder && c.name == "d0"; },
                                  [&] { return KitFolderCreate(made); },
                                  [&] {
                                    const bool wrote = KitFileWriteNoFollow(made + "/early.txt", "E", 1);
                                    return std::make_pair(wrote, DxFileGetSize((made + "/early.txt").c_str()));
                                  });
  EXPECT_TRUE(during.first);
  EXPECT_EQ(during.second, 1);
  // Other spellings first: the exact one is also found by a look at the disk for that very name.
  for (const char* spelling : {"/EXT/D0/EARLY.TXT", "/Ext/d0/Early.txt", "/ext/d0/early.txt"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(ReadThroughLayer(root_ + spelling), "E");
    EXPECT_EQ(KitPathResolve(root_ + spelling), made + "/early.txt");
  }
}

// While a change has landed and not ended, the folder's listing from before it answers; what it
// answers is checked on the disk. A spelling the change took away, with another spelling of the name
// standing, answers that other one (the disk after the change), or the one it took (before): never
// "missing", nor a path that never was. Once the change has ended, the disk's state answers.
TEST_P(OverlappingChange, ALookupDuringAChangeAnswersTheDiskBeforeOrAfterIt) {
  struct Lookup {
    const char* path;
    std::set<int64_t> during;  // the sizes before the change and after it
    int64_t after;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;
    std::function<bool(const KitOwnNameChange&)> holds;
    std::function<bool(const std::string& root)> change;
    std::vector<Lookup> lookups;
  };
  const Case cases[] = {
      {"a twin's removal",
       {{"Save/Save01.sav", "save"}, {"Save/save01.SAV", "save0001"}},
       [](const KitOwnNameChange& c) { return !c.added && c.name == "Save01.sav"; },
       [](const std::string& root) { return KitFileDelete(root + "/Save/Save01.sav"); },
       {{"Save/Save01.sav", {4, 8}, 8}, {"Save/save01.SAV", {8}, 8}, {"SAVE/SAVE01.SAV", {4, 8}, 8}}},
      {"a folder's rename in letter case only",
       {{"Data/x.txt", "xxx"}},
       [](const KitOwnNameChange& c) { return c.added && c.name == "DATA"; },
       [](const std::string& root) { return FileRenameNoReplace(root + "/Data", root + "/DATA") == FileRenameResult::Done; },
       {{"Data/x.txt", {3}, 3}, {"data/X.TXT", {3}, 3}}},
      {"a twin folder renamed away",
       {{"Sub/Deep/x.txt", "one"}, {"sub/Deep/x.txt", "other"}},
       [](const KitOwnNameChange& c) { return c.added && c.name == "Sub.broken"; },
       [](const std::string& root) { return FileRenameNoReplace(root + "/Sub", root + "/Sub.broken") == FileRenameResult::Done; },
       {{"Sub/DEEP/X.TXT", {3, 5}, 5}, {"sub/deep/x.txt", {5}, 5}, {"Sub.broken/Deep/x.txt", {-1, 3}, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [path, bytes] : c.files) dir_.Write(path, bytes);
    Start();
    // Every folder on the way is listed before the change.
    for (const Lookup& l : c.lookups) DxFileGetSize((root_ + "/" + l.path).c_str());
    const std::vector<Answer> during = WhileLanded(c.holds, [&] { return c.change(root_); }, [&] {
      std::vector<Answer> answers;
      for (const Lookup& l : c.lookups) answers.push_back(Ask(root_ + "/" + l.path));
      return answers;
    });
    for (size_t i = 0; i < c.lookups.size(); ++i) {
      const Lookup& l = c.lookups[i];
      SCOPED_TRACE(l.path);
      EXPECT_TRUE(l.during.count(during[i].size) != 0) << "answered " << during[i].size;
      if (during[i].size >= 0) {
        EXPECT_FALSE(during[i].resolved.empty()) << "resolved to a path that is not there";
      }
      const Answer after = Ask(root_ + "/" + l.path);
      EXPECT_EQ(after.size, l.after);
      EXPECT_EQ(after.resolved.empty() ? -1 : static_cast<int64_t>(fs::file_size(after.resolved)), l.after);
    }
    Clean();
  }
}

// A lookup whose walk meets the change's system call between two of its steps: it saw the folder it
// goes through before the rename, and the next step finds that folder gone. It walks again and
// answers the disk after the change, not "missing".
TEST_P(OverlappingChange, AWalkThatMeetsTheSystemCallBetweenTwoStepsAnswersAfterIt) {
  dir_.Write("Sub/Deep/x.txt", "one");
  dir_.Write("sub/Deep/x.txt", "other");
  Start();
  ASSERT_EQ(DxFileGetSize((root_ + "/Sub/DEEP/X.TXT").c_str()), 3);
  ASSERT_EQ(KitPathResolve(root_ + "/Sub/DEEP/X.TXT"), root_ + "/Sub/Deep/x.txt");
  // Resolution walks every step in all cases; a file's lookup in the game folder answers from its
  // listings and looks at the file alone.
  std::vector<std::pair<const char*, std::function<std::string()>>> lookups = {
      {"resolve", [&] { return KitPathResolve(root_ + "/Sub/DEEP/X.TXT"); }}};
  if (!GetParam()) lookups.push_back({"size", [&] { return std::to_string(DxFileGetSize((root_ + "/Sub/DEEP/X.TXT").c_str())); }});
  for (const auto& entry : lookups) {
    const std::string what = entry.first;
    const std::function<std::string()>& lookup = entry.second;
    SCOPED_TRACE(what);
    Gate start, landed, look;
    startGate = &start;
    startHolds = [](const KitOwnNameChange& c) { return c.added && c.name == "Sub.broken"; };
    kitOwnChangeHook = HoldStart;
    landedGate = &landed;
    landedHolds = startHolds;
    kitOwnChangeLandedHook = HoldLanded;
    std::thread worker([&] { EXPECT_EQ(FileRenameNoReplace(root_ + "/Sub", root_ + "/Sub.broken"), FileRenameResult::Done); });
    ASSERT_TRUE(start.Reached(kBound));
    auto answer = StartHeldAfterLook(look, root_ + "/Sub", lookup);
    const bool lookHeldInTime = look.Reached(kBound);
    start.Release();  // the rename lands while the lookup stands after its look at Sub
    const bool landedInTime = landed.Reached(kBound);
    look.Release();
    const bool answered = answer.wait_for(kBound) == std::future_status::ready;
    landed.Release();
    worker.join();
    kitLookHook = nullptr;
    kitOwnChangeHook = nullptr;
    kitOwnChangeLandedHook = nullptr;
    ASSERT_TRUE(lookHeldInTime && landedInTime && answered);
    const std::string got = answer.get();
    if (what == "resolve") {
      EXPECT_EQ(got, root_ + "/sub/Deep/x.txt");
    } else {
      EXPECT_EQ(got, "5");
    }
    ASSERT_EQ(FileRenameNoReplace(root_ + "/Sub.broken", root_ + "/Sub"), FileRenameResult::Done);
  }
}

// A folder clock of whole seconds (FAT, some network shares): every own change lands in the same
// step of the folder's time, which the test stands for by putting the time back after each system
// call. Such a step cannot order two own changes of the folder that overlap.
std::string coarseFolder;
timespec coarseStep{};
void CoarseClockLanded(const std::vector<KitOwnNameChange>& changes, bool ok) {
  const timespec times[2] = {{0, UTIME_OMIT}, coarseStep};
  utimensat(AT_FDCWD, coarseFolder.c_str(), times, 0);
  HoldLanded(changes, ok);
}

// One thread removes a file and, while that removal has landed and not ended, another puts a file
// back under its name. The later change ends first; the folder's time tells nothing, so the listing
// cannot be brought up to date by the two changes in the order they end, and the name, which stands
// on the disk, is found in every spelling afterwards.
TEST_P(OverlappingChange, ARemovalAndARemakeOverlappingInOneStepOfACoarseClockLeaveTheNameFound) {
  dir_.Write("Save/Save01.sav", "save");
  dir_.Write("Save/staged", "incoming");
  Start();
  coarseFolder = root_ + "/Save";
  coarseStep = timespec{std::time(nullptr) - 3600, 0};
  const timespec times[2] = {{0, UTIME_OMIT}, coarseStep};
  ASSERT_EQ(utimensat(AT_FDCWD, coarseFolder.c_str(), times, 0), 0);
  ASSERT_EQ(DxFileGetSize((root_ + "/Save/save01.SAV").c_str()), 4);  // the folder is listed in that step
  Gate removed;
  landedGate = &removed;
  landedHolds = [](const KitOwnNameChange& c) { return !c.added && c.name == "Save01.sav"; };
  kitOwnChangeLandedHook = CoarseClockLanded;
  bool removedOk = false;
  std::thread remover([&] { removedOk = KitFileDelete(root_ + "/Save/Save01.sav"); });
  const bool held = removed.Reached(kBound);
  const FileRenameResult remade =
      held ? FileRenameNoReplace(root_ + "/Save/staged", root_ + "/Save/Save01.sav") : FileRenameResult::Failed;
  removed.Release();
  remover.join();
  kitOwnChangeLandedHook = nullptr;
  landedGate = nullptr;
  ASSERT_TRUE(held) << "the removal was never held";
  EXPECT_TRUE(removedOk);
  EXPECT_EQ(remade, FileRenameResult::Done);
  struct stat st{};
  ASSERT_EQ(stat(coarseFolder.c_str(), &st), 0);
  ASSERT_EQ(st.st_mtim.tv_sec, coarseStep.tv_sec) << "the coarse clock was not held";
  ASSERT_EQ(st.st_mtim.tv_nsec, 0);
  for (const char* spelling : {"/Save/Save01.sav", "/SAVE/save01.SAV"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(DxFileGetSize((root_ + spelling).c_str()), 8);
    EXPECT_EQ(KitPathResolve(root_ + spelling), root_ + "/Save/Save01.sav");
  }
}

INSTANTIATE_TEST_SUITE_P(Layer, OverlappingChange, ::testing::Values(false, true), GameFolderParamName);

// The game folder's found paths: a lookup held after a look while another thread's change begins and
// ends keeps nothing. Afterwards the path answers what the change left, not what the held lookup saw.
class OverlappingChangeFoundPaths : public OverlappingChange {};

TEST_P(OverlappingChangeFoundPaths, ALookupHeldAcrossAWholeChangeKeepsNothingItSaw) {
  struct Case {
    const char* what;
    std::function<void(const std::string& root)> setup;
    const char* lookup;
    const char* heldAfter;  // the look the lookup is held after
    std::function<bool(const std::string& root)> change;
    const char* before;     // what the held lookup may answer
    const char* after;
  };
  const Case cases[] = {
      {"a loose file written beside a preloaded archive's entry, into a folder not yet listed",
       [](const std::string& root) {
         std::string error;
         ASSERT_TRUE(PackFolder(root + "/Data", root + "/Data.yarb", 10, "", &error)) << error;
         fs::remove(root + "/Data/Map001.rxdata");
         DxArchiveSetEnabled(1);
         DxArchiveSetExtension("yarb");
         DxArchiveSetKey(PackKeyFor(10, "").c_str());
         ASSERT_EQ(DxArchivePreload((root + "/Data.yarb").c_str()), 0);
       },
       "Data/Map001.rxdata", "Data/", [](const std::string& root) { return KitFileWriteNoFollow(root + "/Data/Map001.rxdata", "loose", 5); },
       "packed", "loose"},
      {"a file renamed to the exact spelling beside a case twin",
       // Save/ is listed; the path itself was never looked up, so no found path answers it.
       [](const std::string& root) { ASSERT_EQ(DxFileGetSize((root + "/Save/none").c_str()), -1); },
       "Save/save01.SAV", "Save/Save01.sav",
       [](const std::string& root) { return FileRenameNoReplace(root + "/Save/incoming", root + "/Save/save01.SAV") == FileRenameResult::Done; },
       "save", "incoming"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("Data/Map001.rxdata", "packed");
    dir_.Write("Save/Save01.sav", "save");
    dir_.Write("Save/incoming", "incoming");
    Start();
    c.setup(root_);
    ASSERT_EQ(DxFileGetSize((root_ + "/Game.ini").c_str()), -1);  // the game folder is listed
    Gate look;
    const std::string path = root_ + "/" + c.lookup;
    auto held = StartHeldAfterLook(look, root_ + "/" + c.heldAfter, [path] { return ReadThroughLayer(path); });
    const bool heldInTime = look.Reached(kBound);
    const bool changed = c.change(root_);  // begins and ends while the lookup is held
    look.Release();
    ASSERT_TRUE(heldInTime);
    ASSERT_EQ(held.wait_for(kBound), std::future_status::ready);
    kitLookHook = nullptr;
    lookGate = nullptr;
    EXPECT_TRUE(changed);
    const std::string answered = held.get();
    EXPECT_TRUE(answered == c.before || answered == c.after) << answered;
    EXPECT_EQ(ReadThroughLayer(root_ + "/" + c.lookup), c.after);
    EXPECT_EQ(DxFileGetSize((root_ + "/" + c.lookup).c_str()), static_cast<int64_t>(std::string(c.after).size()));
    DxArchiveRelease((root_ + "/Data.yarb").c_str());
    Clean();
  }
}

// Mounted archives and archives that failed to mount: a lookup held right after it read an archive's
// index, while another thread replaces the archive with one of the same size and time (so that only
// the rule, not the file's key, can tell), keeps nothing. Afterwards the archive on the disk answers.
TEST_P(OverlappingChange, AnArchiveReadAcrossItsReplacementIsNotKept) {
  struct Case {
    const char* what;
    bool goodFirst;  // the archive the held lookup reads is the readable one
  };
  for (const Case& c : {Case{"a readable archive replaced by a damaged one", true},
                        Case{"a damaged archive replaced by a readable one", false}}) {
    SCOPED_TRACE(c.what);
    dir_.Write("Data/x.txt", "packed");
    std::string error;
    ASSERT_TRUE(PackFolder(root_ + "/Data", root_ + "/good.bin", 10, "", &error)) << error;
    fs::remove_all(root_ + "/Data");
    const std::string archive = root_ + "/Data.yarb", good = root_ + "/good.bin", bad = root_ + "/bad.bin";
    dir_.Write("bad.bin", std::string(fs::file_size(good), 'z'));
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const std::string& f : {good, bad}) fs::last_write_time(f, time);
    fs::copy_file(c.goodFirst ? good : bad, archive);
    fs::last_write_time(archive, time);
    Start();
    DxArchiveSetEnabled(1);
    DxArchiveSetExtension("yarb");
    DxArchiveSetKey(PackKeyFor(10, "").c_str());
    const std::string path = root_ + "/DATA/X.TXT";
    Gate look;
    // The third look at the archive: its index read (after the walk's look and the mount's stat).
    auto held = StartHeldAfterLook(look, archive, [path] { return ReadThroughLayer(path); }, 3);
    const bool heldInTime = look.Reached(kBound);
    const std::string bytes = dir_.Read(c.goodFirst ? "bad.bin" : "good.bin");
    const bool replaced = KitFileWriteNoFollow(archive, bytes.data(), bytes.size());
    fs::last_write_time(archive, time);
    look.Release();
    ASSERT_TRUE(heldInTime);
    ASSERT_EQ(held.wait_for(kBound), std::future_status::ready);
    kitLookHook = nullptr;
    lookGate = nullptr;
    EXPECT_TRUE(replaced);
    // The held lookup answers the archive before or after; an entry whose bytes were replaced under
    // the index it read is refused as damaged when it is opened ("<missing>"), never read wrong.
    const std::string answered = held.get();
    EXPECT_TRUE(answered == "packed" || answered == "<missing>") << answered;
    EXPECT_EQ(ReadThroughLayer(path), c.goodFirst ? "<missing>" : "packed") << KitFileLastError();
    Clean();
  }
}

INSTANTIATE_TEST_SUITE_P(Layer, OverlappingChangeFoundPaths, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("InGameFolder"); });

}  // namespace

namespace {

// Changes on three threads, over and over, each of which leaves a name standing in some spelling at
// every moment: a twin file removed and put back beside its other twin, a twin folder renamed away and
// back, a folder renamed in letter case only. Lookups on two more threads must find every such name,
// whatever they overlap, and resolve it to a path that stands in one of its spellings.
TEST_P(OverlappingChange, NamesThatAlwaysStandInSomeSpellingAreAlwaysFound) {
  dir_.Write("Save/Save01.sav", "save");
  dir_.Write("Save/save01.SAV", "save0001");
  dir_.Write("Sub/Deep/x.txt", "one");
  dir_.Write("sub/Deep/x.txt", "other");
  dir_.Write("Data/x.txt", "xxx");
  Start();
  std::atomic<bool> stop{false};
  auto changer = [&](std::function<void()> step) {
    return std::thread([&stop, step] {
      while (!stop) step();
    });
  };
  bool dataUpper = false;
  std::vector<std::thread> changers;
  changers.push_back(changer([&] {
    if (KitFileDelete(root_ + "/Save/Save01.sav")) {
      // Put back by the exact spelling: a write would resolve the name to the other twin.
      KitFileWriteNoFollow(root_ + "/Save/staged", "save", 4);
      FileRenameNoReplace(root_ + "/Save/staged", root_ + "/Save/Save01.sav");
    }
  }));
  changers.push_back(changer([&] {
    FileRenameNoReplace(root_ + "/Sub", root_ + "/Sub.broken");
    FileRenameNoReplace(root_ + "/Sub.broken", root_ + "/Sub");
  }));
  changers.push_back(changer([&] {
    const std::string from = root_ + (dataUpper ? "/DATA" : "/Data"), to = root_ + (dataUpper ? "/Data" : "/DATA");
    if (FileRenameNoReplace(from, to) == FileRenameResult::Done) dataUpper = !dataUpper;
  }));
  struct Probe {
    const char* path;
    std::set<int64_t> sizes;
    std::set<std::string> resolved;
  };
  const std::vector<Probe> probes = {
      {"Save/Save01.sav", {4, 8}, {"Save/Save01.sav", "Save/save01.SAV"}},
      {"SAVE/SAVE01.SAV", {4, 8}, {"Save/Save01.sav", "Save/save01.SAV"}},
      {"Save/save01.SAV", {8}, {"Save/save01.SAV"}},
      {"Sub/DEEP/X.TXT", {3, 5}, {"Sub/Deep/x.txt", "sub/Deep/x.txt"}},
      {"data/X.TXT", {3}, {"Data/x.txt", "DATA/x.txt"}},
  };
  std::atomic<int> wrong{0}, asked{0};
  std::mutex firstWrongMutex;
  std::string firstWrong;
  auto prober = [&](unsigned seed) {
    return std::thread([&, seed] {
      for (unsigned n = seed; n < seed + 4000; ++n) {
        const Probe& p = probes[n % probes.size()];
        const std::string path = root_ + "/" + p.path;
        std::string what;
        if (n % 4 == 0) {
          const int64_t size = DxFileGetSize(path.c_str());
          if (p.sizes.count(size) == 0) what = "size " + std::to_string(size);
        } else if (n % 4 == 2) {
          // An open uses its lookup's answer after the lookup: a change may land in between.
          const int handle = DxFileOpen(path.c_str());
          char buf[16];
          const int64_t read = handle == 0 ? -1 : DxFileRead(buf, sizeof buf, handle);
          const int64_t told = handle == 0 || DxFileSeek(handle, 0, 2) != 0 ? -1 : DxFileTell(handle);
          if (handle != 0) DxFileClose(handle);
          if (p.sizes.count(read) == 0 || told != read) what = "open read " + std::to_string(read) + " told " + std::to_string(told);
        } else if (n % 8 == 1) {
          // So does a search, which reads the folder it found.
          DxFileFindInfo info;
          const int handle = DxFileFindFirst(path.c_str(), &info);
          if (handle < 0) what = "no search result";
          else DxFileFindClose(handle);
        } else {
          const std::string real = KitPathResolve(path);
          if (p.resolved.count(real.substr(std::min(real.size(), root_.size() + 1))) == 0) what = "resolved " + real;
        }
        ++asked;
        if (!what.empty() && wrong++ == 0) {
          std::lock_guard<std::mutex> lock(firstWrongMutex);
          firstWrong = std::string(p.path) + ": " + what;
        }
      }
    });
  };
  std::thread a = prober(0), b = prober(1);
  a.join();
  b.join();
  stop = true;
  for (std::thread& t : changers) t.join();
  EXPECT_EQ(wrong.load(), 0) << "of " << asked.load() << " lookups; the first: " << firstWrong;
}

}  // namespace
