// Files written in place of others (the text files, CSV exports, copies and screenshots of the game's
// commands, the saves): whatever happens during the write, the name holds the old bytes or the new
// ones, never a cut file, and no temporary file is left beside it; one that a killed writer left goes
// with the next write into its folder.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_os.h"
#include "platform/graphics/gfx_codec.h"
#include "platform/system/kit_system.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::TempDir;

// One writer of a file in place of another. write puts its new content at path and returns what it
// returned; the content it wrote is what the file must hold after a success.
struct Writer {
  const char* name;
  std::function<bool(const TempDir& dir, const std::string& path)> write;
};

const std::vector<uint32_t> kPixels(16 * 8, 0xFF336699u);

std::vector<Writer> Writers() {
  return {
      {"text file", [](const TempDir&, const std::string& path) { return KitFileWriteNoFollow(path, "new text", 8); }},
      {"CSV export",  // given in pieces, as the export gives its rows
       [](const TempDir&, const std::string& path) {
         return KitFileWriteNoFollowStreamed(path, [](const KitFileSink& sink) {
           for (int i = 0; i < 100; ++i)
             if (!sink("row,\r\n", 6)) return false;
           return true;
         });
       }},
      {"copy", [](const TempDir& dir, const std::string& path) {
         return KitFileCopy(dir.Write("source.bin", std::string(200000, 'c')).string(), path, true);
       }},
      {"screenshot",
       [](const TempDir&, const std::string& path) {
         return gfx::EncodePng(path.c_str(), kPixels.data(), 16, 16, 8, false, 6);
       }},
      {"save", [](const TempDir&, const std::string& path) { return KitFileWriteAtomic(path, "new save", 8); }},
  };
}

// The names in a folder other than the writers' own source file, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != "source.bin") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Names(const TempDir& dir) { return NamesIn(dir.path()); }

unsigned Mode(const fs::path& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

KitAtomicStage failingStage;
bool FailStage(KitAtomicStage stage) { return stage == failingStage; }

TEST(ReplacedFiles, AFailureAtAnyStageKeepsTheOldFileAndLeavesNoTemporaryFile) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    const fs::path path = dir.Write("out.dat", "old bytes");
    for (KitAtomicStage stage : {KitAtomicStage::Create, KitAtomicStage::Write, KitAtomicStage::Rename}) {
      SCOPED_TRACE(static_cast<int>(stage));
      failingStage = stage;
      kitAtomicWriteFaultHook = &FailStage;
      EXPECT_FALSE(w.write(dir, path.string()));
      kitAtomicWriteFaultHook = nullptr;
      EXPECT_EQ(dir.Read("out.dat"), "old bytes");
      EXPECT_EQ(Names(dir), std::vector<std::string>{"out.dat"});
    }
  }
}

TEST(ReplacedFiles, ASuccessReplacesTheFileWholeAndKeepsItsPermissions) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    // The same writer on a new file gives the bytes the replaced file must hold, and the mode of any
    // new file.
    ASSERT_TRUE(w.write(dir, (dir.path() / "fresh.dat").string()));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(Mode(dir.path() / "fresh.dat"), 0666u & ~mask);
    const fs::path path = dir.Write("out.dat", std::string(300000, 'o'));  // longer than any new content
    fs::permissions(path, fs::perms(0640));
    ASSERT_TRUE(w.write(dir, path.string()));
    EXPECT_EQ(dir.Read("out.dat"), dir.Read("fresh.dat"));
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"fresh.dat", "out.dat"}));
  }
}

// The decision to end the process is one way for the whole process, so it is taken in a child.
TEST(ReplacedFiles, AWriteAskedForOnceTheEndIsDecidedLeavesTheFileUntouched) {
  TempDir dir;
  const fs::path path = dir.Write("out.dat", "old bytes");
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&] {
    if (!KitEndDecide()) return 100;
    int started = 0;
    for (const Writer& w : Writers()) started += w.write(dir, path.string()) ? 1 : 0;
    return started;
  });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end;
  EXPECT_EQ(dir.Read("out.dat"), "old bytes");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"out.dat"});
}

// The watchdog that ends a closing process (grace 0) decides while a write is between its temporary
// file and the rename: it waits for that write, which ends whole, and only then ends the process.
TEST(ReplacedFiles, TheEndOfTheProcessWaitsForAWriteUnderWay) {
  TempDir dir;
  const fs::path path = dir.Write("out.dat", "old bytes");
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&]() -> int {
    KitScreenSetMode(320, 240, 32, 60);
    KitSystemInit();
    KitTestSetEndGraceMillis(0);
    kitAtomicWriteFaultHook = [](KitAtomicStage stage) {
      if (stage == KitAtomicStage::Rename) {
        KitEndWatchdogStart();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      return false;
    };
    KitFileWriteNoFollow(path.string(), "new text", 8);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end;
  EXPECT_NE(end.output.find("did not end within a second"), std::string::npos) << end.output;
  EXPECT_EQ(dir.Read("out.dat"), "new text");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"out.dat"});
}

TEST(ReplacedFiles, WhatStandsInTheFilesPlace) {
  TempDir dir;
  const std::string root = dir.path().string() + "/";
  const fs::path source = dir.Write("source.bin", "copied");
  dir.Write("aim.txt", "aim");
  fs::create_symlink(dir.path() / "aim.txt", dir.path() / "link.txt");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.txt");
  fs::create_directory(dir.path() / "folder");
  dir.Write("taken.txt", "taken");

  // A text write never follows a link in the file's place and never replaces a folder.
  EXPECT_FALSE(KitFileWriteNoFollow(root + "link.txt", "x", 1));
  EXPECT_FALSE(KitFileWriteNoFollow(root + "folder", "x", 1));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  // A copy without overwrite refuses anything in the target's place, a dangling link too.
  EXPECT_FALSE(KitFileCopy(source.string(), root + "TAKEN.txt", false));
  EXPECT_FALSE(KitFileCopy(source.string(), root + "dangling.txt", false));
  EXPECT_EQ(dir.Read("taken.txt"), "taken");
  EXPECT_TRUE(KitFileCopy(source.string(), root + "new.txt", false));
  EXPECT_EQ(dir.Read("new.txt"), "copied");
  // A copy with overwrite replaces a link by the file, and the file it pointed at stays.
  EXPECT_TRUE(KitFileCopy(source.string(), root + "link.txt", true));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(dir.Read("link.txt"), "copied");
  EXPECT_EQ(dir.Read("aim.txt"), "aim");
  EXPECT_FALSE(KitFileCopy(source.string(), root + "folder", true));
  // A file this user may not write is not replaced (the system's administrator may write any).
  if (geteuid() != 0) {
    fs::permissions(dir.path() / "taken.txt", fs::perms(0444));
    EXPECT_FALSE(KitFileWriteNoFollow(root + "taken.txt", "x", 1));
    EXPECT_FALSE(KitFileCopy(source.string(), root + "taken.txt", true));
    EXPECT_EQ(dir.Read("taken.txt"), "taken");
  }
  // A name near the system's limit still gets its temporary file.
  const std::string longName(250, 'n');
  EXPECT_TRUE(KitFileWriteNoFollow(root + longName, "long", 4));
  EXPECT_EQ(dir.Read(longName), "long");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"aim.txt", "dangling.txt", "folder", "link.txt", "new.txt", longName,
                                             "taken.txt"}));
}

// ---- what a killed writer leaves ----

TEST(ReplaceTemporaries, TheirNamesAreReadStrictly) {
  const std::string cut(200, 's');  // the longest target name a temporary file's name holds
  struct Case {
    std::string name;
    int writer;  // 0: not a temporary file's name
  } cases[] = {
      {".SaveData01.sav.1234-0.tmp", 1234},
      {"..hidden.7-12.tmp", 7},
      {".a-1.b.99-3.tmp", 99},
      {".x.2147483647-4294967295.tmp", 2147483647},
      {"." + cut + ".5-0.tmp", 5},
      {"." + cut + "s.5-0.tmp", 0},
      {"SaveData01.sav.1234-0.tmp", 0},
      {".SaveData01.sav.1234-0.TMP", 0},
      {".SaveData01.sav.1234-0.tmp.bak", 0},
      {".SaveData01.sav.1234.tmp", 0},
      {".SaveData01.sav-0.tmp", 0},
      {".1234-0.tmp", 0},
      {"..1234-0.tmp", 0},
      {".a.01234-0.tmp", 0},
      {".a.0-0.tmp", 0},
      {".a.+12-0.tmp", 0},
      {".a.12-00.tmp", 0},
      {".a.12--1.tmp", 0},
      {".a.12-.tmp", 0},
      {".a.2147483648-0.tmp", 0},
      {".a.1-4294967296.tmp", 0},
      {".tmp", 0},
  };
  for (const Case& c : cases) {
    int writer = 0;
    EXPECT_EQ(KitIsReplaceTemporary(c.name, &writer), c.writer != 0) << c.name;
    EXPECT_EQ(writer, c.writer) << c.name;
  }
}

fs::path watchedFolder;
std::vector<std::string> namesAtRename;
bool RecordNamesAtRename(KitAtomicStage stage) {
  if (stage == KitAtomicStage::Rename) namesAtRename = NamesIn(watchedFolder);
  return false;
}

// What the writers make is what the recognition reads: the two cannot drift apart.
TEST(ReplaceTemporaries, EveryWritersTemporaryFileIsRecognisedAsThisProcesssOwn) {
  const std::string target(250, 'n');  // cut in the temporary file's name
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    watchedFolder = dir.path();
    namesAtRename.clear();
    kitAtomicWriteFaultHook = &RecordNamesAtRename;
    const bool written = w.write(dir, (dir.path() / target).string());
    kitAtomicWriteFaultHook = nullptr;
    ASSERT_TRUE(written);
    std::erase(namesAtRename, target);
    ASSERT_EQ(namesAtRename.size(), 1u);
    int writer = 0;
    EXPECT_TRUE(KitIsReplaceTemporary(namesAtRename[0], &writer)) << namesAtRename[0];
    EXPECT_EQ(writer, getpid());
  }
}

// What a killed run leaves in a folder beside out.dat: the temporary files of writers that ended,
// which may go, and what must stay: the temporary files of writers that run (this process, which may
// be writing on another thread, its parent, the system's first process: another user's when this
// one is not the administrator), game files whose names only look similar, a folder under a
// temporary file's name.
struct Leftovers {
  std::vector<std::string> stale;
  std::set<std::string> kept;
};

Leftovers Plant(const TempDir& dir, const std::string& folder) {
  const std::string ended = std::to_string(pyrel_test::EndedProcessId());
  Leftovers l;
  l.stale = {".out.dat." + ended + "-0.tmp", ".other.sav." + ended + "-17.tmp"};
  l.kept = {".out.dat." + std::to_string(getpid()) + "-999.tmp",
            ".out.dat." + std::to_string(getppid()) + "-0.tmp",
            ".out.dat.1-0.tmp",
            "out.dat." + ended + "-0.tmp",
            ".out.dat." + ended + "-0.tmp.txt",
            ".out.dat.0" + ended + "-0.tmp"};
  for (const std::string& name : l.stale) dir.Write(folder + name, "cut");
  for (const std::string& name : l.kept) dir.Write(folder + name, "kept");
  const std::string staleFolder = ".dir.dat." + ended + "-0.tmp";
  fs::create_directories(dir.path() / folder / staleFolder);
  l.kept.insert(staleFolder);
  return l;
}

// The names of all the lists, sorted, each once.
template <typename... Lists>
std::vector<std::string> All(const Lists&... lists) {
  std::set<std::string> names;
  (names.insert(lists.begin(), lists.end()), ...);
  return {names.begin(), names.end()};
}

const std::vector<std::string> kOut{"out.dat"};

TEST(ReplaceTemporaries, TheFirstWriteIntoAFolderRemovesTheStaleOnesOfEveryFileThere) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    const fs::path path = dir.Write("out.dat", "old bytes");
    const Leftovers left = Plant(dir, "");
    ASSERT_TRUE(w.write(dir, path.string()));
    EXPECT_EQ(Names(dir), All(left.kept, kOut));
    // Decision: one look per folder and run. One left later (by another run killed meanwhile) stays
    // through further writes, until a sweep of the folder.
    const Leftovers later = Plant(dir, "");
    ASSERT_TRUE(w.write(dir, path.string()));
    EXPECT_EQ(Names(dir), All(left.kept, later.kept, later.stale, kOut));
    KitFolderRemoveStaleTemporaries(dir.path().string());
    EXPECT_EQ(Names(dir), All(left.kept, later.kept, kOut));
  }
}

// The sweep that start-up makes of the folders it writes into: that folder alone, named as the game
// spells it.
TEST(ReplaceTemporaries, AFolderSweepRemovesTheStaleOnesThereAndNotBelow) {
  TempDir dir;
  dir.Write("out.dat", "old bytes");
  const Leftovers top = Plant(dir, "");
  const Leftovers save = Plant(dir, "Save/");
  KitFolderRemoveStaleTemporaries(dir.path().string() + "/");
  EXPECT_EQ(Names(dir), All(top.kept, kOut, std::vector<std::string>{"Save"}));
  EXPECT_EQ(NamesIn(dir.path() / "Save"), All(save.kept, save.stale));
  KitFolderRemoveStaleTemporaries(dir.path().string() + "\\SAVE");
  EXPECT_EQ(NamesIn(dir.path() / "Save"), All(save.kept));
  // The sweep counts as the first write into the folder: a write does not look again.
  const Leftovers later = Plant(dir, "Save/");
  ASSERT_TRUE(KitFileWriteAtomic((dir.path() / "Save/out.dat").string(), "new", 3));
  EXPECT_EQ(NamesIn(dir.path() / "Save"), All(save.kept, later.kept, later.stale, kOut));
}

struct Ownership {
  uid_t owner;
  gid_t group;
  unsigned mode;
  bool operator==(const Ownership&) const = default;
};
Ownership OwnershipOf(const fs::path& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return {st.st_uid, st.st_gid, st.st_mode & 07777u};
}

// A replaced file keeps its owner and group where the system allows it; a user who may not give a
// file away (anyone but the administrator) keeps at least its group when he belongs to it. Only the
// administrator can make the files of other users that show it.
TEST(ReplacedFiles, AReplacedFileKeepsItsOwnerOrAtLeastItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the administrator to make files of other users";
  constexpr uid_t kOwner = 4201, kWriter = 4202;
  constexpr gid_t kGroup = 4203;
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path path = dir.Write("out.dat", "old bytes");
  ASSERT_EQ(chown(path.c_str(), kOwner, kGroup), 0);
  fs::permissions(path, fs::perms(0660));
  ASSERT_TRUE(KitFileWriteNoFollow(path.string(), "by admin", 8));
  EXPECT_EQ(OwnershipOf(path), (Ownership{kOwner, kGroup, 0660}));
  // Another member of the group writes it: the new file is his, in the old group.
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&] {
    const gid_t groups[] = {kGroup};
    if (setgroups(1, groups) != 0 || setgid(kWriter) != 0 || setuid(kWriter) != 0) return 2;
    if (access(dir.path().c_str(), W_OK | X_OK) != 0) return 3;  // a temporary folder out of his reach
    return KitFileWriteNoFollow(path.string(), "by member", 9) ? 0 : 1;
  });
  ASSERT_TRUE(end.exited) << end;
  if (end.exitCode == 3) GTEST_SKIP() << "the temporary folder is out of another user's reach";
  ASSERT_EQ(end.exitCode, 0) << end.output;
  EXPECT_EQ(dir.Read("out.dat"), "by member");
  EXPECT_EQ(OwnershipOf(path), (Ownership{kWriter, kGroup, 0660}));
}

}  // namespace
