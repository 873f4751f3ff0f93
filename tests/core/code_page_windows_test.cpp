// The code-page conversion reads a text a window at a time; it must answer exactly as the one-shot
// conversion it replaced (tests/support), wherever the windows cut the text: inside a double-byte
// character, inside a pair the C library's converter passes over before it reports it, right before
// an invalid byte or at a character cut off by the end of the text.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "platform/text/kit_textconv.h"
#include "support/reference_code_page_conversion.h"

namespace {

const int kCodePages[] = {932, 949, 950, 936, 1252, 65001, 0};

// Every window size that cuts characters differently, and the default one.
const size_t kWindows[] = {1, 2, 3, 4, 5, 7, 64, kKitConvertWindow};

// Where two answers part (their common length when one is the start of the other), or npos.
template <typename S>
size_t FirstDifference(const S& a, const S& b) {
  if (a == b) return std::string::npos;
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// Texts here run to 128 KiB: a difference is told by its place, not by printing both answers.
void ExpectAsOneShot(int codePage, const std::string& bytes, size_t window) {
  const std::u16string expected = ReferenceCodePageToUtf16(codePage, bytes);
  EXPECT_EQ(FirstDifference(KitCodePageToUtf16(codePage, bytes, window), expected), std::string::npos)
      << "UTF-16 answers part there";
  EXPECT_EQ(FirstDifference(KitCodePageToUtf8(codePage, bytes, nullptr, window), KitUtf16ToUtf8(expected)),
            std::string::npos)
      << "UTF-8 answers part there";
}

// Every pair of bytes, one after another: each lead byte meets each trail byte, valid or not, and
// the windows cut through all of them.
std::string AllPairs() {
  std::string text;
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      text += static_cast<char>(lead);
      text += static_cast<char>(trail);
    }
  }
  return text;
}

TEST(CodePageWindows, EveryPairOfBytesAtEveryCut) {
  const std::string pairs = AllPairs();
  // Shifted by one byte, every trail byte becomes a lead byte and the other way round.
  const std::string shifted = pairs.substr(1);
  for (const int codePage : kCodePages) {
    SCOPED_TRACE(codePage);
    for (const size_t window : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
      SCOPED_TRACE(window);
      ExpectAsOneShot(codePage, pairs, window);
      ExpectAsOneShot(codePage, shifted, window);
    }
  }
}

TEST(CodePageWindows, AdversarialTexts) {
  const std::vector<std::string> texts = {
      "",
      "a",
      "\x81",                                     // a lead byte cut off by the end
      "a\x81",
      "\x83\x65\x83\x58\x83\x67",                 // テスト
      "\x81\x20x",                                // a bad trail byte survives
      "a\x80" "b\xA0" "c",
      "\xA2\xE8",                                 // CP949: passed over before it is reported
      "x\xA2\xE8\xA2\xE8",
      "\xA2\xE8\x80" "A",
      "\x80\xA2\xE8\xC7\xD1",
      "\xC7\xD1\xA2\xE8",
      "\xF0\x9F\x98\x80",                         // UTF-8: a four-byte character
      "\xF0\x9F\x98",                             // and cut off
      "a\xE3" "b\xC0\xAF" "c",                    // stray and overlong bytes
      "\xED\xA0\x80\xED\xB0\x80",                 // encoded surrogates
      "\xF4\x90\x80\x80",                         // past U+10FFFF
      std::string("\x83\x65\0\x83\x58", 5),       // a NUL inside
      std::string(70000, '\x81'),                 // lead bytes over more than a default window
      std::string(65535, 'a') + "\x83\x65" + std::string(65535, 'a') + "\x83",
  };
  for (const int codePage : kCodePages) {
    for (const std::string& text : texts) {
      for (const size_t window : kWindows) {
        // The long texts are there to cross the default window; the short windows cut the short ones.
        if (text.size() > 1000 && window < 64) continue;
        SCOPED_TRACE(::testing::Message() << codePage << " window " << window << " "
                                          << ::testing::PrintToString(text.substr(0, 16)));
        ExpectAsOneShot(codePage, text, window);
      }
    }
  }
}

TEST(CodePageWindows, RandomTexts) {
  std::mt19937 random(20261214);
  // Bytes drawn mostly from where the code pages differ: ASCII, lead bytes, trail bytes, the bytes
  // no code page maps, and UTF-8 leads and continuations.
  const std::string pool = std::string("aZ\\<\r\n\x01 ") + "\x80\x81\x83\x9F\xA0\xA1\xA2\xB1\xC7\xD1\xDF\xE0\xE8\xEF" +
                           "\xF0\xF4\xF9\xFC\xFD\xFE\xFF\x40\x5C\x7E\x7F\x8E\xBF\xC0\xC2";
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 400, ' ');
    for (char& c : text) c = random() % 4 == 0 ? static_cast<char>(random()) : pool[random() % pool.size()];
    const int codePage = kCodePages[random() % std::size(kCodePages)];
    const size_t window = 1 + random() % 24;
    SCOPED_TRACE(::testing::Message() << "round " << round << " code page " << codePage << " window " << window);
    ExpectAsOneShot(codePage, text, window);
  }
}

// The UTF-8 result grows at the rate of what was read so far: a text whose second half gives three
// bytes for each one (half-width katakana) after an ASCII half must still come out whole.
TEST(CodePageWindows, ATextThatGrowsFasterInItsSecondHalf) {
  const std::string text = std::string(300000, 'a') + std::string(300000, '\xB1');
  const std::string utf8 = KitCodePageToUtf8(932, text);
  EXPECT_EQ(utf8.size(), 300000u + 3 * 300000u);
  EXPECT_EQ(utf8, KitUtf16ToUtf8(ReferenceCodePageToUtf16(932, text)));
}

TEST(CodePageWindows, ARaisedCancelGivesNothing) {
  const std::atomic<bool> cancel{true};
  for (const int codePage : {932, 65001}) EXPECT_EQ(KitCodePageToUtf8(codePage, std::string(200000, 'a'), &cancel), "");
  const std::atomic<bool> quiet{false};
  EXPECT_EQ(KitCodePageToUtf8(932, "\x83\x65", &quiet), "テ");
}

}  // namespace
