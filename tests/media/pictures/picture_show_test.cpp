/*
 * Tests what a show call does to a picture: which image and cells it gets, which fields are set or
 * kept, and when the call reports a message or erases the picture. The tests write small images,
 * issue show calls, then check the record found under its number. A later call on the same number
 * works on the values the earlier one left, so the order of calls within a test matters. Reports
 * pile up across calls, so they are cleared where only the next call's messages should count.
 */
#include <gtest/gtest.h>

#include "media/picture_support.h"

namespace {

using namespace media_test;

TEST_F(PictureTest, FreshShowFadesInFromItsPositionAndSharesTheCachedImage) {
  WritePng("a.png", 64, 32, 0xFFFF0000u);
  Game_Picture& p = Show(1, "a.png", 10, 20, 2, 2, 0, 30);
  EXPECT_FALSE(p.erased);
  EXPECT_FALSE(p.imageMissing);
  // 2 x 2 cells of a 64 x 32 image: four cells, each 32 wide and 16 high.
  EXPECT_EQ(p.cellHandles.size(), 4u);
  EXPECT_EQ(p.cellWidth, 32);
  EXPECT_EQ(p.cellHeight, 16);
  EXPECT_EQ(p.xTarget, 10);
  // Origin and target are equal, so the picture does not slide in; only the opacity changes over
  // the 30 frames.
  EXPECT_EQ(p.xOrigin, 10);
  EXPECT_EQ(p.opacityOrigin, 0);  // fades in over the frames
  EXPECT_EQ(p.opacityTarget, 255);
  EXPECT_EQ(p.frameCounter, 30);
  EXPECT_EQ(p.frameTotal, 30);
  EXPECT_EQ(p.shownMapId, 7);

  // Same name and split share one image and cells; another split makes a second entry.
  Game_Picture& q = Show(2, "a.png", 0, 0, 2, 2);
  // Picture 1 is looked up by number again instead of through p, which does not depend on where
  // the list keeps its elements after growing.
  EXPECT_EQ(q.imageHandle, Find(1)->imageHandle);
  EXPECT_EQ(q.cellHandles, Find(1)->cellHandles);
  Game_Picture& r = Show(3, "a.png");
  EXPECT_NE(r.imageHandle, Find(1)->imageHandle);
  // The two entries are a.png split 2 x 2 and a.png split 1 x 1.
  EXPECT_EQ(pictureImageCache.Count(), 2);
  // Names are compared exactly: a name differing in case is an entry of its own.
  Show(4, "A.png");
  // Only a.png was written, yet A.png is shown without a report, so the exact comparison applies
  // to the cache entry and not to finding the file.
  EXPECT_EQ(pictureImageCache.Count(), 3);
  EXPECT_TRUE(reports.empty());
}

TEST_F(PictureTest, SplitChecksAndTheirMessages) {
  WritePng("a.png", 200, 200, 0xFFFFFFFFu);
  WritePng("small.png", 10, 10, 0xFFFFFFFFu);
  struct Case {
    int sx, sy;
    bool erased;
    size_t cells;
    int reports;
  } cases[] = {
      {100, 100, true, 0, 1},  // 10,000 cells are refused
      {99, 101, false, 9999, 0},
      {0, -3, false, 1, 0},    // below 1: 1 (reported in test play only)
  };
  // Each case gets a number of its own, so no values carry over from the case before. The limit
  // lies between 99 * 101 = 9999 cells, which are accepted, and 100 * 100 = 10,000.
  int n = 1;
  for (const Case& c : cases) {
    reports.clear();
    Game_Picture& p = Show(n++, "a.png", 0, 0, c.sx, c.sy);
    EXPECT_EQ(p.erased, c.erased) << c.sx;
    if (!c.erased) {
      EXPECT_EQ(p.cellHandles.size(), c.cells) << c.sx;
    }
    EXPECT_EQ(static_cast<int>(reports.size()), c.reports) << c.sx;
  }
  // Switched on only after the table, because its last row expects no report for a split below 1.
  testPlay = 1;
  reports.clear();
  Show(n++, "a.png", 0, 0, 0, 1);
  ASSERT_EQ(reports.size(), 1u);

  // A split larger than the image is reported and served 1 x 1; a later hit of that entry is 1 x 1 too.
  reports.clear();
  // Twenty columns do not fit into 10 pixels. The picture is still shown, as one cell of the full
  // width.
  Game_Picture& big = Show(20, "small.png", 0, 0, 20, 1);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(big.cellHandles.size(), 1u);
  EXPECT_EQ(big.cellWidth, 10);
  Game_Picture& again = Show(21, "small.png", 0, 0, 20, 1);
  EXPECT_EQ(again.cellHandles.size(), 1u);
  EXPECT_EQ(again.splitX, 1);
  // Reports were not cleared between the two shows, so a count still at 1 means the second show
  // added no message.
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(PictureTest, MissingAndUndecodableSourcesEraseThePicture) {
  uiLanguage = 1;
  // This file exists but holds no image, so it gets past opening and fails at decoding.
  dir.Write("Data/junk.png", std::string("junk"));
  struct Case {
    const char* name;
    size_t reports;
  } cases[] = {
      {"none.png", 1},
      {"<<ERROR>>", 0},        // quietly
      {"junk.png", 1},
      {"<NOT_A_CAPTURE>", 1},  // opened as a file
      {"<CUT/X10/Y0-20>a.png", 1},  // separator missing: a missing file named by the whole text
  };
  int n = 1;
  for (const Case& c : cases) {
    reports.clear();
    Game_Picture& p = Show(n++, c.name);
    EXPECT_TRUE(p.erased) << c.name;
    EXPECT_EQ(reports.size(), c.reports) << c.name;
  }
  // Erased pictures stay in the list, where the loop above could still read them, until an update
  // removes them.
  pictureList.Update();
  EXPECT_TRUE(pictureList.pictures.empty());
}

TEST_F(PictureTest, CutRectangleLimitsTheCell) {
  WritePng("a.png", 40, 40, 0xFFFFFFFFu);
  Game_Picture& p = Show(1, "<CUT/X10-50/Y0-20>a.png");
  EXPECT_EQ(p.cutEnabled, 1);
  EXPECT_EQ(p.cutX, 10);
  // The cut ends at 50, beyond the 40 pixel wide image, so it is limited to 40 and the width is 40
  // - 10 = 30.
  EXPECT_EQ(p.cutWidth, 30);
  EXPECT_EQ(p.cutY, 0);
  EXPECT_EQ(p.cutHeight, 20);
  EXPECT_EQ(p.cellWidth, 30);
  EXPECT_EQ(p.cellHeight, 20);
  EXPECT_EQ(p.sourceName, "a.png");
  // Numbers saturate instead of wrapping.
  Game_Picture& q = Show(2, "<CUT/X0-99999999999/Y0-5>a.png");
  // The end value does not fit into 32 bits. It saturates at a large number and is then limited to
  // the image width of 40; a wrapped value could give a wrong width.
  EXPECT_EQ(q.cutWidth, 40);
}

TEST_F(PictureTest, AnchorChangeKeepsThePictureInPlace) {
  WritePng("a.png", 64, 32, 0xFFFFFFFFu);
  pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, 100, 100, 1, 255, 0, 0, 200, 200, 0, 0, 0x646464, 0, false,
                                false);
  // The same picture is shown again over 20 frames with anchor 1 instead of 0, while its target
  // position stays 100, 100.
  pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, 100, 100, 1, 255, 0, 20, 200, 200, 0, 1, 0x646464, 0, false,
                                false);
  Game_Picture& p = *Find(1);
  // At 200 percent the 64 x 32 image is drawn 128 x 64. Moving the anchor from the corner to the
  // centre adds half of that, 64 and 32, to the origin, so the movement starts where the picture
  // already stood.
  EXPECT_EQ(p.xOrigin, 100 + 64);
  EXPECT_EQ(p.yOrigin, 100 + 32);
  EXPECT_EQ(p.anchor, 1);
}

TEST_F(PictureTest, KeepValuesColourAndRelativeShows) {
  WritePng("a.png", 8, 8, 0xFFFFFFFFu);
  pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, 10, 10, 1, 200, 2, 0, 150, 50, 900, 0,
                                150 * 65536 + 100 * 256 + 0, 0, false, false);
  Game_Picture& p = *Find(1);
  EXPECT_EQ(p.blendType, 2);
  EXPECT_EQ(p.colorTarget[0], 127);
  EXPECT_EQ(p.colorTarget[1], 0);
  // With 100 as neutral, a blue part of 0 gives (0 - 100) * 255 / 100 = -255, the lower end, while
  // the green part of 100 gives 0.
  EXPECT_EQ(p.colorTarget[2], -255);
  // -1000000 keeps, blend 15 keeps, colour bit 24 keeps; relative adds to the position.
  pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, 5, -5, -1000000, -1000000, 15, 0, -1000000, -1000000,
                                -1000000, 0, 0x1000000, 0, true, false);
  EXPECT_EQ(p.opacityTarget, 200);
  EXPECT_EQ(p.zoomXTarget, 150);
  EXPECT_EQ(p.zoomYTarget, 50);
  EXPECT_EQ(p.angleTarget, 900);
  EXPECT_EQ(p.blendType, 2);
  EXPECT_EQ(p.colorTarget[0], 127);
  // Relative to the earlier target: 10 + 5 = 15 for x and 10 - 5 = 5 for y.
  EXPECT_EQ(p.xTarget, 15);
  EXPECT_EQ(p.yTarget, 5);
}

TEST_F(PictureTest, FollowScrollAddsTheScrollOnce) {
  WritePng("a.png", 8, 8, 0xFFFFFFFFu);
  mapScrollX = 400;  // 100 pixels
  mapScrollY = -43;  // -10 pixels, truncated toward zero
  // The 256 in the blend argument is the flag for following the scroll, added to blend type 0.
  pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, 10, 10, 1, 255, 256, 0, 100, 100, 0, 0, 0x646464, 0, false,
                                false);
  Game_Picture& p = *Find(1);
  EXPECT_TRUE(p.followsScroll);
  EXPECT_EQ(p.xTarget, 110);
  // 10 - 10 = 0. Four scroll units make a pixel, and -43 / 4 is cut to -10; rounding down would
  // give -11 and a target of -1.
  EXPECT_EQ(p.yTarget, 0);
  pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, 0, 0, 1, 255, 256, 0, 100, 100, 0, 0, 0x646464, 0, true, false);
  EXPECT_EQ(p.xTarget, 110);  // relative on a following picture: no second scroll
  pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, true, false);
  EXPECT_FALSE(p.followsScroll);
  // Dropping the flag takes the scroll out again: 110 - 100 = 10.
  EXPECT_EQ(p.xTarget, 10);
}

TEST_F(PictureTest, PatternCheckAndDelayedShow) {
  WritePng("a.png", 8, 8, 0xFFFFFFFFu);
  // A 2 x 2 split has four patterns counted from 1, so 4 is the highest valid one and 5 in the
  // next show is out of range.
  pictureList.ShowRangeFromText(1, 1, "a.png", 2, 2, 0, 0, 4, 255, 0, 7, 100, 100, 0, 0, 0x646464, 0, false, false);
  EXPECT_TRUE(reports.empty());
  Game_Picture& p = *Find(1);
  EXPECT_EQ(p.frameTotal, 7);
  pictureList.ShowRangeFromText(1, 1, "a.png", 2, 2, 0, 0, 5, 255, 0, 9, 100, 100, 0, 0, 0x646464, 0, false, false);
  EXPECT_EQ(reports.size(), 1u);
  // The pattern is stored although it fails the check, while the frame count of 9 from the same
  // call is not taken over.
  EXPECT_EQ(p.pattern, 5);
  EXPECT_EQ(p.frameTotal, 7);  // the failed pattern check skips the new counters

  pictureList.ShowRangeFromText(2, 2, "a.png", 1, 1, 3, 4, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 5, false, false);
  Game_Picture& q = *Find(2);
  // With a delay of 5 the show is only queued: its numbers and its text are kept in separate
  // lists, and no image is loaded yet, which is why the handle below is still 0.
  ASSERT_EQ(q.delayedCommands.size(), 1u);
  EXPECT_EQ(q.delayedCommands[0].size(), 16u);
  EXPECT_EQ(q.delayedTexts[0], std::vector<std::string>{"a.png"});
  EXPECT_EQ(q.imageHandle, 0);
}

TEST_F(PictureTest, WindowSourcesAndShapeTags) {
  WritePng("win.png", 48, 48, 0xFFFFFFFFu);
  struct Case {
    const char* tag;
    // Expected shape values; rows that end up erased are not compared with them. FRAME clears the
    // filled flag for the square and the circle but not for the line.
    int kind, param, filled;
    bool erased;
  } cases[] = {
      {"<SQUARE>", 0, -1, 1, false},     {"<SQUARE>FRAME", 0, -1, 0, false}, {"<LINE>FRAME", 1, -1, 1, false},
      {"<CIRCLE>FRAME", 2, -1, 0, false}, {"<TRI-UP>", 3, 4, 1, false},      {"<GRADX-999-000>", 4, 999000, 1, false},
      {"<GRADY-911-119>", 5, 911119, 1, false}, {"<GRADX-99-000>", -1, -1, 1, true}, {"<square>", -1, -1, 1, true},
  };
  int n = 1;
  for (const Case& c : cases) {
    reports.clear();
    pictureList.ShowRangeFromText(n, n, c.tag, 200, 100, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, true);
    // The number advances here, after the show call above has used it for both ends of its range.
    Game_Picture& p = *Find(n++);
    EXPECT_EQ(p.erased, c.erased) << c.tag;
    EXPECT_EQ(reports.size(), c.erased ? 1u : 0u) << c.tag;
    if (c.erased) continue;
    EXPECT_TRUE(p.isWindow);
    EXPECT_EQ(p.shapeKind, c.kind) << c.tag;
    EXPECT_EQ(p.shapeParam, c.param) << c.tag;
    EXPECT_EQ(p.shapeFilled, c.filled) << c.tag;
    // For a window these two fields hold the frame size in pixels, not a count of cells.
    EXPECT_EQ(p.splitX, 200);
    EXPECT_EQ(p.splitY, 100);
  }
  // A bad triangle direction reports and keeps the old direction.
  reports.clear();
  // Picture 5 is the TRI-UP row of the table, so this check depends on the order of the rows. Tags
  // are case-sensitive, and the lower-case direction leaves the stored 4 untouched.
  pictureList.ShowRangeFromText(5, 5, "<TRI-up>", 20, 20, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, true);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(Find(5)->shapeParam, 4);
  // A window image is cut 3 x 3 and keeps the frame size.
  pictureList.ShowRangeFromText(30, 30, "win.png", 100, 60, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, true);
  Game_Picture& w = *Find(30);
  // The 3 x 3 cut is applied whatever the call passes as split: 48 / 3 = 16 pixels a cell, while
  // 100 and 60 are kept as the frame size.
  EXPECT_EQ(w.cellHandles.size(), 9u);
  EXPECT_EQ(w.cellWidth, 16);
  EXPECT_EQ(w.splitX, 100);
  EXPECT_EQ(w.splitY, 60);
}

}  // namespace
