// Scratch paths and their holds: a maker that loses its new name in the moment between making it and
// taking its lock (a sweep of another process took it, or removed it and another maker made the name
// anew) takes the name as in use, and never holds what is not its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/kit_file.h"
#include "platform/files/kit_scratch.h"
#include "support/temp_dir.h"

namespace {

// What happens to the new name right after its maker made it, before its lock.
// A sweep's lock, or another maker's new path at the name (which that maker locks).
enum class Meanwhile { kNothing, kSweepLocks, kSweptAndMadeAnew };

Meanwhile meanwhile = Meanwhile::kNothing;
std::string scratchName;
int otherFd = -1;  // the other process's descriptor, for its lock

void Interfere(const std::vector<KitOwnNameChange>& changes, bool ok) {
  if (!ok || changes.size() != 1 || !changes[0].added || changes[0].name != scratchName) return;
  const std::string path = changes[0].folder + "/" + changes[0].name;
  const bool folder = changes[0].madeEmptyFolder;
  scratchName.clear();  // once: the test's own changes below are not interfered with
  switch (meanwhile) {
    case Meanwhile::kNothing:
      return;
    case Meanwhile::kSweepLocks:
      otherFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case Meanwhile::kSweptAndMadeAnew:
      if (folder) {
        rmdir(path.c_str());
        mkdir(path.c_str(), 0777);
        otherFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      } else {
        unlink(path.c_str());
        otherFd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (otherFd >= 0 && write(otherFd, "other", 5) != 5) otherFd = -1;
      }
      break;
  }
  if (otherFd >= 0) flock(otherFd, LOCK_EX | LOCK_NB);
}

struct HookKept {
  ~HookKept() {
    kitOwnChangeLandedHook = nullptr;
    if (otherFd >= 0) close(otherFd);
    otherFd = -1;
  }
};

ino_t InodeOf(const std::filesystem::path& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(KitScratch, AMakerThatLosesItsNewNameBeforeItsLockTakesTheNameAsInUse) {
  struct Case {
    const char* name;
    bool folder;
    Meanwhile meanwhile;
    bool made;  // KitScratchCreate's answer
  };
  const Case cases[] = {
      {"a file, untouched", false, Meanwhile::kNothing, true},
      {"a folder, untouched", true, Meanwhile::kNothing, true},
      {"a file a sweep locks", false, Meanwhile::kSweepLocks, false},
      {"a folder a sweep locks", true, Meanwhile::kSweepLocks, false},
      {"a file swept and made anew", false, Meanwhile::kSweptAndMadeAnew, false},
      {"a folder swept and made anew", true, Meanwhile::kSweptAndMadeAnew, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pyrel_test::TempDir dir;
    const std::filesystem::path path = dir.path() / "s.bin_tmp";
    HookKept kept;
    meanwhile = c.meanwhile;
    scratchName = "s.bin_tmp";
    kitOwnChangeLandedHook = &Interfere;
    KitScratchHold hold;
    EXPECT_EQ(KitScratchCreate(path.string(), c.folder, &hold), c.made);
    kitOwnChangeLandedHook = nullptr;
    EXPECT_TRUE(scratchName.empty()) << "the creation was not seen";
    // What the maker holds, a sweep leaves; what it does not hold is the other one's business: the
    // name stays as the other left it (locked by a sweep for its removal, or another maker's path).
    const ino_t before = InodeOf(path);
    ASSERT_NE(before, 0u);
    KitScratchSweep(dir.path().string(), [&](const std::string& name) {
      return name == "s.bin_tmp" ? (c.folder ? KitScratchKind::kFolder : KitScratchKind::kFile) : KitScratchKind::kNone;
    });
    if (c.meanwhile != Meanwhile::kNothing) {
      EXPECT_EQ(InodeOf(path), before);
      if (otherFd >= 0) close(otherFd);
      otherFd = -1;
    }
    if (c.made) {
      EXPECT_EQ(InodeOf(path), before) << "a held path was swept";
    }
    // Let go by both, it is a leftover like any other.
    hold.Release();
    KitScratchSweep(dir.path().string(), [&](const std::string& name) {
      return name == "s.bin_tmp" ? (c.folder ? KitScratchKind::kFolder : KitScratchKind::kFile) : KitScratchKind::kNone;
    });
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace
