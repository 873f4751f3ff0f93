// The icon list: files found in "BasicData/" or named by the list file, also inside an archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "archive/pack_folder.h"
#include "platform/files/kit_file.h"
#include "support/temp_dir.h"
#include "text_harness.h"

namespace {

// Points the global data path at a temporary folder and lets the link load real images, so each
// test sees only the icons it writes.
class Icons : public TextTest {
 protected:
  pyrel_test::TempDir game;
  std::string savedDataPath;

  void SetUp() override {
    TextTest::SetUp();
    savedDataPath = dataPath;
    dataPath = game.path().string() + "/Data/";
    link.loadFromDisk = true;
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, with the base class last.
    dataPath = savedDataPath;
    TextTest::TearDown();
  }
  // A w x h PNG below the data folder.
  void WriteIcon(const std::string& name, int w, int h) {
    std::filesystem::create_directories(game.path() / "Data/BasicData");
    const int image = DxImageMake(w, h);
    ASSERT_EQ(DxImageSavePng(image, (game.path() / "Data/BasicData" / name).string().c_str()), 0);
    DxHandleDelete(image);
  }
};

TEST_F(Icons, FolderSearchTakesThreeDigitsAndFourFromAThousand) {
  WriteIcon("icon001.png", 24, 24);
  WriteIcon("icon010.png", 16, 8);
  WriteIcon("icon1000.png", 32, 32);
  WriteIcon("icon0005.png", 24, 24);  // four digits below 1000: skipped
  WriteIcon("other.png", 24, 24);
  IconListLoad();
  // The handle list ends at the highest number found, here 1000, and holds 0 in the gaps. The
  // width and height lists have a fixed length instead.
  ASSERT_EQ(fontCache.iconHandles.size(), 1001u);
  EXPECT_GT(fontCache.iconHandles[1], 0);
  EXPECT_GT(fontCache.iconHandles[10], 0);
  EXPECT_GT(fontCache.iconHandles[1000], 0);
  EXPECT_EQ(fontCache.iconHandles[5], 0);
  EXPECT_EQ(fontCache.iconWidths[10], 16);
  EXPECT_EQ(fontCache.iconHeights[10], 8);
  EXPECT_EQ(fontCache.iconWidths.size(), 10000u);

  // A reload deletes the old images first.
  const int old = fontCache.iconHandles[1];
  // The old handle is kept aside because the reload replaces the list; asking for its size must
  // then fail with -1.
  IconListLoad();
  int w = 0, h = 0;
  EXPECT_EQ(DxImageGetSize(old, &w, &h), -1);
}

TEST_F(Icons, NoFolderGivesAnEmptyList) {
  IconListLoad();
  EXPECT_TRUE(fontCache.iconHandles.empty());
}

TEST_F(Icons, ListFileLooseAndInsideAnArchive) {
  for (bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "archive" : "folder");
    // Both rounds start from nothing, so neither the loose files nor an archive of an earlier
    // round can supply the icons.
    std::filesystem::remove_all(game.path() / "Data");
    std::filesystem::remove(game.path() / "Data.yarb");
    WriteIcon("icon003.png", 8, 8);
    WriteIcon("icon004.png", 12, 12);
    WriteIcon("second4.png", 20, 20);
    // CR LF lines, an empty line, a short one, an unsafe name and a duplicate number; the last line
    // has no line feed.
    game.Write("Data/BasicData/EncodedIconList.xxxxx",
               "icon003.png\r\n\r\nab\r\n../icon009.png\r\nicon004.png\r\nicon4.png\r\nsecond4.png");
    if (archive) {
      std::string root = game.path().string(), error;
      ASSERT_TRUE(PackFolder(root + "/Data", root + "/Data.yarb", 10, "", &error)) << error;
      // With the loose folder gone, the icons and the list file can only come from the archive.
      std::filesystem::remove_all(game.path() / "Data");
      DxArchiveSetEnabled(1);
      DxArchiveSetExtension("yarb");
      // The key is built from the same arguments as the packing, since the two must agree for the
      // archive to be read.
      DxArchiveSetKey(PackKeyFor(10, "").c_str());
      // Drops file data cached while the loose folder was in use.
      KitFileCacheClear();
    }
    // Emptied so that the checks on requested names cover this round only.
    link.loaded.clear();
    IconListLoad();
    EXPECT_GT(fontCache.iconHandles.at(3), 0);
    EXPECT_GT(fontCache.iconHandles.at(4), 0);
    EXPECT_EQ(fontCache.iconWidths[4], 12);  // "icon4.png" is missing; "second4.png" reads as number 0
    EXPECT_EQ(fontCache.iconWidths[0], 20);
    // The list has CR LF line ends, and a carriage return left on a name would make it a different
    // file.
    for (const std::string& name : link.loaded) EXPECT_EQ(name.find('\r'), std::string::npos);
    // The name with ".." must be turned down before any load is tried, so it may not even appear
    // among the requests.
    EXPECT_EQ(std::count(link.loaded.begin(), link.loaded.end(), "BasicData/../icon009.png"), 0);
    KitFileCacheClear();
  }
}

TEST_F(Icons, TheLaterFileOfOneNumberWins) {
  WriteIcon("icon007.png", 8, 8);
  WriteIcon("big007.png", 40, 40);
  // Listing one file twice does no harm: number 7 still ends up with the 8 pixel icon. The other
  // image is not listed, so it plays no part yet.
  game.Write("Data/BasicData/EncodedIconList.xxxxx", "icon007.png\nicon007.png\n");
  IconListLoad();
  EXPECT_EQ(fontCache.iconWidths[7], 8);
  // Under its new name the 40 pixel image also reads as number 7. Listed last, it replaces the 8
  // pixel one. The folder search would skip four digits below 1000, but the list file accepts
  // them.
  std::filesystem::rename(game.path() / "Data/BasicData/big007.png", game.path() / "Data/BasicData/icon0007.png");
  game.Write("Data/BasicData/EncodedIconList.xxxxx", "icon007.png\nicon0007.png\n");
  IconListLoad();
  EXPECT_EQ(fontCache.iconWidths[7], 40);
}

}  // namespace
