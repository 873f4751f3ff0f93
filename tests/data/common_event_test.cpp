// CommonEvent.dat and ".common" files: round trips, section markers, ids, conditions and failures.
#include "data/common_event.h"
#include "data_test_support.h"
#include "datawriter/data_writer.h"
#include "core/globals.h"
#include "support/temp_dir.h"

namespace {

using data_test::DataTest;

class CommonEventTest : public DataTest {
 protected:
  // Fills the optional sections with values that differ from those of a default event, so a test
  // can tell a section that was read from one left alone.
  static Game_CommonEvent Full(const std::string& name) {
    Game_CommonEvent e;
    // Deliberately unlike any list position used in the tests, because loading replaces the stored
    // id with the index.
    e.id = 57;
    e.name = name;
    e.startByte = 0x31;
    e.conditionVariable = 1000005;
    e.conditionValue = -9;
    e.optionByteA = 4;
    e.optionByteB = 5;
    // Only the first command gets contents; the second stays default and must come back with code
    // -1.
    e.commands.resize(2);
    e.commands[0].args = {101, 1};
    e.commands[0].strings = {"ｱｲｳ 行"};
    e.byteList = {7, 8};
    e.memo = "メモ ①";
    // Twelve names, one more than the 11 an event keeps when section A is not read, so the size
    // alone shows whether it was. The six argDefaults below work the same way against 5.
    e.argNames = std::vector<std::string>(12, "arg");
    e.argKinds = std::vector<uint8_t>(10, 2);
    e.argChoiceTexts[3] = {"yes", "no"};
    e.argChoiceValues[4] = {1, 2, 3};
    e.argDefaults = {9, 8, 7, 6, 5, 4};
    e.sectionBValue = 44;
    e.selfVarNames[99] = "last self";
    e.sectionCText = "section C";
    e.returnText = "return";
    e.returnSelfVariable = 12;
    return e;
  }
};

// Writes the list and loads it again for each pair of header form and text encoding, then checks
// the middle event: a record read too short or too long before it would shift its fields. The
// default event at the end shows that an unfilled one can be stored as well.
TEST_F(CommonEventTest, RoundTripInEveryFormAndEncoding) {
  const std::vector<Game_CommonEvent> list = {Full("First"), Full("Second"), Game_CommonEvent()};
  const DataHeaderForm forms[] = {DataHeaderForm::Plain, DataHeaderForm::Ptk, DataHeaderForm::Scrambled};
  for (DataHeaderForm form : forms) {
    for (bool utf8 : {false, true}) {
      DataWriteOptions o;
      o.form = form;
      o.utf8 = utf8;
      o.seeds = {1, 2, 3};
      ASSERT_TRUE(CommonEventLoadBytes(CommonEventFileWrite(list, o), "ce.dat"));
      ASSERT_EQ(commonEventList.size(), 3u);
      const Game_CommonEvent& e = commonEventList[1];
      EXPECT_EQ(e.id, 1) << "the stored id 57 becomes the index";
      EXPECT_EQ(e.name, "Second");
      EXPECT_EQ(e.startByte, 0x31);
      EXPECT_EQ(e.conditionVariable, 1000005);
      EXPECT_EQ(e.conditionValue, -9);
      EXPECT_EQ(e.optionByteB, 5);
      ASSERT_EQ(e.commands.size(), 2u);
      EXPECT_EQ(e.commands[0].strings[0], "ｱｲｳ 行");
      EXPECT_EQ(e.commands[1].GetCode(), -1);
      EXPECT_EQ(e.byteList, (std::vector<uint8_t>{7, 8}));
      EXPECT_EQ(e.memo, "メモ ①");
      EXPECT_EQ(e.argNames.size(), 12u);
      EXPECT_EQ(e.argChoiceTexts[3], (std::vector<std::string>{"yes", "no"}));
      EXPECT_EQ(e.argChoiceValues[4], (std::vector<int32_t>{1, 2, 3}));
      EXPECT_EQ(e.argDefaults.size(), 6u);
      EXPECT_EQ(e.sectionBValue, 44);
      EXPECT_EQ(e.selfVarNames[99], "last self");
      EXPECT_EQ(e.sectionCText, "section C");
      EXPECT_EQ(e.returnText, "return");
      EXPECT_EQ(e.returnSelfVariable, 12);
      EXPECT_TRUE(notices().boxes.empty());
      EXPECT_TRUE(notices().reports.empty());
    }
  }
}

// Each case writes one full event up to lastSection, with some marker bytes replaced, and tells
// from the loaded fields which sections were read. An unexpected nonzero marker only warns, while
// a 0 in the first or second marker makes the load fail.
TEST_F(CommonEventTest, SectionMarkers) {
  struct Case {
    const char* name;
    int lastSection;
    // A value of -1 keeps the byte the writer would choose; other values replace the marker at
    // that position.
    std::array<int, 5> markers;
    bool loads;
    int warnings;
    bool hasArgs;       // section A was read
    bool hasSelfNames;  // section B was read
    bool hasReturn;     // section D was read
  };
  const Case cases[] = {
      {"0x8E ends after the memo", 0, {-1, -1, -1, -1, -1}, true, 0, false, false, false},
      {"0x8F after A ends", 1, {-1, -1, -1, -1, -1}, true, 0, true, false, false},
      {"0x90 after A opens B", 2, {-1, -1, -1, -1, -1}, true, 0, true, true, false},
      {"all sections", 4, {-1, -1, -1, -1, -1}, true, 0, true, true, true},
      {"0x8F also opens A", 1, {0x8F, -1, -1, -1, -1}, true, 0, true, false, false},
      {"odd m1 warns and reads A", 1, {0x33, -1, -1, -1, -1}, true, 1, true, false, false},
      {"odd m2 warns and ends", 1, {-1, 0x44, -1, -1, -1}, true, 1, true, false, false},
      {"odd m3 warns and ends", 2, {-1, -1, 0x45, -1, -1}, true, 1, true, true, false},
      {"odd m5 warns, still loads", 4, {-1, -1, -1, -1, 0x00}, true, 1, true, true, true},
      {"m1 of 0 is malformed", 0, {0x00, -1, -1, -1, -1}, false, 0, false, false, false},
      {"m2 of 0 is malformed", 1, {-1, 0x00, -1, -1, -1}, false, 0, true, false, false},
  };
  for (const auto& c : cases) {
    // Notices pile up over the loop, so without clearing them the counts would include earlier
    // cases.
    notices().boxes.clear();
    notices().reports.clear();
    CommonEventWriteOptions eo;
    eo.lastSection = c.lastSection;
    eo.markers = c.markers;
    const bool loaded = CommonEventLoadBytes(CommonEventFileWrite({Full("A")}, {}, eo), "ce.dat");
    EXPECT_EQ(loaded, c.loads) << c.name;
    int warnings = 0;
    // Boxes with another title are not counted as marker warnings.
    for (const auto& box : notices().boxes) warnings += box.first == "読み込み失敗" ? 1 : 0;
    EXPECT_EQ(warnings, c.warnings) << c.name;
    if (!c.loads) {
      ASSERT_EQ(notices().reports.size(), 1u) << c.name;
      EXPECT_EQ(notices().reports[0][0], "コモンイベントファイル \"ce.dat\"が破損しています。");
      // After a failed load the fields are not compared, so hasArgs and its neighbours have no
      // effect in those cases.
      continue;
    }
    const Game_CommonEvent& e = commonEventList[0];
    // The numbers 11, 5, "" and -1 are what a default event holds, so they show that the section
    // was skipped.
    EXPECT_EQ(e.argNames.size(), c.hasArgs ? 12u : 11u) << c.name;
    EXPECT_EQ(e.argDefaults.size(), c.hasArgs ? 6u : 5u) << c.name;
    EXPECT_EQ(e.selfVarNames[99], c.hasSelfNames ? "last self" : "") << c.name;
    EXPECT_EQ(e.returnSelfVariable, c.hasReturn ? 12 : -1) << c.name;
  }
}

TEST_F(CommonEventTest, EmptyByteListHasNoMemo) {
  Game_CommonEvent e = Full("NoMemo");
  // Full sets a memo, but with no bytes in the list it does not come back: the loaded memo is
  // empty.
  e.byteList.clear();
  CommonEventWriteOptions eo;
  eo.lastSection = 0;
  ASSERT_TRUE(CommonEventLoadBytes(CommonEventFileWrite({e}, {}, eo), "ce.dat"));
  EXPECT_EQ(commonEventList[0].name, "NoMemo");
  EXPECT_EQ(commonEventList[0].memo, "");
  // The stored list has no bytes, yet the loaded one has its single default byte: loading
  // overwrites the front and does not shrink the list.
  EXPECT_EQ(commonEventList[0].byteList.size(), 1u) << "a shorter stored list keeps the longer tail";
}

TEST_F(CommonEventTest, WrongVersionTerminatorOrBodyIsReported) {
  struct Case {
    const char* name;
    uint8_t version;
    uint8_t terminator;
    int cut;  // bytes cut from the end
  };
  const Case cases[] = {
      {"version byte", 0x91, 0x90, 0}, {"terminator byte", 0x90, 0x00, 0}, {"missing terminator", 0x90, 0x90, 1},
      {"cut inside a record", 0x90, 0x90, 40},
  };
  for (const auto& c : cases) {
    notices().reports.clear();
    CommonEventWriteOptions eo;
    eo.versionByte = c.version;
    eo.terminatorByte = c.terminator;
    std::vector<uint8_t> file = CommonEventFileWrite({Full("x"), Full("y")}, {}, eo);
    // The terminator is the last byte, so a cut of 1 removes just that, while 40 reaches back into
    // the second record.
    file.resize(file.size() - static_cast<size_t>(c.cut));
    EXPECT_FALSE(CommonEventLoadBytes(file, "ce.dat")) << c.name;
    EXPECT_EQ(notices().reports.size(), 1u) << c.name;
    // Even after a failed load the list holds at least one event.
    EXPECT_FALSE(commonEventList.empty());
  }
  // These version bytes are accepted, unlike the 0x91 in the cases above.
  for (uint8_t version : {0x8F, 0x90, 0xC9}) {
    CommonEventWriteOptions eo;
    eo.versionByte = version;
    EXPECT_TRUE(CommonEventLoadBytes(CommonEventFileWrite({Full("x")}, {}, eo), "ce.dat")) << int(version);
  }
}

TEST_F(CommonEventTest, MissingFileShowsBox) {
  const std::string saved = dataFolder;
  dataFolder = "/nonexistent/";
  EXPECT_FALSE(CommonEventLoad("BasicData/CommonEvent.dat"));
  // Restored before the ASSERT, which leaves the test on failure and would skip a later restore.
  dataFolder = saved;
  ASSERT_EQ(notices().boxes.size(), 1u);
  EXPECT_EQ(notices().boxes[0].first, "読み込みエラー");
  EXPECT_EQ(notices().boxes[0].second, "コモンイベントデータの読み込みに失敗しました");
}

TEST_F(CommonEventTest, InsertFromDotCommonFile) {
  CommonEventListResize(5);
  commonEventList[2].name = "kept";
  pyrel_test::TempDir dir;
  for (bool utf8 : {false, true}) {
    const auto path = dir.Write("insert.common", CommonEventInsertFileWrite({Full("i0"), Full("i1"), Full("i2")}, utf8));
    // Inserting at 10 into a list of five first fills positions 5 to 9 with blank events, then
    // adds three: 10 + 3 = 13. The return value is the number inserted.
    EXPECT_EQ(CommonEventInsertFromFile(path.string(), 10), 3);
    ASSERT_EQ(commonEventList.size(), 13u);
    for (int i = 5; i <= 9; ++i) {
      EXPECT_EQ(commonEventList[static_cast<size_t>(i)].id, i);
      EXPECT_EQ(commonEventList[static_cast<size_t>(i)].name, "");
    }
    EXPECT_EQ(commonEventList[2].name, "kept");
    EXPECT_EQ(commonEventList[12].name, "i2");
    EXPECT_EQ(commonEventList[12].id, 12);
    // Back to five events, so that the second encoding meets the same gap; event 2 keeps its name
    // through this.
    CommonEventListResize(5);
  }
  EXPECT_EQ(CommonEventInsertFromFile((dir.path() / "none.common").string(), 0), -1);
  EXPECT_EQ(CommonEventInsertFromBytes({1, 2, 3, 4, 0, 0, 0, 0}, 0), -1) << "wrong magic";
  // A malformed record is read as far as it goes and the insert goes on.
  std::vector<uint8_t> cut = CommonEventInsertFileWrite({Full("a"), Full("b")}, true);
  cut.resize(cut.size() - 20);
  EXPECT_EQ(CommonEventInsertFromBytes(cut, 0), 2);
  EXPECT_EQ(commonEventList[0].name, "a");
}

TEST_F(CommonEventTest, ConditionsAndNameIndex) {
  Game_CommonEvent e;
  e.id = 12;
  e.conditionVariable = 1600005;
  // The offset 5 in 1600005 is resolved against the event's own id: 15000000 + 12 * 100 + 5 =
  // 15001205.
  EXPECT_EQ(e.GetConditionVariableId(), 15001205);
  // Static, because the lambda below has no captures and could not reach an ordinary local.
  static int seen = 0;
  dataVariableReadHook = [](int id) {
    seen = id;
    return 13;
  };
  struct Case {
    int op;
    int value;
    bool met;
  };
  // The hook makes the variable 13 in each case. Operator 0 is met by 12 but not by 13, so it
  // means greater than. Operator 6 wants all bits of the value set: 13 is 1101, so 5 (0101) is
  // met, but 6 (0110) has only one of its two bits there. Operators 7 and 15 are not met.
  const Case cases[] = {{0, 12, true}, {0, 13, false}, {1, 13, true}, {2, 13, true},  {3, 12, false},
                        {4, 14, true}, {5, 13, false}, {6, 5, true},  {6, 6, false}, {7, 0, false}, {15, 13, false}};
  for (const auto& c : cases) {
    // The operator sits in the high four bits: operator 6 gives 0x62. The low four bits stay 2
    // throughout.
    e.startByte = static_cast<uint8_t>((c.op << 4) | 2);
    e.conditionValue = c.value;
    EXPECT_EQ(e.IsConditionMet(), c.met) << c.op << " " << c.value;
    EXPECT_EQ(seen, 15001205);
  }

  // Events 4 and 9 share a name, and the index must give the later one. Unnamed events get no
  // entry at all.
  CommonEventListResize(10);
  commonEventList[4].name = "Menu";
  commonEventList[9].name = "Menu";
  commonEventList[6].name = "Title";
  CommonEventBuildNameIndex();
  EXPECT_EQ(commonEventNameIndex.at("Menu"), 9);
  EXPECT_EQ(commonEventNameIndex.at("Title"), 6);
  EXPECT_EQ(commonEventNameIndex.count(""), 0u);
  CommonEventListResize(0);
  EXPECT_EQ(commonEventList.size(), 1u) << "the list is never empty";
}

}  // namespace
