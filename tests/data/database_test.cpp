// Databases: the model and its access errors, data names, the name index, row operations, the files,
// the variable database's save part and CSV.
#include "data/data_reader.h"
#include "data/game_database.h"
#include "data/save_stream.h"
#include "data_test_support.h"
#include "datawriter/data_writer.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "support/temp_dir.h"

namespace {

using data_test::DataTest;
using data_test::ProgramExit;

// A type with items number, string, number (codes 1000, 2000, 1001) and the given rows.
void AddType(Game_Database& db, const std::string& name, int rows, int mode = 0) {
  // An item code holds the kind in its thousands and the column in the rest: 1000 is number column
  // 0, 2000 is string column 0 and 1001 is number column 1. A row therefore needs two numbers and
  // one string; row 2 holds 20 and 21.
  DbTypeContent t;
  t.itemCodes = {1000, 2000, 1001};
  t.dataNameMode = mode;
  t.rows.assign(static_cast<size_t>(rows), DbDataRow());
  for (int r = 0; r < rows; ++r) {
    t.rows[static_cast<size_t>(r)].numbers = {r * 10, r * 10 + 1};
    t.rows[static_cast<size_t>(r)].strings = {name + "-" + std::to_string(r)};
  }
  // Content and definition are pushed as a pair because both vectors are indexed by type number.
  // Adding one without the other would give later types the wrong names and defaults.
  db.types.push_back(t);
  DbTypeDef d;
  d.typeName = name;
  d.itemNames = {"hp", "label", "mp"};
  d.dataNames.clear();
  // Names use "#" where the string cells use "-", so an assertion can tell whether a name came
  // from the definition or from a cell.
  for (int r = 0; r < rows; ++r) d.dataNames.push_back(name + "#" + std::to_string(r));
  // Defaults are indexed by item, not by column: 9 belongs to item 2, although that item's values
  // sit in number column 1. The 0 fills the slot of the string item.
  d.itemDefaults = {7, 0, 9};
  d.itemTexts = {"", "", ""};
  d.itemTextLists.assign(3, {});
  d.itemNumberLists.assign(3, {});
  db.definitions.push_back(d);
}

// Gives a test three empty global databases and puts the previous contents back afterwards. The
// globals outlive a test, so whole copies are kept here rather than references.
class DatabaseTest : public DataTest {
 protected:
  void SetUp() override {
    // The base runs first, so notices are recorded and a program exit throws before the databases
    // are touched.
    DataTest::SetUp();
    savedUser = userDatabase;
    savedVariable = variableDatabase;
    savedSystem = systemDatabase;
    userDatabase = Game_Database();
    // Assigning a new Game_Database replaces the whole object, so the kind has to be set after it.
    // The kinds here are 0 for user, 1 for variable and 2 for system.
    userDatabase.kind = 0;
    variableDatabase = Game_Database();
    variableDatabase.kind = 1;
    systemDatabase = Game_Database();
    systemDatabase.kind = 2;
  }
  void TearDown() override {
    userDatabase = savedUser;
    variableDatabase = savedVariable;
    systemDatabase = savedSystem;
    DataTest::TearDown();
  }
  Game_Database savedUser, savedVariable, savedSystem;
};

TEST_F(DatabaseTest, CellsByItemCode) {
  AddType(userDatabase, "Items", 3);
  Game_Database& db = userDatabase;
  // Code 1000 gives kind 1 and code 2000 gives kind 2. Item 3 is one past the last item and gives
  // -1 instead of reading outside the list.
  EXPECT_EQ(db.GetItemKind(0, 0), 1);
  EXPECT_EQ(db.GetItemKind(0, 1), 2);
  EXPECT_EQ(db.GetItemKind(0, 3), -1);
  EXPECT_EQ(db.GetNumber(0, 2, 2), 21) << "item 2 is the second number column";
  EXPECT_EQ(db.GetString(0, 1, 1), "Items-1");
  // Reading a cell as the wrong kind yields a fixed substitute but does not count as an access
  // error, which is why dbAccessError and the reports are still checked as empty below.
  EXPECT_EQ(db.GetNumber(0, 1, 1), 0) << "a string item reads 0";
  EXPECT_EQ(db.GetString(0, 1, 0), "<<ERROR>>") << "a number item reads <<ERROR>>";
  EXPECT_EQ(dbAccessError, 0);
  EXPECT_TRUE(notices().reports.empty());
  EXPECT_TRUE(db.SetNumber(0, 1, 2, 55));
  EXPECT_EQ(*db.GetNumberCell(0, 1, 2), 55);
  EXPECT_FALSE(db.SetNumber(0, 1, 1, 5));
  EXPECT_TRUE(db.SetString(0, 1, 1, "new"));
  EXPECT_FALSE(db.SetString(0, 1, 0, "x"));
  EXPECT_EQ(db.GetNumberCell(0, 1, 1), nullptr);
  // The two counters differ for a missing type: the data count is -1, while the item count is 0.
  EXPECT_EQ(db.GetDataCount(1), -1);
  EXPECT_EQ(db.GetItemCount(-1), 0);
  std::string copy;
  std::string out;
  // This overload fills out and also writes the same text through the last pointer.
  db.GetString(out, 0, 1, 1, &copy);
  EXPECT_EQ(copy, "new");
}

TEST_F(DatabaseTest, AccessErrorsAToD) {
  AddType(userDatabase, "Items", 3);
  AddType(systemDatabase, "Sys", 1);
  AddType(variableDatabase, "Var", 2);
  // One row describes a bad access and what both getters must answer for it: number for GetNumber,
  // text for GetString, and lines for the report that either one raises.
  struct Case {
    const char* name;
    Game_Database* db;
    bool emptyVariable;
    int type, data, item;
    int32_t number;
    std::string text;
    std::array<std::string, 3> lines;  // "" where no report is expected
  };
  const std::string tips = "※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません";
  // The default follows the item: missing row 5 gives 9 for item 2 and 7 for item 0, matching the
  // 7, 0, 9 set in AddType. A missing type or item gives 0. In the last case item 3 is the first
  // invalid one, since a type has items 0 to 2.
  const Case cases[] = {
      {"A", &variableDatabase, true, 0, 0, 0, 0, "<<ERROR>>",
       {"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！", tips, "LOC"}},
      {"B user", &userDatabase, false, 4, 0, 0, 0, "<<ERROR>>",
       {"【ユーザDB】エラー：存在しないタイプ番号 4 を読みに行っています", "LOC", ""}},
      {"B system", &systemDatabase, false, -1, 0, 0, 0, "<<ERROR>>",
       {"【システムDB】エラー：存在しないタイプ番号 -1 を読みに行っています", "LOC", ""}},
      {"C user gives the default", &userDatabase, false, 0, 5, 2, 9, "<<ERROR>>",
       {"【ユーザDB】エラー：タイプ 0 に存在しないデータ番号 5 を読みに行っています", "LOC", ""}},
      {"C variable is silent", &variableDatabase, false, 0, 5, 0, 7, "<<ERROR>>", {"", "", ""}},
      {"D", &systemDatabase, false, 0, 0, 3, 0, "<<ERROR>>",
       {"エラー：存在しない内容番号を読みに行っています", "【システムDB】タイプ 0 データ番号0 項目3(Max3種)", "LOC"}},
  };
  for (const auto& c : cases) {
    // Type 0 is missing here too, but a kind 1 database with no types at all must give report A
    // rather than the missing-type report B.
    Game_Database empty;
    empty.kind = 1;
    Game_Database& db = c.emptyVariable ? empty : *c.db;
    // Pass 0 reads a number and pass 1 a string. Both must raise the same report, so reports and
    // flag are cleared before each read; otherwise the second pass would see two reports.
    for (int pass = 0; pass < 2; ++pass) {
      notices().reports.clear();
      dbAccessError = 0;
      if (pass == 0) {
        EXPECT_EQ(db.GetNumber(c.type, c.data, c.item), c.number) << c.name;
      } else {
        EXPECT_EQ(db.GetString(c.type, c.data, c.item), c.text) << c.name;
      }
      if (c.lines[0].empty()) {
        EXPECT_TRUE(notices().reports.empty()) << c.name;
        EXPECT_EQ(dbAccessError, 0) << c.name;
      } else {
        ASSERT_EQ(notices().reports.size(), 1u) << c.name;
        EXPECT_EQ(notices().reports[0], c.lines) << c.name;
        EXPECT_EQ(dbAccessError, 1) << c.name;
      }
    }
  }
  // The variable database answers a missing row of a string item with "" and no error.
  EXPECT_EQ(variableDatabase.GetString(0, 9, 1), "");
  // A write into a variable database without types reports A and stores nothing.
  Game_Database empty;
  // Both writes return true although nothing is stored, so the result alone does not prove that a
  // value arrived. One report per write makes the two counted below.
  notices().reports.clear();
  EXPECT_TRUE(empty.SetNumber(0, 0, 0, 1));
  EXPECT_TRUE(empty.SetString(0, 0, 1, "x"));
  EXPECT_EQ(notices().reports.size(), 2u);
  EXPECT_TRUE(empty.types.empty());
  // Writes outside the database store nothing and never crash.
  EXPECT_FALSE(userDatabase.SetNumber(7, 0, 0, 1));
  EXPECT_FALSE(userDatabase.SetNumber(0, 99, 0, 1));
  EXPECT_FALSE(userDatabase.SetString(0, -1, 1, "x"));
}

TEST_F(DatabaseTest, DataNameModes) {
  Game_Database& db = userDatabase;
  // Mode 0 takes a type's own data names, 1 its first string column, and 2 the names of the type
  // before it. Modes from 10000, 20000 and 30000 point to a system, user or variable type, with
  // the remainder as type number: 30001 is variable type 1. The unmatched mode 777 gives an empty
  // name.
  AddType(db, "T0", 3, 0);
  AddType(db, "T1", 3, 0);
  AddType(db, "T2", 3, 2);
  AddType(db, "T3", 3, 2);
  AddType(db, "T4", 2, 1);
  AddType(db, "T5", 3, 10000);   // system type 0
  AddType(db, "T6", 3, 30001);   // variable type 1 (missing)
  AddType(db, "T7", 3, 777);
  AddType(systemDatabase, "S0", 2, 0);
  AddType(systemDatabase, "S1", 2, 10001);  // refers to itself: no data
  DatabaseBuildNameMaps();
  struct Case {
    int type, data;
    std::string name;
  };
  // Type 3 passes through type 2 to reach type 1, so its row 2 is "T1#2". Type 5 has three rows
  // but borrows names from a system type with two, so row 1 resolves and row 2 has no data.
  const Case cases[] = {
      {0, 1, "T0#1"},        {3, 2, "T1#2"} /* types 2 and 3 take type 1 */,
      {2, 0, "T1#0"},        {4, 1, "T4-1"},  {5, 1, "S0#1"},  {5, 2, "×NoData"},
      {6, 0, "×NoData"},     {7, 0, ""},      {8, 0, "×NoData"}, {0, 3, "×NoData"},
      {-1, 0, "×NoData"},
  };
  for (const auto& c : cases) EXPECT_EQ(db.GetDataName(c.type, c.data), c.name) << c.type << "/" << c.data;
  EXPECT_EQ(systemDatabase.GetDataName(1, 0), "×NoData") << "a mode whose target has the same mode";

  // A longer cycle ends in the loop error at depth 51.
  Game_Database& sys = systemDatabase;
  // The two modes differ, so the same-mode check that stops a type pointing at itself does not
  // catch this pair. The lookup bounces between system 0 and user 0 until the depth limit ends it.
  sys.types[0].dataNameMode = 20000;  // system 0 -> user 0
  db.types[0].dataNameMode = 10000;   // user 0 -> system 0
  EXPECT_EQ(db.GetDataName(0, 0), "×LoopError");
  // A type with no string column has empty names in mode 1.
  db.types[4].itemCodes = {1000};
  // The rows lose their strings together with the string item code, keeping the cells in step with
  // the item list.
  for (auto& row : db.types[4].rows) row.strings.clear();
  EXPECT_EQ(db.GetDataName(4, 0), "");
  // Definitions shorter than the types and data names longer than the rows stay in bounds.
  db.definitions.resize(2);
  // The type still has three rows, but row 40 answers with an empty name instead of "×NoData": the
  // bound in mode 0 is the length of the name list, not the row count.
  db.definitions[1].dataNames.resize(50);
  EXPECT_EQ(db.GetDataName(1, 40), "");
  EXPECT_EQ(db.GetDataName(3, 0), "×NoData");
  std::string name;
  db.GetTypeName(name, 5);
  EXPECT_EQ(name, "×NoData");
  db.GetItemName(name, 0, 3);
  EXPECT_EQ(name, "×NoData");
}

TEST_F(DatabaseTest, NameIndexAndShift) {
  AddType(variableDatabase, "V", 2);
  AddType(userDatabase, "Same", 3);
  AddType(userDatabase, "Same", 1);
  userDatabase.definitions[0].dataNames[2] = "Same#0";  // two rows named alike
  userDatabase.definitions[0].itemNames[2] = "hp";
  DatabaseBuildNameMaps();
  // The index slots are not ordered like the kind values: the variable database (kind 1) is in
  // slot 0 and the user database (kind 0) in slot 2.
  EXPECT_EQ(dbNameIndex[0].typeNames.at("V"), 0);
  EXPECT_EQ(dbNameIndex[2].typeNames.at("Same"), 0) << "the lowest number wins";
  EXPECT_EQ(dbNameIndex[2].dataNames[0].at("Same#0"), 0);
  EXPECT_EQ(dbNameIndex[2].itemNames[0].at("hp"), 0);
  EXPECT_EQ(userDatabase.systemDb, &systemDatabase);

  auto& names = dbNameIndex[1].dataNames;
  // The slot is filled by hand with n0 to n7 mapped to 0 to 7, so the shift is tested on the index
  // alone, without moving rows.
  names.assign(1, {});
  for (int i = 0; i < 8; ++i) names[0]["n" + std::to_string(i)] = i;
  // Shifting by -2 from row 3 models erasing two rows. Rows 3 and 4 would land at 1 and 2, below
  // the start, and become -1; row 5 moves to 3, 6 to 4 and 7 to 5. Rows 0 to 2 lie before the
  // start and stay.
  DatabaseShiftDataNames(1, 0, 3, -2);
  const int expected[] = {0, 1, 2, -1, -1, 3, 4, 5};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(names[0].at("n" + std::to_string(i)), expected[i]) << i;
  // A positive shift opens a gap: n7, now at 5, moves to 8, while n5 at 3 lies before row 4 and
  // stays.
  DatabaseShiftDataNames(1, 0, 4, 3);
  EXPECT_EQ(names[0].at("n7"), 8);
  EXPECT_EQ(names[0].at("n5"), 3);
  DatabaseShiftDataNames(1, 5, 0, 1);  // no such type: nothing happens
}

TEST_F(DatabaseTest, RowOperationsOfTheVariableDatabase) {
  AddType(variableDatabase, "V", 3);
  Game_Database& db = variableDatabase;
  // The arguments are type, position and count. Two new rows land at 1 and 2, so the old row 1,
  // whose first number is 10, moves to row 3.
  ASSERT_TRUE(VariableDbInsertRows(0, 1, 2));
  EXPECT_EQ(db.GetDataCount(0), 5);
  EXPECT_EQ(db.GetNumber(0, 1, 0), 7) << "new rows take the item defaults";
  EXPECT_EQ(db.GetNumber(0, 2, 2), 9);
  EXPECT_EQ(db.GetNumber(0, 3, 0), 10);
  // The type has 5 rows, so it first grows to 8 and then gains the inserted row, which makes 9.
  ASSERT_TRUE(VariableDbInsertRows(0, 8, 1)) << "inserting past the end grows the type first";
  EXPECT_EQ(db.GetDataCount(0), 9);
  // 9991 more rows bring the type to exactly 10000, the largest accepted count. The next insert is
  // refused even for a single row.
  EXPECT_TRUE(VariableDbInsertRows(0, 0, 10000 - 9));
  EXPECT_FALSE(VariableDbInsertRows(0, 0, 1)) << "10,001 rows";
  EXPECT_FALSE(VariableDbInsertRows(0, 0, 2147483647)) << "no wrap in the sum";
  EXPECT_FALSE(VariableDbInsertRows(0, -1, 1));
  EXPECT_FALSE(VariableDbInsertRows(3, 0, 1));

  db.ResizeType(0, 3);
  // A count that runs past the end is cut to the rows that exist, so erasing 100 rows from row 1
  // of 3 leaves one. Starting at the end, as in the second call, fails instead.
  EXPECT_TRUE(VariableDbEraseRows(0, 1, 100));
  EXPECT_EQ(db.GetDataCount(0), 1);
  EXPECT_FALSE(VariableDbEraseRows(0, 1, 1));

  db.SetNumber(0, 0, 2, 1);
  // The target comes before the source. Copying row 0 to row 9999 grows the type to 10000 rows,
  // and the 1 set just above shows which way the copy went.
  EXPECT_TRUE(VariableDbCopyRow(0, 9999, 0));
  EXPECT_EQ(db.GetDataCount(0), 10000);
  EXPECT_EQ(db.GetNumber(0, 9999, 2), 1);
  EXPECT_FALSE(VariableDbCopyRow(0, 10000, 0));
  EXPECT_FALSE(VariableDbCopyRow(0, 5, 10000));

  db.SetNumber(0, 5, 0, 99);
  db.SetString(0, 5, 1, "x");
  VariableDbInitRow(0, 5);
  EXPECT_EQ(db.GetNumber(0, 5, 0), 7);
  EXPECT_EQ(db.GetString(0, 5, 1), "");
  notices().reports.clear();
  // Type and row are checked independently, so one call with both wrong yields two reports.
  VariableDbInitRow(4, -1);
  ASSERT_EQ(notices().reports.size(), 2u);
  EXPECT_EQ(notices().reports[0][0], "DB初期化:初期化しようとしたタイプ番号4がありません");
  EXPECT_EQ(notices().reports[1][0], "DB初期化:初期化しようとしたデータ番号 -1 はマイナスです");
  notices().reports.clear();
  // A row above the range and a negative type are ignored without a report, unlike the missing
  // type 4 and the negative row above.
  VariableDbInitRow(0, 20000);
  VariableDbInitRow(-1, 0);
  EXPECT_TRUE(notices().reports.empty());

  db.ResizeType(7, 1);
  ASSERT_EQ(notices().reports.size(), 1u);
  EXPECT_EQ(notices().reports[0][0], "このDBにタイプ7は存在しません、対象DBを間違えていないかご確認下さい");
}

TEST_F(DatabaseTest, TypeCountAndItemExtension) {
  Game_Database& db = variableDatabase;
  AddType(db, "V", 2);
  // Growing the type count must grow the definitions as well. An added type starts with one row
  // and name mode 0.
  db.ResizeTypeCount(3);
  ASSERT_EQ(db.GetTypeCount(), 3);
  EXPECT_EQ(db.definitions.size(), 3u);
  EXPECT_EQ(db.GetDataCount(2), 1);
  EXPECT_EQ(db.types[2].dataNameMode, 0);
  // The kinds 1, 2, 1 repeat the existing items; the extra 2 and 1 take the next free column of
  // their kind, giving codes 2001 and 1002. Existing rows get the default 42 in the new number
  // cell and keep their old values, such as the 11 checked below.
  db.ExtendItems(0, {1, 2, 1, 2, 1}, 5, {0, 0, 0, 0, 42});
  EXPECT_EQ(db.types[0].itemCodes, (std::vector<int32_t>{1000, 2000, 1001, 2001, 1002}));
  EXPECT_EQ(db.GetNumber(0, 1, 4), 42);
  EXPECT_EQ(db.GetString(0, 1, 3), "");
  EXPECT_EQ(db.GetNumber(0, 1, 2), 11);
  db.ResizeTypeCount(1);
  EXPECT_EQ(db.GetTypeCount(), 1);
  EXPECT_EQ(db.definitions.size(), 1u);
}

class DatabaseFileTest : public DatabaseTest {
 protected:
  // Holds two types with different name modes plus a memo, a kind byte and item lists, so a field
  // lost while writing or loading shows up. The non-ASCII type name makes the two text encodings
  // produce different bytes.
  static Game_Database Sample() {
    Game_Database db;
    AddType(db, "アルファ", 3, 0);
    AddType(db, "Beta", 2, 1);
    db.definitions[0].memo = "memo";
    db.definitions[0].itemKindBytes[2] = 5;
    db.definitions[0].itemTextLists[1] = {"a", "b"};
    db.definitions[0].itemNumberLists[2] = {4, 5};
    return db;
  }
};

TEST_F(DatabaseFileTest, RoundTripInEveryFormVersionAndEncoding) {
  for (DataHeaderForm form : {DataHeaderForm::Plain, DataHeaderForm::Ptk, DataHeaderForm::Scrambled}) {
    for (bool utf8 : {false, true}) {
      for (uint8_t version : {0xC0, 0xC2}) {
        for (uint8_t key : {0x21, 0x80, 0xFF}) {
          DataWriteOptions o;
          o.form = form;
          o.utf8 = utf8;
          o.seeds = {1, 0, 4};
          // The first byte of the block is the key that the loaded database must report as
          // projectKey; the other forms must leave it 0.
          o.ptkBlock = {key, 0x10};
          const DatabaseFiles files = DatabaseWrite(Sample(), o, version);
          Game_Database db;
          SCOPED_TRACE(std::to_string(static_cast<int>(form)) + " " + std::to_string(utf8) + " " +
                       std::to_string(version) + " " + std::to_string(key));
          ASSERT_TRUE(db.LoadBytes(files.dat, files.project, "DataBase"));
          EXPECT_EQ(dbFormatVersion, version);
          EXPECT_EQ(db.projectKey, form == DataHeaderForm::Ptk ? key : 0);
          ASSERT_EQ(db.GetTypeCount(), 2);
          EXPECT_EQ(db.types[1].dataNameMode, 1);
          EXPECT_EQ(db.GetNumber(0, 2, 2), 21);
          EXPECT_EQ(db.GetString(0, 1, 1), "アルファ-1");
          ASSERT_EQ(db.definitions.size(), 2u);
          EXPECT_EQ(db.definitions[0].typeName, "アルファ");
          EXPECT_EQ(db.definitions[0].memo, "memo");
          EXPECT_EQ(db.definitions[0].dataNames[2], "アルファ#2");
          EXPECT_EQ(db.definitions[0].itemNames[1], "label");
          // Version 0xC0 comes back with zero defaults even though the sample sets 7, 0, 9. The
          // kind bytes and item lists are compared just for 0xC2.
          if (version == 0xC0) {
            EXPECT_EQ(db.definitions[0].itemDefaults, (std::vector<int32_t>{0, 0, 0}));
          } else {
            EXPECT_EQ(db.definitions[0].itemDefaults, (std::vector<int32_t>{7, 0, 9}));
            EXPECT_EQ(db.definitions[0].itemKindBytes[2], 5);
            EXPECT_EQ(db.definitions[0].itemTextLists[1], (std::vector<std::string>{"a", "b"}));
            EXPECT_EQ(db.definitions[0].itemNumberLists[2], (std::vector<int32_t>{4, 5}));
          }
          // The key matters to the Ptk form alone, so the other forms run once per encoding and
          // version. That makes 5 form and key pairs times 4, or 20 round trips.
          if (form != DataHeaderForm::Ptk) break;
        }
      }
    }
  }
  EXPECT_TRUE(notices().boxes.empty());
  EXPECT_TRUE(notices().reports.empty());
}

TEST_F(DatabaseFileTest, RefusedFiles) {
  const DatabaseFiles files = DatabaseWrite(Sample(), {});
  // First version byte wrong: silently empty.
  std::vector<uint8_t> dat = files.dat;
  // Byte 10 holds the first version byte in the default form written above. It is checked before
  // any type is read, hence the count of 0.
  dat[10] = 0xBF;
  Game_Database a;
  EXPECT_FALSE(a.LoadBytes(dat, files.project, "DataBase"));
  EXPECT_EQ(a.GetTypeCount(), 0);
  EXPECT_TRUE(notices().boxes.empty());
  EXPECT_TRUE(notices().reports.empty());

  // Second version byte wrong: the types stay, no definitions.
  dat = files.dat;
  // The second version byte is the last byte of the file, so the types have already been read when
  // it fails. This path shows a message box, while the damaged bodies below go through the error
  // report.
  dat.back() = 0x00;
  Game_Database b;
  EXPECT_FALSE(b.LoadBytes(dat, files.project, "BasicData/DataBase"));
  EXPECT_EQ(b.GetTypeCount(), 2);
  EXPECT_TRUE(b.definitions.empty());
  ASSERT_EQ(notices().boxes.size(), 1u);
  EXPECT_EQ(notices().boxes[0].first, "MsgBox");
  EXPECT_EQ(notices().boxes[0].second, "データベースファイル\nBasicData/DataBaseが\n破損しているか、バージョンが古い可能性があります。");

  // Bodies that run past their end or hold codes out of order are refused and reported.
  Game_Database badCodes = Sample();
  // The second number item must carry code 1001; 1005 skips columns and makes the loader refuse
  // the body.
  badCodes.types[0].itemCodes = {1000, 2000, 1005};
  Game_Database hugeRows = Sample();
  std::vector<std::pair<const char*, std::vector<uint8_t>>> broken;
  broken.emplace_back("cut", std::vector<uint8_t>(files.dat.begin(), files.dat.end() - 9));
  broken.emplace_back("item code out of order", DatabaseWrite(badCodes, {}).dat);
  // During play (the test-play reload) the report is shown and play goes on without the data.
  runtimeState.gameState = 1;
  // Reports are cleared per file so that exactly one must come from each load. A refused body
  // leaves no types behind, unlike the wrong trailing version byte above.
  for (const auto& [name, bytes] : broken) {
    notices().reports.clear();
    Game_Database db;
    EXPECT_FALSE(db.LoadBytes(bytes, files.project, "DataBase")) << name;
    EXPECT_EQ(db.GetTypeCount(), 0) << name;
    ASSERT_EQ(notices().reports.size(), 1u) << name;
    EXPECT_EQ(notices().reports[0][0], "データベースファイル\nDataBaseが\n破損しているか、バージョンが古い可能性があります。");
  }
  notices().reports.clear();
  Game_Database c;
  EXPECT_FALSE(c.LoadBytes(files.dat, std::vector<uint8_t>(files.project.begin(), files.project.end() - 3), "DataBase"));
  EXPECT_EQ(notices().reports.size(), 1u) << "a cut .project";
  // Before the game runs, the report is followed by the end of the program.
  runtimeState.gameState = 0;
  notices().reports.clear();
  // The exit hook throws ProgramExit, so LoadBytes does not return here and ADD_FAILURE is reached
  // only if the exit was skipped.
  try {
    Game_Database e;
    e.LoadBytes(broken[0].second, files.project, "DataBase");
    ADD_FAILURE() << "the program should end";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(notices().reports.size(), 1u);

  // A missing file shows its box and ends the program with code 1.
  const std::string saved = dataFolder;
  // The folder is a plain prefix to the file name, so it needs its closing slash. The old value is
  // put back after the catch, since the global outlives the test.
  dataFolder = "/nonexistent/";
  Game_Database d;
  try {
    d.Load("BasicData/DataBase");
    ADD_FAILURE();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  dataFolder = saved;
  EXPECT_EQ(notices().boxes.back().first, "読み込みエラー");
  EXPECT_NE(notices().boxes.back().second.find("/nonexistent/BasicData/DataBase.dat"), std::string::npos);
}

TEST_F(DatabaseFileTest, LoadAllFromAFolder) {
  pyrel_test::TempDir dir;
  const std::string saved = dataFolder;
  dataFolder = dir.path().string() + "/";
  DataWriteOptions ptk;
  ptk.form = DataHeaderForm::Ptk;
  ptk.ptkBlock = {0x33};
  DataWriteOptions ptkVariable = ptk;
  // User and variable files use different keys, so mixing them up would show in variableProjectKey
  // or in the names read from the file.
  ptkVariable.ptkBlock = {0x9A};  // the variable database's own key
  Game_Database sys = Sample();
  // Two more types bring the system database to types 0 to 3, so the whole range that gets spare
  // rows exists: 2 rows become 12, while type 0 keeps its 3.
  for (int i = 0; i < 2; ++i) AddType(sys, "S", 2);
  const DatabaseFiles s = DatabaseWrite(sys, {});
  const DatabaseFiles u = DatabaseWrite(Sample(), ptk);
  const DatabaseFiles v = DatabaseWrite(Sample(), ptkVariable);
  dir.Write("BasicData/SysDataBase.dat", s.dat);
  dir.Write("BasicData/SysDataBase.project", s.project);
  dir.Write("BasicData/DataBase.dat", u.dat);
  dir.Write("BasicData/DataBase.project", u.project);
  dir.Write("BasicData/CDataBase.dat", v.dat);
  dir.Write("BasicData/CDataBase.project", v.project);
  DatabaseLoadAll(false);
  DatabaseBuildNameMaps();
  EXPECT_EQ(systemDatabase.kind, 2);
  EXPECT_EQ(userDatabase.kind, 0);
  EXPECT_EQ(variableDatabase.kind, 1);
  EXPECT_EQ(systemDatabase.GetDataCount(1), 12) << "types 1 to 3 get 10 spare rows";
  EXPECT_EQ(systemDatabase.GetDataCount(3), 12);
  EXPECT_EQ(systemDatabase.GetDataCount(0), 3);
  EXPECT_EQ(variableProjectKey, 0x9A);
  EXPECT_EQ(variableDatabase.definitions[0].typeName, "アルファ");
  // Loading also records the initial shape of the variable database: rows per type, item kinds and
  // defaults. The kinds 1, 2, 1 come from the codes 1000, 2000, 1001.
  ASSERT_EQ(variableDbInitial.dataCounts.size(), 2u);
  EXPECT_EQ(variableDbInitial.dataCounts[0], 3);
  EXPECT_EQ(variableDbInitial.itemKinds[0], (std::vector<uint8_t>{1, 2, 1}));
  EXPECT_EQ(variableDbInitial.itemDefaults[0], (std::vector<int32_t>{7, 0, 9}));

  // The save part: written, then read back with the ".project" deciphered by the variable
  // database's own key; rows saved before the game added items gain them with their defaults.
  Game_Database saved2 = variableDatabase;
  // Imitates an older save by removing item 1001 from type 1. The rows shrink with the codes so
  // that the content stays consistent when written.
  saved2.types[1].itemCodes = {1000, 2000};
  for (auto& row : saved2.types[1].rows) {
    row.numbers.resize(1);
    row.strings.resize(1);
  }
  saved2.types[0].rows[1].strings[0] = "changed";
  // The first pass only counts, which gives the size for the buffer of the second. Both passes
  // must end at the same position, and the 100 spare bytes are cut off before the data is read
  // back.
  saveStream.BeginCount();
  saved2.DatabaseSaveVariable();
  const int size = saveStream.position;
  saveStream.BeginWrite(size + 100);
  saved2.DatabaseSaveVariable();
  EXPECT_EQ(saveStream.position, size);
  const std::vector<uint8_t> part(saveStream.buffer.begin(), saveStream.buffer.begin() + size);
  EXPECT_EQ(part[0], 111);

  saveStream.BeginRead(part, kSaveVersion, true);
  Game_Database back;
  ASSERT_TRUE(back.DatabaseLoadVariable());
  EXPECT_FALSE(saveStream.overflow);
  EXPECT_EQ(back.GetString(0, 1, 1), "changed");
  EXPECT_EQ(back.definitions.size(), 2u);
  EXPECT_EQ(back.definitions[1].typeName, "Beta");
  EXPECT_EQ(back.types[1].itemCodes, (std::vector<int32_t>{1000, 2000, 1001}));
  // The saved first column survives and the regained one takes the item default: row 1 reads 10
  // and 9, not 10 and 11, because the 11 was removed before saving.
  EXPECT_EQ(back.types[1].rows[0].numbers, (std::vector<int32_t>{0, 9}));
  EXPECT_EQ(back.types[1].rows[1].numbers, (std::vector<int32_t>{10, 9}));

  // Every cut of the part runs out with the overflow mark.
  for (size_t cut = 0; cut < part.size(); cut += 7) {
    saveStream.BeginRead(std::vector<uint8_t>(part.begin(), part.begin() + static_cast<long>(cut)), kSaveVersion, true);
    Game_Database partial;
    EXPECT_FALSE(partial.DatabaseLoadVariable()) << cut;
    EXPECT_TRUE(saveStream.overflow) << cut;
  }
  dataFolder = saved;
}

TEST_F(DatabaseTest, CsvExportBytes) {
  Game_Database& db = userDatabase;
  DbTypeContent t;
  t.itemCodes = {1000, 2000};
  t.rows.resize(2);
  t.rows[0].numbers = {5};
  t.rows[0].strings = {"plain"};
  t.rows[1].numbers = {-12};
  t.rows[1].strings = {"say \"hi\""};
  db.types.push_back(t);
  DbTypeDef d;
  d.itemNames = {"num", "text"};
  db.definitions.push_back(d);
  // The arguments are type, first row and row count. The output starts with a UTF-8 byte order
  // mark and a header of item names. Cells end with a comma, including the last one; texts are
  // quoted with inner quotes doubled, numbers stay bare, and lines end in CR LF.
  EXPECT_EQ(db.DatabaseCsvText(0, 0, 2),
            "\xEF\xBB\xBF\"num\",\"text\",\r\n5,\"plain\",\r\n-12,\"say \"\"hi\"\"\",\r\n");

  // The runtime's own export imports back unchanged.
  const std::string text = db.DatabaseCsvText(0, 0, 2);
  // Row 1 is blanked first, so the values compared after the import can only have come from the
  // text.
  db.SetString(0, 1, 1, "");
  db.SetNumber(0, 1, 0, 0);
  EXPECT_EQ(db.DatabaseCsvParse(data_test::Bytes(text), 0, 0, 2, true), 2);
  EXPECT_EQ(db.GetString(0, 1, 1), "say \"hi\"");
  EXPECT_EQ(db.GetNumber(0, 1, 0), -12);

  pyrel_test::TempDir dir;
  const std::string path = (dir.path() / "out.csv").string();
  EXPECT_TRUE(db.DatabaseCsvWrite(path, 0, 0, 2));
  EXPECT_EQ(dir.Read("out.csv"), text);
  // The failed write returns false and adds no report; the single report counted below belongs to
  // the failed read.
  EXPECT_FALSE(db.DatabaseCsvWrite((dir.path() / "no/such/folder/x.csv").string(), 0, 0, 1));
  EXPECT_EQ(db.DatabaseCsvRead((dir.path() / "missing.csv").string(), 0, 0, 1, true), 0);
  ASSERT_EQ(notices().reports.size(), 1u);
  EXPECT_EQ(notices().reports[0][0], "読み込みエラー");
}

TEST_F(DatabaseTest, CsvImportMatrix) {
  Game_Database& db = userDatabase;
  DbTypeContent t;
  t.itemCodes = {1000, 2000, 2001, 1001};
  t.rows.assign(3, DbDataRow());
  for (auto& row : t.rows) {
    // -1 and "old" mark untouched cells, which tells a cell the import skipped from one it set to
    // 0 or an empty text.
    row.numbers = {-1, -1};
    row.strings = {"old", "old"};
  }
  db.types.push_back(t);
  db.definitions.emplace_back();
  struct Case {
    const char* name;
    std::string csv;
    int rowCount;
    int expected;
    int32_t n0;
    std::string s0, s1;
    int32_t n1;
  };
  // A comma or line feed closes a cell, and an unclosed one stores nothing: "8" at the end of the
  // data leaves -1, while the same place followed by a line feed would be stored. An empty cell
  // closed by its comma stores 0 or "". The first line is a header and not counted, yet text
  // without a line feed still counts as 1.
  const Case cases[] = {
      {"matrix row", "h\n5,\"a\"\"b\",c,,\n", 3, 1, 5, "a\"b", "c", 0},
      {"empty last cell without its comma", "h\n5,\"a\",c,\n", 3, 1, 5, "a", "c", -1},
      {"LF inside quotes", "h\n1,\"x\ny\",,2\n", 3, 1, 1, "x\r\ny", "", 2},
      {"no LF at all", "5,\"a\",b,1", 3, 1, -1, "old", "old", -1},
      {"header only", "h\n", 3, 0, -1, "old", "old", -1},
      {"last cell without line break", "h\n7,\"q\",r,8", 3, 1, 7, "q", "r", -1},
      {"stops at rowCount", "h\n1,,,,\n2,,,,\n3,,,,\n", 1, 1, 1, "", "", 0},
      {"cells beyond the items dropped", "h\n1,\"a\",b,2,3,4\n", 3, 1, 1, "a", "b", 2},
      {"BOM skipped", "\xEF\xBB\xBFh\n9,,,,\n", 3, 1, 9, "", "", 0},
      {"text code kept whole", std::string("h\n0,\"\x01\x03\x05\x06z\",,,\n"), 3, 1, 0, "\x01\x03\x05\x06z", "", 0},
      {"code at the very end", std::string("h\n0,\x01\x0F", 4), 3, 1, 0, "old", "old", -1},
      {"number too large", "h\n99999999999,,,,\n", 3, 1, 2147483647, "", "", 0},
      {"CR ignored", "h\r\n4,\"s\",t,6\r\n", 3, 1, 4, "s", "t", 6},
  };
  for (const auto& c : cases) {
    // The rows are shared by the cases, so the markers are set again before each one.
    for (auto& row : db.types[0].rows) {
      row.numbers = {-1, -1};
      row.strings = {"old", "old"};
    }
    // With false as the last argument the parser just counts rows. It must give the same number as
    // the storing call that follows.
    EXPECT_EQ(db.DatabaseCsvParse(data_test::Bytes(c.csv), 0, 0, c.rowCount, false), c.expected) << c.name;
    EXPECT_EQ(db.types[0].rows[0].strings[0], "old") << c.name << ": counting stores nothing";
    EXPECT_EQ(db.DatabaseCsvParse(data_test::Bytes(c.csv), 0, 0, c.rowCount, true), c.expected) << c.name;
    EXPECT_EQ(db.GetNumber(0, 0, 0), c.n0) << c.name;
    EXPECT_EQ(db.GetString(0, 0, 1), c.s0) << c.name;
    EXPECT_EQ(db.GetString(0, 0, 2), c.s1) << c.name;
    EXPECT_EQ(db.GetNumber(0, 0, 3), c.n1) << c.name;
  }
  // Rows follow from firstRow; rows beyond the data count store nothing.
  EXPECT_EQ(db.DatabaseCsvParse(data_test::Bytes("h\n1,,,\n2,,,\n3,,,\n"), 0, 1, 3, true), 3);
  // Three lines are counted, but only rows 1 and 2 exist from the start row on. The third value is
  // dropped and the type does not grow, so the result may exceed the number of rows stored.
  EXPECT_EQ(db.GetNumber(0, 1, 0), 1);
  EXPECT_EQ(db.GetNumber(0, 2, 0), 2);
  EXPECT_EQ(db.GetDataCount(0), 3);
}

}  // namespace

namespace {

// Adds nothing to DatabaseTest; it gives the encoding tests a suite name of their own.
class CsvEncodingTest : public DatabaseTest {};

TEST_F(CsvEncodingTest, CodePageFileIsConvertedAndUtf8KeptAsIs) {
  Game_Database& db = userDatabase;
  DbTypeContent t;
  // No rows are assigned, yet row 0 is read below and an import does not add rows. The test relies
  // on a new DbTypeContent starting with one.
  t.itemCodes = {2000};
  db.types.push_back(t);
  db.definitions.emplace_back();
  // "日本" in CP932 is not valid UTF-8: the file is taken as the game's code page.
  const std::string cp932 = "h\n\"\x93\xFA\x96\x7B\",\n";
  // The quoted text begins with byte 0x93, which in UTF-8 can only continue a character. That
  // makes the whole file invalid as UTF-8 and leads to the conversion.
  EXPECT_EQ(db.DatabaseCsvParse(data_test::Bytes(cp932), 0, 0, 1, true), 1);
  EXPECT_EQ(db.GetString(0, 0, 0), "日本");
  // Valid UTF-8 is stored unconverted. The text differs from the first import, so a value left
  // over from it would fail the comparison.
  EXPECT_EQ(db.DatabaseCsvParse(data_test::Bytes("h\n\"日本語\",\n"), 0, 0, 1, true), 1);
  EXPECT_EQ(db.GetString(0, 0, 0), "日本語");
}

}  // namespace
