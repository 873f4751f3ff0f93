// Lookups inside the game folder answer from cached listings: what changes behind the layer's back
// is still seen, and the layer's own writes are seen at once, even beside a preloaded archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/pack_folder.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::TempDir;

std::string Read(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (!KitFileReadAll(path, &bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

class GameFolderCache : public ::testing::Test {
 protected:
  void SetUp() override { before_ = KitCurrentFolderGet(); }
  void TearDown() override {
    KitFileSetGameFolder("");
    KitCurrentFolderSet(before_);
  }
  std::string before_;
};

TEST_F(GameFolderCache, ChangesBehindTheLayersBackAreSeen) {
  TempDir game;
  game.Write("Data/a.txt", "1");
  game.Write("Data/keep.txt", "k");
  KitFileSetGameFolder(game.path().string());
  ASSERT_TRUE(KitCurrentFolderSet(game.path().string()));
  EXPECT_EQ(Read("data\\A.TXT"), "1");
  EXPECT_EQ(Read("Data/b.txt"), "<missing>");

  struct Step {
    const char* what;
    void (*change)(const fs::path& root);
    const char* path;
    const char* expected;
  };
  const Step steps[] = {
      {"a new file", [](const fs::path& r) { std::ofstream(r / "Data/b.txt") << "22"; }, "DATA/B.txt",
       "22"},
      {"a removed file", [](const fs::path& r) { fs::remove(r / "Data/a.txt"); }, "data/a.txt", "<missing>"},
      {"the same name in other letters", [](const fs::path& r) { std::ofstream(r / "Data/A.TXT") << "up"; },
       "data/a.txt", "up"},
      {"a file written anew", [](const fs::path& r) { std::ofstream(r / "Data/b.txt") << "longer"; }, "data/b.txt",
       "longer"},
      {"a renamed folder, old name", [](const fs::path& r) { fs::rename(r / "Data", r / "Data2"); }, "data/keep.txt",
       "<missing>"},
      {"a renamed folder, new name", [](const fs::path&) {}, "DATA2/KEEP.TXT", "k"},
  };
  for (const Step& step : steps) {
    // Each path is read once before the change, so a cached answer stands in the way.
    Read(step.path);
    step.change(game.path());
    EXPECT_EQ(Read(step.path), step.expected) << step.what;
  }
}

TEST_F(GameFolderCache, ARelativePathIsTakenFromTheCurrentFolder) {
  TempDir one;
  TempDir two;
  one.Write("Data/x.txt", "one");
  two.Write("Data/x.txt", "two");
  KitFileSetGameFolder(one.path().string());
  ASSERT_TRUE(KitCurrentFolderSet(one.path().string()));
  EXPECT_EQ(Read("Data/x.txt"), "one");
  ASSERT_TRUE(KitCurrentFolderSet(two.path().string()));
  EXPECT_EQ(Read("Data/x.txt"), "two");
}

TEST_F(GameFolderCache, OwnWritesShadowAPreloadedArchiveAtOnce) {
  TempDir game;
  game.Write("Data/MapData/Map001.mps", "map");
  game.Write("Data/Picture/p.png", std::string(4096, 'p'));
  game.Write("newer.mps", "newer");
  std::string error;
  ASSERT_TRUE(PackFolder((game.path() / "Data").string(), (game.path() / "Data.yarb").string(), 10, "", &error))
      << error;
  fs::remove_all(game.path() / "Data");
  DxArchiveSetEnabled(1);
  DxArchiveSetExtension("yarb");
  DxArchiveSetKey(PackKeyFor(10, "").c_str());
  const std::string archive = (game.path() / "Data.yarb").string();
  ASSERT_EQ(DxArchivePreload(archive.c_str()), 0) << KitFileLastError();
  KitFileSetGameFolder(game.path().string());
  const std::string root = game.path().string() + "/";

  // Read twice: the second read of a checked entry of a preloaded archive skips the check.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Read(root + "data/picture/P.PNG"), std::string(4096, 'p'));
  EXPECT_EQ(Read(root + "Data/MapData/Map001.mps"), "map");
  // The kit's own copy into the folder the archive stands for: the loose file wins at once.
  ASSERT_TRUE(KitFolderCreate(root + "Data"));
  ASSERT_TRUE(KitFolderCreate(root + "Data/MapData"));
  ASSERT_TRUE(KitFileCopy(root + "newer.mps", root + "data/mapdata/Map001.mps", true));
  EXPECT_EQ(Read(root + "DATA/MAPDATA/MAP001.MPS"), "newer");
  // A writer outside the kit names what it wrote.
  game.Write("Data/Picture/p.png", "loose");
  KitFileCacheForget(root + "Data/Picture/p.png");
  EXPECT_EQ(Read(root + "data/picture/P.PNG"), "loose");
  // The kit's delete brings the archive's entry back.
  ASSERT_TRUE(KitFileDelete(root + "Data/MapData/Map001.mps"));
  EXPECT_EQ(Read(root + "Data/MapData/Map001.mps"), "map");
  EXPECT_EQ(DxArchiveRelease(archive.c_str()), 0);
}

}  // namespace
