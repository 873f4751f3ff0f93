/*
 * Checks the loose-file calls against real files in a fresh temporary folder for each test: open,
 * read, seek and search by handle, then the path and folder operations. Paths are spelled with
 * other letter case or separators than the disk has, so a plain system call on a case-sensitive
 * disk would miss them. The calls signal failure differently: DxFileOpen gives 0, while sizes,
 * searches and the other handle calls give -1. Some tests build on their own earlier steps, so the
 * order of statements within them matters.
 */
#include "platform/files/kit_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/kit_os.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::TempDir;

// Each failing step gives its own marker text, so a failed comparison shows whether the open or
// the read went wrong. The size is asked by path, not by handle, so both lookups must find the
// same file.
std::string ReadThroughLayer(const std::string& path) {
  int handle = DxFileOpen(path.c_str(), 0);
  if (handle == 0) return "<missing>";
  int64_t size = DxFileGetSize(path.c_str());
  std::string bytes(static_cast<size_t>(size), '\0');
  int64_t got = DxFileRead(bytes.data(), size, handle);
  DxFileClose(handle);
  if (got != size) return "<short read>";
  return bytes;
}

TEST(LooseFiles, AnySeparatorAndLetterCaseFindsTheFile) {
  TempDir dir;
  dir.Write("Data/BasicData/Game.dat", "game");
  const std::string root = dir.path().string();
  // The root has no trailing separator, so each name starts with one. The last name reduces to
  // /Data/BasicData/Game.dat once the empty, "." and ".." parts are resolved.
  for (const char* name : {"/Data/BasicData/Game.dat", "/data/basicdata/GAME.DAT", "\\DATA\\BasicData\\game.Dat",
                           "/Data//./BasicData/../BasicData/Game.dat"}) {
    EXPECT_EQ(ReadThroughLayer(root + name), "game") << name;
  }
  EXPECT_EQ(DxFileGetSize((root + "/data/basicdata/none.dat").c_str()), -1);
  EXPECT_EQ(DxFileOpen((root + "/data/basicdata/none.dat").c_str(), 0), 0);
  EXPECT_NE(std::string(KitFileLastError()), "");
  EXPECT_EQ(DxFileOpen((root + "/Data").c_str(), 0), 0);  // a folder is not a file
  EXPECT_EQ(DxFileOpen("", 0), 0);
  EXPECT_EQ(DxFileOpen(nullptr, 0), 0);
}

TEST(LooseFiles, RelativePathsStartAtTheCurrentFolder) {
  TempDir dir;
  dir.Write("Data/a.txt", "abc");
  const std::string before = KitCurrentFolderGet();
  ASSERT_TRUE(KitCurrentFolderSet(dir.path().string()));
  EXPECT_EQ(ReadThroughLayer("data\\A.TXT"), "abc");
  // Put back before dir goes out of scope, so the current folder is not left inside the temporary
  // one.
  KitCurrentFolderSet(before);
}

TEST(LooseFiles, NewFilesAndRenamesAreSeenDespiteCachedListings) {
  TempDir dir;
  dir.Write("Save/x.sav", "1");
  const std::string root = dir.path().string();
  EXPECT_EQ(ReadThroughLayer(root + "/save/X.SAV"), "1");
  // Asked before the file exists: if this miss were remembered, the read after the write would
  // give "<missing>".
  EXPECT_EQ(DxFileGetSize((root + "/save/Y.SAV").c_str()), -1);
  dir.Write("Save/y.sav", "22");
  EXPECT_EQ(ReadThroughLayer(root + "/save/Y.SAV"), "22");
  // Renamed by the standard library, so the layer is not told and has to notice the change itself.
  fs::rename(dir.path() / "Save" / "y.sav", dir.path() / "Save" / "z.sav");
  EXPECT_EQ(DxFileGetSize((root + "/save/Y.SAV").c_str()), -1);
  EXPECT_EQ(DxFileGetSize((root + "/SAVE/Z.sav").c_str()), 2);
}

TEST(LooseFiles, ReadSeekAndBadHandles) {
  TempDir dir;
  dir.Write("f.bin", "0123456789");
  const std::string path = (dir.path() / "F.BIN").string();
  int h = DxFileOpen(path.c_str(), 0);
  ASSERT_GT(h, 0);
  char buf[4] = {};
  // Position 6 of 10 leaves exactly the four bytes "6789". The next read is then at the end and
  // gives 0, not -1.
  EXPECT_EQ(DxFileSeek(h, 6, 0), 0);
  EXPECT_EQ(DxFileRead(buf, 4, h), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(DxFileRead(buf, 4, h), 0);
  EXPECT_EQ(DxFileTell(h), 10);
  // One byte beyond the end would be position 11 of a 10-byte file, which is refused.
  EXPECT_EQ(DxFileSeek(h, 1, 2), -1);
  EXPECT_EQ(DxFileClose(h), 0);
  EXPECT_EQ(DxFileClose(h), -1);
  EXPECT_EQ(DxFileRead(buf, 4, h), -1);
  std::vector<unsigned char> all;
  ASSERT_TRUE(KitFileReadAll(path, &all));
  EXPECT_EQ(all.size(), 10u);
}

TEST(LooseFiles, SearchSeesFilesAndFoldersWithWildcards) {
  TempDir dir;
  dir.Write("Data/Font.ttf", "f");
  dir.Write("Data/other.TTF", "gg");
  dir.Write("Data/readme.txt", "r");
  dir.Write("Data/Sub/x", "x");
  const std::string root = dir.path().string();
  std::vector<std::string> names;
  DxFileFindInfo info;
  int h = DxFileFindFirst((root + "\\data\\*.ttf").c_str(), &info);
  // Unlike a file handle, a search handle may be 0.
  ASSERT_GE(h, 0);
  // The first match is already in info, so it is stored before the next is asked for.
  do names.push_back(info.name); while (DxFileFindNext(h, &info) == 0);
  EXPECT_EQ(DxFileFindClose(h), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Font.ttf", "other.TTF"}));
  h = DxFileFindFirst((root + "/DATA/sub").c_str(), &info);
  ASSERT_GE(h, 0);
  EXPECT_EQ(info.name, "Sub");
  EXPECT_EQ(info.isFolder, 1);
  DxFileFindClose(h);
  EXPECT_EQ(DxFileFindFirst((root + "/Data/none*").c_str(), &info), -1);
}

TEST(KitPaths, ResolveKeepsTheUnresolvedTail) {
  TempDir dir;
  dir.Write("Save/a.sav", "");
  const std::string root = dir.path().string();
  EXPECT_EQ(KitPathResolve(root + "\\SAVE\\A.sav"), root + "/Save/a.sav");
  // "New" does not exist, so only "save" takes the disk's spelling and the rest stays as written.
  EXPECT_EQ(KitPathResolve(root + "/save/New/b.sav"), root + "/Save/New/b.sav");
}

TEST(KitPaths, FolderOperationsMatchAnyCase) {
  TempDir dir;
  dir.Write("Save/a.sav", "abc");
  const std::string root = dir.path().string() + "/";
  EXPECT_TRUE(KitPathIsFolder(root + "SAVE"));
  EXPECT_TRUE(KitFileCopy(root + "save/A.SAV", root + "save/b.sav", false));
  EXPECT_FALSE(KitFileCopy(root + "save/A.SAV", root + "save/B.sav", false));  // exists, whatever case
  EXPECT_EQ(KitFileSize(root + "SAVE/B.SAV"), 3);
  bool exists = false;
  // The target differs from b.sav only in case, so it counts as taken, and exists tells this
  // refusal from other failures.
  EXPECT_FALSE(KitFileRename(root + "save/a.sav", root + "save/B.SAV", &exists));
  EXPECT_TRUE(exists);
  EXPECT_TRUE(KitFileRename(root + "save/a.sav", root + "save/a.sav.broken", &exists));
  EXPECT_TRUE(KitFileDelete(root + "SAVE/B.SAV"));
  EXPECT_EQ(KitFileAttributesGet(root + "save") & kKitAttributeFolder, kKitAttributeFolder);
  EXPECT_EQ(KitFileAttributesGet(root + "save/a.sav.broken"), kKitAttributeNormal);
  // -1 has every bit set, so a caller must compare with it before testing a flag.
  EXPECT_EQ(KitFileAttributesGet(root + "none"), -1);
  EXPECT_GT(KitDiskFreeSpaceGet(root), 0);
  std::vector<KitFolderEntry> found;
  ASSERT_TRUE(KitFolderFind(root + "SAVE/*.BROKEN", &found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "a.sav.broken");
  EXPECT_FALSE(KitFolderRemoveTree("/"));
  // The parent of "/" is "/" itself, so a long enough climb ends there: the refusal has to look at
  // the resolved path, not its spelling.
  EXPECT_FALSE(KitFolderRemoveTree(root + "../../../../../../../../../../.."));
  EXPECT_TRUE(KitFolderRemoveTree(root + "save"));
  EXPECT_FALSE(KitPathExists(root + "Save"));
}

}  // namespace
