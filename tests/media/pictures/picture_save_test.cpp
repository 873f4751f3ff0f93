/*
 * Tests the binary save format of the picture list. Lists are built by show calls or by pushing
 * records directly, written to bytes through the global save stream, and read back into the same
 * global list. The byte arrays in between can be cut or altered, or built by hand as a record of
 * an earlier save version, before they are loaded. The stream is released after every pass, so
 * results needed later are copied out of it first.
 */
#include <gtest/gtest.h>

#include "data/save_stream.h"
#include "media/picture_support.h"

namespace {

using namespace media_test;

// Both helpers work on the global list and stream. LoadList resets the list before it reads, so a
// Game_Picture reference taken before a load must be looked up again afterwards.
class PictureSaveTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    // At 16 x 8 a 2 x 1 split gives two whole cells, and the cut X2-10/Y1-5 lies inside the image.
    WritePng("a.png", 16, 8, 0xFFFFFFFFu);
  }
  // Writes the list with both passes; checks that the count pass equals the bytes written.
  std::vector<uint8_t> SaveList() {
    saveStream.BeginCount();
    pictureList.Save();
    const int counted = saveStream.position;
    // The 16 spare bytes leave room for a write pass that runs longer than the count pass, so the
    // difference shows in the position compared below.
    saveStream.BeginWrite(counted + 16);
    pictureList.Save();
    EXPECT_EQ(saveStream.position, counted);
    // The buffer is longer than the data because of the spare bytes, so the copy ends at position.
    std::vector<uint8_t> bytes(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position);
    saveStream.Release();
    return bytes;
  }
  bool LoadList(std::vector<uint8_t> bytes, int16_t version, bool images = true) {
    // Starts from an empty list, so whatever a test finds afterwards came from the bytes and not
    // from earlier shows.
    pictureList.Reset(true);
    saveStream.BeginRead(std::move(bytes), version, true);
    const bool ok = pictureList.Load(images);
    // Kept in a member before the stream is released, because tests look at it after this method
    // has returned.
    overflow = saveStream.overflow;
    saveStream.Release();
    return ok;
  }
  bool overflow = false;
};

TEST_F(PictureSaveTest, RoundTripOfEveryKind) {
  pictureList.ShowRangeFromText(1, 1, "a.png", 2, 1, 10, 20, 2, 200, 3, 30, 150, 50, 450, 4, 0x966432, 0, false,
                                false);
  // Shown as a window, so 50 and 20 are the frame size. The two digit groups of the tag are joined
  // into one number: 900 * 1000 + 9 = 900009.
  pictureList.ShowRangeFromText(2, 2, "<GRADX-900-009>", 50, 20, 1, 2, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0,
                                false, true);
  pictureList.ShowRangeFromText(3, 3, "<CUT/X2-10/Y1-5>a.png", 1, 1, -10, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0,
                                false, false);
  Game_Picture& one = *Find(1);
  // The save holds a whole number here: 10.9 comes back as 10, cut and not rounded to 11.
  one.xTarget = 10.9;
  one.fadeColor = 0x123456;
  one.animLast = 4;
  one.filters.push_back({5, 0, 190, 0, 0});
  Game_Picture text;
  text.number = 4;
  text.isString = true;
  text.textObject.sourceText = std::string(100, 'x');
  text.erased = false;
  // Pushing may move the list's elements, so the reference taken for picture 1 is not used past
  // this point. Numbers 4 and 5 are added in ascending order, which keeps the list sorted.
  pictureList.pictures.push_back(text);
  Game_Picture gone;  // a non-string picture without a name does not come back
  gone.number = 5;
  pictureList.pictures.push_back(gone);

  const std::vector<uint8_t> bytes = SaveList();
  ASSERT_TRUE(LoadList(bytes, kSaveVersion));
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3, 4}));
  const Game_Picture& a = *Find(1);
  EXPECT_EQ(a.xTarget, 10);
  EXPECT_EQ(a.sourceName, "a.png");
  EXPECT_FALSE(a.imageMissing);
  EXPECT_EQ(a.cellHandles.size(), 2u);
  EXPECT_EQ(a.frameCounter, 30);
  EXPECT_EQ(a.xOrigin, 0);  // a move in progress goes on from a fresh record's origin
  EXPECT_EQ(a.blendType, 3);
  EXPECT_EQ(a.anchor, 4);
  // The red part of the tint is 0x96 = 150, with 100 as neutral: (150 - 100) * 255 / 100 = 127.5,
  // cut to 127.
  EXPECT_EQ(a.colorTarget[0], 127);
  EXPECT_EQ(a.fadeColor, 0x123456);
  EXPECT_EQ(a.animLast, 4);
  EXPECT_EQ(a.filters, (std::vector<std::vector<int>>{{5, 0, 190, 0, 0}}));
  EXPECT_EQ(Find(2)->shapeKind, 4);
  EXPECT_EQ(Find(2)->shapeParam, 900009);
  EXPECT_FALSE(Find(2)->imageMissing);
  EXPECT_EQ(Find(3)->cutEnabled, 1);
  EXPECT_EQ(Find(3)->cellWidth, 8);
  EXPECT_EQ(Find(3)->xTarget, -10);
  EXPECT_EQ(Find(4)->textObject.sourceText, std::string(100, 'x'));
  // Saving the loaded list and loading it again gives the same bytes.
  const std::vector<uint8_t> again = SaveList();
  ASSERT_TRUE(LoadList(again, kSaveVersion));
  // The second and third saves are compared because both come from loaded lists. The first was
  // made from a list that also held picture 5.
  EXPECT_EQ(SaveList(), again);
}

// A record as a save of `version` holds it: the groups up to that version, each int filled with the
// version number that added it, so a misplaced read shows.
std::vector<uint8_t> OldRecord(int16_t version) {
  SaveStream& s = saveStream;
  s.BeginWrite(4096);
  // The record count comes first, then the single record.
  s.WriteInt16(1);
  s.WriteInt32(1);
  s.WriteByte(0);
  s.WriteByte(0);
  s.WriteInt16(0);
  s.WriteByte(0);
  s.WriteByte(0);
  // The length counts the terminating zero: five characters and one more byte.
  s.WriteInt16(6);
  s.WriteBytes("a.png", 6);
  for (int k = 0; k < 18; ++k) s.WriteInt32(k == 2 || k == 3 || k == 4 ? 1 : 0);  // split 1 x 1, pattern 1
  auto group = [&](int from, int ints, int bytes = 0) {
    // A group newer than the requested version leaves no gap; the next group that applies follows
    // directly.
    if (version < from) return;
    // Within a group the single bytes come before the ints. Swapping the two loops would shift the
    // values read from there on.
    for (int k = 0; k < bytes; ++k) s.WriteByte(1);
    for (int k = 0; k < ints; ++k) s.WriteInt32(from);
  };
  group(105, 18);
  group(107, 0, 1);
  group(114, 8, 2);
  group(115, 4);
  group(116, 5);
  group(117, 6);
  // The second part of version 115 sits behind the groups of 116 and 117. In a version 115 record
  // it follows the first four ints directly; in a version 117 record 5 + 6 = 11 ints lie between
  // them.
  group(115, 6);
  group(118, 3);
  group(129, 21);
  group(135, 5);
  if (version >= 137) {
    s.WriteInt32(1);
    s.WriteInt32(3);  // a short filter: padded with 0
    for (int k = 0; k < 3; ++k) s.WriteInt32(6);
    // The first of these seven ints is the one expected back as maskEnabled.
    for (int k = 0; k < 7; ++k) s.WriteInt32(k == 0 ? 1 : 0);
  }
  std::vector<uint8_t> bytes(s.buffer.begin(), s.buffer.begin() + s.position);
  s.Release();
  return bytes;
}

TEST_F(PictureSaveTest, OlderVersionsStopEarlier) {
  struct Case {
    // The version to build and load, followed by the expected fields. A field whose group the
    // version does not reach expects its default, such as 0x646464 for the tint or -1 for the
    // line.
    int16_t version;
    int tint, fade, swing, anim, line, shape, nearest, movie;
    bool follows;
  } cases[] = {
      {104, 0x646464, 0, 0, 0, -1, -1, 0, -1, false}, {105, 105, 0, 0, 0, -1, -1, 0, -1, false},
      {115, 105, 115, 0, 0, 115, -1, 0, -1, true},     {116, 105, 115, 116, 0, 115, -1, 0, -1, true},
      {129, 105, 115, 116, 117, 115, 118, 129, -1, true}, {135, 105, 115, 116, 117, 115, 118, 129, 135, true},
      {137, 105, 115, 116, 117, 115, 118, 129, 135, true},
  };
  for (const Case& c : cases) {
    // The same version must go to the builder and to the loader, or the loader would look for
    // groups the record does not have.
    ASSERT_TRUE(LoadList(OldRecord(c.version), c.version)) << c.version;
    ASSERT_EQ(pictureList.pictures.size(), 1u) << c.version;
    const Game_Picture& q = pictureList.pictures[0];
    EXPECT_EQ(q.tintTarget, c.tint) << c.version;
    EXPECT_EQ(q.followsScroll, c.follows) << c.version;
    EXPECT_EQ(q.fadeFrames, c.fade) << c.version;
    EXPECT_EQ(q.swingX, c.swing) << c.version;
    EXPECT_EQ(q.animFirst, c.anim) << c.version;
    EXPECT_EQ(q.shownLine, c.line) << c.version;
    EXPECT_EQ(q.shapeKind, c.shape) << c.version;
    EXPECT_EQ(q.nearestFilter, c.nearest) << c.version;
    EXPECT_EQ(q.moviePosition, c.movie) << c.version;
    EXPECT_EQ(q.pivotZoomTarget, c.version >= 105 ? 105 : 100) << c.version;
    EXPECT_EQ(q.movieRestorePending, c.version >= 135 ? 1 : 0) << c.version;
    const std::vector<std::vector<int>> filters =
        c.version >= 137 ? std::vector<std::vector<int>>{{6, 6, 6, 0, 0}} : std::vector<std::vector<int>>{};
    EXPECT_EQ(q.filters, filters) << c.version;
    EXPECT_EQ(q.maskEnabled, c.version >= 137 ? 1 : 0) << c.version;
  }
}

TEST_F(PictureSaveTest, ShortAndHostileSavesFailWithoutLosingWhatWasRead) {
  pictureList.ShowRangeFromText(1, 2, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
  std::vector<uint8_t> bytes = SaveList();
  // Short: the second record is cut; the first stays.
  std::vector<uint8_t> shortBytes(bytes.begin(), bytes.end() - 10);
  EXPECT_FALSE(LoadList(shortBytes, kSaveVersion));
  EXPECT_TRUE(overflow);
  EXPECT_EQ(Numbers(), std::vector<int>{1});
  // A negative count and a count the bytes cannot hold.
  for (int16_t count : {int16_t(-1), int16_t(3000)}) {
    std::vector<uint8_t> b = bytes;
    // The count is stored low byte first: 3000 is 0x0BB8, so B8 then 0B, while -1 gives FF FF.
    b[0] = static_cast<uint8_t>(count & 255);
    b[1] = static_cast<uint8_t>((count >> 8) & 255);
    EXPECT_FALSE(LoadList(b, kSaveVersion)) << count;
    EXPECT_TRUE(overflow) << count;
  }
  // A single byte cannot even hold the 16-bit count.
  EXPECT_FALSE(LoadList({1}, kSaveVersion));
  // A filter count larger than the bytes left, and a text length running past the end.
  std::vector<uint8_t> b = bytes;
  // Two count bytes and ten bytes of the first record (4 + 1 + 1 + 2 + 1 + 1) come before its text
  // length. FF 7F makes that length 32767, far more than the bytes left.
  b[2 + 10] = 0xFF;
  b[2 + 11] = 0x7F;
  EXPECT_FALSE(LoadList(b, kSaveVersion));
  // Records out of order or twice: the list stays sorted with unique numbers.
  pictureList.ShowRangeFromText(1, 2, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
  // Changed directly in the list, so two records numbered 1 are saved. The load still has to
  // succeed and keep just one.
  Find(2)->number = 1;
  std::vector<uint8_t> twice = SaveList();
  ASSERT_TRUE(LoadList(twice, kSaveVersion));
  EXPECT_EQ(Numbers(), std::vector<int>{1});
}

TEST_F(PictureSaveTest, SplitCountsPassTheShowChecks) {
  pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
  // Set after the show call, which would already have raised them to 1, so the correction has to
  // come from the load.
  Find(1)->splitX = 0;
  Find(1)->splitY = -4;
  ASSERT_TRUE(LoadList(SaveList(), kSaveVersion));
  EXPECT_EQ(Find(1)->splitX, 1);
  EXPECT_EQ(Find(1)->splitY, 1);
  Find(1)->splitX = 100;
  Find(1)->splitY = 100;
  reports.clear();
  // 100 * 100 = 10,000 cells are refused. That costs the picture and adds one report, but the load
  // as a whole still succeeds.
  ASSERT_TRUE(LoadList(SaveList(), kSaveVersion));
  EXPECT_TRUE(pictureList.pictures.empty());
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(PictureSaveTest, LongTextsAreCutAtACharacterBoundary) {
  Game_Picture text;
  text.number = 1;
  text.isString = true;
  text.textObject.sourceText = "a" + std::string(32765, 'b') + "\xE3\x81\x82" + "tail";  // the character would cross 32,766
  pictureList.pictures.push_back(text);
  ASSERT_TRUE(LoadList(SaveList(), kSaveVersion));
  // 1 + 32765 = 32766 bytes stand before the three-byte character, so the kept text ends in b,
  // with no byte of the character or the tail.
  EXPECT_EQ(Find(1)->textObject.sourceText.size(), 32766u);
  EXPECT_EQ(Find(1)->textObject.sourceText.back(), 'b');
}

}  // namespace
