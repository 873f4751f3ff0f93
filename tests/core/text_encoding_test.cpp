#include "core/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/kit_textconv.h"
#include "support/reference_text_helpers.h"
#include "support/seeded_random.h"

namespace {

struct CodePageCase {
  const char* locale;
  const char* bytes;  // in the code page
  const char* utf8;
};

// Texts that must convert to exactly this UTF-8 and back to the same bytes.
const CodePageCase kRoundTrips[] = {
    {"jpn_jpn.932", "\x83\x65\x83\x58\x83\x67", "テスト"},
    {"jpn_jpn.932", "\x81\x60", "\xEF\xBD\x9E"},                         // wave dash row: U+FF5E
    {"jpn_jpn.932", "\x81\x5C\x81\x61\x81\x7C", "\xE2\x80\x95\xE2\x88\xA5\xEF\xBC\x8D"},  // U+2015 U+2225 U+FF0D
    {"jpn_jpn.932", "\x87\x40\x87\x54\x87\x82", "①Ⅰ№"},                   // NEC special characters
    {"jpn_jpn.932", "\xFA\x40\xFA\x5C", "ⅰ纊"},                            // IBM extensions
    {"jpn_jpn.932", "\xB1\xB2\xB3\xDE", "ｱｲｳﾞ"},                          // half-width katakana
    {"jpn_jpn.932", "A\x5C" "B", "A\\B"},
    {"KOR_KOR.949", "\xC7\xD1\xB1\xDB", "한글"},
    {"KOR_KOR.949", "\x81\x41", "갂"},                                     // extended Hangul (UHC)
    {"cht_hkg.950", "\xA4\xA4\xA4\xE5", "中文"},
    {"cht_hkg.950", "\xF9\xFE", "▓"},
    {"chs_chn.936", "\xD6\xD0\xCE\xC4", "中文"},
    {"chs_chn.936", "\x80", "€"},
    {"ENU_USA.1252", "caf\xE9 \x80 \x93q\x94", "café € “q”"},
    {"DEU_DEU.1252", "\xC4\xD6\xDC\xDF", "ÄÖÜß"},
};

TEST(CodePageConversion, TableRoundTrips) {
  for (const auto& c : kRoundTrips) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.utf8);
    EXPECT_EQ(CodePageToUtf8(c.locale, c.bytes), c.utf8);
    EXPECT_STREQ(Utf8ToCodePage(c.locale, c.utf8), c.bytes);
    EXPECT_EQ(std::u16string(CodePageToWide(c.locale, c.bytes)), KitUtf8ToUtf16(c.utf8));
    EXPECT_STREQ(WideToCodePage(c.locale, Utf8ToWide(c.utf8)), c.bytes);
  }
}

TEST(CodePageConversion, CharactersWithSeveralSpellingsMapToTheSystemsBytes) {
  // U+301C (wave dash) has no own code in CP932: it is written as the full-width tilde's 0x8160.
  EXPECT_STREQ(Utf8ToCodePage("jpn_jpn.932", "\xE3\x80\x9C"), "\x81\x60");
  // NEC-selected IBM extensions read in, and are written as the IBM extension row.
  EXPECT_EQ(CodePageToUtf8("jpn_jpn.932", "\xED\x40"), "纊");
  EXPECT_STREQ(Utf8ToCodePage("jpn_jpn.932", "纊"), "\xFA\x5C");
}

TEST(CodePageConversion, UnmappableBytesBecomeReplacementAndConversionGoesOn) {
  EXPECT_EQ(CodePageToUtf8("jpn_jpn.932", "a\x80" "b\xA0" "c"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
  EXPECT_EQ(CodePageToUtf8("jpn_jpn.932", "a\x81"), "a\xEF\xBF\xBD");          // cut-off lead byte
  EXPECT_EQ(CodePageToUtf8("jpn_jpn.932", "\x81\x20x"), "\xEF\xBF\xBD x");     // bad trail byte survives
  EXPECT_EQ(CodePageToUtf8("ENU_USA.1252", "a\x81" "b"), "a\xEF\xBF\xBD" "b");
  // Characters the code page has no bytes for are written as "?".
  EXPECT_STREQ(Utf8ToCodePage("ENU_USA.1252", "aあb"), "a?b");
  EXPECT_STREQ(Utf8ToCodePage("jpn_jpn.932", "x😀y"), "x?y");
}

// The C library's CP949 converter reports the unassigned pair A2 E8 only after passing over it, at
// the end of the text too. The bytes sit in a buffer of their own exact size, so a read past the
// end is an overflow, not a NUL that happens to follow.
TEST(CodePageConversion, PairThatTheConverterPassesOverIsOneReplacement) {
  struct Case {
    std::string bytes;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"\xA2\xE8", u"\uFFFD"},
      {"\xA2\xE8x", u"\uFFFDx"},                        // the byte after the pair survives
      {"x\xA2\xE8\xA2\xE8", u"x\uFFFD\uFFFD"},
      {"\xA2\xE8\x80" "A", u"\uFFFD\uFFFDA"},           // a bad byte right after still counts
      {"\x80\xA2\xE8\xC7\xD1", u"\uFFFD\uFFFD\uD55C"},  // and one right before
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const auto exact = std::make_unique<char[]>(c.bytes.size());
    std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(KitCodePageToUtf16(949, std::string_view(exact.get(), c.bytes.size())), c.utf16);
  }
  EXPECT_EQ(CodePageToUtf8("KOR_KOR.949", "\xA2\xE8"), "\xEF\xBF\xBD");
}

TEST(CodePageConversion, LocaleNamesGiveCodePages) {
  EXPECT_EQ(LocaleCodePage("jpn_jpn.932"), 932);
  EXPECT_EQ(LocaleCodePage("ENU_USA.1252"), 1252);
  EXPECT_EQ(LocaleCodePage("949"), 949);
  EXPECT_EQ(LocaleCodePage(""), 0);
  EXPECT_EQ(LocaleCodePage(nullptr), 0);
  EXPECT_EQ(LocaleCodePage("abc.x1"), 0);
}

TEST(CodePageConversion, EmptyLocaleUsesTheSystemDefault) {
  KitSystemCodePageOverride(932);
  EXPECT_EQ(CodePageToUtf8("", "\x83\x65"), "テ");
  KitSystemCodePageOverride(1252);
  EXPECT_EQ(CodePageToUtf8("", "\xE9"), "é");
  KitSystemCodePageOverride(0);
}

TEST(CodePageConversion, LengthOutParameter) {
  int length = -5;
  EXPECT_EQ(CodePageToUtf8("jpn_jpn.932", "", &length), "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(CodePageToUtf8("jpn_jpn.932", "\x83\x65x", &length), "テx");
  EXPECT_EQ(length, 4);
}

TEST(WideConversion, Utf16RoundTripAndRepairs) {
  EXPECT_EQ(std::u16string(Utf8ToWide("a😀é")), u"a😀é");
  EXPECT_STREQ(WideToUtf8(u"a😀é"), "a😀é");
  // Invalid UTF-8: one replacement per offending byte, the rest kept.
  EXPECT_EQ(std::u16string(Utf8ToWide("a\xE3" "b\xC0\xAF" "c")), u"a\uFFFDb\uFFFD\uFFFDc");
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_STREQ(WideToUtf8(lone), "x\xEF\xBF\xBDy");
  EXPECT_STREQ(WideToUtf8(nullptr), "");
}

TEST(WideConversion, ByteOrderMarkDroppedOnlyBeforeText) {
  EXPECT_STREQ(WideToCodePage("ENU_USA.1252", u"\uFEFFab"), "ab");
  EXPECT_STREQ(WideToCodePage("ENU_USA.1252", u"\uFFFEab"), "ab");
  // A lone mark is kept (and, having no bytes in the code page, written as "?").
  EXPECT_STREQ(WideToCodePage("ENU_USA.1252", u"\uFEFF"), "?");
}

TEST(ConversionRings, EleventhCallReusesTheFirstSlot) {
  const char16_t* first = Utf8ToWide("first");
  for (int i = 0; i < 9; ++i) Utf8ToWide("other");
  EXPECT_EQ(std::u16string(first), u"first");  // still valid after nine more calls
  Utf8ToWide("eleventh");
  EXPECT_EQ(std::u16string(first), u"eleventh");

  const char* cp = Utf8ToCodePage("ENU_USA.1252", "one");
  for (int i = 0; i < 10; ++i) Utf8ToCodePage("ENU_USA.1252", i == 9 ? "ten" : "x");
  EXPECT_STREQ(cp, "ten");

  const char* number = IntToText(-42);
  EXPECT_STREQ(number, "-42");
  for (int i = 0; i < 10; ++i) IntToText(i);
  EXPECT_STREQ(number, "9");
}

TEST(KeepCodes, EscapesCopiedAndTextAroundConverted) {
  // "ア" 0x01 0x03 'a' 'b' "イ": the escape is L + 1 = 4 bytes.
  const std::string in = "\x83\x41\x01\x03\x83\x41\x83\x43";
  // The escape bytes 0x83 0x41 are copied as they are, not read as "ア".
  EXPECT_EQ(CodePageToUtf8KeepCodes(in.c_str(), "jpn_jpn.932"), "ア\x01\x03\x83\x41イ");
  EXPECT_EQ(CodePageToUtf8KeepCodes("\x83\x41", "jpn_jpn.932"), "ア");
  // Length byte 16: the whole text goes through the code page, escape bytes included.
  const std::string bad = "\x01\x10\x83\x41";
  EXPECT_EQ(CodePageToUtf8KeepCodes(bad.c_str(), "jpn_jpn.932"), "\x01\x10ア");
  // An escape cut off by the end of the text is copied as far as it goes.
  EXPECT_EQ(CodePageToUtf8KeepCodes("a\x01\x05x", "jpn_jpn.932"), "a\x01\x05x");
}

TEST(TextHelpers, ValidUtf8) {
  EXPECT_FALSE(IsValidUtf8(nullptr));
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("aあ😀"));
  EXPECT_FALSE(IsValidUtf8("\x80"));
  EXPECT_FALSE(IsValidUtf8("\xE3\x81"));
  EXPECT_FALSE(IsValidUtf8("\xF8\x88\x80\x80\x80"));
}

TEST(TextHelpers, DisplayWidth) {
  EXPECT_EQ(TextDisplayWidth("ｱ"), 1);
  EXPECT_EQ(TextDisplayWidth("ア"), 2);
  EXPECT_EQ(TextDisplayWidth("\t"), 0);
  EXPECT_EQ(TextDisplayWidth("ab漢ﾟ"), 5);
  EXPECT_EQ(TextDisplayWidth("\xEF\xBF\xA0"), 2);  // U+FFE0 lies past the half-width range
  EXPECT_EQ(TextDisplayWidth("a\xE3\x81"), 1);       // cut-off character counts nothing
}

TEST(TextHelpers, ReplaceAll) {
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("a-b-c", "-", ""), "abc");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAllWide(u"xyx", u"x", u"zx"), u"zxyzx");
  EXPECT_STREQ(IntToText(-2147483647 - 1), "-2147483648");
}

// Every text of up to `maxLength` pieces, the empty text first.
void ForEachText(const std::vector<std::string>& pieces, int maxLength,
                 const std::function<void(const std::string&)>& f) {
  std::vector<std::string> level = {""};
  f("");
  for (int length = 1; length <= maxLength; ++length) {
    std::vector<std::string> next;
    for (const std::string& text : level) {
      for (const std::string& piece : pieces) next.push_back(text + piece);
    }
    for (const std::string& text : next) f(text);
    level = std::move(next);
  }
}

// A text of up to maxPieces pieces.
std::string RandomText(pyrel_test::SeededRandom& random, const std::vector<std::string>& pieces, uint32_t maxPieces) {
  std::string text;
  for (uint32_t n = random.Below(maxPieces + 1); n > 0; --n) text += random.Pick(pieces);
  return text;
}

// Patterns that overlap themselves ("aa" in "aaa"), that a replacement joins anew ("ab" by "a" in
// "aabb"), that the replacement holds, that cut a multibyte character or an escape, and the empty
// pattern. Every text of up to seven letters puts matches at both ends and side by side.
TEST(TextHelpers, ReplaceAllAnswersAsTheInPlaceLoop) {
  const std::vector<std::string> froms = {"", "a", "aa", "aaa", "ab", "aba", "ba", "b", "\r\n", "\n",
                                          std::string("\x01\x02\x01", 3), "\x01", "漢", "\x81", "\\\\", "abab"};
  const auto tosOf = [](const std::string& from) {
    return std::vector<std::string>{"", "a", "aa", "b", "\n", "/", from, from + from,
                                    "a" + from, from + "a", from.empty() ? "" : from.substr(1)};
  };
  ForEachText({"a", "b"}, 7, [&](const std::string& text) {
    for (const std::string& from : froms) {
      for (const std::string& to : tosOf(from)) {
        ASSERT_EQ(ReplaceAll(text, from, to), ReferenceReplaceAll(text, from, to))
            << text << " " << from << " " << to;
      }
    }
  });
  const std::vector<std::string> pieces = {"a", "a", "b", "\r\n", "\n", "\r", std::string("\x01\x02\x01", 3),
                                           "\x01", "漢", "\\", "\\\\"};
  pyrel_test::SeededRandom random(65);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random, pieces, 40);
    const std::string from = round % 2 ? RandomText(random, pieces, 3) : random.Pick(froms);
    const std::vector<std::string> tos = tosOf(from);
    const std::string to = round % 3 ? random.Pick(tos) : RandomText(random, pieces, 3);
    ASSERT_EQ(ReplaceAll(text, from, to), ReferenceReplaceAll(text, from, to)) << text << " " << from << " " << to;
  }
  // The debug log's line ends, over a text long enough to hold many.
  std::string log;
  for (int i = 0; i < 5000; ++i) log += (i % 7 ? "line " : "\r\r\n") + std::to_string(i) + "\r\n";
  EXPECT_EQ(ReplaceAll(log, "\r\n", "\n"), ReferenceReplaceAll(log, "\r\n", "\n"));
}

TEST(TextHelpers, ReplaceAllWideAnswersAsTheInPlaceLoop) {
  const std::vector<std::u16string> froms = {u"", u"a", u"aa", u"aaa", u"ab", u"aba", u"ba", u"b", u"\u6f22"};
  ForEachText({"a", "b", "c"}, 6, [&](const std::string& letters) {
    std::u16string text;
    for (char c : letters) text += c == 'c' ? u'\u6f22' : static_cast<char16_t>(c);
    for (const std::u16string& from : froms) {
      for (const std::u16string& to :
           {std::u16string(), std::u16string(u"a"), std::u16string(u"bb"), from, from + from, u"b" + from}) {
        ASSERT_EQ(ReplaceAllWide(text, from, to), ReferenceReplaceAllWide(text, from, to));
      }
    }
  });
}

// Runs of slashes at the ends and in the middle, next to backslashes, escapes and multibyte text
// (the full-width slash is not a slash).
TEST(TextHelpers, CollapseSlashRunsAnswersAsTheLoops) {
  const auto check = [](const std::string& text) {
    const std::string collapsed = CollapseSlashRuns(text);
    ASSERT_EQ(collapsed, ReferenceEraseDoubledSlashes(text)) << text;
    ASSERT_EQ(collapsed, ReferenceHalveSlashesUntilSingle(text)) << text;
  };
  ForEachText({"/", "a", "\\", "\x01"}, 7, check);
  pyrel_test::SeededRandom random(9);
  const std::vector<std::string> pieces = {"/", "/", "//", "///", "a", "漢", "／", "\\", "\x01\x02\x01", "\xE3"};
  for (int round = 0; round < 2000; ++round) check(RandomText(random, pieces, 30));
  check(std::string(3000, '/'));
  EXPECT_EQ(CollapseSlashRuns("//a///b/c////"), "/a/b/c/");
}

}  // namespace
