// The expander against the in-place one it replaced: random and hand-made texts of codes with and
// without "]" and ":", variables and cells that bring in more codes (themselves included), escapes
// and broken escapes, multibyte text, the "@" line and the frame. Every answer must be the same: the
// text, every read, every report with its lines and the writes, in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_text_services.h"
#include "core/globals.h"
#include "support/reference_text_codes.h"
#include "text/special_codes.h"
#include "support/seeded_random.h"

namespace {

// The pieces texts are made of: code openings of every kind, what ends or breaks them, and bytes
// that searches must step over or stop at.
const std::vector<std::string>& Pieces() {
  static const std::vector<std::string> pieces = {
      "\\v[", "\\v3[", "\\s[", "\\self[", "\\cself[", "\\sys[", "\\sysS[", "\\pic[", "\\udb[", "\\cdb[",
      "\\sdb[", "\\c[", "\\f[", "\\-[", "\\font[", "\\sp[", "\\i[", "\\img[", "\\r[", "\\mx[", "\\E",
      "\\.", "\\^", "\\\\", "\\", "\\z", "<L>", "<C", "<R>", "\r", "\n", "]", "]", ":", ":", "1", "2",
      "5", "-", " ", "a", "漢", "\xE0", "@", ",",
      std::string(1, '\x01'), std::string("\x01\x02", 2), std::string("\x01\x03\x05", 3),
      std::string("\x01\x04", 2), std::string("\x01\x01", 2), std::string("\x01\x09", 2),
      std::string("\x01\x05\x02\x0E\x0E\x10\x01", 7)};
  return pieces;
}

class Random : public pyrel_test::SeededRandom {
 public:
  using SeededRandom::SeededRandom;
  std::string Text(uint32_t maxPieces) {
    std::string out;
    for (uint32_t k = Below(maxPieces + 1); k > 0; --k) out += Pieces()[Below(static_cast<uint32_t>(Pieces().size()))];
    return out;
  }
};

// A game whose strings, cells, names and pictures hold codes too, so that inserted text has codes,
// "]" and ":" for later searches and a second pass.
void FillGame(FakeTextCodeServices& game, Random& random) {
  for (int n = 0; n < 4; ++n) {
    game.numbers[2000000 + n] = static_cast<int>(random.Below(7)) - 2;
    game.strings[3000000 + n] = random.Text(6);
    game.strings[1000000000 + n] = random.Text(4);  // user cells 0:0:n
    game.strings[1001000200 + n] = random.Text(4);  // user cells 1:2:n
  }
  game.strings[3000001] = "\\s[1";  // a string that inserts itself and leaves no "]"
  game.numbers[1000000003] = 77;    // user cell 0:0:3 is a number column
  game.strings.erase(1000000003);
  game.strings[9900001] = random.Text(3);
  game.strings[15000005] = random.Text(3);
  game.typeNames[{0, 1}] = random.Text(3);
  game.dataNames[{0, 1, 2}] = random.Text(3);
  game.dataNames[{1, 0, 0}] = "\\udb[1:2:";
  game.pictures[1] = random.Text(3);
}

void ExpectSameAnswers(FakeTextCodeServices game, const std::string& text, bool valuesOnly, bool wrap,
                       const std::string* prefix, const std::string* suffix, bool atLine) {
  FakeTextCodeServices reference = game;
  const std::string fast = ExpandTextCodes(game, text, 4, 2, 7, valuesOnly, wrap, prefix, suffix, atLine);
  const std::string slow =
      ReferenceExpandTextCodes(reference, text, 4, 2, 7, valuesOnly, wrap, prefix, suffix, atLine);
  ASSERT_EQ(fast, slow);
  ASSERT_EQ(game.reports, reference.reports);
  ASSERT_EQ(game.idsRead, reference.idsRead);
  ASSERT_EQ(game.mapReads, reference.mapReads);
  ASSERT_EQ(game.numberWrites, reference.numberWrites);
}

TEST(ExpandTextCodes, AnswersAsTheInPlaceExpanderOnRandomTexts) {
  ScopedInt play(testPlay, 1);  // test play adds the letter-spacing range report
  Random random(20261214);
  for (int round = 0; round < 4000; ++round) {
    FakeTextCodeServices game;
    FillGame(game, random);
    const std::string text = random.Text(round % 10 == 0 ? 60 : 14);
    const bool valuesOnly = random.Below(4) == 0;
    const bool wrap = random.Below(4) == 0;
    const std::string prefix = random.Text(2);
    const std::string suffix = random.Text(2);
    const bool atLine = random.Below(3) == 0;
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameAnswers(game, text, valuesOnly, wrap, random.Below(2) ? &prefix : nullptr,
                      random.Below(2) ? &suffix : nullptr, atLine);
    if (HasFatalFailure()) return;
  }
}

// Long inserted texts whose "]", ":" and escape bytes lie far apart, with long stretches of none, so
// that searches cross hundreds of kilobytes of text that later codes put in.
TEST(ExpandTextCodes, AnswersAsTheInPlaceExpanderOverLongInsertedTexts) {
  Random random(7);
  const std::string codes[] = {"\\s[5]", "\\s[5", "\\s[6]", "\\v[", "\\udb[1", "\\c[", "]", ":", "x"};
  for (int round = 0; round < 40; ++round) {
    FakeTextCodeServices game;
    FillGame(game, random);
    for (const int id : {3000005, 3000006}) {
      // A first stretch longer than 65,536 bytes: a search from the front crosses a stretch of the
      // text's end without any of the bytes it looks for.
      std::string text(65536 + random.Below(70000), 'a');
      while (text.size() < 150000) {
        text.append(random.Below(3) == 0 ? random.Below(70000) : random.Below(300), 'a');
        text += random.Text(3);
      }
      game.strings[id] = text;
    }
    std::string text;
    for (uint32_t k = random.Below(12); k > 0; --k) text += codes[random.Below(9)];
    SCOPED_TRACE("round " + std::to_string(round) + ": " + text);
    ExpectSameAnswers(game, text, false, false, nullptr, nullptr, false);
    if (HasFatalFailure()) return;
  }
}

// Marks at the last places of a stretch of 65,536 and the first of the next: a "]", a ":" and an escape
// byte that hides a "]", each at place 65,534, 65,535 or 65,536 (that many bytes after it). \v[ finds
// its "]" from the front of the inserted text, among the newest marks; \udb[ looks for it from a colon
// with ten newer "]" before it, and so halves a stretch.
TEST(ExpandTextCodes, AnswersAsTheInPlaceExpanderAtTheEdgesOfStretches) {
  const std::string marked[] = {"]", ":", Bytes({0x01, 0x02}) + "]"};
  const struct {
    std::string text;
    std::string before;  // string 5 before the marked bytes
  } cases[] = {{"\\v[1\\s[5]", ""}, {"\\udb[1\\s[5]", std::string(10, ']') + ":"}};
  for (const std::string& bytes : marked) {
    for (const size_t place : {65534u, 65535u, 65536u}) {
      for (const auto& c : cases) {
        FakeTextCodeServices game;
        game.strings[3000005] = c.before + bytes + std::string(place - bytes.size(), 'a') + "]";
        SCOPED_TRACE(c.text + " at place " + std::to_string(place) + " after byte " + std::to_string(bytes[0]));
        ExpectSameAnswers(game, c.text, false, false, nullptr, nullptr, false);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(ExpandTextCodes, AnswersAsTheInPlaceExpanderOnHandMadeTexts) {
  FakeTextCodeServices game;
  game.numbers[2000001] = 42;
  game.strings[3000001] = "\\s[1";                  // inserts itself, no "]"
  game.strings[3000002] = Bytes({0x01, 0x06}) + "]a]";  // an escape that covers a "]" it brings
  game.strings[1000000200] = "\\udb[0:2:0]x:";       // a cell that names itself, over both passes
  game.strings[1000000201] = "\\v[1]\\s[1";
  game.dataNames[{0, 3, 2}] = "\\c[\\v[1]";
  // The "]" after the colons lies a stretch of 65,536 bytes below them, past ten nearer ones.
  game.strings[3000007] = std::string(10, ']') + "::" + std::string(70000, 'a') + "]";
  const std::string texts[] = {
      "\\udb[0:2:0]",
      "\\udb[0:2:0]\\udb[0:2:0]\\s[1",
      "\\udb[0:2:1]\\s[1\\s[1\\s[1",
      "\\v[\\s[2]5]\\v[1]",
      "\\udb[3:2]\\udb[3:",
      "\\udb[3\\udb[3:\\udb[3:2",
      "\\c[\\v[\\s[1",
      "漢\\v[1]字\\s[2]\\\\v[1]",
      std::string("\xE0\x01\x05", 3) + "\\v[1]]]",
      std::string("a\\v[1]\x01", 7),
      "\\<L>\\r[x,y]\\E\r\n",
      "@12\n\\v[1]",
      "text ends in a code \\v[",
      "text ends in a code \\sys[",
      "\\",
      "\\udb[1\\s[7]",
  };
  const std::string prefix = "\\s[2]";
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (int mode = 0; mode < 4; ++mode) {
      ExpectSameAnswers(game, text, mode == 1, mode == 2, &prefix, nullptr, mode == 3);
    }
  }
}

}  // namespace
