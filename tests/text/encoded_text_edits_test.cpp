// The one-pass remove and replace of encoded texts (and the search they share with every caller)
// against the in-place loops they replaced: hand cases that pin what the loops do, every short text
// over a few telling bytes, random texts of escapes, broken escapes and multibyte characters, and
// nested texts where each removal joins the pattern anew. Then the search of long byte patterns and
// the visible characters of ruby escapes against their first forms.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_text_services.h"
#include "support/reference_encoded_edits.h"
#include "text/encoded_text.h"
#include "support/seeded_random.h"

namespace {

const std::string kBs = Bytes({0x01, 0x02, 0x01});  // the backslash escape

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Both edits of one text and the search from a few places against the reference; returns false
// (after the failure) on the first difference, so that a loop over many texts stops at one report.
bool SameAsReference(const std::string& text, const std::string& pattern, const std::string& replacement) {
  const std::string removed = EncodedTextRemoveAll(text, pattern);
  const std::string replaced = EncodedTextReplaceAll(text, pattern, replacement);
  const std::string wantRemoved = ReferenceEncodedTextRemoveAll(text, pattern);
  const std::string wantReplaced = ReferenceEncodedTextReplaceAll(text, pattern, replacement);
  EXPECT_EQ(Printable(removed), Printable(wantRemoved))
      << "remove " << Printable(pattern) << " from " << Printable(text);
  EXPECT_EQ(Printable(replaced), Printable(wantReplaced))
      << "replace " << Printable(pattern) << " by " << Printable(replacement) << " in " << Printable(text);
  bool sameFinds = true;
  for (const int start : {-1, 0, 1, static_cast<int>(text.size() / 2)}) {
    const int found = EncodedTextFind(text, pattern, start);
    const int wantFound = ReferenceEncodedTextFind(text, pattern, start);
    EXPECT_EQ(found, wantFound) << "find " << Printable(pattern) << " from " << start << " in " << Printable(text);
    sameFinds = sameFinds && found == wantFound;
  }
  return removed == wantRemoved && replaced == wantReplaced && sameFinds;
}

TEST(EncodedTextEdits, RemoveAsTheLoopDoes) {
  const std::string escapeWithA = Bytes({0x01, 0x03}) + "ax";  // "a" as an argument byte
  struct Case {
    std::string text, pattern, expected;
  } cases[] = {
      {"aabb", "ab", ""},  // each removal joins the pattern anew
      {"banana", "a", "bnn"},
      {"abc", "", "abc"},
      {"", "a", ""},
      {"abababcdcdcd", "abcd", ""},                       // four bytes: a plain byte search
      {"ab" + kBs + "cd", "abcd", "ab" + kBs + "cd"},     // an escape between keeps the halves apart
      {escapeWithA + "a", "a", escapeWithA},              // argument bytes are not text
      {"a" + kBs + "b", "ab", "a" + kBs + "b"},
      // The first removal takes the 0x01 of what was an escape: the search starting again at the
      // beginning reads its length byte as text and finds the "a" the escape held.
      {"a" + Bytes({0x01, 0x02}) + "a" + Bytes({0x01}) + "Zq", "a" + Bytes({0x01}), Bytes({0x02}) + "Zq"},
      // A length byte below 2 ends every search; a removal before it still happens.
      {"a" + Bytes({0x01, 0x01}) + "a", "a", Bytes({0x01, 0x01}) + "a"},
      {"ab" + Bytes({0x01, 0x00}) + "ab", "b" + Bytes({0x01, 0x00}), "aab"},
      // The longest escape: 256 bytes whose "a"s are arguments, then two "a"s of text.
      {Bytes({0x01, 0xFF}) + std::string(254, 'a') + "aa", "a", Bytes({0x01, 0xFF}) + std::string(254, 'a')},
      // An escape that runs past the end hides everything after it.
      {"xa" + Bytes({0x01, 0x09}) + "a", "a", "x" + Bytes({0x01, 0x09}) + "a"},
      // A pattern that begins with 0x01 is a plain byte search from the beginning.
      {Bytes({0x01, 0x02}) + kBs + Bytes({0x01}), kBs, Bytes({0x02, 0x01, 0x01})},
      {"x" + kBs + kBs + "y", kBs, "xy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(EncodedTextRemoveAll(c.text, c.pattern)), Printable(c.expected))
        << Printable(c.pattern) << " from " << Printable(c.text);
    SameAsReference(c.text, c.pattern, "");
  }
}

TEST(EncodedTextEdits, ReplaceAsTheLoopDoes) {
  struct Case {
    std::string text, pattern, replacement, expected;
  } cases[] = {
      {"banana", "an", "AN", "bANANa"},
      {"aa", "a", "aa", "aaaa"},   // the inserted text is not searched again
      {"aaa", "aa", "a", "aa"},
      {"a,b,", ",", ";;", "a;;b;;"},
      {"abc", "", "x", "abc"},
      {"", "a", "x", ""},
      {Bytes({0x01, 0x03}) + "axa", "a", "b", Bytes({0x01, 0x03}) + "axb"},
      // Each search walks from right after the inserted text, not from the beginning, so an inserted
      // 0x01 never frames what follows as an escape.
      {"axa", "a", Bytes({0x01}), Bytes({0x01}) + "x" + Bytes({0x01})},
      {"x" + kBs + "y" + kBs, kBs, "\\", "x\\y\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(EncodedTextReplaceAll(c.text, c.pattern, c.replacement)), Printable(c.expected))
        << Printable(c.pattern) << " in " << Printable(c.text);
    SameAsReference(c.text, c.pattern, c.replacement);
  }
}

// Every text of up to five bytes over "a", "b", 0x01 and the length bytes 2 and 0 (the shortest escape
// and a broken one).
const std::string kShortAlphabet = Bytes({'a', 'b', 0x01, 0x02, 0x00});

std::vector<std::string> EveryShortText() {
  std::vector<std::string> texts = {""};
  for (size_t begin = 0, length = 1; length <= 5; ++length) {
    const size_t end = texts.size();
    for (size_t t = begin; t < end; ++t)
      for (char c : kShortAlphabet) texts.push_back(texts[t] + c);
    begin = end;
  }
  return texts;
}

// Every text of up to five bytes over letters, 0x01 and the length bytes 0 and 2 (a broken escape and
// the shortest one), with every pattern of one and two such bytes, the three-byte ones over "a", "b"
// and 0x01, and a few of four bytes.
TEST(EncodedTextEdits, EveryShortTextAsTheLoops) {
  const std::vector<std::string> texts = EveryShortText();
  std::vector<std::string> patterns;
  for (char c : kShortAlphabet) {
    patterns.push_back(std::string(1, c));
    for (char d : kShortAlphabet) patterns.push_back(std::string(1, c) + d);
  }
  const std::string three = Bytes({'a', 'b', 0x01});
  for (char c : three)
    for (char d : three)
      for (char e : three) patterns.push_back(std::string(1, c) + d + e);
  for (const std::string& four : {std::string("abab"), std::string("aabb"), Bytes({0x01, 0x02, 'a', 'b'}),
                                  Bytes({'a', 0x01, 0x02, 'b'})})
    patterns.push_back(four);
  for (const std::string& pattern : patterns) {
    const std::string replacement = pattern.size() == 1 ? pattern + pattern : "";
    for (const std::string& text : texts)
      if (!SameAsReference(text, pattern, replacement)) return;
  }
}

using Random = pyrel_test::SeededRandom;

// Texts of letters, commas, UTF-8 and Shift-JIS-like characters (a trail byte "\"), whole, broken and
// cut escapes; patterns of one to five bytes, often cut from the text itself so that they are found,
// across escapes and at the end of one.
TEST(EncodedTextEdits, RandomTextsAsTheLoops) {
  const std::vector<std::string> pieces = {
      "a", "a", "b", "ab", "ba", ",", "a,", "\xE3\x81\x82", "\x82\xA0", "\x83\x5C", kBs, kBs,
      Bytes({0x01, 0x03, 0x02}) + "a",  // a colour escape whose argument byte is "a"
      Bytes({0x01, 0x04, 0x03}) + ",,", Bytes({0x01, 0x05, 0x02, 0x0E, 0x0E, 0x10, 0x01}), Bytes({0x01}),
      Bytes({0x01, 0x02}), Bytes({0x01, 0x01}), Bytes({0x01, 0x00}), Bytes({0x01, 0x09}), Bytes({0x02})};
  const std::vector<std::string> patterns = {"a", "b", ",", "ab", "aab", "a,", "\x81\x82", "\\", "\x5C",
                                             Bytes({0x02}), Bytes({0x01}), kBs, Bytes({0x01, 0x02}),
                                             "a" + Bytes({0x01}), "abab", "a" + kBs, ",a,a", ""};
  const std::vector<std::string> replacements = {"", "a", ";;", "ab", Bytes({0x01}), Bytes({0x01, 0x02}), kBs};
  Random random(65);
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    for (uint32_t n = random.Below(24); n > 0; --n) text += random.Pick(pieces);
    std::string pattern;
    if (!text.empty() && random.Below(2) == 0) {
      const uint32_t at = random.Below(static_cast<uint32_t>(text.size()));
      pattern = text.substr(at, 1 + random.Below(5));
    } else {
      pattern = random.Pick(patterns);
    }
    std::string replacement = random.Pick(replacements);
    if (random.Below(4) == 0) replacement = pattern + replacement;
    if (!SameAsReference(text, pattern, replacement)) return;
  }
}

// Each removal joins the pattern anew, n times over, with escapes inside and between the halves, and
// with patterns of one to four bytes and one of 257.
TEST(EncodedTextEdits, NestedTextsAsTheLoops) {
  constexpr int n = 1500;
  auto times = [](const std::string& piece, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += piece;
    return out;
  };
  struct Case {
    std::string text, pattern;
  } cases[] = {
      {times("a", n) + times("b", n), "ab"},
      {times("ab", n) + times("c", n), "abc"},
      {times("ab", n) + times("cd", n), "abcd"},
      {times("a" + kBs, n) + times("b", n), "ab"},          // escapes between: nothing joins
      {times("a", n) + times(kBs + "b", n), "a" + Bytes({0x01})},
      {times(Bytes({0x01}), n) + times(Bytes({0x02, 0x01}), n), kBs},
      {times("a,", n) + times(",", n), ","},
      {times("a", n) + Bytes({0x01, 0x01}) + times("b", n), "ab"},
      // 257 bytes: the search's state reaches 256 and no longer fits one byte.
      {times("x", 256 * 20) + times("y", 20), times("x", 256) + "y"},
  };
  for (const Case& c : cases) {
    SameAsReference(c.text, c.pattern, ";;");
    SameAsReference(c.text, c.pattern, "");
  }
  EXPECT_EQ(EncodedTextRemoveAll(times("ab", n) + times("cd", n), "abcd"), "");
}


// Byte patterns past the short ones std::string::find takes (over 16 bytes) through the
// Knuth-Morris-Pratt search: periodic patterns that match almost everywhere, patterns of 16 and 17
// bytes, patterns cut from the text across escapes, longer than the text, and starts before, inside,
// at and past the end.
TEST(EncodedTextEdits, LongPatternsAsTheSearch) {
  const std::string alphabet = Bytes({'a', 'a', 'b', 0x01, 0x02});
  Random random(101);
  auto randomText = [&](uint32_t size) {
    std::string text;
    for (uint32_t n = size; n > 0; --n) text += alphabet[random.Below(static_cast<uint32_t>(alphabet.size()))];
    return text;
  };
  auto sameFind = [](const std::string& text, const std::string& pattern, int start) {
    const int found = EncodedTextFind(text, pattern, start);
    const int wantFound = ReferenceEncodedTextFind(text, pattern, start);
    EXPECT_EQ(found, wantFound) << "find " << Printable(pattern) << " from " << start << " in " << Printable(text);
    return found == wantFound;
  };
  for (int trial = 0; trial < 4000; ++trial) {
    std::string text;
    std::string pattern;
    switch (random.Below(4)) {
      case 0:  // random bytes; the pattern cut from the text, sometimes changed in its last byte
        text = randomText(random.Below(120));
        if (!text.empty()) pattern = text.substr(random.Below(static_cast<uint32_t>(text.size())), 4 + random.Below(40));
        if (pattern.size() > 1 && random.Below(3) == 0) pattern.back() = 'b';
        break;
      case 1: {  // periodic: "ab" or "aab" repeated, the pattern a period short or one byte off
        const std::string period = random.Below(2) ? "ab" : "aab";
        for (uint32_t n = random.Below(60); n > 0; --n) text += period;
        for (uint32_t n = 2 + random.Below(20); n > 0; --n) pattern += period;
        if (random.Below(2)) pattern += 'a';
        if (random.Below(3) == 0) pattern.back() = random.Below(2) ? 'b' : '\x01';
        if (random.Below(3) == 0) text.insert(random.Below(static_cast<uint32_t>(text.size() + 1)), kBs);
        break;
      }
      case 2: {  // "a" runs ending in "b", the pattern's run about as long as the text's
        const uint32_t run = random.Below(80);
        text = std::string(run, 'a') + "b" + std::string(random.Below(4), 'a');
        pattern = std::string(4 + random.Below(run + 2), 'a') + "b";
        break;
      }
      default:  // 16 and 17 bytes, on either side of the short patterns
        text = randomText(random.Below(60)) + std::string(30, 'a') + randomText(random.Below(8));
        pattern = std::string(15 + random.Below(3), 'a') + (random.Below(2) ? "" : "b");
        break;
    }
    if (pattern.empty()) pattern = "abab";
    const int size = static_cast<int>(text.size());
    for (const int start : {INT_MIN, -1, 0, 1, static_cast<int>(random.Below(static_cast<uint32_t>(size) + 1)),
                            size - static_cast<int>(pattern.size()), size - 1, size, size + 1, INT_MAX})
      if (!sameFind(text, pattern, start)) return;
    if (!SameAsReference(text, pattern, random.Below(2) ? "" : "ab")) return;
  }
  // Each state width (one, two and four bytes), with the pattern found once near the end.
  for (const size_t length : {size_t{256}, size_t{257}, size_t{65536}, size_t{65537}}) {
    std::string pattern = randomText(static_cast<uint32_t>(length));
    pattern[0] = 'b';
    const std::string text = randomText(2000) + pattern.substr(0, length - 1) + "x" + randomText(50) + pattern + "ab";
    for (const int start : {0, 2000, 2001, static_cast<int>(text.size() - length - 2)})
      if (!sameFind(text, pattern, start)) return;
    EXPECT_EQ(EncodedTextFind(text, pattern, 0), static_cast<int>(text.size() - length - 2));
  }
  EXPECT_EQ(EncodedTextFind("abc", std::string(20, 'a'), 0), -1);
  EXPECT_EQ(EncodedTextFind(std::string(20, 'a'), std::string(20, 'a'), 0), 0);
  EXPECT_EQ(EncodedTextFind(std::string(20, 'a'), std::string(20, 'a'), 1), -1);
}

// A text of n "a"s and a "b" holds a pattern of n / 2 "a"s and a "b" once, at its end: the search
// that compared the pattern at each place read n x n / 2 bytes.
TEST(EncodedTextEdits, LongRunPatternFoundAtTheEnd) {
  constexpr int n = 4000;
  const std::string text = std::string(n, 'a') + "b";
  const std::string pattern = std::string(n / 2, 'a') + "b";
  EXPECT_EQ(EncodedTextFind(text, pattern, 0), n / 2);
  EXPECT_EQ(ReferenceEncodedTextFind(text, pattern, 0), n / 2);
  EXPECT_EQ(EncodedTextFind(text, pattern, n / 2 + 1), -1);
  EXPECT_EQ(EncodedTextReplaceAll(text, pattern, "x"), std::string(n / 2, 'a') + "x");
}

// "Begins with" (the string condition) answers from a prefix compare: the search finds a pattern at 0
// exactly when the text begins with it, escapes and all.
TEST(EncodedTextEdits, FoundAtTheStartIsAPrefix) {
  const std::vector<std::string> texts = EveryShortText();
  for (const std::string& text : texts) {
    for (size_t at = 0; at <= text.size(); ++at) {
      for (size_t length = 0; at + length <= text.size() + 1; ++length) {
        std::string pattern = text.substr(at, length);
        if (at + length > text.size()) pattern += 'a';
        const bool begins = pattern.empty() || ReferenceEncodedTextFind(text, pattern, 0) == 0;
        ASSERT_EQ(text.starts_with(pattern), begins) << Printable(pattern) << " in " << Printable(text);
      }
    }
  }
}

// The visible characters against their first form: ruby escapes with and without "," and "]", images,
// commas and brackets inside escapes, broken escapes; and a text of ruby escapes with no "," at all,
// which the first form searched to the end once per escape.
TEST(EncodedTextEdits, PlainTextAsTheFirstWalk) {
  const std::string ruby = Bytes({0x01, 0x02, 0x09});
  const std::string image = Bytes({0x01, 0x02, 0x17});
  const std::vector<std::string> pieces = {"a", "b", ",", "]", ",", "]", ruby, ruby, image, kBs,
                                           Bytes({0x01, 0x04, 0x03, ',', ']'}), "\xE3\x81\x82",
                                           Bytes({0x01, 0x00}), Bytes({0x01, 0x09}), Bytes({0x01})};
  Random random(7);
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    for (uint32_t n = random.Below(16); n > 0; --n) text += random.Pick(pieces);
    const std::string want = ReferenceEncodedTextToPlain(text);
    ASSERT_EQ(Printable(EncodedTextToPlain(text)), Printable(want)) << Printable(text);
  }
  std::string rubies;
  for (int k = 0; k < 2000; ++k) rubies += ruby + "a" + image + "b]";
  rubies += Bytes({0x01, 0x00}) + ",c]";
  EXPECT_EQ(EncodedTextToPlain(rubies), ReferenceEncodedTextToPlain(rubies));
}

}  // namespace
