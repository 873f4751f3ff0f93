/*
 * Tests commands 250, 251 and 252, which read and write database cells, move a type's rows to and
 * from CSV, and insert, erase or copy rows. The fixture fills the variable database, and each test
 * then sets its own cells, builds an argument list, passes it to Run and compares cells, variables
 * and reports. Argument 4 packs the operation, the database and the direction into bits, while
 * arguments 1 to 3 give type, data and item. The database, the variables and the report lists are
 * global, so loops set the values they compare and clear old reports before a run.
 */
#include <gtest/gtest.h>

#include "catalogue/message_catalogue.h"
#include "events/save_world.h"

namespace {

using world::Program;
using world::S;
using world::V;
using world::Var;

// Bit 12 of argument 4 turns command 250 from a write into a read. Below it, bits from 4 up hold
// the operation and bits from 8 up pick the database. The lowest bits of a write give its source:
// 0 direct, 1 indirect, 2 text.
constexpr int kRead = 1 << 12;
// With one of these bits set, the type, data or item is found by the name in string 1, 2 or 3, and
// the number argument in that place does not decide. String 0 is left for the text a write stores.
constexpr int kTypeName = 1 << 16, kDataName = 1 << 17, kItemName = 1 << 18;

class DatabaseCommands : public saves::SaveGame {
 protected:
  // The sink is set after the base set-up, so that errors raised by a command reach
  // world::reports, where the tests look for them.
  void SetUp() override {
    SaveGame::SetUp();
    eventErrorSink = &world::Sink;
    // Variable database type 0: items 0 and 1 numbers, 2 a string; rows "a", "b", "c".
    Game_Database& db = variableDatabase;
    // Two types let a lookup by name give something other than 0: "Other" must resolve to type 1.
    db.definitions.resize(2);
    db.definitions[0].typeName = "Party\\v[1]";
    db.definitions[0].itemNames = {"HP", "Slot\\d[10]", "Name"};
    db.definitions[0].dataNames = {"a", "b", "c"};
    db.definitions[1].typeName = "Other";
    db.definitions[1].itemNames = {"X"};
    db.definitions[1].dataNames = {"p", "q"};
    // Runs after the names are assigned, because the maps are built from the definitions as they
    // stand at this moment.
    DatabaseBuildNameMaps();
  }
  // Runs one command through the general path (a map event's page).
  void Run(std::vector<int> args, std::vector<std::string> strings = {}) {
    Program p;
    p.Op(std::move(args), std::move(strings));
    world::RunAsMapEvent(p);
  }
  int Cell(int type, int data, int item) { return variableDatabase.GetNumber(type, data, item); }
};

TEST_F(DatabaseCommands, WriteAssignments) {
  struct Case {
    int op, value, start, expect;
  };
  // Each row is op, value, start, expected. Division by 0 keeps the start (10 stays 10), while a
  // remainder by 0 gives 0. The last row multiplies 999999 by itself, far beyond 32 bits, and must
  // stop at 2,000,000,000 instead of wrapping.
  const Case cases[] = {{0, 5, 10, 5},  {1, 5, 10, 15}, {2, 5, 10, 5},  {3, 5, 10, 50},   {4, 5, 10, 2},
                        {4, 0, 10, 10}, {5, 3, 10, 1},  {5, 0, 10, 0},  {6, 5, 10, 10},   {7, 5, 10, 5},
                        {8, 5, 10, 10}, {3, 999999, 999999, 2000000000}};
  for (const Case& c : cases) {
    variableDatabase.SetNumber(0, 1, 0, c.start);
    Run({250, 0, 1, 0, c.op << 4, c.value});
    EXPECT_EQ(Cell(0, 1, 0), c.expect) << "op " << c.op << " value " << c.value;
  }
  // Indirect: argument 5 names a variable holding the source id.
  gameVariables.SetNumber(V + 1, V + 2);
  // Two steps lead to the number: argument 5 is V + 1, which holds V + 2, which holds 42. A direct
  // read would have stored the id V + 2 in the cell.
  gameVariables.SetNumber(V + 2, 42);
  Run({250, 0, 2, 1, 1, V + 1});
  EXPECT_EQ(Cell(0, 2, 1), 42);
  // Text form onto a string cell, then appended.
  gameVariables.SetNumber(V + 1, 7);
  // The text is expanded before it is stored, so "\v[1]" becomes 7. The next run has 1 in the
  // operation bits, which on a string cell appends: "hp 7" becomes "hp 7!".
  Run({250, 0, 0, 2, 2}, {"hp \\v[1]"});
  Run({250, 0, 0, 2, 2 | 1 << 4}, {"!"});
  EXPECT_EQ(variableDatabase.GetString(0, 0, 2), "hp 7!");
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(DatabaseCommands, WriteErrorsChangeNothing) {
  struct Case {
    std::vector<int> args;
    std::vector<std::string> strings;
    std::string firstLine;  // "" for the runner's report of a missed database
  };
  // The first three rows mismatch kinds: items 0 and 1 hold numbers and item 2 a string. The
  // others use negative numbers, numbers past a range, or an unknown name.
  const std::vector<Case> cases = {
      {{250, 0, 0, 0, 2}, {"text"}, MessageTranslate("DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました")},
      {{250, 0, 0, 0, 0, S + 1}, {}, MessageTranslate("DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました")},
      {{250, 0, 0, 2, 0, 5}, {}, MessageTranslate("DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました")},
      {{250, -1, 0, 0, 0, 5}, {}, MessageTranslate("DB操作：タイプ番号がマイナスです！")},
      {{250, 0, 0, -5, 0, 5}, {}, MessageTranslate("DB操作：内容番号がマイナスです！")},
      {{250, 100, 0, 0, 0, 5}, {}, ""},    // type 100 would reach the next database range
      {{250, 0, 10000, 0, 0, 5}, {}, ""},  // past the row limit
      {{250, 0, 0, 100, 0, 5}, {}, ""},    // item 100 would be the next row's item 0
      {{250, 0, 0, 0, kTypeName, 5}, {"", "Nope", "", ""}, MessageTranslate("【DB操作】 以下のタイプ名は存在しません")},
  };
  for (const Case& c : cases) {
    world::reports.clear();
    // A full copy taken before the run. The row count is compared as well as the numbers, since a
    // rejected write must not grow the type either.
    const Game_Database before = variableDatabase;
    Run(c.args, c.strings);
    EXPECT_EQ(variableDatabase.types[0].rows[0].numbers, before.types[0].rows[0].numbers);
    EXPECT_EQ(variableDatabase.types[0].rows.size(), before.types[0].rows.size());
    // Stops the test here when nothing was reported, because the check below reads the first
    // report.
    ASSERT_FALSE(world::reports.empty()) << c.args[1] << " " << c.args[2] << " " << c.args[3];
    if (!c.firstLine.empty()) {
      EXPECT_EQ(world::reports[0][0], c.firstLine);
    }
  }
}

TEST_F(DatabaseCommands, NamesAndTheFormsOfRead) {
  gameVariables.SetNumber(V + 1, 3);
  variableDatabase.SetNumber(0, 2, 0, 77);
  variableDatabase.SetString(0, 1, 2, "Bo");
  // Gives system type 2 the 15 rows that the count case below expects to be reported as 5.
  systemDatabase.ResizeType(2, 15);
  struct Case {
    std::vector<int> args;
    std::vector<std::string> strings;
    int numberExpected;        // into V + 5 when the destination is V + 5
    std::string textExpected;  // into S + 1 otherwise
  };
  // Negative numbers ask about the database instead of a cell. Data -3 with item -3 gives the
  // type's name, or its number when found by name; -3 in just one place gives the item's or the
  // row's name. Data -1 counts rows and item -1 counts items. Names come back expanded: V + 1
  // holds 3, so "Party\v[1]" reads "Party3", and item 1 turns "Slot\d[10]" into "Slot11".
  const std::vector<Case> cases = {
      {{250, 0, 2, 0, kRead, V + 5}, {}, 77, ""},
      {{250, 0, 0, 0, kRead | kTypeName | kDataName | kItemName, V + 5}, {"", "Party\\v[1]", "c", "HP"}, 77, ""},
      {{250, 0, 0, 0, kRead | kTypeName, V + 5}, {"", "Party\\v[1]", "c"}, 0, ""},  // three strings: numbers used
      {{250, 0, 1, 2, kRead, S + 1}, {}, 0, "Bo"},
      {{250, 0, -3, -3, kRead, S + 1}, {}, 0, "Party3"},
      {{250, 0, 2, -3, kRead, S + 1}, {}, 0, "c"},
      {{250, 0, -3, 1, kRead, S + 1}, {}, 0, "Slot11"},
      {{250, 0, -3, -3, kRead | kTypeName, V + 5}, {"", "Other", "", ""}, 1, ""},
      {{250, 0, -1, 0, kRead, V + 5}, {}, 3, ""},
      {{250, 0, 0, -1, kRead, V + 5}, {}, 3, ""},
      {{250, 2, -1, 0, kRead | 1 << 8, V + 5}, {}, 5, ""},  // system type 2: 15 rows less the 10 spare
      {{250, 0, 2, 0, kRead | 1 << 4, V + 5}, {}, 77 + 77, ""},
  };
  for (const Case& c : cases) {
    world::reports.clear();
    // The adding case starts from 77, so 77 + 77 gives 154. The others start from 0, which keeps a
    // result of the previous case from passing for a new one.
    gameVariables.SetNumber(V + 5, c.numberExpected == 154 ? 77 : 0);
    gameVariables.SetString(S + 1, nullptr, "");
    Run(c.args, c.strings);
    if (c.args[5] == V + 5) {
      EXPECT_EQ(Var(5), c.numberExpected) << c.args[2] << "," << c.args[3];
    } else {
      EXPECT_EQ(gameVariables.GetString(S + 1), c.textExpected) << c.args[2] << "," << c.args[3];
    }
    // The streamed text is evaluated just when the expectation fails, that is when a report
    // exists, so indexing the first one is valid.
    EXPECT_TRUE(world::reports.empty()) << world::reports[0][0];
  }
  // A selector above 2 reports.
  Run({250, 0, -1, 0, kRead | 3 << 8, V + 5});
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], MessageTranslate("DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "));
}

// An item name's "\d[n]" reads n + the item's number; a "\d[" with no "]" after it loses its "\d".
// The long row has thousands of those after the last "]": each once looked for a "]" to the end.
TEST_F(DatabaseCommands, ItemNameNumbers) {
  const std::string unclosed = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += "\\d[";
    return s;
  }();
  // All names belong to item 1, so 1 is added to each number. A number runs to the first "]", and
  // text that is no number counts as 0: "\d[\d[2]" has "\d[2" inside and gives 1. The sum may pass
  // the 32-bit limit, as 2147483648 shows.
  const struct {
    std::string name, expected;
  } cases[] = {
      {"Slot\\d[10]", "Slot11"},
      {"\\d[", "["},
      {"\\d[\\d[2]", "1"},
      {"\\d[3]\\d[", "4["},
      {"a\\d[x]b\\d[-4]", "a1b-3"},
      {"\\d[2147483647]", "2147483648"},
      {"\\d[1]]\\d[x", "2][x"},
      {"A\\d[5]" + unclosed + "z", "A6" + std::string(20000, '[') + "z"},
  };
  for (const auto& c : cases) {
    // The name maps are not rebuilt after this change, so the expected texts hold only if the read
    // takes the name from the definition itself.
    variableDatabase.definitions[0].itemNames[1] = c.name;
    gameVariables.SetString(S + 1, nullptr, "");
    Run({250, 0, -3, 1, kRead, S + 1});
    EXPECT_EQ(gameVariables.GetString(S + 1), c.expected) << c.name.substr(0, 40);
  }
  EXPECT_TRUE(world::reports.empty());
}

// The reports of the read forms and of the write forms not covered above: each names what went wrong
// and leaves the destination as it was.
TEST_F(DatabaseCommands, ReportTextsOfReadsAndWrites) {
  struct Case {
    std::vector<int> args;
    std::vector<std::string> strings;
    std::string firstLine, secondLine;  // "" for the runner's report of a missed database
  };
  // Left untranslated, because TranslateFormat is given the whole format with its ending, not this
  // part alone.
  const std::string tr7 = "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました";
  // Ids such as 1100000002 stand for cells of the variable database, here type 0, row 0, item 2.
  // The two rows with type 9 differ only in the database bits, which must change the database
  // named in the second line.
  const std::vector<Case> cases = {
      {{250, 0, 0, 0, 1, V + 1}, {}, MessageTranslate("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
       TranslateFormat("代入先 %d", {1100000000})},
      {{250, 0, 0, 2, 1, V + 2}, {}, MessageTranslate("DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"), ""},
      {{250, 0, -5, 0, 0, 5}, {}, TranslateFormat("DB操作：データ番号がマイナスです！ => データ %d", {-5}), ""},
      {{250, 0, 0, 0, kDataName, 5}, {"", "", "zz", ""},
       TranslateFormat("【DB操作】 タイプ%d  には以下のデータ名は存在しません", {0}), "zz"},
      {{250, 0, 1, 0, kItemName, 5}, {"", "", "", "zz"},
       TranslateFormat("【DB操作】 タイプ%d データ%d には以下の項目名は存在しません", {0, 1}), "zz"},
      {{250, 0, 0, 0, kRead, S + 1}, {}, MessageTranslate("DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
       TranslateFormat("代入先 %d 代入元 %d", {S + 1, 1100000000})},
      {{250, 0, 0, 2, kRead, V + 5}, {}, TranslateFormat(tr7 + " (%dを%dに)", {1100000002, V + 5}), ""},
      {{250, 0, -3, -3, kRead, V + 5}, {}, TranslateFormat(tr7 + " (タイプ名を%dに)", {V + 5}), ""},
      {{250, 0, 1, -3, kRead, V + 5}, {}, TranslateFormat(tr7 + " (データ名を%dに)", {V + 5}), ""},
      {{250, 0, -3, 1, kRead, V + 5}, {}, TranslateFormat(tr7 + " (項目名を%dに)", {V + 5}), ""},
      {{250, 0, -3, -3, kRead | kTypeName, S + 1}, {"", "Other", "", ""},
       MessageTranslate("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"), std::to_string(S + 1)},
      {{250, 9, -1, 0, kRead, V + 5}, {}, MessageTranslate("DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
       TranslateFormat("可変DB タイプ%d", {9})},
      {{250, 9, -1, 0, kRead | 2 << 8, V + 5}, {}, MessageTranslate("DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
       TranslateFormat("ユーザDB タイプ%d", {9})},
      {{250, 0, 0, 100, kRead, V + 5}, {}, "", ""},  // item 100 would read the next row
      {{250, 100, 0, 0, kRead | 1 << 8, V + 5}, {}, "", ""},
  };
  for (const Case& c : cases) {
    world::reports.clear();
    // Sources for the indirect writes: V + 1 leads to a string and V + 2 to a number, each the
    // wrong kind for the cell it is sent to.
    gameVariables.SetNumber(V + 1, S + 1);
    gameVariables.SetNumber(V + 2, V + 3);
    // Destinations start with values that are neither 0 nor empty, so a failed read that stored a
    // default would show.
    gameVariables.SetNumber(V + 5, 55);
    gameVariables.SetString(S + 1, nullptr, "kept");
    variableDatabase.SetNumber(0, 0, 0, 11);
    variableDatabase.SetString(0, 0, 2, "cell");
    Run(c.args, c.strings);
    SCOPED_TRACE(c.firstLine);
    ASSERT_FALSE(world::reports.empty());
    if (!c.firstLine.empty()) {
      EXPECT_EQ(world::reports[0][0], c.firstLine);
    }
    if (!c.secondLine.empty()) {
      EXPECT_EQ(world::reports[0][1], c.secondLine);
    }
    EXPECT_EQ(Var(5), 55);
    EXPECT_EQ(gameVariables.GetString(S + 1), "kept");
    EXPECT_EQ(Cell(0, 0, 0), 11);
    EXPECT_EQ(variableDatabase.GetString(0, 0, 2), "cell");
  }
}

TEST_F(DatabaseCommands, ResetsBackToTheInitialRows) {
  variableDatabase.ResizeType(0, 8);
  variableDatabase.SetNumber(0, 1, 0, 9);
  // Data -2 resets the whole type: the 8 rows go back to 3 and the changed cell to 0.
  Run({250, 0, -2, 0, 0, 0});
  EXPECT_EQ(variableDatabase.GetDataCount(0), 3);
  EXPECT_EQ(Cell(0, 1, 0), 0);
  variableDatabase.SetNumber(0, 2, 1, 9);
  variableDatabase.SetNumber(0, 1, 1, 9);
  // Item -2 resets a single row. Rows 1 and 2 both hold 9 beforehand, so the 9 left in row 1 shows
  // that the reset stayed within row 2.
  Run({250, 0, 2, -2, 0, 0});
  EXPECT_EQ(Cell(0, 2, 1), 0);
  EXPECT_EQ(Cell(0, 1, 1), 9);
  // A type the start-up load did not know stays as it is.
  variableDatabase.ResizeTypeCount(3);
  variableDatabase.ResizeType(2, 4);
  world::reports.clear();
  Run({250, 2, -2, 0, 0, 0});
  EXPECT_EQ(variableDatabase.GetDataCount(2), 4);
  EXPECT_FALSE(world::reports.empty());
}

TEST_F(DatabaseCommands, FastFormsAgreeWithTheGeneralPath) {
  for (int op : {0, 1, 4, 6}) {
    for (bool fast : {false, true}) {
      // Set again for each path, since the run before has changed the cell; adding 4, for example,
      // leaves 16.
      variableDatabase.SetNumber(0, 1, 0, 12);
      gameVariables.SetNumber(V + 5, 3);
      Program p;
      p.Op({250, 0, 1, 0, op << 4, 4});
      p.Op({250, 0, 1, 0, kRead | op << 4, V + 5});
      commonEventList.resize(1);
      if (fast) world::RunAsCommon(p);
      else world::RunAsMapEvent(p);
      world::reports.clear();
      gameVariables.SetNumber(V + 99, 0);
      SCOPED_TRACE(fast);
      // Expected from a start of 12 and a value of 4: set gives 4, add 16, divide 3, and operation
      // 6 keeps the larger, 12.
      const int cell = op == 0 ? 4 : (op == 1 ? 16 : (op == 4 ? 3 : 12));
      EXPECT_EQ(Cell(0, 1, 0), cell) << op;
    }
  }
}

TEST_F(DatabaseCommands, CsvExportAndImport) {
  variableDatabase.ResizeType(0, 10000);
  for (int r = 0; r < 10000; ++r) {
    variableDatabase.SetNumber(0, r, 0, r);
    variableDatabase.SetString(0, r, 2, "row" + std::to_string(r));
  }
  // In command 251, bit 12 means export and its absence import; argument 5 is the number of rows.
  // Asking for 20,000 of 10,000 rows is allowed and writes those that exist.
  Run({251, 0, 0, 0, 1 << 12, 20000}, {"Export/Party.csv"});
  ASSERT_TRUE(Exists("Export/Party.csv"));
  // Shrinks the type to one row, so the rows checked after the import can only have come from the
  // file.
  variableDatabase.ResizeType(0, 1);
  Run({251, 0, 0, 0, 0, 20000}, {"Export/Party.csv"});
  EXPECT_EQ(variableDatabase.GetDataCount(0), 10000) << "the import grows the type, never past 10,000";
  EXPECT_EQ(Cell(0, 9999, 0), 9999);
  EXPECT_EQ(variableDatabase.GetString(0, 4321, 2), "row4321");
  // Into row 9,990: at most ten rows fit.
  Run({251, 0, 9990, 0, 0, 50}, {"Export/Party.csv"});
  EXPECT_EQ(variableDatabase.GetDataCount(0), 10000);
  // The file's first row, which holds 0, lands on row 9,990 and replaces the 9990 stored there.
  EXPECT_EQ(Cell(0, 9990, 0), 0);

  world::reports.clear();
  // A path that climbs out of the folder, an absolute one and one with a drive letter are each
  // refused with one report.
  for (const char* bad : {"../x.csv", "/tmp/x.csv", "C:x.csv"}) Run({251, 0, 0, 0, 1 << 12, 5}, {bad});
  EXPECT_EQ(world::reports.size(), 3u);
  Run({251, 0, 0, 0, 1 << 12, 0}, {"Export/none.csv"});
  Run({251, 0, 0, 0, 1 << 12, -5}, {"Export/none.csv"});
  Run({251, 1, 5, 0, 1 << 12, 3}, {"Export/none.csv"});  // from row 5 of a 2-row type: -3 rows left
  Run({251, 0, 10001, 0, 1 << 12, 5}, {"Export/none.csv"});
  EXPECT_FALSE(Exists("Export/none.csv")) << "no rows: nothing written";
  Run({251, 0, 0, 0, 3 << 8, 5}, {"Export/x.csv"});
  EXPECT_EQ(world::reports.back()[0], MessageTranslate("DB操作：CSV読み書き　データベース指定がおかしいです"));
}

// A missing file to import is named as the game gave it, never by its place on this disk. The import
// reads twice when the rows may grow the type (once to count, once to store): each read reports.
TEST_F(DatabaseCommands, AMissingCsvIsNamedAsTheGameGaveIt) {
  for (int language : {0, 1}) {
    // Set before the run, because the report's text is put into the current language when it is
    // made.
    uiLanguage = language;
    saves::dataReports.clear();
    Run({251, 0, 0, 0, 0, 5}, {"csv/none.csv"});
    ASSERT_EQ(saves::dataReports.size(), 2u);
    for (const auto& r : saves::dataReports) {
      EXPECT_EQ(r[0], MessageTranslate("読み込みエラー"));
      EXPECT_EQ(r[1], language == 1 ? "Cannot find data file csv/none.csv" : "データファイル csv/none.csv がありません");
    }
  }
  // The language is a global, so it is put back for the tests that follow.
  uiLanguage = 0;
  EXPECT_EQ(variableDatabase.GetDataCount(0), 3) << "nothing imported";
}

TEST_F(DatabaseCommands, RowInsertEraseAndCopy) {
  variableDatabase.SetNumber(0, 1, 0, 11);
  variableDatabase.SetNumber(0, 2, 0, 22);
  // Argument 5 is the number of rows to insert. Old row 1 moves to 3, which is where both its
  // value 11 and its name "b" are then looked for.
  Run({252, 0, 1, 0, 0, 2});  // two rows before row 1
  EXPECT_EQ(variableDatabase.GetDataCount(0), 5);
  EXPECT_EQ(Cell(0, 3, 0), 11);
  EXPECT_EQ(dbNameIndex[0].dataNames[0].at("b"), 3) << "data names shift with their rows";
  // Four rows remain from row 1 on, so a request for 100 erases those four and leaves row 0.
  Run({252, 0, 1, 0, 1 << 12, 100});  // erase: clipped to the rows left
  EXPECT_EQ(variableDatabase.GetDataCount(0), 1);
  Run({252, 0, 5, 0, 1 << 12, 3});  // past the end: nothing
  EXPECT_EQ(variableDatabase.GetDataCount(0), 1);
  variableDatabase.SetNumber(0, 0, 0, 5);
  // For a copy, argument 2 is the target row and argument 5 the source. The type has one row at
  // this point, so it must grow for row 2 to hold the 5.
  Run({252, 0, 2, 0, 2 << 12, 0});  // copy row 0 to row 2
  EXPECT_EQ(Cell(0, 2, 0), 5);

  variableDatabase.ResizeType(1, 9990);
  Run({252, 1, 0, 0, 0, 50});
  EXPECT_EQ(variableDatabase.GetDataCount(1), 10000) << "50 inserted into 9,990 inserts 10";
  Run({252, 1, 0, 0, 0, 5});
  EXPECT_EQ(variableDatabase.GetDataCount(1), 10000);

  world::reports.clear();
  // Bit 8 selects the system database, whose rows this command refuses to insert.
  Run({252, 0, 0, 0, 1 << 8, 1});
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], MessageTranslate("DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"));
  Run({252, 0, 0, 0, 2 << 12, 50000});  // copy from a row that does not exist
  EXPECT_EQ(world::reports.back()[0], MessageTranslate("【DB操作】 データをコピーできませんでした"));
}

}  // namespace
