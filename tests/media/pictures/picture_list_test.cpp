/*
 * Checks that the picture list stays sorted by number, holds to its cap and keeps its images in
 * step with the image cache. The tests drive the shared pictureList and pictureImageCache, so
 * those with several scenes call Reset(true) in between. An image goes in two steps: a replaced or
 * erased picture releases its name, and the next Update drops the cache entry if no picture shows
 * it any more. Reloads are checked from both sides, by the handles the pictures hold and by those
 * in the cache.
 */
#include <gtest/gtest.h>

#include "data/save_stream.h"
#include "media/picture_support.h"

namespace {

using namespace media_test;

class PictureListTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WritePng("a.png", 8, 8, 0xFFFFFFFFu);
    WritePng("b.png", 8, 8, 0xFF000000u);
  }
  void ShowRange(int first, int last, const std::string& name = "a.png") {
    pictureList.ShowRangeFromText(first, last, name, 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false,
                                  false);
  }
};

TEST_F(PictureListTest, RangesInsertInOrderAndWarnFromTenThousand) {
  for (int n : {1, 4, 9}) ShowRange(n, n);
  // Picture 4 lies in the range and is shown again in place, while 3 and 5 are inserted around it,
  // so the list stays sorted and without duplicates.
  ShowRange(3, 5);
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 3, 4, 5, 9}));
  ShowRange(8, 6);  // last below first: nothing
  EXPECT_EQ(pictureList.pictures.size(), 5u);
  EXPECT_TRUE(reports.empty());

  pictureList.Reset(true);
  // The range 10 to 10008 holds 9999 numbers and stays quiet; one number more makes 10000 and
  // warns.
  ShowRange(10, 10008);
  EXPECT_TRUE(reports.empty());
  pictureList.Reset(true);
  ShowRange(10, 10009);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][1], "10 - 10009");
  EXPECT_EQ(pictureList.pictures.size(), 10000u);
  for (int n : {10, 5000, 10009}) {
    const int p = pictureList.FindIndex(n);
    ASSERT_LT(p, 10000);
    EXPECT_EQ(pictureList.pictures[p].number, n);
  }
}

TEST_F(PictureListTest, TheListHoldsAtMostTheSavableCount) {
  // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit an int. The range spans
  // every int, far more numbers than the list can hold.
  ShowRange(-2147483647 - 1, 2147483647);
  EXPECT_EQ(pictureList.pictures.size(), static_cast<size_t>(Game_PictureList::kMaxPictures));
  EXPECT_EQ(reports.size(), 2u);  // the range warning, then the full list once
  // Existing pictures in a range are still shown when the list is full.
  reports.clear();
  ShowRange(-2147483647 - 1, -2147483647 - 1 + 5, "b.png");
  EXPECT_EQ(pictureList.pictures[0].sourceName, "b.png");
  EXPECT_EQ(pictureList.pictures[5].sourceName, "b.png");
  EXPECT_EQ(reports.size(), 0u);
}

TEST_F(PictureListTest, CopyAndMoveRanges) {
  ShowRange(2, 2, "b.png");
  for (int n : {10, 11, 12}) ShowRange(n, n);
  pictureList.CopyRange(10, 12, 2, false);
  EXPECT_EQ(Numbers(), (std::vector<int>{2, 10, 11, 12}));
  for (int n : {2, 10, 11, 12}) EXPECT_EQ(Find(n)->sourceName, "b.png") << n;

  pictureList.Reset(true);
  ShowRange(2, 2, "b.png");
  ShowRange(11, 11);
  pictureList.CopyRange(12, 10, 2, false);  // reversed: as if ordered
  EXPECT_EQ(Numbers(), (std::vector<int>{2, 10, 11, 12}));
  // The replaced picture's image is released and swept once nothing shows it.
  pictureList.Update();
  EXPECT_EQ(pictureImageCache.Find("a.png", 1, 1), -1);

  pictureList.Reset(true);
  ShowRange(2, 2, "b.png");
  // The source lies inside the target range, so this move does not take it out of the list.
  pictureList.CopyRange(1, 3, 2, true);
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
  // A copy of a number onto itself makes no picture, and neither does a copy from 99, which does
  // not exist.
  pictureList.CopyRange(5, 5, 5, false);
  pictureList.CopyRange(6, 7, 99, false);
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
}

TEST_F(PictureListTest, UpdateRemovesErasedPicturesAndSweepsUnusedImages) {
  ShowRange(1, 2);
  Find(1)->DiscardImage();
  pictureList.Update();
  EXPECT_EQ(Numbers(), std::vector<int>{2});
  EXPECT_NE(pictureImageCache.Find("a.png", 1, 1), -1);  // picture 2 still shows it
  // Showing another file releases the old one; released and claimed again in one frame, it stays.
  ShowRange(2, 2, "b.png");
  ShowRange(3, 3, "a.png");
  pictureList.Update();
  EXPECT_NE(pictureImageCache.Find("a.png", 1, 1), -1);
  ShowRange(3, 3, "b.png");
  pictureList.Update();
  EXPECT_EQ(pictureImageCache.Find("a.png", 1, 1), -1);
  // An erased picture with delayed commands stays.
  pictureList.ShowRangeFromText(2, 2, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 3, false, false);
  Find(2)->DiscardImage();
  pictureList.Update();
  EXPECT_EQ(Numbers(), (std::vector<int>{2, 3}));
}

TEST_F(PictureListTest, EraseFadeCountsDownAndDiscards) {
  ShowRange(1, 1);
  Game_Picture& p = *Find(1);
  p.erasing = true;
  // The first update takes the counter to 1 and the picture stays; the second takes it to 0 and
  // the picture goes, so p must not be used after that.
  p.frameCounter = p.frameTotal = 2;
  pictureList.Update();
  EXPECT_EQ(pictureList.pictures.size(), 1u);
  pictureList.Update();
  EXPECT_TRUE(pictureList.pictures.empty());
}

TEST_F(PictureListTest, ReloadByNameComparesNormalisedNames) {
  dataFolder = "Data/";
  pictureList.ShowRangeFromText(1, 1, "Pic/a.png", 2, 2, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false,
                                false);
  WritePng("Pic/a.png", 8, 8, 0xFFFFFFFFu);
  pictureList.ShowRangeFromText(1, 1, "Pic/a.png", 2, 2, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false,
                                false);
  pictureList.ShowRangeFromText(2, 2, "Pic/a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false,
                                false);
  const int old = Find(1)->imageHandle;
  // The key differs from the shown name in case, in slashes and by the leading ../data, yet has to
  // match both entries of the file, split 2 x 2 and 1 x 1.
  pictureImageCache.ReloadByName("../data\\PIC/A.PNG");
  EXPECT_EQ(pictureImageCache.Count(), 2);
  EXPECT_NE(Find(1)->imageHandle, old);
  EXPECT_EQ(Find(1)->cellHandles.size(), 4u);
  EXPECT_EQ(Find(2)->cellHandles.size(), 1u);
}

TEST_F(PictureListTest, GetTextOfPictures) {
  ShowRange(3, 3);
  EXPECT_EQ(pictureList.GetText(3), "a.png");
  EXPECT_EQ(pictureList.GetText(4), "<<NotFound>>");
}

}  // namespace

namespace {

using namespace media_test;

class PictureReloadTest : public PictureTest {};

TEST_F(PictureReloadTest, ModeZeroKeepsHandlesModeOneGivesNewOnes) {
  WritePng("a.png", 8, 8, 0xFF0000FFu);
  pictureList.ShowRangeFromText(1, 1, "a.png", 2, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
  const int image = Find(1)->imageHandle;
  const std::vector<int> cells = Find(1)->cellHandles;
  WritePng("a.png", 8, 8, 0xFF00FF00u);
  pictureList.ReloadImages(0);
  EXPECT_EQ(Find(1)->imageHandle, image);
  // The cell handle was taken before the reload and now reads green instead of blue, so mode 0
  // renews the pixels behind the old handles.
  EXPECT_EQ(PixelAt(cells[1], 0, 0), 0xFF00FF00u);
  pictureList.ReloadImages(1);
  EXPECT_NE(Find(1)->imageHandle, image);
  // After mode 1 the picture must hold the same new handles as the cache entry it is drawn from.
  EXPECT_EQ(Find(1)->imageHandle, pictureImageCache.cacheImages[0]);
  EXPECT_EQ(Find(1)->cellHandles, pictureImageCache.cacheCells[0]);
  EXPECT_EQ(Find(1)->cellHandles.size(), 2u);
}

}  // namespace
