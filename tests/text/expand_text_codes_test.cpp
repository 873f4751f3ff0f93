#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_text_services.h"
#include "core/globals.h"
#include "core/text_encoding.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

namespace {

constexpr int kEventId = 4;
constexpr int kCommonEventId = 2;
constexpr int kMapId = 7;

// The game every table row runs against.
void FillGame(FakeTextCodeServices& game) {
  game.numbers[2000001] = 42;        // \v[1]
  game.numbers[2000003] = 7;         // \v[3]
  game.numbers[2000005] = 9;         // \v[5]
  game.numbers[2000100] = 3;         // \v[100]
  game.numbers[2300002] = -15;       // \v3[2]
  game.numbers[1000043] = 11;        // \self[3] of event 4
  game.numbers[15000204] = 204;      // \cself[4] of common event 2
  game.numbers[15000210] = 210;      // \cself[10]
  game.numbers[9000008] = 18;        // \sys[8]
  game.numbers[1003000201] = 555;    // user db 3:2:1 (a number column)
  game.strings[3000001] = "\\c[2]x"; // \s[1]: codes inside are left as they are in one pass
  game.strings[15000205] = "five";   // \cself[5]
  game.strings[9900001] = "SYS";     // \sysS[1]
  game.strings[1001000203] = "Z";    // user db 1:2:3 (a string column)
  game.strings[1101000203] = "VZ";   // variable db 1:2:3
  game.strings[1301000203] = "SZ";   // system db 1:2:3
  game.strings[1003000202] = "\\v[1]cell";  // user db 3:2:2
  game.typeNames[{0, 3}] = "Heroes";
  game.dataNames[{0, 3, 2}] = "Ann\\v[1]";
  game.dataNames[{0, 3, 7}] = "Seven";
  game.dataNames[{1, 4, 5}] = "VarRow";
  game.pictures[3] = "pic\\v[1]";
}

struct Case {
  const char* name;
  std::string text;
  std::string expected;
  std::vector<std::string> reports = {};  // first lines, in order
  bool valuesOnly = false;
  bool testPlay = false;
};

const std::string kBs = Bytes({0x01, 0x02, 0x01});  // the backslash escape
const std::string kColor2 = Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 0x10, 0x01});

std::vector<Case> Cases() {
  return {
      {"no codes", "plain text 漢字", "plain text 漢字"},
      {"colour and variable", "A\\c[2]\\v[1]B", "A" + kColor2 + "42B"},
      {"letter spacing", "\\-[-5]", Bytes({0x01, 0x03, 0x07, 0x73})},
      {"colour byte is ':'", "\\c[44]", Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, ':', 0x01})},
      {"move byte is ']' and ':'", "\\mx[100]", Bytes({0x01, 0x05, 0x18, ']', ':', 0x01})},
      {"move byte is '\\'", "\\mx[0]", Bytes({0x01, 0x05, 0x18, '\\', 0x16, 0x01})},
      {"spacing byte is ','", "\\-[-76]", Bytes({0x01, 0x03, 0x07, ','})},
      {"']' inside an escape is not the code's end", "\\v[1\\mx[100]]", "42"},
      {"':' inside an escape is not a separator", "\\udb[3\\c[44]:2]", "Ann42"},
      {"colour above 9999", "\\c[10000]", Bytes({0x01, 0x06, 0x02, 0x10, 0x2A, 0x1D, 0x01}),
       {"エラー：\\cの[]内は9999以下までしか受け付けません"}},
      {"negative colour", "\\c[-4]", Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 0x0E, 0x01})},
      {"font slot", "\\font[2]", Bytes({0x01, 0x04, 0x11, 0x10, 0x01})},
      {"font slot 5 is stored unclamped", "\\font[5]", Bytes({0x01, 0x04, 0x11, 0x13, 0x01}),
       {"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"}},
      {"font slot -13 never stores 0x01", "\\font[-13]", Bytes({0x01, 0x04, 0x11, 0x0E, 0x01}),
       {"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"}},
      {"font slot -4 never stores LF", "\\font[-4]", Bytes({0x01, 0x04, 0x11, 0x0E, 0x01}),
       {"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"}},
      {"font slot 242 never stores NUL", "\\font[242]", Bytes({0x01, 0x04, 0x11, 0x0E, 0x01}),
       {"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"}},
      {"font size low", "\\f[1]", Bytes({0x01, 0x05, 0x03, 0x0E, 0x10, 0x01})},
      {"font size high", "\\f[5000]", Bytes({0x01, 0x05, 0x03, 0x1D, 0x35, 0x01})},
      {"line height low", "\\m[0]", Bytes({0x01, 0x05, 0x04, 0x0E, 0x0F, 0x01})},
      {"line height is the screen width at most", "\\m[99999]", Bytes({0x01, 0x05, 0x04, 0x18, 0x0E, 0x01})},
      {"spacing clamp outside test play", "\\-[150]", Bytes({0x01, 0x03, 0x07, 0xDC})},
      {"spacing clamp in test play", "\\-[150]", Bytes({0x01, 0x03, 0x07, 0xDC}),
       {"エラー：\\-の数値が-100～100の範囲を超えています"}, false, true},
      {"spacing -100", "\\-[-100]", Bytes({0x01, 0x03, 0x07, 0x14}), {}, false, true},
      {"speed 0", "\\sp[0]", Bytes({0x01, 0x06, 0x0C, 0x1D, 0x4D, 0x4D, 0x01})},
      {"speed negative", "\\sp[-3]", Bytes({0x01, 0x06, 0x0C, 0x1D, 0x4D, 0x4D, 0x01})},
      {"speed high", "\\sp[70000]", Bytes({0x01, 0x06, 0x0C, 0x1C, 0x37, 0x2E, 0x01})},
      {"line spacing low", "\\space[-1000]", Bytes({0x01, 0x04, 0x12, 0x0E, 0x0E})},
      {"line spacing high", "\\space[1500]", Bytes({0x01, 0x04, 0x12, 0x2D, 0x1E})},
      {"outline colour none", "\\cE[-1]", Bytes({0x01, 0x05, 0x21, 0x0E, 0x0E, 0x0E})},
      {"outline colour below none", "\\cE[-7]", Bytes({0x01, 0x05, 0x21, 0x0E, 0x0E, 0x0E})},
      {"outline colour high", "\\cE[9999]", Bytes({0x01, 0x05, 0x21, 0x10, 0x2A, 0x1E})},
      {"shadow colour", "\\cS[0]", Bytes({0x01, 0x05, 0x24, 0x0E, 0x0E, 0x0F})},
      {"pen move low", "\\mx[-6000]", Bytes({0x01, 0x05, 0x18, 0x0E, 0x0E, 0x01})},
      {"pen move high", "\\my[6000]", Bytes({0x01, 0x05, 0x19, 0xAA, 0x1E, 0x01})},
      {"pen x and y", "\\ax[1]\\ay[2]", Bytes({0x01, 0x05, 0x1D, 0x5C, 0x17, 0x01, 0x01, 0x05, 0x1E, 0x5C, 0x18, 0x01})},
      {"icons", "\\i[5]\\iS[70000]", Bytes({0x01, 0x05, 0x16, 0x0E, 0x0E, 0x13, 0x01, 0x05, 0x1F, 0x10, 0x2A, 0x1D})},
      {"outline width", "\\wE[9]", Bytes({0x01, 0x05, 0x23, 0x0E, 0x13, 0x01})},
      {"icon size", "\\isize[1000]", Bytes({0x01, 0x05, 0x25, 0x0E, 0x1D, 0x35})},
      {"line start and relative size", "\\bx[0]\\f+[-1]",
       Bytes({0x01, 0x05, 0x26, 0x5C, 0x16, 0x01, 0x01, 0x05, 0x27, 0x5C, 0x15, 0x01})},
      {"argument-less codes", "\\E\\N\\>\\<\\.\\!\\^\\A+\\A-\\sh+\\sh-",
       Bytes({1, 2, 5, 1, 2, 6, 1, 2, 32, 1, 2, 11, 1, 2, 14, 1, 2, 15, 1, 2, 16, 1, 2, 26, 1, 2, 27, 1, 2, 40,
              1, 2, 41})},
      {"alignment", "<L>a<C>b<R>c<X>", Bytes({1, 2, 19}) + "a" + Bytes({1, 2, 20}) + "b" + Bytes({1, 2, 21}) + "c<X>"},
      {"ruby and images keep their text", "\\r[漢字,かんじ]\\img[a.png]\\imgS[b]",
       Bytes({1, 2, 9}) + "漢字,かんじ]" + Bytes({1, 2, 23}) + "a.png]" + Bytes({1, 2, 34}) + "b]"},
      {"colour without ']'", "\\c[5", Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 0x13, 0x01}) + "[5",
       {"エラー：\\cの「]」が見つかりません"}},
      {"outline width without ']'", "\\wE[3", Bytes({0x01, 0x05, 0x23, 0x0E, 0x11, 0x01}) + "E[3",
       {"エラー：\\wE[の「]」が見つかりません"}},
      {"unknown code", "\\q", kBs + "q"},
      {"lone backslash at the end", "ab\\", "ab" + kBs},
      {"backslash before a multibyte character", "\\漢", kBs + "漢"},
      {"letter of a code but no code", "\\cx", "\\cx"},
      {"double backslash", "\\\\v[1]", kBs + "v[1]"},
      {"double backslash, values only", "\\\\v[1]", "\\\\v[1]", {}, true},
      {"nesting", "\\v[\\v[100]]", "7"},
      {"colour from a variable", "\\c[\\v[3]]", Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 0x15, 0x01})},
      {"spare variable array", "\\v3[2]", "-15"},
      {"one pass leaves inserted codes", "A\\s[1]B", "A\\c[2]xB"},
      {"a database string gives a second pass", "A\\s[1]B\\udb[1:2:3]", "A" + kColor2 + "xBZ"},
      {"variable without ']'", "\\v[5", "9[5", {"エラー：\\v[の「]」が見つかりません"}},
      {"spare variable without ']'", "\\v3[2", "-153[2", {"エラー：\\v?の「]」が見つかりません"}},
      {"string without ']'", "\\s[1", "\\c[2]x[1", {"エラー：\\sの「]」が見つかりません"}},
      {"self variable", "\\self[3]", "11"},
      {"common self string and numbers", "\\cself[5]/\\cself[4]/\\cself[10]", "five/204/210"},
      {"system value and string", "\\sys[8]\\sysS[1]", "18SYS"},
      {"type name", "\\udb[3]", "Heroes"},
      {"data name and a second pass", "\\udb[3:2]", "Ann42"},
      {"string cell and a second pass", "\\udb[3:2:2]", "42cell"},
      {"number cell", "\\udb[3:2:1]", "555"},
      {"variable and system database", "\\cdb[1:2:3]\\sdb[1:2:3]\\cdb[4:5]", "VZSZVarRow"},
      {"colon after the code's own ']'", "\\udb[3] x:7]", "Seven"},
      {"database code without ']'", "\\udb[3", "\\udb[3", {"エラー：\\?dbの「]」が見つかりません"}},
      {"cell id beyond 32 bits is a missing cell", "\\udb[5000:0:0]\\sdb[0:99999999:0]", "00"},
      {"variable id beyond 32 bits", "\\v[2147483647]\\s[2147483647]", "0<<ERROR>>"},
      {"picture text is not rescanned", "\\pic[3]|\\pic[4]", "pic\\v[1]|<<NotFound>>"},
      {"picture without ']'", "\\pic[3", "pic\\v[1]ic[3", {"エラー：\\pic[の「]」が見つかりません"}},
      {"picture, values only", "\\pic[3]", "\\pic[3]", {}, true},
      {"values only", "\\c[2]\\v[1]", "\\c[2]42", {}, true},
      {"values only keeps carriage returns and alignment", "<R>a\r\n\\q", "<R>a\r\n\\q", {}, true},
      {"carriage return removed", "a\r\nb\r", "a\nb"},
      {"text ends after \\v[", "ab\\v[", "ab\\v["},
      {"text ends after \\v[, values only", "ab\\v[", "ab\\v[", {}, true},
      {"escape already in the text is stepped over", Bytes({1, 6, 2, 0x0E, 0x0E, 0x10, 1}) + "\\v[1]",
       Bytes({1, 6, 2, 0x0E, 0x0E, 0x10, 1}) + "42"},
      {"malformed escape ends the scan", Bytes({1, 0}) + "\\v[1]", Bytes({1, 0}) + "\\v[1]"},
      {"escape running past the end", "\\v[1]" + Bytes({1, 9, 2}), "42" + Bytes({1, 9, 2})},
  };
}

TEST(ExpandTextCodes, TableOfTextsAndEncodedBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScopedInt play(testPlay, c.testPlay ? 1 : 0);
    ScopedInt width(screenWidth, 640);
    FakeTextCodeServices game;
    FillGame(game);
    EncodedText out = ExpandTextCodes(game, c.text, kEventId, kCommonEventId, kMapId, c.valuesOnly, false, nullptr,
                                      nullptr, false);
    EXPECT_EQ(out, c.expected);
    std::vector<std::string> firstLines;
    for (const auto& report : game.reports) firstLines.push_back(report[0]);
    EXPECT_EQ(firstLines, c.reports);
    EXPECT_TRUE(game.numberWrites.empty());
  }
}

// The font slot's digit byte is the low 8 bits of n + 14, unclamped, except where that byte would be
// 0x00, the escape byte, LF or CR: there the digit of slot 0 (the slot the renderer reads from such a
// byte) is stored instead.
TEST(ExpandTextCodes, FontSlotDigitIsTheLowByteOfTheNumberPlus14) {
  struct Row {
    int n;
    unsigned char digit;
  };
  const Row rows[] = {
      {0, 14}, {1, 15}, {2, 16}, {3, 17}, {4, 18}, {5, 19}, {-2, 12}, {-3, 11}, {113, 127}, {114, 128},
      {227, 241}, {228, 242}, {241, 255}, {261, 19}, {-142, 128}, {-300, 226}, {2147483646, 12},
      {-2147483647 - 1, 14},
      // Bytes that can't stand inside an escape: 0x00, 0x01, LF, CR, and the same n modulo 256.
      {-14, 14}, {-13, 14}, {-4, 14}, {-1, 14}, {242, 14}, {243, 14}, {252, 14}, {255, 14}, {-270, 14},
      {-269, 14}, {2147483647, 14},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    FakeTextCodeServices game;
    const std::string text = "\\font[" + std::to_string(row.n) + "]";
    EXPECT_EQ(ExpandTextCodes(game, text, 0, 0, 0, false, false, nullptr, nullptr, false),
              Bytes({0x01, 0x04, 0x11, row.digit, 0x01}));
    const bool outside = row.n < 0 || row.n > 3;
    ASSERT_EQ(game.reports.size(), outside ? 1u : 0u);
    if (outside) {
      EXPECT_EQ(game.reports[0],
                (std::array<std::string, 3>{"エラー：\\fontの[ ]内の値が0～3の範囲を超えています", "", ""}));
    }
  }
}

TEST(ExpandTextCodes, ReportsCarryTheirSecondAndThirdLines) {
  FakeTextCodeServices game;
  ExpandTextCodes(game, "\\c[10000]\\v[1", 0, 0, 0, false, false, nullptr, nullptr, false);
  ASSERT_EQ(game.reports.size(), 2u);
  // Handled from the last code to the first.
  EXPECT_EQ(game.reports[0], (std::array<std::string, 3>{"エラー：\\v[の「]」が見つかりません", "LOC", ""}));
  EXPECT_EQ(game.reports[1],
            (std::array<std::string, 3>{"エラー：\\cの[]内は9999以下までしか受け付けません", "指定色 > 10000", "LOC"}));

  ScopedInt play(testPlay, 1);
  FakeTextCodeServices spacing;
  ExpandTextCodes(spacing, "\\-[-101]", 0, 0, 0, false, false, nullptr, nullptr, false);
  ASSERT_EQ(spacing.reports.size(), 1u);
  EXPECT_EQ(spacing.reports[0][1], "-101");
  EXPECT_EQ(spacing.reports[0][2], "LOC");
}

// Error texts go through the services' catalogue, and the translation is formatted safely.
TEST(ExpandTextCodes, ErrorTextsAreTranslated) {
  struct English : FakeTextCodeServices {
    std::string Translate(std::string_view source) override {
      if (source == "指定色 > %d") return "Specified color  > %d %s";
      return "EN:" + std::string(source);
    }
  } game;
  ExpandTextCodes(game, "\\c[12345]", 0, 0, 0, false, false, nullptr, nullptr, false);
  ASSERT_EQ(game.reports.size(), 1u);
  EXPECT_EQ(game.reports[0][0], "EN:エラー：\\cの[]内は9999以下までしか受け付けません");
  EXPECT_EQ(game.reports[0][1], "Specified color  > 12345 ");  // a directive without a value writes nothing
}

TEST(ExpandTextCodes, SelfVariablesAreReadOnTheCallersMap) {
  FakeTextCodeServices game;
  FillGame(game);
  EXPECT_EQ(ExpandTextCodes(game, "\\self[3]", kEventId, kCommonEventId, kMapId, true, false, nullptr, nullptr, false),
            "11");
  EXPECT_EQ(game.mapReads, (std::vector<std::pair<int, int>>{{1000043, kMapId}}));
}

TEST(ExpandTextCodes, AtFirstLine) {
  struct Row {
    std::string text;
    std::string expected;
    std::vector<std::pair<int, int>> writes;
    size_t reports;
  };
  const std::vector<Row> rows = {
      {"@12\nHello", "Hello", {{9000000, 12}}, 0},
      {"@12\r\nHi", "Hi", {{9000000, 12}}, 0},
      {"@123456789\nX", "X", {{9000000, 123456789}}, 0},
      {"@1234567890\nX", "X", {{9000000, 0}}, 1},
      {"@12345678\r\nX", "X", {{9000000, 12345678}}, 0},
      {"@123456789\r\nX", "X", {{9000000, 0}}, 1},
      {"@5", "", {}, 0},
      {"@\n\\v[1]", "42", {{9000000, 0}}, 0},
      {"x@12\nA", "x@12\nA", {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    FakeTextCodeServices game;
    FillGame(game);
    EXPECT_EQ(ExpandTextCodes(game, row.text, 0, 0, 0, false, false, nullptr, nullptr, true), row.expected);
    EXPECT_EQ(game.numberWrites, row.writes);
    ASSERT_EQ(game.reports.size(), row.reports);
    if (row.reports > 0) {
      EXPECT_EQ(game.reports[0],
                (std::array<std::string, 3>{"＠後に数字だけでなく、文字が入っている可能性があります", "", ""}));
    }
  }
  // Without the flag the first line is ordinary text.
  FakeTextCodeServices game;
  EXPECT_EQ(ExpandTextCodes(game, "@12\nA", 0, 0, 0, false, false, nullptr, nullptr, false), "@12\nA");
  EXPECT_TRUE(game.numberWrites.empty());
}

TEST(ExpandTextCodes, WrapFramesTheTextAfterTheAtLine) {
  FakeTextCodeServices game;
  FillGame(game);
  const std::string prefix = "\\c[2]";
  const std::string suffix = "\\v[1]\\!";
  EXPECT_EQ(ExpandTextCodes(game, "@3\nmid", 0, 0, 0, false, true, &prefix, &suffix, true),
            kColor2 + "mid42" + Bytes({1, 2, 15}));
  EXPECT_EQ(game.numberWrites, (std::vector<std::pair<int, int>>{{9000000, 3}}));
  // A missing prefix or suffix counts as empty; an "@" that only the prefix brings is not a first line.
  EXPECT_EQ(ExpandTextCodes(game, "a", 0, 0, 0, false, true, nullptr, &suffix, false), "a42" + Bytes({1, 2, 15}));
  const std::string at = "@1\n";
  EXPECT_EQ(ExpandTextCodes(game, "b", 0, 0, 0, false, true, &at, nullptr, true), "@1\nb");
  // Without the wrap flag prefix and suffix are ignored.
  EXPECT_EQ(ExpandTextCodes(game, "c", 0, 0, 0, false, false, &prefix, &suffix, false), "c");
}

TEST(ExpandTextCodes, NoMoreThanTwoPasses) {
  FakeTextCodeServices game;
  // Each data name inserts another database code: the first pass inserts one, the second pass
  // expands it, and whatever that brings in stays as text.
  game.dataNames[{0, 1, 1}] = "\\udb[1:2]";
  game.dataNames[{0, 1, 2}] = "\\udb[1:3]";
  game.dataNames[{0, 1, 3}] = "end";
  EXPECT_EQ(ExpandTextCodes(game, "\\udb[1:1]", 0, 0, 0, false, false, nullptr, nullptr, false), "\\udb[1:3]");
}

TEST(ExpandTextCodes, SearchesSeeTheTextAsEarlierRewritesLeftIt) {
  // A "]" or ":" search of an outer code runs over what inner codes inserted: escapes that hide a
  // "]", a broken escape that ends the search, colons and "]" brought in by a string.
  FakeTextCodeServices game;
  game.numbers[2000000] = 100;
  game.numbers[2000001] = 42;
  game.numbers[2000007] = 7;
  game.strings[3000002] = Bytes({0x01, 0x04});  // an escape whose length takes in the next bytes
  game.strings[3000003] = Bytes({0x01, 0x7F});  // an escape that runs past the end
  game.strings[3000004] = "x:7]";
  game.dataNames[{0, 3, 7}] = "Seven";
  const std::string missingV = "エラー：\\v[の「]」が見つかりません";
  const struct {
    std::string text;
    std::string expected;
    size_t reports;
  } cases[] = {
      // The inserted escape covers "ab]", so \v[ closes at the last "]" and reads no digits.
      {"\\v[\\s[2]ab]7]", "100", 0},
      // The broken escape ends the search: \v[ has no "]" and only "\v" is replaced.
      {"\\v[\\s[3]5]", "100[" + Bytes({0x01, 0x7F}) + "5]", 1},
      // The only "]" is taken by the last code; the others replace their two characters.
      {"\\v[1\\v[1\\v[1]", "0[10[142", 2},
      // A ":" and "]" that a string brings in after the database code's own "]" count.
      {"\\udb[3]\\s[4]", "Seven", 0},
      {"\\udb[3:\\v[7]]", "Seven", 0},
      // A display code without "]" reads the number a value code left after it.
      {"\\c[\\v[1]", Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 56, 0x01}) + "[42", 1},
  };
  for (const auto& c : cases) {
    game.reports.clear();
    EXPECT_EQ(ExpandTextCodes(game, c.text, 0, 0, 0, false, false, nullptr, nullptr, false), c.expected) << c.text;
    EXPECT_EQ(game.reports.size(), c.reports) << c.text;
  }
  game.reports.clear();
  ExpandTextCodes(game, "\\v[\\s[3]5]", 0, 0, 0, false, false, nullptr, nullptr, false);
  ASSERT_EQ(game.reports.size(), 1u);
  EXPECT_EQ(game.reports[0][0], missingV);
}

// The bound is on the text a pass holds: 67,108,864 bytes pass; one more stops the expansion with
// one report and the text from before the pass, at once, though the outer code handled after would
// have made the text short again.
TEST(ExpandTextCodes, ABoundOf64MiBStopsThePassThatPassesIt) {
  ASSERT_EQ(kExpandedTextLimit, 67108864u);
  for (const size_t inserted : {kExpandedTextLimit - 5, kExpandedTextLimit - 4}) {
    FakeTextCodeServices game;
    game.numbers[2000001] = 42;
    game.strings[3000001] = std::string(inserted, 'a');
    const std::string text = "\\v[1\\s[1]]";  // \v[ reads "1", then the inserted bytes, up to the last "]"
    bool stopped = true;
    const std::string out = ExpandTextCodes(game, text, 0, 0, 0, false, false, nullptr, nullptr, false, stopped);
    SCOPED_TRACE(inserted);
    if (inserted + 5 == kExpandedTextLimit) {  // "\v[1" and "]" beside them: exactly the bound
      EXPECT_FALSE(stopped);
      EXPECT_EQ(out, "42");
      EXPECT_TRUE(game.reports.empty());
    } else {
      EXPECT_TRUE(stopped);
      EXPECT_EQ(out, text);
      ASSERT_EQ(game.reports.size(), 1u);
      EXPECT_EQ(game.reports[0][0], kExpandedTextTooLongError);
      EXPECT_EQ(game.reports[0][1], "LOC");
    }
  }
}

TEST(TokenizeTextCodes, CodesAndPositionsInTextOrder) {
  std::vector<int> codes;
  std::vector<int> positions;
  bool valuesOnly = false;
  TokenizeTextCodes("a\\v[1]<C>\\\\\\c[2]\r\\z\\v2[3]\\pic[1]\\cx", codes, positions, valuesOnly);
  EXPECT_EQ(codes, (std::vector<int>{10, 124, 1, 101, 100, 2, 12, 150}));
  EXPECT_EQ(positions, (std::vector<int>{1, 6, 9, 11, 16, 17, 19, 25}));
  codes.clear();
  positions.clear();
  valuesOnly = true;
  TokenizeTextCodes("a\\v[1]<C>\\\\\\c[2]\r\\z\\v2[3]\\pic[1]\\cx", codes, positions, valuesOnly);
  EXPECT_EQ(codes, (std::vector<int>{10, 12}));
  EXPECT_EQ(positions, (std::vector<int>{1, 19}));
}

// A text without the bytes codes and escapes begin with comes out of the expander as it went in, and
// a valid UTF-8 one whose only such bytes are carriage returns comes out without them, with no reads
// and no reports: done without the expander, it must come out exactly as the expander makes it. Every
// byte is tried around the code letters, escapes and UTF-8 characters, alone and in random texts;
// texts that are not valid UTF-8 are taken only without carriage returns.
TEST(ExpandTextWithoutServices, AnswersAsTheExpander) {
  FakeTextCodeServices game;
  FillGame(game);
  std::mt19937 random(65);
  std::vector<std::string> texts;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    texts.push_back(byte);
    texts.push_back(byte + "v[1]\r");
    texts.push_back("a" + byte + "C>" + byte + "\xE3\x81\x82\r" + byte + "\x02\x0E");
    texts.push_back(byte + "\r");
  }
  const char* const pieces[] = {"v", "[1]", "s", "<", ">", "C>", "\\", "\r", "\r\n", "\x01", "\x02", "\xE3\x81\x82",
                                "\xC3\xA9", "\xF0\x9F\x98\x80", "\xE3", "\x81", "@", "ab"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int n = random() % 24; n > 0; --n) text += pieces[random() % std::size(pieces)];
    texts.push_back(text);
  }
  size_t done = 0, removed = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const bool valid = IsValidUtf8(text.c_str()) && text.find('\0') == std::string::npos;
    const bool starts = text.find_first_of(std::string("\x01<\\", 3)) != std::string::npos;
    const bool returns = text.find('\r') != std::string::npos;
    for (const bool vouched : {false, true}) {
      if (vouched && !valid) continue;
      std::string out = text;
      const bool did = ExpandTextWithoutServices(out, vouched);
      EXPECT_EQ(did, !starts && (!returns || vouched));
      if (!did) {
        EXPECT_EQ(out, text);
        continue;
      }
      ++done;
      removed += returns;
      game.reports.clear();
      EXPECT_EQ(ExpandTextCodes(game, text, 0, 0, 0, false, false, nullptr, nullptr, false), out);
      EXPECT_TRUE(game.reports.empty());
    }
  }
  EXPECT_GT(done, 500u);
  EXPECT_GT(removed, 100u);
}

}  // namespace
