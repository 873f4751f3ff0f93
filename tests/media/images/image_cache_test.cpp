/*
 * Checks how the global imageCache loads, cuts, looks up, reloads and deletes images, using real
 * PNG files in a temporary data folder. The tests load through LoadDivided, then read the result
 * through Find or through indexByName, whose index leads into cellLists, cellCountsX and
 * cellCountsY alike. Handle counts, sizes and pixels show whether a file was really read again,
 * and the reports recorded by the base fixture show which failures were announced. The last test
 * calls ImageLoadFile directly and has to delete the handles itself.
 */
#include "media/images/image_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "media/media_test_support.h"

namespace {

using namespace media_test;

class ImageCacheTest : public MediaTest {
 protected:
  void TearDown() override {
    // The base TearDown deletes no images, so entries left here would reach the next test, where
    // an equal name would count as a hit.
    imageCache.Clear();
    MediaTest::TearDown();
  }
};

// A deleted handle gives 0 here, which the reload test uses to tell that the old handles are gone.
int Width(int handle) {
  int w = 0, h = 0;
  DxImageGetSize(handle, &w, &h);
  return w;
}
int Height(int handle) {
  int w = 0, h = 0;
  DxImageGetSize(handle, &w, &h);
  return h;
}

TEST_F(ImageCacheTest, CutsCellsAndKeepsTheFirstCounts) {
  WritePng("Pic/a.png", 100, 60, 0xFF204060u);
  ASSERT_TRUE(imageCache.LoadDivided(3, 2, 0, "Pic/a.png"));
  const std::vector<int>* entry = imageCache.Find("Pic/a.png");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->size(), 7u);  // whole image, then six cells row by row
  EXPECT_EQ(Width((*entry)[0]), 100);
  for (size_t i = 1; i < 7; ++i) {
    // 100 / 3 is cut down to 33, so one pixel column of the image belongs to no cell.
    EXPECT_EQ(Width((*entry)[i]), 33) << i;
    EXPECT_EQ(Height((*entry)[i]), 30) << i;
  }
  // A second load with other counts is a hit: the entry keeps 3 x 2.
  const int before = DxImageGetCount();
  EXPECT_TRUE(imageCache.LoadDivided(5, 5, 0, "Pic/a.png"));
  // An unchanged handle count shows that the hit made no new images.
  EXPECT_EQ(DxImageGetCount(), before);
  EXPECT_EQ(imageCache.cellCountsX[0], 3);
  EXPECT_EQ(imageCache.cellCountsY[0], 2);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ImageCacheTest, CountsByCellSizeAndClampedCounts) {
  WritePng("b.png", 96, 64, 0xFFFFFFFFu);
  WritePng("c.png", 4, 3, 0xFFFFFFFFu);
  WritePng("d.png", 10, 10, 0xFFFFFFFFu);
  struct Case {
    const char* name;
    int a, b, byCellSize;
    int countX, countY;
  } cases[] = {
      {"b.png", 32, 32, 1, 3, 2},   // cells of 32 x 32 pixels
      {"c.png", 0, -5, 0, 1, 1},    // counts below 1 become 1
      {"d.png", 50, 20, 0, 10, 10}, // counts above the size become the size
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(imageCache.LoadDivided(c.a, c.b, c.byCellSize, c.name)) << c.name;
    const int index = imageCache.indexByName.at(c.name);
    EXPECT_EQ(imageCache.cellCountsX[index], c.countX) << c.name;
    EXPECT_EQ(imageCache.cellCountsY[index], c.countY) << c.name;
    EXPECT_EQ(imageCache.cellLists[index].size(), size_t(1 + c.countX * c.countY)) << c.name;
  }
  EXPECT_TRUE(reports.empty());
  // A cell size larger than the image gives one cell, and a report.
  WritePng("e.png", 8, 8, 0xFFFFFFFFu);
  // 8 / 64 gives 0 columns, which is raised to 1, and 8 / 8 gives one row. The report names the
  // requested 64 and 8, not the resulting counts.
  ASSERT_TRUE(imageCache.LoadDivided(64, 8, 1, "e.png"));
  EXPECT_EQ(imageCache.Find("e.png")->size(), 2u);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "分割数が画像サイズより大きすぎます！ 横64分割 縦8分割  サイズX=8 Y=8");
  EXPECT_EQ(reports[0][1], "e.png");
}

TEST_F(ImageCacheTest, MissingAndUndecodableFilesAreReportedAndNotCached) {
  // Selects the English messages expected below; the base TearDown restores the language.
  uiLanguage = 1;
  EXPECT_TRUE(imageCache.LoadDivided(1, 1, 0, ""));  // empty: nothing, no report
  EXPECT_TRUE(reports.empty());

  EXPECT_FALSE(imageCache.LoadDivided(1, 1, 0, "none.png"));
  EXPECT_FALSE(imageCache.LoadDivided(1, 1, 0, "none.png"));  // not cached: reported again
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0][0], "LoadGraphic ERROR: Cannot find the following files");
  EXPECT_EQ(reports[0][1], "ERROR: Cannot find [none.png]\n");

  // Both files hold the same text, so the different reports come from the extension, which counts
  // in upper case too.
  dir.Write("Data/clip.OGV", std::string("not an image"));
  dir.Write("Data/junk.png", std::string("not an image"));
  EXPECT_FALSE(imageCache.LoadDivided(1, 1, 0, "clip.OGV"));
  EXPECT_FALSE(imageCache.LoadDivided(1, 1, 0, "junk.png"));
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[2][0], "LoadGraphic ERROR: Video files cannot be read.");
  EXPECT_EQ(reports[2][1], "clip.OGV");
  EXPECT_EQ(reports[3][0], "[Access Error] Cannot access file.");
  EXPECT_EQ(reports[3][2], "junk.png");
  EXPECT_TRUE(imageCache.indexByName.empty());
  EXPECT_TRUE(imageCache.cellLists.empty());
}

TEST_F(ImageCacheTest, ReloadKeepsHandlesInModeZeroAndRenewsThemInModeOne) {
  WritePng("r.png", 4, 2, 0xFF0000FFu);
  ASSERT_TRUE(imageCache.LoadDivided(2, 1, 0, "r.png"));
  // A copy, not the pointer from Find: mode 1 replaces the entry's handles, and the old ones are
  // still needed for comparison.
  const std::vector<int> kept = *imageCache.Find("r.png");
  WritePng("r.png", 4, 2, 0xFF00FF00u);
  ASSERT_TRUE(imageCache.ReloadAll(0));
  EXPECT_EQ(*imageCache.Find("r.png"), kept);
  EXPECT_EQ(PixelAt(kept[2], 0, 0), 0xFF00FF00u);  // the cell sees the new pixels

  ASSERT_TRUE(imageCache.ReloadAll(1));
  const std::vector<int> renewed = *imageCache.Find("r.png");
  ASSERT_EQ(renewed.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(renewed[i], kept[i]);
  EXPECT_EQ(Width(kept[0]), 0);  // the old handles are gone

  std::filesystem::remove(dir.path() / "Data/r.png");
  EXPECT_FALSE(imageCache.ReloadAll(0));
  ASSERT_EQ(reports.size(), 1u);
}

TEST_F(ImageCacheTest, ClearDeletesEveryHandle) {
  const int before = DxImageGetCount();
  WritePng("f.png", 8, 8, 0xFFFFFFFFu);
  ASSERT_TRUE(imageCache.LoadDivided(2, 2, 0, "f.png"));
  // One whole image plus 2 x 2 cells makes five handles.
  EXPECT_EQ(DxImageGetCount(), before + 5);
  EXPECT_TRUE(imageCache.Clear());
  EXPECT_EQ(DxImageGetCount(), before);
  EXPECT_EQ(imageCache.Find("f.png"), nullptr);
}

TEST_F(ImageCacheTest, LoadFileFillsCellsOnlyWhenSplit) {
  WritePng("g.png", 9, 6, 0xFFFFFFFFu);
  // 42 is only a marker that shows whether the list was written to.
  std::vector<int> cells{42};
  const int one = ImageLoadFile(1, 1, &cells, false, "g.png");
  ASSERT_GT(one, 0);
  EXPECT_EQ(cells, std::vector<int>{42});  // 1 x 1 fills nothing
  const int split = ImageLoadFile(3, 2, &cells, false, "g.png");
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0], split);
  EXPECT_EQ(Width(cells[1]), 3);
  EXPECT_EQ(Height(cells[1]), 3);
  // The list includes the whole image, so split is deleted here too; the handle from the 1 x 1
  // load is in no list and needs its own call.
  for (int h : cells) DxHandleDelete(h);
  DxHandleDelete(one);

  EXPECT_EQ(ImageLoadFile(1, 1, nullptr, false, ""), -1);
  EXPECT_EQ(ImageLoadFile(1, 1, nullptr, true, "none.png"), -1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(ImageLoadFile(2, 1, nullptr, false, "none.png"), -1);
  dir.Write("Data/bad.png", std::string("xx"));
  EXPECT_EQ(ImageLoadFile(1, 1, nullptr, true, "bad.png"), -1);  // quiet hides only "missing"
  // The two reports come from the missing file loaded without quiet and from the undecodable one
  // loaded with it.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[1][0].find("bad.png"), std::string::npos);
}

}  // namespace
