// The text object without drawing: restart, typing, the escape ops in layout and draw passes, line
// breaks and spacing, the font-size clamp.
#include <gtest/gtest.h>

#include <string>

#include "text_harness.h"

namespace {

using Typing = TextTest;

std::string Colour(int n) { return EscClosed(kOpColor, EncodeThreeDigits(n)); }
std::string Speed(int n) { return EscClosed(kOpTypingSpeed, EncodeThreeDigits(n)); }

TEST_F(Typing, RestartCapsTheSpeedBeforeTheFirstSpeedCode) {
  struct Case {
    std::string text;
    int step;
    double expected;
  };
  const Case cases[] = {
      {"abcdef", 1, 240.0},                 // no speed code: the speed stays
      {"abcde" + Speed(60), 1, 180.0},       // code at byte 5: (5 + 1) x 30 / 1
      {"abcde" + Speed(60), 2, 90.0},        // the same at frame step 2
      {Speed(60) + "abc", 1, 30.0},          // at byte 0 the cap is 30
  };
  for (const Case& c : cases) {
    frameStep = c.step;
    TextObject t;
    Prepare(t, c.text);
    EXPECT_DOUBLE_EQ(t.typingSpeed, c.expected) << c.step;
  }
}

TEST_F(Typing, InstantWaitsAndTheCap) {
  TextObject t;
  t.instant = true;
  Prepare(t, "instant text");
  EXPECT_TRUE(t.IsTypingDone());

  // A wait of 16 frames lasts 8 updates at frame step 2.
  frameStep = 2;
  TextObject w;
  Prepare(w, "a" + Esc(kOpWait) + "b");
  w.typedPosition = 10;
  w.Render(true, 0, 1, 1);
  EXPECT_EQ(w.waitCounter, 16);
  int frames = 0;
  while (w.waitCounter > 0) {
    const double before = w.typedPosition;
    w.AdvanceTyping();
    EXPECT_EQ(w.typedPosition, before);
    ++frames;
  }
  EXPECT_EQ(frames, 8);

  TextObject big;
  Prepare(big, "x");
  big.typingSpeed = 1e12;
  big.AdvanceTyping();
  EXPECT_EQ(big.typedPosition, 50000000.0);
}

// A game may store any int as a typing speed. A negative one types backwards: nothing shows, typing
// never finishes, and "done a frame ago" holds only where the first frame's step back reaches the
// length (a one-character text). Each draw pass compares the typed position as an int, for as many
// frames as it takes a slow negative speed to reach the bottom of its range and stay there.
TEST_F(Typing, NegativeSpeedsNeverFinish) {
  struct Case {
    double speed;
    int step, frames;
  };
  const Case cases[] = {
      {-2147483648.0, 1, 60}, {-2147483648.0, 60, 5}, {-2000000000.0, 1, 60},
      {-40000000.0, 1, 60},  // down by 1,333,333 units a frame for 37 frames, then no further
  };
  for (const Case& c : cases) {
    for (const std::string& text : {std::string("a"), std::string("hi"), std::string("あいう")}) {
      SCOPED_TRACE(std::to_string(c.speed) + " step " + std::to_string(c.step) + " " + text);
      frameStep = c.step;
      TextObject t;
      Prepare(t, text);
      t.typingSpeed = c.speed;
      for (int frame = 1; frame <= c.frames; ++frame) {
        t.AdvanceTyping();
        t.Render(true, 0, 1, 1);
        ASSERT_FALSE(t.IsTypingDone()) << frame;
        ASSERT_EQ(t.WasTypingDone(), frame == 1 && text.size() == 1) << frame;
        ASSERT_EQ(t.penX, 0) << frame;  // the pass stops at the first character
      }
    }
  }
}

// "Done a frame ago" steps one frame's advance back from where that frame's advance reached, also when
// the place itself was held at the floor; at the cap it steps back from the capped place. A frame that
// does not move (a wait) keeps the answer; the next frame that moves takes its own.
TEST_F(Typing, DoneAFrameAgoFromWhereTheAdvanceReached) {
  struct Case {
    const char* text;
    double place, speed;
    bool expected;
  };
  const Case cases[] = {
      {"abcde", 3.5, -2147483648.0, true},  // 3.5 - 71582788.27: truncated, stepped back, 5.27
      {"abcde", 3.0, -2147483648.0, false},
      {"a", 0.0, -2147483648.0, true},
      {"abc", 2.9, 2147483647.0, false},  // held at the cap: 50,000,000 - 71582788.23 + 1 is negative
      {"abc", 2.0, 2147483647.0, false},
      {"abcde", 4.0, 30.0, true},  // no bound: 5 stepped back
      {"abcde", 3.5, 30.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.place) + " " + std::to_string(c.speed));
    TextObject t;
    Prepare(t, c.text);
    t.typedPosition = c.place;
    t.typingSpeed = c.speed;
    t.AdvanceTyping();
    EXPECT_EQ(t.WasTypingDone(), c.expected);
    t.waitCounter = 5;
    t.AdvanceTyping();
    EXPECT_EQ(t.WasTypingDone(), c.expected);
    t.waitCounter = 0;
    t.AdvanceTyping();
    if (c.speed < 0) {
      EXPECT_FALSE(t.WasTypingDone());
    }
  }
}

TEST_F(Typing, ColoursOutsideTheListAreBlack) {
  TextObject t;
  Prepare(t, "x");
  ASSERT_EQ(t.colorList.size(), link.colors.size());
  EXPECT_EQ(t.GetColor(-1), DxColorMake(0, 0, 0));
  EXPECT_EQ(t.GetColor(static_cast<int>(t.colorList.size())), DxColorMake(0, 0, 0));
  EXPECT_EQ(t.GetColor(1), DxColorMake(255, 64, 64));
}

TEST_F(Typing, ClampFontSizeByScaleAndVersion) {
  struct Case {
    int size, scale, version, expected;
  };
  const Case cases[] = {
      {3, 1, 220, 4},   {3, 1, 210, 7},    {200, 1, 230, 128}, {200, 1, 210, 128}, {200, 2, 230, 64},
      {100, 2, 210, 64}, {100, 2, 230, 64}, {1, 2, 230, 2},     {70, 2, 210, 64},   {30, 3, 230, 30},
      {-5, 1, 230, 4},
  };
  for (const Case& c : cases) {
    screenScale = c.scale;
    link.version = c.version;
    EXPECT_EQ(ClampFontSize(c.size), c.expected) << c.size << " " << c.scale << " " << c.version;
  }
}

TEST_F(Typing, UnitsPerFrameAndTheFirstEscape) {
  // Typed 0 shows nothing.
  TextObject t;
  Prepare(t, "abcdefghijkl");
  t.Render(true, 0, 1, 1);
  EXPECT_EQ(t.penX, 0);

  // 240 at frame step 1: eight one-byte characters or four Japanese ones per frame.
  TextObject ref;
  Prepare(ref, "abcdefgh");
  const int eightWide = ref.penX;
  t.AdvanceTyping();
  t.Render(true, 0, 1, 1);
  EXPECT_EQ(t.penX, eightWide);

  TextObject jr;
  Prepare(jr, "あいうえ");
  TextObject j;
  Prepare(j, "あいうえおかき");
  j.AdvanceTyping();
  j.Render(true, 0, 1, 1);
  EXPECT_EQ(j.penX, jr.penX);

  // An escape at the start needs one unit for its 0x01 before it takes effect; the rest of its bytes
  // are skipped, so the same unit also shows the character behind it.
  TextObject e;
  Prepare(e, Colour(2) + "ab");
  e.Render(true, 0, 1, 1);
  EXPECT_EQ(e.colorIndex, 0);
  e.typedPosition = 1;
  e.Render(true, 0, 1, 1);
  EXPECT_EQ(e.colorIndex, 2);
  TextObject a;
  Prepare(a, "a");
  EXPECT_EQ(e.penX, a.penX);
}

TEST_F(Typing, SpeedCodesAndStops) {
  link.typingSpeed = 77;
  for (int code : {0, 65535}) {
    TextObject t;
    Prepare(t, Speed(code) + "ab");
    EXPECT_DOUBLE_EQ(t.typingSpeed, 30.0);  // the layout pass changes nothing but the cap
    t.typedPosition = 5;
    t.Render(true, 0, 1, 1);
    EXPECT_DOUBLE_EQ(t.typingSpeed, 77.0) << code;
  }

  // One stop per wait: the second pass over the same wait does not start it again.
  TextObject w;
  Prepare(w, "ab" + Esc(kOpWait) + "cd");
  w.typedPosition = 100;
  w.Render(true, 0, 1, 1);
  EXPECT_EQ(w.waitCounter, 16);
  EXPECT_EQ(w.penX, [&] { TextObject r; Prepare(r, "ab"); return r.penX; }());
  w.waitCounter = 0;
  w.Render(true, 0, 1, 1);
  EXPECT_EQ(w.waitCounter, 0);
  EXPECT_EQ(w.readIndex, static_cast<int>(w.text.size()));

  // One stop per key wait; a key wait in choice rows does nothing.
  TextObject k;
  Prepare(k, "ab" + Esc(kOpKeyWait) + "cd");
  k.typedPosition = 100;
  k.Render(true, 0, 1, 1);
  EXPECT_TRUE(k.stoppedAtKey);
  k.AdvanceTyping();
  EXPECT_EQ(k.typedPosition, 100);
  k.stoppedAtKey = false;
  k.Render(true, 0, 1, 1);
  EXPECT_FALSE(k.stoppedAtKey);
  EXPECT_TRUE(k.IsTypingDone());

  TextObject c;
  c.choiceRows = true;
  Prepare(c, "ab" + Esc(kOpKeyWait) + "cd\n");
  c.typedPosition = 100;
  c.Render(true, 0, 1, 1);
  EXPECT_FALSE(c.stoppedAtKey);
}

// One op, the fields it changes after a layout pass and after a full draw pass.
struct OpCase {
  const char* name;
  std::string text;
  void (*check)(const TextObject& t, bool draw);
};

TEST_F(Typing, EscapeOpsInBothPasses) {
  const OpCase cases[] = {
      {"colour", Colour(3) + "a", [](const TextObject& t, bool) { EXPECT_EQ(t.colorIndex, 3); }},
      {"colour past the rows", Colour(99) + "a", [](const TextObject& t, bool) { EXPECT_EQ(t.colorIndex, 13); }},
      {"size", EscClosed(kOpFontSize, EncodeTwoDigits(30)) + "a", [](const TextObject& t, bool) { EXPECT_EQ(t.fontSize, 30); }},
      {"size, one digit", Esc(kOpFontSize, EncodeOneDigit(9) + "\x01") + "a",
       [](const TextObject& t, bool) { EXPECT_EQ(t.fontSize, 9); }},
      {"size, odd length keeps it", Esc(kOpFontSize, EncodeThreeDigits(40) + "\x01") + "a",
       [](const TextObject& t, bool) { EXPECT_EQ(t.fontSize, 22); }},
      {"outline", Esc(kOpOutlineOn) + "a", [](const TextObject& t, bool) { EXPECT_EQ(t.edgeWidth, 1); }},
      {"outline off", Esc(kOpOutlineOn) + Esc(kOpOutlineOff) + "a", [](const TextObject& t, bool) { EXPECT_EQ(t.edgeWidth, 0); }},
      {"outline width capped", EscClosed(kOpOutlineWidth, EncodeTwoDigits(12)) + "a",
       [](const TextObject& t, bool) { EXPECT_EQ(t.edgeWidth, 9); }},
      {"slot 7", Esc(kOpFontSlot, std::string(1, char(7 + 14)) + "\x01") + "a", [](const TextObject& t, bool) { EXPECT_EQ(t.fontSlot, 3); }},
      {"slot negative", Esc(kOpFontSlot, std::string(1, char(-3 + 14)) + "\x01") + "a",
       [](const TextObject& t, bool) { EXPECT_EQ(t.fontSlot, 0); }},
      {"slot byte 19", Esc(kOpFontSlot, std::string(1, char(19)) + "\x01") + "a",
       [](const TextObject& t, bool) { EXPECT_EQ(t.fontSlot, 3); }},
      {"slot byte 128 is a signed byte", Esc(kOpFontSlot, std::string(1, char(128)) + "\x01") + "a",
       [](const TextObject& t, bool) { EXPECT_EQ(t.fontSlot, 0); }},
      {"outline colour", Esc(kOpOutlineColor, EncodeThreeDigits(5)) + "a", [](const TextObject& t, bool) { EXPECT_EQ(t.edgeColorIndex, 4); }},
      {"shadow colour", Esc(kOpShadowColor, EncodeThreeDigits(0)) + "a", [](const TextObject& t, bool) { EXPECT_EQ(t.shadowColorIndex, -1); }},
      {"relative size", EscClosed(kOpRelativeFontSize, EncodeTwoDigits(5000 + 6)) + "a",
       [](const TextObject& t, bool) { EXPECT_EQ(t.fontSize, 28); }},
      {"pen x", EscClosed(kOpPenX, EncodeTwoDigits(5000 + 40)), [](const TextObject& t, bool) { EXPECT_EQ(t.penX, 40); }},
      {"pen y", EscClosed(kOpPenY, EncodeTwoDigits(5000 + 33)), [](const TextObject& t, bool) { EXPECT_EQ(t.penY, 33); }},
      {"move x back", EscClosed(kOpMoveX, EncodeTwoDigits(5000 - 12)), [](const TextObject& t, bool) { EXPECT_EQ(t.penX, -12); }},
      {"move y", EscClosed(kOpMoveY, EncodeTwoDigits(5000 + 7)), [](const TextObject& t, bool) { EXPECT_EQ(t.penY, 7); }},
      {"auto close, draw passes only", Esc(kOpAutoClose) + "a",
       [](const TextObject& t, bool draw) { EXPECT_EQ(t.autoClose, draw); }},
      {"speed, draw passes only", Speed(500) + "a",
       [](const TextObject& t, bool draw) { EXPECT_DOUBLE_EQ(t.typingSpeed, draw ? 500.0 : 30.0); }},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextObject t;
    Prepare(t, c.text);
    c.check(t, false);
    EXPECT_EQ(t.readIndex, static_cast<int>(t.text.size()));
    t.typedPosition = 1000;
    t.Render(true, 0, 1, 1);
    c.check(t, true);
    EXPECT_TRUE(t.IsTypingDone());
  }
}

// A long text of pen moves holds the pen far out, in the direction it moved, instead of wrapping it.
TEST_F(Typing, LongRunsOfPenMovesStayInRange) {
  struct Case {
    int op, move;
  } cases[] = {{kOpMoveX, 5000 + 10000}, {kOpMoveX, 0}, {kOpMoveY, 5000 + 10000}};
  for (const Case& c : cases) {
    const std::string move = EscClosed(c.op, EncodeTwoDigits(c.move));
    std::string text;
    text.reserve(move.size() * 220000 + 1);
    for (int i = 0; i < 220000; ++i) text += move;
    text += "a";
    TextObject t;
    Prepare(t, text);
    const int pen = c.op == kOpMoveX ? t.penX : t.penY;
    EXPECT_EQ(pen < -100000000, c.move < 5000) << c.op << " " << c.move;
    EXPECT_EQ(pen > 100000000, c.move > 5000) << c.op << " " << c.move;
    EXPECT_GE(t.maxRightEdge, 0);
  }
}

TEST_F(Typing, SkippedBytesCountOnlyEscapes) {
  TextObject t;
  // Three escapes of 7, 3 and 6 bytes, four one-byte letters and one three-byte character (2 units).
  Prepare(t, Colour(1) + "ab" + Esc(kOpShadowOn) + "c" + EscClosed(kOpFontSize, EncodeTwoDigits(20)) + "dあ");
  EXPECT_EQ(t.skippedBytes, 7 + 3 + 6 + 1);
  EXPECT_EQ(static_cast<int>(t.text.size()) - t.skippedBytes, 6);
}

TEST_F(Typing, LetterSpacingAndOutlinedSpaces) {
  TextObject plain, tight, outlined, outlinedPlain;
  Prepare(plain, "abcd");
  Prepare(tight, Esc(kOpLetterSpacing, EncodeSignedByte(3)) + "abcd");
  EXPECT_EQ(tight.penX, plain.penX - 4 * 3);
  Prepare(outlinedPlain, Esc(kOpOutlineOn) + "ab");
  Prepare(outlined, Esc(kOpOutlineOn) + "a b");
  TextObject space;
  Prepare(space, "a b");
  TextObject ab;
  Prepare(ab, "ab");
  // The space advances 2 more while the outline is on.
  EXPECT_EQ(outlined.penX - outlinedPlain.penX, space.penX - ab.penX + 2);
}

TEST_F(Typing, LineBreaksAndSpacing) {
  struct Case {
    const char* name;
    int version;
    int byte0, byte11, byte12;
    bool choice;
    std::string text;
    std::vector<int> tops;
  };
  const std::string lh0 = EscClosed(kOpLineHeight, EncodeTwoDigits(0));
  const Case cases[] = {
      {"default spacing 6", 300, 32, 6, 6, false, "a\nb\nc", {0, 28, 56}},
      {"byte 11 is 10", 300, 32, 10, 6, false, "a\nb", {0, 32}},
      {"factor byte 0 of 16 halves it", 300, 16, 10, 6, false, "a\nb", {0, 27}},
      {"factor above 32 counts as 32", 300, 64, 10, 6, false, "a\nb", {0, 32}},
      {"choice rows use byte 12", 300, 32, 6, 2, true, "a\nb\n", {0, 24}},
      {"empty choice row has no height", 300, 32, 6, 2, true, "a\n\nb\n", {0, 0, 24}},
      {"empty message line keeps the size", 300, 32, 6, 6, false, "a\n\nb", {0, 0, 56}},
      {"line spacing code", 300, 32, 6, 6, false, Esc(kOpLineSpacing, EncodeTwoDigits(1000 + 20)) + "a\nb",
       {0, 42}},
      {"line height 0 then a break", 300, 32, 6, 6, false, "a\n" + lh0 + "\nb", {0, 0, 56}},
      {"old data: breaks before the first character add only spacing", 202, 32, 6, 6, false, "\n\na", {0, 0, 6}},
      {"newer data: they move the pen", 203, 32, 6, 6, false, "\n\na", {0, 0, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.version = c.version;
    link.bytes = {{0, c.byte0}, {11, c.byte11}, {12, c.byte12}};
    runtimeState.choiceRowCount = 3;
    TextObject t;
    t.choiceRows = c.choice;
    Prepare(t, c.text);
    std::vector<int> tops(t.lineTops.begin(), t.lineTops.end());
    EXPECT_EQ(tops, c.tops);
  }
}

TEST_F(Typing, TrailingLineFeedRecordsTheNextLine) {
  TextObject t;
  Prepare(t, "ab\n");
  ASSERT_EQ(t.lineHeights.size(), 2u);
  EXPECT_EQ(t.lineHeights[1], 22);
  EXPECT_EQ(t.penY, 28);
  int w = 0, h = 0;
  t.Measure(w, h);
  EXPECT_EQ(h, 22);  // only lines with a character record a top
}

TEST_F(Typing, EmptySourceKeepsTheLastMetrics) {
  TextObject t;
  Prepare(t, "abc\ndef");
  int w = 0, h = 0;
  t.Measure(w, h);
  t.sourceText.clear();
  int w2 = 0, h2 = 0;
  t.Measure(w2, h2);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(h2, h);
}

TEST_F(Typing, PenMovesAtTextScale200AreHalved) {
  link.bytes[14] = 2;
  SelectDefaultFont();
  TextObject t;
  Prepare(t, EscClosed(kOpPenX, EncodeTwoDigits(5000 + 40)));
  EXPECT_EQ(t.penX, 20);
  EXPECT_EQ(t.scaleFactor, 1);
}

}  // namespace
