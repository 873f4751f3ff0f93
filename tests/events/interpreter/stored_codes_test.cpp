// Command lists read from files may hold any code and any number of arguments. Codes that only the
// preprocessing may write are passed over, and commands short of arguments read the missing ones as
// 0, on the preprocessed common-event path and on the general map-page path alike.
#include <gtest/gtest.h>

#include "data/fast_codes.h"
#include "datawriter/data_writer.h"
#include "events/event_world.h"

using namespace world;

namespace {

class StoredCodes : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { eventErrorSink = nullptr; }
};

// The list as a ".common" insert stores it and the reader gives it back.
std::vector<EventCommand> InsertedCommon(const std::vector<EventCommand>& list) {
  Game_CommonEvent record;
  record.startByte = 0x21;  // auto-start while V99 = 0
  record.conditionVariable = V + 99;
  record.commands = list;
  const int first = static_cast<int>(commonEventList.size());
  EXPECT_EQ(CommonEventInsertFromBytes(CommonEventInsertFileWrite({record}, true), first), 1);
  gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
  return commonEventList[first].commands;
}

// The list as a map page stores it (the same stored command-list form) and the reader gives it back.
std::vector<EventCommand> ReadBack(const std::vector<EventCommand>& list) {
  ByteWriter w;
  CommandListWrite(w, list);
  dataReader.LoadBytes(w.bytes);
  int32_t count = 0;
  std::vector<EventCommand> read;
  CommandListRead(count, read);
  return read;
}

struct StoredCase {
  const char* name;
  std::vector<int> command;
  int indent = 0;
};

// One command before, the stored one, one after: V1 and V2 show the list ran to its end.
std::vector<EventCommand> Around(const StoredCase& c) {
  Program p;
  p.Let(V + 1, 1);
  p.Op(c.command, {}, c.indent);
  p.Let(V + 2, 2).Let(V + 99, 1).End();
  return p.list;
}

TEST_F(StoredCodes, FastCodesFromFilesArePassedOverOnBothPaths) {
  const StoredCase cases[] = {
      {"skip run", {103000}},
      {"loop break", {171000}},
      {"loop continue", {176000}},
      {"loop of count 0", {179000, 0}},
      {"end of endless loop", {498000}},
      {"end of counted loop", {498001}},
      {"bit test condition", {111006, 1, V + 1, 1, 6 | 16}},
      {"else case with another branch result", {420000, 7}},
      {"else case at a negative indent", {420000, 0}, -3},
      {"database write", {250100, 0, 0, 0, 0, 0}},
      {"database read", {250101, 0, 0, 0, 1 << 12, V + 3}},
      {"variable set", {210000, V + 3, 1, 1, 0}},
      {"variable division", {210041, V + 3, 5, 5, 0x400 | 0x1000}},
  };
  for (const StoredCase& c : cases) {
    for (bool common : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (common ? " (common event)" : " (map page)"));
      Reset();
      if (common) {
        const std::vector<EventCommand> list = InsertedCommon(Around(c));
        ASSERT_EQ(list[1].GetCode(), kPassedOverCode);
        PreprocessCommonEvents();
        gameSystem.mainRunner.Init(true);
      } else {
        const std::vector<EventCommand> list = ReadBack(Around(c));
        ASSERT_EQ(list[1].GetCode(), kPassedOverCode);
        SetUpMap(1, {list});
        gameMap.events[0].startRequest = 1;
        gameSystem.mainRunner.Init(true);
      }
      RunUntilIdle();
      EXPECT_EQ(Var(1), 1);
      EXPECT_EQ(Var(2), 2) << "the list runs on to its end";
      EXPECT_EQ(Var(3), 0) << "the stored command did nothing";
      EXPECT_TRUE(reports.empty());
    }
  }
}

TEST_F(StoredCodes, MissingArgumentsReadAsZero) {
  // A string condition that never holds stores 0; an else case stored without its case number
  // reads 0 and so matches it. Preprocessed, such an else case keeps its general form.
  auto program = [] {
    Program p;
    p.IfString(S + 0, 0, "never");
    p.Case(1).Let(V + 3, 3);
    p.indent = 0;
    p.Op({420});
    p.indent = 1;
    p.Let(V + 4, 4);
    return p.EndIf().Let(V + 2, 2);
  };
  RunAsCommon(program());
  EXPECT_EQ(Var(3), 0);
  EXPECT_EQ(Var(4), 4);
  EXPECT_EQ(Var(2), 2);
  const auto& list = commonEventList.back().commands;
  EXPECT_EQ(list[3].GetCode(), 420) << "no fast form for an else case without its case number";

  Reset();
  RunAsMapEvent(program());
  EXPECT_EQ(Var(4), 4);
  EXPECT_EQ(Var(2), 2);

  // A condition with a single argument: no conditions, so the else case runs.
  Reset();
  Program bare;
  bare.Op({111});
  bare.branches.push_back(0);
  bare.Else().Let(V + 4, 4).EndIf();
  RunAsCommon(bare);
  EXPECT_EQ(Var(4), 4);
}

TEST_F(StoredCodes, ConditionOperatorWithoutFastCodeKeepsTheCondition) {
  // Operator 9 never holds. It has no fast code: the condition stays 111 and its else case runs.
  Program p;
  p.If({{V + 1, 9, 0}}).Case(1).Let(V + 3, 3).Else().Let(V + 4, 4).EndIf();
  RunAsCommon(p);
  EXPECT_EQ(commonEventList.back().commands[0].GetCode(), 111);
  EXPECT_EQ(Var(3), 0);
  EXPECT_EQ(Var(4), 4);
}

}  // namespace
