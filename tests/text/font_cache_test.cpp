// The font cache: default families, slots, the handle lists, the creation cap, failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text_harness.h"

namespace {

using Fonts = TextTest;

std::string DefaultFor(TestTextLink& link, int charSetByte) {
  // The mask stores a negative value as its byte pattern: -3 becomes 253, which is -3 again when
  // read as a signed char.
  link.bytes[17] = charSetByte & 0xFF;
  SelectDefaultFont();
  return fontCache.defaultFontName;
}

TEST_F(Fonts, DefaultFamilyByCharacterSet) {
  const std::string japanese = DefaultFor(link, 1);
  // Any of the three passes, since the fonts installed can differ between machines.
  EXPECT_TRUE(japanese == "Yu Gothic UI" || japanese == "Meiryo" || japanese == "MS Gothic") << japanese;
  EXPECT_EQ(DefaultFor(link, -3), japanese);  // the remainder keeps the byte's sign
  const std::string korean = DefaultFor(link, 2);
  // Only the remainder by 100 counts: 102 and 2 pick the same family, as do 105 and 5.
  EXPECT_EQ(DefaultFor(link, 102), korean);
  EXPECT_EQ(DefaultFor(link, 5 + 100) , DefaultFor(link, 5));
  const std::string western = DefaultFor(link, 6);
  // This must directly follow the call with 6, because an unlisted value keeps whatever family was
  // chosen last.
  EXPECT_EQ(DefaultFor(link, 9), western);  // no list for 9: the family stays
  EXPECT_EQ(link.keyboardName, western);
  EXPECT_EQ(fontCache.textCodePage, 65001);
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(fontCache.slotNames[slot], western);
}

TEST_F(Fonts, DrawingModes) {
  struct Case {
    int mode, plain, edged, group, percent;
  };
  // Each row gives the mode, the font types without and with an edge, the smoothing group and the
  // text scale in percent.
  const Case cases[] = {{0, 34, 35, 1, 100}, {1, 0, 1, 0, 100}, {2, 0, 1, 0, 200}};
  for (const Case& c : cases) {
    // Mode 1 leaves group 0, so the group 1 expected for mode 0 can only come from selecting mode
    // 0 itself.
    link.bytes[14] = 1;
    SelectDefaultFont();  // a known group before the mode under test
    link.bytes[14] = c.mode;
    SelectDefaultFont();
    EXPECT_EQ(fontCache.plainType, c.plain) << c.mode;
    EXPECT_EQ(fontCache.edgeType, c.edged) << c.mode;
    EXPECT_EQ(fontCache.smoothingGroup, c.group) << c.mode;
    EXPECT_EQ(fontCache.textScalePercent, c.percent) << c.mode;
  }
}

TEST_F(Fonts, EdgeWidthsAndGroupsHaveTheirOwnLists) {
  const int plain = fontCache.GetHandle(0, 20, 5, 0, 0);
  const int edged = fontCache.GetHandle(0, 20, 5, 3, 0);
  const int smooth = fontCache.GetHandle(0, 20, 5, 0, 1);
  EXPECT_GT(plain, 0);
  EXPECT_NE(plain, edged);
  EXPECT_NE(plain, smooth);
  // StoredHandle takes slot, edge width, group and then size, whereas GetHandle takes the size
  // second. It looks a handle up where GetHandle has filed it.
  EXPECT_EQ(fontCache.StoredHandle(0, 0, 0, 20), plain);
  EXPECT_EQ(fontCache.StoredHandle(0, 3, 0, 20), edged);
  EXPECT_EQ(fontCache.StoredHandle(0, 0, 1, 20), smooth);
  EXPECT_EQ(fontCache.GetHandle(0, 20, 5, 0, 0), plain);  // made once
  // Three different combinations were made; the repeated request above came from the list and did
  // not raise the count.
  EXPECT_EQ(fontCache.createdCount, 3);
}

TEST_F(Fonts, MoreThanAHundredCreationsClearTheCache) {
  const int first = fontCache.GetHandle(0, 10, 5, 0, 0);
  // Sizes 11 to 110 are 100 more fonts, which makes 101 with the first. Passing the cap does not
  // clear anything by itself, so the first handle is still valid here.
  for (int size = 11; size <= 110; ++size) fontCache.GetHandle(0, size, 5, 0, 0);
  EXPECT_EQ(fontCache.createdCount, 101);
  EXPECT_NE(DxFontIsValid(first), 0);
  // This new font finds the count above 100, so the cache is emptied before it is made. The count
  // restarts at 1, and the old handles are both deleted and forgotten.
  fontCache.GetHandle(1, 30, 5, 0, 0);
  EXPECT_EQ(fontCache.createdCount, 1);
  EXPECT_EQ(DxFontIsValid(first), 0);
  EXPECT_EQ(fontCache.StoredHandle(0, 0, 0, 10), 0);
}

TEST_F(Fonts, ClearLeavesOtherHoldersFontsAlone) {
  // Made directly through the library, so the cache has no record of it and the test has to delete
  // it.
  const int mine = DxFontCreate("MS Gothic", 12, 1, 0, -1, -1, 0, -1);
  const int cached = fontCache.GetHandle(0, 16, 5, 0, 0);
  fontCache.Clear();
  EXPECT_NE(DxFontIsValid(mine), 0);
  EXPECT_EQ(DxFontIsValid(cached), 0);
  DxFontDelete(mine);
}

TEST_F(Fonts, SlotSetMarksAndFallbacks) {
  // Only slot 2 has a font of the game's own; the empty entries make the other slots fall back to
  // the default family.
  link.gameFonts = {"", "", "Game Font Two", ""};
  SelectDefaultFont();
  const std::string fallback = fontCache.defaultFontName;

  EXPECT_TRUE(FontSlotSet(1, "MS Gothic"));
  EXPECT_EQ(link.slotMarks[1], 1);
  EXPECT_EQ(fontCache.slotNames[1], "MS Gothic");

  // An unknown family is marked -1. The link keeps the name as requested, while the cache uses the
  // slot's fallback for drawing.
  FontSlotSet(2, "No Such Family 123");
  EXPECT_EQ(link.slotMarks[2], -1);
  EXPECT_EQ(link.slotNames[2], "No Such Family 123");
  EXPECT_EQ(fontCache.slotNames[2], "Game Font Two");

  // An empty name is a reset, marked 0 and not -1. Slot 2 returns to the game's font, and slot 3,
  // which has none, to the default family.
  FontSlotSet(2, "");
  EXPECT_EQ(link.slotMarks[2], 0);
  EXPECT_EQ(fontCache.slotNames[2], "Game Font Two");
  FontSlotSet(3, "");
  EXPECT_EQ(fontCache.slotNames[3], fallback);

  // Slot 4 sets the keyboard font, so its result shows up in keyboardName and not in the cache's
  // slot names.
  FontSlotSet(4, "No Such Family 123");
  EXPECT_EQ(link.slotMarks[4], -1);
  EXPECT_EQ(link.keyboardName, fallback);
  FontSlotSet(4, "MS Gothic");
  EXPECT_EQ(link.keyboardName, "MS Gothic");
  EXPECT_EQ(FontSlotFamily(4, link.keyboardName), "MS Gothic");

  const int before = fontCache.GetHandle(0, 18, 5, 0, 0);
  FontSlotSet(0, "MS Gothic");
  EXPECT_EQ(DxFontIsValid(before), 0);  // a slot change clears the cache
}

int FailingCreates = 0;
// The signature has to match DxFontCreate, because both are assigned to the same function pointer.
// Every family but "Broken" is passed on, so the fallback font can really be made.
int CreateFailingForBroken(const char* name, int size, int thickness, int type, int charSet, int edgeWidth, int italic,
                           int reuse) {
  if (std::strcmp(name, "Broken") == 0) {
    ++FailingCreates;
    return -1;
  }
  return DxFontCreate(name, size, thickness, type, charSet, edgeWidth, italic, reuse);
}

TEST_F(Fonts, AFontThatCannotBeMadeIsReportedOnceAndTheSlotFallsBack) {
  fontCache.createFont = &CreateFailingForBroken;
  // Written straight into the cache, as FontSlotSet would swap an unknown family for the fallback
  // before any creation was tried.
  fontCache.slotNames[2] = "Broken";
  FailingCreates = 0;
  const int handle = fontCache.GetHandle(2, 20, 5, 0, 0);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(FailingCreates, 2);  // once, then again after clearing the cache
  ASSERT_EQ(TextReports().size(), 1u);
  EXPECT_EQ(TextReports()[0][0], "Broken");
  EXPECT_EQ(TextReports()[0][1], "This font was not generable.");
  EXPECT_EQ(fontCache.slotNames[2], fontCache.defaultFontName);
  // Size 24 is not in the cache, so a font must be created; slot 2 now names the default family,
  // and no second report appears.
  fontCache.GetHandle(2, 24, 5, 0, 0);
  EXPECT_EQ(TextReports().size(), 1u);
  fontCache.createFont = &DxFontCreate;
}

}  // namespace
