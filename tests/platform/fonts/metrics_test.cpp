#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <numeric>
#include <vector>

#include "font_fixture.h"
#include "platform/fonts/font_raster.h"
#include "platform/fonts/font_text.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"

namespace {

using kit::font::Glyph;
using kit::font::GlyphKey;

class FontMetrics : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseFixtureFonts(); }
  void TearDown() override { DxFontDeleteAll(); }

  static const Glyph& GlyphOf(const char* family, int size, int thickness, bool aa, int edge, char32_t code) {
    GlyphKey key;
    key.face = kit::font::ResolveFace(family);
    key.size = size;
    key.thickness = thickness;
    key.antialias = aa;
    key.edge = edge;
    key.code = code;
    key.metrics = kit::font::FamilyMetrics(family);
    return *kit::font::GlyphGet(key);
  }

  static long Ink(const std::vector<uint8_t>& mask) { return std::accumulate(mask.begin(), mask.end(), 0L); }
};

TEST(CharBytes, LengthOfTheCharacterAtAPositionIsAtLeastOne) {
  struct Case {
    const char* text;
    int codePage;
    int bytes;
  };
  const Case cases[] = {
      {"A", 65001, 1},
      {"\xC3\xA9x", 65001, 2},          // é
      {"\xE3\x81\x82", 65001, 3},       // あ
      {"\xF0\x9F\x98\x80", 65001, 4},   // an emoji
      {"\x80", 65001, 1},               // lone continuation byte
      {"\xE3\x81", 65001, 1},           // cut off by the NUL
      {"\xE3\x41\x82", 65001, 1},       // broken continuation
      {"\xC0\xAF", 65001, 1},           // overlong lead
      {"\xFF", 65001, 1},
      {"\xF5\x80\x80\x80", 65001, 1},   // beyond U+10FFFF
      {"", 65001, 1},                   // the NUL itself
      {"\xE3\x81\x82", 932, 1},         // other code pages count bytes
  };
  for (const Case& c : cases) EXPECT_EQ(DxCharGetBytes(c.codePage, c.text), c.bytes) << c.text;
  EXPECT_EQ(DxCharGetBytes(65001, nullptr), 1);
}

TEST_F(FontMetrics, AdvancesAreWholePixelsAndStableAcrossTypesThicknessAndHandles) {
  for (int size : {12, 16, 24, 33}) {
    int refA = -1, refKana = -1;
    for (int type : {0, 34}) {
      for (int thickness : {1, 5, 10}) {
        int handle = DxFontCreate("MS Gothic", size, thickness, type, 7, 0, 0, -1);
        ASSERT_GT(handle, 0);
        int a = DxTextGetWidthWithFont("A", -1, handle, 0);
        int kana = DxTextGetWidthWithFont("あ", -1, handle, 0);
        if (refA < 0) refA = a, refKana = kana;
        EXPECT_EQ(a, refA) << size << " " << type << " " << thickness;
        EXPECT_EQ(kana, refKana) << size << " " << type << " " << thickness;
        EXPECT_EQ(DxTextGetWidthWithFont("AAあA", -1, handle, 0), 3 * a + kana);
      }
    }
    // Through the alias the stand-in gets the square cell of the Windows font: kana as wide as the size.
    EXPECT_EQ(refKana, size);
    // By its own name the face keeps its own cell (win ascent + descent of 1.448 em).
    int own = DxFontCreate("Noto Sans CJK JP", size, 5, 34, 7, 0, 0, -1);
    EXPECT_EQ(DxTextGetWidthWithFont("あ", -1, own, 0), static_cast<int>(size * 1000.0 / 1448.0 + 0.5)) << size;
  }
}

TEST_F(FontMetrics, TextLengthsControlCharactersAndMalformedBytes) {
  int handle = DxFontCreate("Arial", 20, 5, 34, 7, 0, 0, -1);
  int a = DxTextGetWidthWithFont("A", -1, handle, 0);
  int b = DxTextGetWidthWithFont("B", -1, handle, 0);
  EXPECT_GT(a, 0);
  EXPECT_EQ(DxTextGetWidthWithFont("AB", 1, handle, 0), a);
  EXPECT_EQ(DxTextGetWidthWithFont("AB", 2, handle, 0), a + b);
  EXPECT_EQ(DxTextGetWidthWithFont("AB", 99, handle, 0), a + b);  // stops at the NUL
  EXPECT_EQ(DxTextGetWidthWithFont("\tA\rB\x7F", -1, handle, 0), a + b);
  // A line feed starts a new line: the width is the widest line's.
  EXPECT_EQ(DxTextGetWidthWithFont("A\nAB", -1, handle, 0), a + b);
  EXPECT_EQ(DxTextGetWidthWithFont("AB\nA\n", -1, handle, 0), a + b);
  EXPECT_EQ(DxTextGetWidthWithFont("", -1, handle, 0), 0);
  EXPECT_EQ(DxTextGetWidthWithFont(nullptr, -1, handle, 0), -1);
  EXPECT_EQ(DxTextGetWidthWithFont("A", -1, handle, 1), -1);  // vertical text
  // A cut multi-byte character is measured byte by byte, never read past the given length.
  EXPECT_GE(DxTextGetWidthWithFont("\xE3\x81\x82", 2, handle, 0), 0);
}

TEST_F(FontMetrics, EveryGlyphOfOneSizeSitsOnTheBaselineInsideTheCell) {
  for (const char* family : {"Arial", "MS Gothic"}) {
    for (bool aa : {false, true}) {
      const int size = 24;
      int baseline = kit::font::FaceBaseline(kit::font::ResolveFace(family), size, kit::font::FamilyMetrics(family));
      EXPECT_GT(baseline, size / 2);
      EXPECT_LT(baseline, size);
      for (char32_t flat : {U'A', U'H', U'x', U'E'}) {
        const Glyph& g = GlyphOf(family, size, 5, aa, 0, flat);
        ASSERT_FALSE(g.blank);
        EXPECT_EQ(g.top + g.height, baseline) << family << " " << static_cast<int>(flat);
        EXPECT_GE(g.top, 0);
      }
      const Glyph& g = GlyphOf(family, size, 5, aa, 0, U'g');
      EXPECT_GT(g.top + g.height, baseline);
      // In a face's own cell a descender stays inside the cell (a stand-in fitted to a square cell may
      // reach below it).
      if (kit::font::FamilyMetrics(family) == kit::font::kOwnCell) {
        EXPECT_LE(g.top + g.height, size);
      }
    }
  }
}

TEST_F(FontMetrics, MonoCoverageIsHardAntialiasedCoverageIsGraded) {
  for (char32_t code : {U'A', U'あ'}) {
    const Glyph& mono = GlyphOf("MS Gothic", 24, 5, false, 0, code);
    const Glyph& aa = GlyphOf("MS Gothic", 24, 5, true, 0, code);
    EXPECT_TRUE(std::all_of(mono.fill.begin(), mono.fill.end(), [](uint8_t v) { return v == 0 || v == 255; }));
    long graded = std::count_if(aa.fill.begin(), aa.fill.end(), [](uint8_t v) { return v > 0 && v < 255; });
    EXPECT_GT(graded, 10);
    // Both cover about the same area.
    EXPECT_NEAR(static_cast<double>(Ink(aa.fill)), static_cast<double>(Ink(mono.fill)), 0.25 * Ink(mono.fill));
  }
}

TEST_F(FontMetrics, ThicknessChangesInkNotAdvance) {
  const Glyph& thin = GlyphOf("MS Gothic", 32, 1, true, 0, U'あ');
  const Glyph& normal = GlyphOf("MS Gothic", 32, 5, true, 0, U'あ');
  const Glyph& bold = GlyphOf("MS Gothic", 32, 10, true, 0, U'あ');
  EXPECT_LT(Ink(thin.fill), Ink(normal.fill));
  EXPECT_LT(Ink(normal.fill), Ink(bold.fill));
  EXPECT_EQ(thin.advance, normal.advance);
  EXPECT_EQ(bold.advance, normal.advance);
}

TEST(DilateMask, GrowsByARoundNeighbourhood) {
  std::vector<uint8_t> dot = {200};
  EXPECT_EQ(kit::font::DilateMask(dot, 1, 1, 1), std::vector<uint8_t>(9, 200));
  std::vector<uint8_t> two = kit::font::DilateMask(dot, 1, 1, 2);
  ASSERT_EQ(two.size(), 25u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      bool corner = (x == 0 || x == 4) && (y == 0 || y == 4);
      EXPECT_EQ(two[static_cast<size_t>(y * 5 + x)], corner ? 0 : 200) << x << "," << y;
    }
  }
  // Largest value wins where neighbourhoods overlap.
  std::vector<uint8_t> pair = {10, 0, 90};
  EXPECT_EQ(kit::font::DilateMask(pair, 3, 1, 1),
            (std::vector<uint8_t>{10, 10, 90, 90, 90, 10, 10, 90, 90, 90, 10, 10, 90, 90, 90}));
}

TEST_F(FontMetrics, EdgeIsTheFillGrownByTheEdgeWidth) {
  for (bool aa : {false, true}) {
    for (int e : {1, 2, 4}) {
      const Glyph& plain = GlyphOf("MS Gothic", 24, 5, aa, 0, U'あ');
      const Glyph& edged = GlyphOf("MS Gothic", 24, 5, aa, e, U'あ');
      ASSERT_EQ(edged.width, plain.width + 2 * e);
      ASSERT_EQ(edged.height, plain.height + 2 * e);
      // Rectangle: left unchanged (the fill moved right by e), top up by e; the advance grows by 2e.
      EXPECT_EQ(edged.left, plain.left);
      EXPECT_EQ(edged.top, plain.top - e);
      EXPECT_EQ(edged.advance, plain.advance + 2 * e);
      EXPECT_EQ(edged.edge, kit::font::DilateMask(plain.fill, plain.width, plain.height, e));
      for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
          ASSERT_EQ(edged.fill[static_cast<size_t>((y + e) * edged.width + x + e)],
                    plain.fill[static_cast<size_t>(y * plain.width + x)]);
        }
      }
      for (size_t i = 0; i < edged.ring.size(); ++i) {
        ASSERT_LE(edged.ring[i], edged.edge[i]);
        if (edged.fill[i] == 255) {
          ASSERT_EQ(edged.ring[i], 0);
        }
      }
    }
  }
  // Blank characters keep the plain advance.
  int plain = DxFontCreate("Arial", 20, 5, 34, 7, 0, 0, -1);
  int edged = DxFontCreate("Arial", 20, 5, 35, 7, 3, 0, -1);
  EXPECT_EQ(DxTextGetWidthWithFont(" ", -1, edged, 0), DxTextGetWidthWithFont(" ", -1, plain, 0));
  EXPECT_EQ(DxTextGetWidthWithFont("A A", -1, edged, 0), DxTextGetWidthWithFont("A A", -1, plain, 0) + 12);
  // An edge type asks for at least width 1; a plain type ignores the edge width.
  int edgedZero = DxFontCreate("Arial", 20, 5, 1, 7, 0, 0, -1);
  int plainWide = DxFontCreate("Arial", 20, 5, 0, 7, 5, 0, -1);
  EXPECT_EQ(DxTextGetWidthWithFont("A", -1, edgedZero, 0), DxTextGetWidthWithFont("A", -1, plain, 0) + 2);
  EXPECT_EQ(DxTextGetWidthWithFont("A", -1, plainWide, 0), DxTextGetWidthWithFont("A", -1, plain, 0));
}

TEST_F(FontMetrics, MissingCharactersComeFromTheDefaultFontThenAFontOfTheLanguage) {
  // The Latin font has no kana. Without a default font it is taken from an installed font that has
  // it, with that font's own advance.
  DxFontSetDefaultName("", 7);
  int latin = DxFontCreate("Arial", 24, 5, 34, 7, 0, 0, -1);
  int japanese = DxFontCreate("Noto Sans CJK JP", 24, 5, 34, 7, 0, 0, -1);
  EXPECT_FALSE(kit::font::FaceHasChar(kit::font::ResolveFace("Arial"), U'あ'));
  EXPECT_EQ(DxTextGetWidthWithFont("あ", -1, latin, 0), DxTextGetWidthWithFont("あ", -1, japanese, 0));
  // With the default font "MS Gothic" it comes from the default font, fitted to its square cell and
  // moved onto the Latin font's baseline.
  DxFontSetDefaultName("MS Gothic", 7);
  latin = DxFontCreate("Arial", 24, 5, 34, 7, 0, 0, -1);
  EXPECT_EQ(DxTextGetWidthWithFont("あ", -1, latin, 0), 24);
  std::vector<kit::font::PlacedGlyph> placed;
  kit::font::LayoutText(*kit::font::HandleSpec(latin), "Aあ", -1, &placed);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_FALSE(placed[1].glyph->blank);
  int latinFace = kit::font::ResolveFace("Arial");
  int japaneseFace = kit::font::ResolveFace("MS Gothic");
  EXPECT_EQ(placed[0].shiftY, 0);
  EXPECT_EQ(placed[1].shiftY,
            kit::font::FaceBaseline(latinFace, 24) - kit::font::FaceBaseline(japaneseFace, 24, kit::font::kSquareCell));
  EXPECT_NE(placed[1].shiftY, 0);
  DxFontSetDefaultName("", 7);
}

TEST_F(FontMetrics, RecreatingHandlesReusesCachedGlyphs) {
  int first = DxFontCreate("MS Gothic", 18, 5, 35, 7, 2, 0, -1);
  DxTextGetWidthWithFont("吾輩は猫である", -1, first, 0);
  size_t rastered = kit::font::GlyphRasterCount();
  DxFontDeleteAll();
  for (int i = 0; i < 50; ++i) {
    int again = DxFontCreate("ＭＳ ゴシック", 18, 5, 35, 7, 2, 0, -1);
    DxTextGetWidthWithFont("吾輩は猫である", -1, again, 0);
  }
  EXPECT_EQ(kit::font::GlyphRasterCount(), rastered);
  // Another size is another glyph.
  int other = DxFontCreate("MS Gothic", 19, 5, 35, 7, 2, 0, -1);
  DxTextGetWidthWithFont("吾", -1, other, 0);
  EXPECT_EQ(kit::font::GlyphRasterCount(), rastered + 1);
}

TEST_F(FontMetrics, DefaultFontFollowsTheDefaults) {
  DxFontSetDefaultName("MS Gothic", 7);
  ASSERT_EQ(DxFontSetDefaultSize(24), 0);
  int kana24 = DxTextGetWidth("あ", -1);
  ASSERT_EQ(DxFontSetDefaultSize(12), 0);
  EXPECT_LT(DxTextGetWidth("あ", -1), kana24);
  EXPECT_EQ(DxFontSetDefaultSize(0), -1);
  EXPECT_EQ(DxFontSetDefaultSize(401), -1);
  EXPECT_EQ(DxFontSetDefaultThickness(11), -1);
  EXPECT_EQ(DxFontSetDefaultThickness(5), 0);
  EXPECT_EQ(DxFontSetDefaultType(2), 0);  // anti-aliased, no edge
  EXPECT_EQ(DxFontSetDefaultType(-3), -1);
  // DxFontCreate takes the defaults for a missing name and -1 arguments.
  int handle = DxFontCreate(nullptr, -1, -1, -1, 7, 0, 0, -1);
  EXPECT_EQ(DxTextGetWidthWithFont("あいう", -1, handle, 0), DxTextGetWidth("あいう", -1));
  EXPECT_EQ(DxTextGetWidth(nullptr, -1), -1);
  DxFontSetDefaultType(0);
  DxFontSetDefaultSize(16);
  DxFontSetDefaultName("", 7);
}

}  // namespace

TEST_F(FontMetrics, HandleDeleteReachesFontHandles) {
  int handle = DxFontCreate("Arial", 20, 5, 34, 7, 0, 0, -1);
  ASSERT_NE(handle, -1);
  EXPECT_EQ(DxHandleDelete(handle), 0);
  EXPECT_FALSE(DxFontIsValid(handle));
  EXPECT_EQ(DxHandleDelete(handle), -1);
}

namespace {

// One character measured alone (the renderer's way) gives what the layout of the same text gives,
// also after the default font changes which face a missing character comes from, and for a handle
// asked again after deletion.
TEST_F(FontMetrics, OneCharacterWidthsMatchTheLayout) {
  DxFontSetDefaultName("Noto Sans CJK JP", 7);
  const int latin = DxFontCreate("DejaVu Sans", 20, 5, 34, 7, 0, 0, -1);
  const int japanese = DxFontCreate("Noto Sans CJK JP", 20, 5, 0, 7, 2, 0, -1);
  for (int pass = 0; pass < 2; ++pass) {
    for (int handle : {latin, japanese}) {
      for (const char* c : {"a", "W", " ", "あ", "吾", "\xef\xbc\x81", "\n"}) {
        const int n = static_cast<int>(std::strlen(c));
        const std::string twice = std::string(c) + c;
        const int pair = DxTextGetWidthWithFont(twice.c_str(), -1, handle, 0);
        EXPECT_EQ(DxTextGetWidthWithFont(c, n, handle, 0) * 2, pair) << c << " pass " << pass;
        EXPECT_EQ(DxTextGetWidthWithFont(c, n, handle, 0) * 2, pair) << c << " cached, pass " << pass;
      }
    }
    DxFontSetDefaultName("DejaVu Sans", 7);  // "あ" in the Latin font now comes from elsewhere
  }
  DxFontDelete(latin);
  EXPECT_EQ(DxTextGetWidthWithFont("a", 1, latin, 0), -1);
  EXPECT_EQ(DxTextGetWidthWithFont("a", 1, japanese, 0), DxTextGetWidthWithFont("aa", 2, japanese, 0) / 2);
  DxFontSetDefaultName("", 7);
}

}  // namespace
