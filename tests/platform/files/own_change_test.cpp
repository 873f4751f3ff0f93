// The layer's own creations, renames and removals keep the cached listings up to date in place:
// lookups afterwards answer as a freshly read listing would, changes of other programs are still
// seen, and a run of own changes in one folder does not make the layer read that folder again and
// again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/pack_folder.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_file_rename.h"
#include "platform/files/kit_os.h"
#include "platform/text/kit_text_util.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::TempDir;

// The real paths a freshly read listing may resolve the components below folder to, as
// KitPathResolve gives them: the exact spelling where the folder holds it, else any name equal but
// for case (more than one answer only then), the unresolved rest kept as given.
void Fresh(const std::string& folder, const std::vector<std::string>& parts, size_t i, std::set<std::string>* out) {
  if (i == parts.size()) {
    out->insert(folder);
    return;
  }
  std::vector<std::string> candidates;
  struct stat st{};
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name == parts[i]) {
        candidates = {name};
        break;
      }
      if (KitAsciiLower(name) == KitAsciiLower(parts[i])) candidates.push_back(name);
    }
  }
  if (candidates.empty()) {
    std::string rest = folder;
    for (size_t k = i; k < parts.size(); ++k) rest += "/" + parts[k];
    out->insert(rest);
    return;
  }
  for (const std::string& c : candidates) Fresh(folder + "/" + c, parts, i + 1, out);
}

std::vector<std::string> Split(const std::string& relative) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::set<std::string> FreshAnswers(const std::string& root, const std::string& relative) {
  std::set<std::string> out;
  Fresh(root, Split(relative), 0, &out);
  return out;
}

// The size DxFileGetSize gives for a real path: -1 unless it is a file.
int64_t SizeOf(const std::string& real) {
  struct stat st{};
  return stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

// Checks every lookup of relative below root against what a fresh listing answers.
void ExpectFresh(const std::string& root, const std::string& relative, const std::string& context) {
  const std::set<std::string> answers = FreshAnswers(root, relative);
  const std::string path = root + "/" + relative;
  const std::string resolved = KitPathResolve(path);
  EXPECT_TRUE(answers.count(resolved) != 0) << context << ": " << relative << " resolved to " << resolved;
  std::set<int64_t> sizes;
  for (const std::string& a : answers) sizes.insert(SizeOf(a));
  EXPECT_TRUE(sizes.count(DxFileGetSize(path.c_str())) != 0)
      << context << ": size of " << relative << " is " << DxFileGetSize(path.c_str());
  struct stat st{};
  EXPECT_EQ(KitPathExists(path), stat(resolved.c_str(), &st) == 0) << context << ": " << relative;
}

// Waits until a change made now lands in another step of the folder's modification time than its
// last one, so that a change standing for another program's is one the layer can see. Bounded: the
// coarsest time step of a file system in use is two seconds.
void WaitPastStep(const std::string& folder) {
  struct stat st{};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  for (int i = 0; i < 300; ++i) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > st.st_mtim.tv_sec + 2 ||
        (now.tv_sec > st.st_mtim.tv_sec || (now.tv_sec == st.st_mtim.tv_sec && now.tv_nsec > st.st_mtim.tv_nsec))) {
      // A file system with a step coarser than the clock's shows the same time: wait it out.
      const std::string probe = folder + "/.step-probe";
      const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0666);
      if (fd < 0) return;
      close(fd);
      struct stat after{};
      const bool moved = stat(folder.c_str(), &after) == 0 &&
                         (after.st_mtim.tv_sec != st.st_mtim.tv_sec || after.st_mtim.tv_nsec != st.st_mtim.tv_nsec);
      unlink(probe.c_str());
      if (moved) return;
    }
    usleep(10000);
  }
}

// Another program's write; it may fail (a folder in the file's place), as the program's would.
void ExternalWrite(const std::string& path, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(std::string(size, 'e').data(), 1, size, f);
  std::fclose(f);
}

class OwnChanges : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root_ = dir_.path().string();
    if (GetParam()) KitFileSetGameFolder(root_);
  }
  void TearDown() override {
    KitFileSetGameFolder("");
    KitFileCacheClear();
  }
  TempDir dir_;
  std::string root_;
};

// Each step is one change followed by the lookups that must see it; the steps run in order on one
// folder, whose listings stay cached from step to step.
TEST_P(OwnChanges, LookupsAfterEachChangeAnswerAsAFreshListing) {
  const std::string r = root_;
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<const char*> lookups;
  };
  const std::vector<Step> steps = {
      {"nothing yet", [] {}, {"Save/SaveData01.sav", "save"}},
      {"a folder made by the process", [&] { ASSERT_TRUE(KitFolderCreate(r + "/Save")); },
       {"save", "SAVE/x.sav", "Save"}},
      {"a new file", [&] { ASSERT_TRUE(KitFileWriteAtomic(r + "/save/SaveData01.sav", "abc", 3)); },
       {"Save/SaveData01.sav", "SAVE/savedata01.SAV", "Save/SaveData02.sav"}},
      {"a second new file", [&] { ASSERT_TRUE(KitFileWriteNoFollow(r + "/Save/SaveData02.sav", "de", 2)); },
       {"Save/SaveData02.sav", "save/SAVEDATA02.sav", "Save/SaveData03.sav"}},
      {"a file replaced under another spelling", [&] { ASSERT_TRUE(KitFileWriteAtomic(r + "/SAVE/SAVEDATA01.SAV", "wxyz", 4)); },
       {"Save/SaveData01.sav", "SAVE/SAVEDATA01.SAV"}},
      {"a renamed file", [&] { ASSERT_TRUE(KitFileRename(r + "/Save/SaveData02.sav", r + "/Save/Moved.sav")); },
       {"Save/SaveData02.sav", "save/moved.SAV", "Save/Moved.sav"}},
      {"a deleted file", [&] { ASSERT_TRUE(KitFileDelete(r + "/save/savedata01.sav")); },
       {"Save/SaveData01.sav", "save/SaveData01.sav"}},
      {"another program's name right after our change, spelled otherwise",
       [&] {
         ASSERT_TRUE(KitFileWriteNoFollow(r + "/Save/Own.sav", "o", 1));
         WaitPastStep(r + "/Save");
         ExternalWrite(r + "/Save/OTHER.SAV", 5);
       },
       {"save/other.sav", "Save/OTHER.SAV", "Save/own.sav"}},
      {"another program's name at once after our change, spelled exactly",
       [&] {
         ASSERT_TRUE(KitFileWriteNoFollow(r + "/Save/Own2.sav", "o", 1));
         ExternalWrite(r + "/Save/Exact.sav", 6);
       },
       {"Save/Exact.sav", "Save/Own2.sav"}},
      {"a case twin: the exact spelling wins",
       [&] {
         ASSERT_TRUE(KitFileWriteNoFollow(r + "/Save/twin.sav", "tw", 2));
         WaitPastStep(r + "/Save");
         ExternalWrite(r + "/Save/TWIN.sav", 7);
         ASSERT_TRUE(KitFileWriteNoFollow(r + "/Save/Twin.SAV", "t", 1));
       },
       {"Save/twin.sav", "Save/TWIN.sav", "Save/Twin.SAV", "Save/tWiN.sav"}},
      {"one twin deleted", [&] { ASSERT_TRUE(KitFileDelete(r + "/Save/twin.sav")); },
       {"Save/twin.sav", "Save/TWIN.sav", "Save/Twin.SAV", "Save/tWiN.sav"}},
      {"a folder made inside a new folder",
       [&] { ASSERT_FALSE(KitFolderCreateBelow(r, {"save", "Deep", "Deeper"}).empty()); },
       {"Save/deep/deeper", "SAVE/DEEP", "Save/Deep/Deeper/none"}},
      {"a file in the new folder", [&] { ASSERT_TRUE(KitFileWriteNoFollow(r + "/save/deep/deeper/f.txt", "f", 1)); },
       {"Save/Deep/Deeper/F.TXT", "save/deep/deeper/f.txt"}},
      {"a renamed folder", [&] { ASSERT_TRUE(KitFileRename(r + "/Save/Deep", r + "/Save/Flat")); },
       {"Save/Deep/Deeper/f.txt", "Save/flat/deeper/F.txt", "save/deep"}},
      {"a removed folder", [&] { ASSERT_TRUE(KitFolderRemoveTree(r + "/save/flat")); },
       {"Save/Flat/Deeper/f.txt", "Save/Flat", "save/flat/deeper"}},
      {"a folder made again where one was removed", [&] { ASSERT_TRUE(KitFolderCreate(r + "/Save/FLAT")); },
       {"Save/Flat/Deeper/f.txt", "Save/flat", "SAVE/FLAT/Deeper"}},
      {"another program's folder removed",
       [&] {
         WaitPastStep(r + "/Save");
         fs::remove_all(r + "/Save/FLAT");
       },
       {"Save/Flat", "save/flat/x"}},
  };
  for (const Step& step : steps) {
    step.change();
    for (const char* lookup : step.lookups) ExpectFresh(r, lookup, step.what);
  }
}

// A random run of own changes and changes of another program (plain system calls) on a few names
// that differ in case, each followed by every lookup, against a freshly read listing; now and then
// also against the layer itself with every cache dropped.
TEST_P(OwnChanges, RandomChangesAnswerAsAFreshListing) {
  const bool inGameFolder = GetParam();
  const std::string r = root_;
  const std::vector<std::string> names = {"a.sav", "A.SAV", "a.Sav", "b.txt", "B.TXT", "sub", "SUB", "Sub"};
  const std::vector<std::string> inner = {"x.dat", "X.DAT", "y"};
  std::vector<std::string> lookups;
  for (const std::string& n : names) {
    lookups.push_back(n);
    for (const std::string& i : inner) lookups.push_back(n + "/" + i);
  }
  std::mt19937 random(20261215);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  auto somePath = [&] { return random() % 3 == 0 ? pick(names) + "/" + pick(inner) : pick(names); };
  // Names as they stand on the disk, for the other program's removals and renames.
  auto standing = [&](std::string* found) {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(r)) all.push_back(fs::relative(e.path(), r).string());
    if (all.empty()) return false;
    *found = all[random() % all.size()];
    return true;
  };
  std::string last;
  for (int round = 0; round < 400; ++round) {
    const std::string p = r + "/" + somePath();
    const std::string q = r + "/" + somePath();
    const int size = static_cast<int>(random() % 9);
    const std::string bytes(static_cast<size_t>(size), 'k');
    // The other program's changes are not made in game-folder mode: there the layer trusts its
    // listings by design, and sees another program's change only when a lookup misses or a file it
    // knows is gone.
    const unsigned kinds = inGameFolder ? 8 : 12;
    switch (random() % kinds) {
      case 0: case 1: last = "own write " + p; KitFileWriteNoFollow(p, bytes.data(), bytes.size()); break;
      case 2: last = "own durable write " + p; KitFileWriteAtomic(p, bytes.data(), bytes.size()); break;
      case 3: last = "own delete " + p; KitFileDelete(p); break;
      case 4: last = "own rename " + p + " " + q; KitFileRename(p, q); break;
      case 5: last = "own folder " + p; KitFolderCreate(p); break;
      case 6: last = "own tree removal " + p; if (random() % 3 == 0) KitFolderRemoveTree(p); break;
      case 7: last = "own copy " + p + " " + q; KitFileCopy(p, q, random() % 2 == 0); break;
      default: {
        std::string existing;
        const std::string fresh = somePath();
        const std::string folder = fs::path(r + "/" + fresh).parent_path().string();
        if (!standing(&existing)) existing = fresh;
        const std::string e = r + "/" + existing;
        WaitPastStep(folder);
        WaitPastStep(fs::path(e).parent_path().string());
        switch (random() % 4) {
          case 0: last = "other write " + fresh; if (fs::is_directory(folder)) ExternalWrite(r + "/" + fresh, static_cast<size_t>(size) + 10); break;
          case 1: last = "other removal " + existing; fs::remove_all(e); break;
          case 2: last = "other rename " + existing + " " + fresh; rename(e.c_str(), (r + "/" + fresh).c_str()); break;
          default: last = "other folder " + fresh; mkdir((r + "/" + fresh).c_str(), 0777); break;
        }
      }
    }
    for (const std::string& l : lookups) ExpectFresh(r, l, "round " + std::to_string(round) + " after " + last);
    if (HasFailure()) return;
    if (round % 25 == 24) {
      // The layer with nothing cached answers as the fresh listing too; the run goes on from there.
      KitFileCacheClear();
      for (const std::string& l : lookups) ExpectFresh(r, l, "cleared, round " + std::to_string(round));
    }
  }
}

// Another program changes a folder within the step of the folder's time that an own change lands
// in (here: while the own change runs), so the listing kept through that change lacks what the
// other program did. A case twin it added is found by its exact spelling outside the game folder
// and by the path resolution; the game folder's lookups answer the listed name, as one file on the
// game's Windows (a decision of the layer). A listed name it removed no longer answers for a
// case-different spelling of a name whose twin remains, anywhere.
std::function<void(const std::vector<KitOwnNameChange>&)> otherProgramDuring;
void OtherProgramHook(const std::vector<KitOwnNameChange>& changes) {
  if (otherProgramDuring) otherProgramDuring(changes);
}

TEST_P(OwnChanges, AnotherProgramsChangeInTheOwnChangesStepAnswersAsDecided) {
  const std::string r = root_;
  fs::create_directories(r + "/Save");
  ExternalWrite(r + "/Save/Twin.sav", 2);
  ExternalWrite(r + "/Save/TWIN.sav", 5);
  fs::last_write_time(r + "/Save", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // The listing the lookups start from answers "twin.sav" with one of the two.
  const std::string listed = KitPathResolve(r + "/save/twin.sav");
  ASSERT_TRUE(listed == r + "/Save/Twin.sav" || listed == r + "/Save/TWIN.sav") << listed;
  const std::string remaining = listed == r + "/Save/Twin.sav" ? "TWIN.sav" : "Twin.sav";
  otherProgramDuring = [&](const std::vector<KitOwnNameChange>& changes) {
    for (const KitOwnNameChange& c : changes) {
      if (!c.added || c.name != "Save01.sav") continue;
      ExternalWrite(r + "/Save/save01.sav", 9);
      std::remove(listed.c_str());
    }
  };
  kitOwnChangeHook = OtherProgramHook;
  ASSERT_TRUE(KitFileWriteAtomic(r + "/Save/Save01.sav", "own", 3));
  kitOwnChangeHook = nullptr;
  otherProgramDuring = nullptr;
  const bool gameFolder = GetParam();
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again == 0 ? "first lookups" : "the same lookups again");
    EXPECT_EQ(DxFileGetSize((r + "/Save/save01.sav").c_str()), gameFolder ? 3 : 9);
    EXPECT_EQ(DxFileGetSize((r + "/Save/Save01.sav").c_str()), 3);
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(KitFileReadAll(r + "/Save/save01.sav", &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), gameFolder ? std::string("own") : std::string(9, 'e'));
    EXPECT_EQ(KitPathResolve(r + "/Save/save01.sav"), r + "/Save/save01.sav");
    EXPECT_EQ(KitPathResolve(r + "/save/twin.SAV"), r + "/Save/" + remaining);
    EXPECT_EQ(DxFileGetSize((r + "/save/twin.SAV").c_str()), remaining == "TWIN.sav" ? 5 : 2);
    for (const char* lookup : {"Save/Save01.sav", "save/twin.sav", "Save/Twin.sav", "Save/TWIN.sav"})
      ExpectFresh(r, lookup, "after the other program's change");
    if (!gameFolder) ExpectFresh(r, "Save/save01.sav", "after the other program's change");
  }
}

// Another program adds a name to the folder after the own change's write resolved its path and
// before the change looks at the folder (here: while the write fills its temporary file). The
// folder's time then moved before the change, so the listing the layer held is not the one the
// change starts from: it is dropped, not brought up to date, and the other program's name is seen in
// every spelling afterwards.
TEST_P(OwnChanges, AnotherProgramsNameAddedBeforeTheOwnChangesLookIsSeen) {
  const std::string r = root_;
  fs::create_directories(r + "/Save");
  // An old folder: its listing is not read again for a miss.
  fs::last_write_time(r + "/Save", fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_EQ(DxFileGetSize((r + "/Save/Own.sav").c_str()), -1);  // the folder is listed
  ASSERT_TRUE(KitFileWriteNoFollowStreamed(r + "/Save/Own.sav", [&](const KitFileSink& sink) {
    // In another step of the folder's time than the temporary file's creation, which the layer saw.
    WaitPastStep(r + "/Save");
    ExternalWrite(r + "/Save/Other.sav", 5);
    return sink("own", 3);
  }));
  // Other spellings first: the exact one is also found by a look at the disk for that very name.
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again == 0 ? "first lookups" : "the same lookups again");
    EXPECT_EQ(DxFileGetSize((r + "/Save/OTHER.SAV").c_str()), 5);
    EXPECT_EQ(KitPathResolve(r + "/save/other.sav"), r + "/Save/Other.sav");
    EXPECT_EQ(DxFileGetSize((r + "/Save/own.SAV").c_str()), 3);
  }
  EXPECT_EQ(DxFileGetSize((r + "/Save/Other.sav").c_str()), 5);
}

INSTANTIATE_TEST_SUITE_P(Layer, OwnChanges, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("InGameFolder") : std::string("Elsewhere");
                         });

// New files made one by one in a folder, each looked up first while still missing (as a save slot
// written for the first time is): the folder is read whole a bounded number of times, not once per
// file.
TEST(OwnChangeReads, ManyNewFilesReadTheFolderABoundedNumberOfTimes) {
  struct Case {
    const char* what;
    bool gameFolder;
    bool madeByTheProcess;
  };
  const Case cases[] = {
      {"a folder made by another program", false, false},
      {"a folder made by another program, in the game folder", true, false},
      {"a folder made by the process", true, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string root = dir.path().string();
    if (c.gameFolder) KitFileSetGameFolder(root);
    if (!c.madeByTheProcess) fs::create_directories(root + "/Save");
    // A game's folders are old: what another program made there has long settled.
    for (const char* folder : {"", "/Save"}) {
      if (fs::exists(root + folder)) {
        fs::last_write_time(root + folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
      }
    }
    if (c.madeByTheProcess) {
      ASSERT_TRUE(KitFolderCreate(root + "/Save"));
    }
    KitFileFolderReadCountBelow(root);
    for (int i = 0; i < 1000; ++i) {
      const std::string path = root + "/save/SaveData" + std::to_string(101 + i) + ".sav";
      ASSERT_FALSE(KitPathExists(path)) << c.what;
      ASSERT_EQ(DxFileGetSize(path.c_str()), -1) << c.what;
      ASSERT_FALSE(KitFolderCreateBelow(root, {"SAVE"}).empty()) << c.what;
      ASSERT_TRUE(KitFileWriteNoFollow(path, "s", 1)) << c.what;
      ASSERT_EQ(DxFileGetSize(path.c_str()), 1) << c.what;
    }
    // The first reading of each folder, and none per file.
    EXPECT_LE(KitFileFolderReadCount(), 2u) << c.what;
    KitFileSetGameFolder("");
    KitFileCacheClear();
  }
}

// The game folder's found paths (a lookup's answer kept by the path as given) are emptied at the
// end of every own change: a path found as one file answers what the change left, even where the
// file it was found as still stands.
TEST(OwnChangeFoundPaths, APathFoundBeforeAChangeAnswersWhatTheChangeLeft) {
  struct Case {
    const char* what;
    const char* lookup;
    std::function<void(const std::string& root)> setup;
    std::function<bool(const std::string& root)> change;
    int64_t before, after;
  };
  const Case cases[] = {
      {"a file renamed to the exact spelling beside the case twin it was found as", "Save/save01.SAV",
       [](const std::string&) {},
       [](const std::string& root) { return FileRenameNoReplace(root + "/Save/tmp.bin", root + "/Save/save01.SAV") == FileRenameResult::Done; },
       4, 8},
      {"a loose file written beside the preloaded archive's entry it was found as", "Data/Map001.rxdata",
       [](const std::string& root) {
         std::string error;
         ASSERT_TRUE(PackFolder(root + "/Data", root + "/Data.yarb", 10, "", &error)) << error;
         fs::remove(root + "/Data/Map001.rxdata");
         DxArchiveSetKey(PackKeyFor(10, "").c_str());
         ASSERT_EQ(DxArchivePreload((root + "/Data.yarb").c_str()), 0);
       },
       [](const std::string& root) { return KitFileWriteNoFollow(root + "/Data/Map001.rxdata", "loose", 5); },
       6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string root = dir.path().string();
    dir.Write("Save/Save01.sav", "save");
    dir.Write("Save/tmp.bin", "incoming");
    dir.Write("Data/Map001.rxdata", "packed");
    DxArchiveSetEnabled(1);
    DxArchiveSetExtension("yarb");
    c.setup(root);
    KitFileSetGameFolder(root);
    const std::string path = root + "/" + c.lookup;
    EXPECT_EQ(DxFileGetSize(path.c_str()), c.before);
    EXPECT_TRUE(c.change(root));
    EXPECT_EQ(DxFileGetSize(path.c_str()), c.after);
    EXPECT_EQ(DxFileGetSize(path.c_str()), c.after);
    DxArchiveRelease((root + "/Data.yarb").c_str());
    DxArchiveSetKey("");
    KitFileSetGameFolder("");
    KitFileCacheClear();
  }
}

}  // namespace
