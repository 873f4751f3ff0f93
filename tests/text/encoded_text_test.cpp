#include "text/encoded_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "fake_text_services.h"
#include "support/reference_encoded_edits.h"
#include "text/special_codes.h"

namespace {

EncodedText Expand(const std::string& text) {
  FakeTextCodeServices game;
  return ExpandTextCodes(game, text, 0, 0, 0, false, false, nullptr, nullptr, false);
}

const std::string kBs = Bytes({0x01, 0x02, 0x01});

TEST(EncodedTextFind, StepsOverEscapesForShortPatterns) {
  // \mx[312] stores 5312, whose first digit byte is "a".
  const EncodedText onlyInEscape = Expand("\\mx[312]");
  ASSERT_NE(onlyInEscape.find('a'), std::string::npos);
  EXPECT_EQ(EncodedTextFind(onlyInEscape, "a", 0), -1);
  EXPECT_EQ(EncodedTextFind(onlyInEscape + "xa", "a", 0), static_cast<int>(onlyInEscape.size()) + 1);

  const EncodedText text = "x" + kBs + "yz" + kBs;
  EXPECT_EQ(EncodedTextFind(text, kBs, 0), 1);  // a pattern that is itself an escape is found
  EXPECT_EQ(EncodedTextFind(text, kBs, 2), 6);
  EXPECT_EQ(EncodedTextFind(text, "yz", 0), 4);
  EXPECT_EQ(EncodedTextFind(text, "yz", 5), -1);
  EXPECT_EQ(EncodedTextFind(text, "", 0), -1);
  EXPECT_EQ(EncodedTextFind("", "", 0), -1);
  EXPECT_EQ(EncodedTextFind(text, "x", -5), 0);
  EXPECT_EQ(EncodedTextFind(text, "x", 100), -1);
  // Longer patterns are plain byte searches and may overlap escape bytes.
  EXPECT_EQ(EncodedTextFind(text, Bytes({0x02, 0x01}) + "yz", 0), 2);
  // A malformed escape ends a short search.
  EXPECT_EQ(EncodedTextFind("a" + Bytes({0x01, 0x01}) + "b", "b", 0), -1);
  EXPECT_EQ(EncodedTextFind("a" + Bytes({0x01, 0x09}) + "b", "b", 0), -1);
  EXPECT_EQ(EncodedTextFind("ab" + Bytes({0x01}), "b", 0), 1);
}

TEST(EncodedTextToPlain, VisibleCharactersOnly) {
  struct Row {
    std::string source;  // expanded first
    std::string plain;
  };
  const Row rows[] = {
      {"\\r[漢字,かんじ]です", "漢字です"},
      {"A\\img[pic.png]B", "AB"},
      {"A\\imgS[pic.png<CUT/1>]B", "AB"},
      {"\\c[2]red", "red"},
      {"\\\\", "\\"},
      {"a\\q\\E<R>b\\i[3]\\.c", "a\\qbc"},
      {"\\r[A\\-[-76]B,ルビ]C", "ABC"},          // the "," inside the spacing escape is not the separator
      {"\\r[A\\c[2]B,ルビ]C", "ABC"},           // escapes inside the base text are not copied
      {"\\img[a\\mx[100].png]B", "B"},          // nor is the "]" inside an escape the end of a file name
      {"\\r[no comma", "no comma"},
      {"\\r[base,ruby without end", "base"},
      {"x\\img[no end", "x"},
      {"line\r\nbreak", "line\nbreak"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(EncodedTextToPlain(Expand(row.source)), row.plain);
  }
  EXPECT_EQ(EncodedTextToPlain("ab" + Bytes({0x01, 0x00}) + "cd"), "ab");
  EXPECT_EQ(EncodedTextToPlain("ab" + Bytes({0x01, 0x05, 0x16})), "ab");
}

TEST(EncodedToTextCodes, ArgumentlessCodesComeBackNumbersGo) {
  EXPECT_EQ(EncodedToTextCodes(Expand("\\E\\img[a.png]\\i[5]x")), "\\E\\img[a.png]x");
  EXPECT_EQ(EncodedToTextCodes(Expand("<R>x")), "<R>^x");
  EXPECT_EQ(EncodedToTextCodes(Expand("a\\\\b\\q")), "a\\b\\q");
  // Escapes of lengths 3, 4 and 6 and the length-5 escapes of line height, icon size, line start and
  // relative size stay.
  for (const char* kept : {"\\c[2]", "\\-[3]", "\\sp[5]", "\\font[1]", "\\space[2]", "\\m[10]", "\\isize[3]",
                           "\\bx[4]", "\\f+[2]"}) {
    SCOPED_TRACE(kept);
    EXPECT_EQ(EncodedToTextCodes(Expand(std::string("a") + kept + "b")), "a" + Expand(kept) + "b");
  }
  for (const char* removed : {"\\f[3]", "\\i[3]", "\\mx[1]", "\\my[1]", "\\ax[1]", "\\ay[1]", "\\iS[1]", "\\cE[1]",
                              "\\wE[2]", "\\cS[1]"}) {
    SCOPED_TRACE(removed);
    EXPECT_EQ(EncodedToTextCodes(Expand(std::string("a") + removed + "b")), "ab");
  }
  EXPECT_EQ(EncodedToTextCodes("no escapes\r\n"), "no escapes\r\n");
  // A malformed escape ends the walk; the rest is kept as it is.
  EXPECT_EQ(EncodedToTextCodes(kBs + Bytes({0x01, 0x07, 0x02}) + "x"), "\\" + Bytes({0x01, 0x07, 0x02}) + "x");
}

TEST(EncodedToTextCodes, RoundTripOfArgumentlessCodes) {
  const char* pieces[] = {"\\E", "\\N", "\\r[", "\\>", "\\<", "\\.", "\\!", "\\^", "<L>", "<C>", "\\img[",
                          "\\A+", "\\A-", "\\imgS[", "\\sh+", "\\sh-", "word", " ", "漢字", "]", ","};
  const size_t count = sizeof(pieces) / sizeof(pieces[0]);
  uint32_t state = 1;
  for (int round = 0; round < 200; ++round) {
    std::string source;
    for (int k = 0; k < 12; ++k) {
      state = state * 1103515245u + 12345u;
      source += pieces[(state >> 16) % count];
    }
    SCOPED_TRACE(source);
    const EncodedText encoded = Expand(source);
    EXPECT_EQ(EncodedToTextCodes(encoded), source);
    EXPECT_EQ(Expand(EncodedToTextCodes(encoded)), encoded);
  }
}

TEST(EncodedToTextCodesOneLine, LineFeedsBecomeBackslashN) {
  EXPECT_EQ(EncodedToTextCodesOneLine("a\nb"), "a\\nb");
  EXPECT_EQ(EncodedToTextCodesOneLine(Expand("\\E1\n2") + "\r"), "\\E1\\n2\r");
}

TEST(DecodeBackslashOps, EveryBackslashBecomesPlain) {
  EXPECT_EQ(DecodeBackslashOps(kBs + "\\"), "\\\\");
  EXPECT_EQ(DecodeBackslashOps("plain \\ text"), "plain \\ text");
  // \mx[0] carries a backslash byte among its arguments; the escape is left whole.
  const EncodedText move = Expand("\\mx[0]");
  EXPECT_EQ(DecodeBackslashOps(move + kBs + "\\E" + Expand("\\c[2]")), move + "\\\\E" + Expand("\\c[2]"));
}

TEST(EncodedText, NumberFormsReadBack) {
  for (int v : {0, 1, 63, 64, 4095, 4096, 9999, 10000, 15487}) {
    const std::string two = EncodeTwoDigits(v);
    EXPECT_EQ(DecodeTwoDigits(reinterpret_cast<const unsigned char*>(two.data())), v);
  }
  for (int v : {0, 1, 4095, 4096, 10000, 60000, 65535}) {
    const std::string three = EncodeThreeDigits(v);
    EXPECT_EQ(DecodeThreeDigits(reinterpret_cast<const unsigned char*>(three.data())), v);
  }
  for (int n : {-100, 0, 100}) {
    const std::string one = EncodeSignedByte(n);
    EXPECT_EQ(DecodeSignedByte(reinterpret_cast<const unsigned char*>(one.data())), n);
  }
}

TEST(Utf8CharLength, NeverPastTheEnd) {
  EXPECT_EQ(Utf8CharLength("a", 0), 1u);
  EXPECT_EQ(Utf8CharLength("漢", 0), 3u);
  EXPECT_EQ(Utf8CharLength(std::string("\xE6\xBC"), 0), 2u);
  EXPECT_EQ(Utf8CharLength(std::string("\xF0"), 0), 1u);
  EXPECT_EQ(Utf8CharLength(std::string("\x80"), 0), 1u);
  EXPECT_EQ(Utf8CharLength("", 0), 0u);
}

// Rubies, images and other escapes in random order, with and without their "," and "]", commas and
// brackets inside escapes, malformed escapes and multibyte text: one walk gives what the walk that
// searched for each ruby's "," again gave.
TEST(EncodedTextToPlain, AnswersAsTheSearchPerRubyOnRandomTexts) {
  const std::string pieces[] = {
      "a", ",", "]", "\xC3\xA9", "\xE6\xBC\xA2",
      Bytes({0x01, 0x02, kOpRuby}), Bytes({0x01, 0x02, kOpRuby}), Bytes({0x01, 0x02, kOpBackslash}),
      Bytes({0x01, 0x03, kOpImage, ','}), Bytes({0x01, 0x03, kOpImageSecond, ']'}), Bytes({0x01, 0x02, kOpWait}),
      Bytes({0x01, 0x04, kOpColor, ',', ']'}), Bytes({0x01, 0x00}), Bytes({0x01, 0x30})};
  std::mt19937 rng(65);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, round < 3000 ? 12 : 200)(rng);
    const int spread = round % 3 == 0 ? 8 : 13;  // a third without malformed escapes
    for (int k = 0; k < count; ++k) text += pieces[std::uniform_int_distribution<int>(0, spread)(rng)];
    if (round % 5 == 0) text += Bytes({0x01});
    ASSERT_EQ(EncodedTextToPlain(text), ReferenceEncodedTextToPlain(text)) << "round " << round;
  }
  // Many rubies, then the only "," and "]" they could have: each once searched the rest.
  std::string rubies;
  for (int k = 0; k < 3000; ++k) rubies += Bytes({0x01, 0x02, kOpRuby}) + "x";
  for (const std::string& tail : {std::string(), std::string(",r]z"), std::string("]z")})
    EXPECT_EQ(EncodedTextToPlain(rubies + tail), ReferenceEncodedTextToPlain(rubies + tail));
}

}  // namespace
