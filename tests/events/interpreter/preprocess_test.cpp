// The preprocessing of common events: comment runs, loop pairing, fast forms and their operands, and
// resolved operands that follow the tables when those change their layout.
#include <gtest/gtest.h>

#include <random>

#include "data/save_stream.h"
#include "events/event_world.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/preprocess.h"
#include "platform/system/kit_system.h"

using namespace world;

namespace {

class Preprocess : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { eventErrorSink = nullptr; }
  std::vector<EventCommand>& Processed(Program p) {
    const int index = AddCommon(p.End());
    PreprocessCommonEvents();
    return commonEventList[index].commands;
  }
};

std::vector<int> Codes(const std::vector<EventCommand>& list) {
  std::vector<int> codes;
  for (const auto& c : list) codes.push_back(c.GetCode());
  return codes;
}

TEST_F(Preprocess, CommentRuns) {
  Program p;
  p.Comment().Comment().Op({101}).Comment().Op({101}).Comment().Comment().Comment();
  auto& list = Processed(p);
  // The last run reaches the end mark, which is not skippable: it is collapsed as well.
  EXPECT_EQ(Codes(list), (std::vector<int>{103000, 103, 101, 103, 101, 103000, 103, 103, -1}));
  EXPECT_EQ(list[0].targets, std::vector<int>{1});
  EXPECT_EQ(list[5].targets, std::vector<int>{7});
}

TEST_F(Preprocess, DebugTextsOutsideTestPlay) {
  Program p;
  p.Comment().Op({106}, {"x"}).Op({106}, {"MessageBox:hi"}).Comment().Op({106}, {"y"}).Op({101});
  auto& list = Processed(p);
  EXPECT_EQ(Codes(list), (std::vector<int>{103000, 103, 106, 103000, 103, 101, -1}));
}

TEST_F(Preprocess, LoopsAndTheirEnds) {
  Program p;
  p.LoopCount(0).Break().EndLoop().Loop().Continue().Break().EndLoop().LoopCount(V + 1).Continue().EndLoop();
  auto& list = Processed(p);
  EXPECT_EQ(Codes(list), (std::vector<int>{179000, 171000, 498001, 170, 176000, 171000, 498000, 179, 176000, 498001, -1}));
  EXPECT_EQ(list[0].targets, std::vector<int>{2});
  EXPECT_EQ(list[2].targets, std::vector<int>{0});
  EXPECT_EQ(list[4].targets, (std::vector<int>{3, 6}));
  EXPECT_EQ(list[6].targets, std::vector<int>{3});
  // A second pass leaves the meaning unchanged.
  const auto first = list;
  PreprocessCommonEvents();
  EXPECT_EQ(Codes(list), Codes(first));
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].targets, first[i].targets) << i;
}

TEST_F(Preprocess, NumberConditionFastForms) {
  Program p;
  p.If({{V + 0, GT, 3}}).Case(1).Let(V + 1, 1).Else().Let(V + 1, 2).EndIf();
  p.If({{5, GT, 3}}).Case(1).EndIf();  // a literal left operand has no fast form
  p.If({{V + 0, GT, 3}, {V + 1, EQ, V + 2, false}}).Case(1).Case(2).EndIf();
  auto& list = Processed(p);
  EXPECT_EQ(list[0].GetCode(), 111000);
  EXPECT_EQ(list[0].targets[6], 1);
  EXPECT_EQ(list[0].targets[10], 3);
  EXPECT_EQ(list[1].targets, (std::vector<int>{2, 5}));
  EXPECT_EQ(list[3].targets, (std::vector<int>{2, 5}));
  EXPECT_EQ(list[6].GetCode(), 111);
  EXPECT_TRUE(list[6].targets.empty());
  EXPECT_EQ(list[7].targets, (std::vector<int>{1, 8}));
  EXPECT_EQ(list[9].GetCode(), 111);
  EXPECT_EQ(list[9].targets[1], 2);
  EXPECT_EQ(list[9].operands.size(), 4u);
}

TEST_F(Preprocess, VariableOperationFastForms) {
  Program p;
  p.Set(V + 0, ADD, V + 1, PLUS, 2);   // 210010
  p.Set(V + 0, DIV, 3, MINUS, -3);     // 3 - (-3) = 6: 210041
  p.Set(V + 0, DIV, 3, PLUS, -3);      // sum 0: stays 121
  p.Set(V + 0, MOD, V + 1, PLUS, 0);   // stays 121, resolved
  p.Set(S + 0, SET, S + 1, PLUS, 0);   // strings: ordinary path
  p.Set(V + 500, SET, 1, PLUS, 0);     // beyond the table: ordinary path
  auto& list = Processed(p);
  EXPECT_EQ(Codes(list), (std::vector<int>{210010, 210041, 121, 121, 121, 121, -1}));
  EXPECT_EQ(list[2].targets[0], 1);
  EXPECT_EQ(list[3].targets[0], 2);
  EXPECT_TRUE(list[4].targets.empty());
  EXPECT_EQ(list[5].targets[0], 0);
}

TEST_F(Preprocess, LabelJumps) {
  Program p;
  p.Label("a").Loop().Jump("a").Jump("b").Jump("c\\v[0]").EndLoop().Label("b").Label("a");
  auto& list = Processed(p);
  EXPECT_EQ(list[2].targets, (std::vector<int>{1, 0, 1, -1, -1})) << "back out of the loop: the one before wins";
  EXPECT_EQ(list[3].targets, (std::vector<int>{1, 6, 1, -1, -1}));
  EXPECT_TRUE(list[4].targets.empty()) << "a label with text codes is found at run time";
}

TEST_F(Preprocess, ValueWatchUndoesEverything) {
  testPlay = 1;
  Program p;
  p.Comment().Comment().Set(V + 0, ADD, 1, PLUS, 0).Op({106}, {"ValWatch:2000000"});
  const int savedLanguage = uiLanguage;
  uiLanguage = 1;
  const int pumps = KitTestGetMessagePumpCount();
  auto& list = Processed(p);
  EXPECT_EQ(FastCodeCount(), 0);
  EXPECT_EQ(list[0].GetCode(), 103);
  // The author is told in the caption, in the interface's language, while the window keeps answering.
  EXPECT_EQ(KitWindowGetTitle(), "* The ValWatch function is used. It starts up with the acceleration function OFF.");
  EXPECT_GE(KitTestGetMessagePumpCount(), pumps + 1);
  uiLanguage = savedLanguage;
  testPlay = 0;
}

// The window keeps answering while a large game is prepared: once every 40 common events.
TEST_F(Preprocess, TheWindowIsServedEveryFortyCommonEvents) {
  for (int i = 0; i < 81; ++i) AddCommon(Program().End());
  const int count = static_cast<int>(commonEventList.size());
  const int pumps = KitTestGetMessagePumpCount();
  PreprocessCommonEvents();
  EXPECT_EQ(KitTestGetMessagePumpCount() - pumps, (count + 39) / 40);
}

// A resolved operand must never read or write storage that moved: after the store's tables are
// reallocated (a loaded save, a reset, a grown table) the command resolves again.
TEST_F(Preprocess, ResolvedCommandsFollowTheTablesAfterTheyMove) {
  Program p;
  p.Set(V + 3, ADD, V + 4, PLUS, 1);
  p.If({{V + 3, GE, 100}}).Case(1).Let(V + 5, 1).EndIf();
  const int index = AddCommon(p.End(), 0x20);
  PreprocessCommonEvents();
  ASSERT_EQ(commonEventList[index].commands[0].GetCode(), 210010);
  // Reallocate every table: a save loaded over the store.
  gameVariables.variableArrays[0][4] = 99;
  saveStream.BeginCount();
  gameVariables.Save();
  const int size = saveStream.position;
  saveStream.BeginWrite(size + 8);
  gameVariables.Save();
  std::vector<uint8_t> bytes(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position);
  gameVariables = Game_Variables();
  gameVariables.variableArrays.assign(10, {});
  gameVariables.variableArrays.shrink_to_fit();
  saveStream.BeginRead(bytes, 141, true);
  ASSERT_TRUE(gameVariables.Load(false));
  // Run it: the command writes the new table (ASan would catch a write into the freed one).
  Program caller;
  caller.Call(500000 + index, {}, {});
  RunAsCommon(caller);
  EXPECT_EQ(Var(3), 100);
  EXPECT_EQ(Var(5), 1);
  // A table that shrank below the operand: the command goes back to the ordinary path, which
  // reports the missing variable.
  gameVariables.variableArrays[0].resize(3);
  BumpVariableLayout();
  reports.clear();
  Game_EventRunner runner;
  runner.Init(false);
  runner.Start(&commonEventList[index].commands, -1, index);
  runtimeState.stepCounter = 0;
  runner.Update();
  EXPECT_FALSE(runner.HasCommandList());
  EXPECT_EQ(commonEventList[index].commands[0].GetCode(), 121);
  EXPECT_FALSE(reports.empty());
}

TEST_F(Preprocess, FastDatabaseOperations) {
  variableDatabase.ResizeTypeCount(1);
  variableDatabase.types[0].itemCodes = {1000};
  variableDatabase.types[0].rows.assign(10, DbDataRow{{5}, {}});
  variableDatabase.definitions[0].itemDefaults = {77};
  userDatabase.ResizeTypeCount(1);
  userDatabase.types[0].itemCodes = {1000};
  userDatabase.types[0].rows.assign(2, DbDataRow{{5}, {}});
  userDatabase.definitions[0].itemDefaults = {77};
  auto dbOp = [](int selector, int data, int assign, int direction, int value) {
    return std::vector<int>{250, 0, data, 0, (assign << 4) | (selector << 8) | (direction << 12), value};
  };
  Program p;
  p.Op(dbOp(0, 12, 0, 0, 9));          // write data 12 of a 10-row type: extended to 13 rows
  p.Op(dbOp(2, 1, 5, 0, 0));           // %= 0 gives 0
  p.Op(dbOp(2, 5, 0, 1, V + 0));       // missing user row: the default, no row made
  p.Op(dbOp(0, 20000, 0, 0, 1));       // never past 10,000 rows
  p.Let(V + 1, -4).Op(dbOp(0, V + 1, 0, 0, 1));  // negative data number: reported
  RunAsCommon(p);
  EXPECT_EQ(commonEventList.back().commands[0].GetCode(), 250100);
  EXPECT_EQ(variableDatabase.GetDataCount(0), 13);
  EXPECT_EQ(variableDatabase.GetNumber(0, 12, 0), 9);
  EXPECT_EQ(userDatabase.GetNumber(0, 1, 0), 0);
  EXPECT_EQ(Var(0), 77);
  EXPECT_EQ(userDatabase.GetDataCount(0), 2);
  // The negative data number is reported by the command; the refused row by the runner's
  // database-miss report once the batch returns.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0][0], "DB操作：データ番号がマイナスです！ => データ -4");
  EXPECT_EQ(reports[1][0].rfind("Ev-1 Common1 Line", 0), 0u);
  EXPECT_NE(reports[1][0].find("DBの存在しない部分を読みに行こうとしました"), std::string::npos);
}

// Random lists of conditions, cases, branch ends, loops, labels, jumps and other commands at random
// indents, well formed or not (cases without a condition, conditions without their end, more than five
// cases): finding a condition's cases along each indent's cases and planning jumps with the index of
// labels and loops gives the lists that the walks gave.
TEST_F(Preprocess, ConditionCasesAlongTheirIndentAnswerAsTheWalk) {
  std::mt19937 rng(111);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    Program p;
    const int count = pick(1, round < 250 ? 30 : 600);
    for (int k = 0; k < count; ++k) {
      const int indent = pick(0, 9) == 0 ? pick(-128, 127) : pick(0, 3);
      switch (pick(0, 11)) {
        case 0:
        case 1: p.Op({111, pick(1, 2), V + pick(0, 3), pick(0, 5), pick(0, 6) | 16, V + 1, 2, 16}, {}, indent); break;
        case 2:
        case 3: p.Op({401, pick(1, 3)}, {}, indent); break;
        case 4: p.Op({420, 0}, {}, indent); break;
        case 5:
        case 6: p.Op({499}, {}, indent); break;
        case 7: p.Op({121, V + 1, 1, 0, 0}, {}, indent); break;
        case 8: p.Op({pick(0, 1) ? 212 : 213}, {pick(0, 1) ? "a" : "b"}, indent); break;
        case 9: p.Op({pick(0, 1) ? 170 : 498}, {}, indent); break;
        case 10:  // now and then a long body, past a condition's short walk
          if (pick(0, 5) == 0)
            for (int n = pick(50, 150); n > 0; --n) p.Op({101}, {}, indent + 1);
          break;
        default: p.Op({101}, {}, indent); break;
      }
    }
    const std::vector<EventCommand> source = p.End().list;
    const int index = AddCommon(Program{source, 0, {}});
    const PreprocessLookups modes[] = {PreprocessLookups::kWalk, PreprocessLookups::kIndex, PreprocessLookups::kAuto};
    std::vector<EventCommand> runs[3][2];  // [mode][first pass, second pass]
    for (int mode = 0; mode < 3; ++mode) {
      preprocessLookups = modes[mode];
      commonEventList[index].commands = source;
      for (int pass = 0; pass < 2; ++pass) {
        PreprocessCommonEvents();
        runs[mode][pass] = commonEventList[index].commands;
      }
    }
    preprocessLookups = PreprocessLookups::kAuto;
    for (int mode = 1; mode < 3; ++mode) {
      for (int pass = 0; pass < 2; ++pass) {
        const std::vector<EventCommand>& walked = runs[0][pass];
        const std::vector<EventCommand>& list = runs[mode][pass];
        ASSERT_EQ(list.size(), walked.size());
        for (size_t i = 0; i < list.size(); ++i) {
          SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode << " pass " << pass << " command " << i);
          ASSERT_EQ(list[i].args, walked[i].args);
          ASSERT_EQ(list[i].targets, walked[i].targets);
          ASSERT_EQ(list[i].operands, walked[i].operands);
        }
      }
    }
    commonEventList.pop_back();
  }
}

// Random lists of counted and endless loops, loop ends with and without their loop, labels and jumps
// at random indents: the index of labels and loops plans every jump as the walk from the top does.
TEST(LabelJumpIndex, PlansAsTheWalkFromTheTop) {
  std::mt19937 rng(213);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string names[] = {"a", "b", "c", ""};
  auto raw = [](const EventCommand& d) { return ArgString(d, 0); };
  int plans = 0, pairs = 0;
  for (int round = 0; round < 400; ++round) {
    Program p;
    const int count = pick(1, round < 300 ? 25 : 300);
    for (int k = 0; k < count; ++k) {
      const int indent = pick(0, 9) == 0 ? pick(-128, 127) : pick(0, 4);
      switch (pick(0, 11)) {
        case 0: p.Op({170}, {}, indent); break;
        case 1: p.Op({pick(0, 1) ? 179 : 179000, 3}, {}, indent); break;
        case 2:
        case 3: p.Op({pick(0, 2) == 0 ? 498000 : 498}, {}, indent); break;
        case 4: p.Op({212}, {names[pick(0, 3)]}, indent); break;
        case 5: p.Op({212}, {}, indent); break;
        case 6:
        case 7: p.Op({213}, {names[pick(0, 3)]}, indent); break;
        default: p.Op({101}, {}, indent); break;
      }
    }
    const std::vector<EventCommand>& list = p.list;
    const LabelJumpIndex index(list);
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      if (list[i].GetCode() != 213) continue;
      for (const std::string& text : names) {
        LabelJumpPlan walked, indexed;
        walked.labelIndex = indexed.labelIndex = -7;
        const bool w = LabelJumpFindRaw(list, i, text, raw, walked), x = index.Find(i, text, indexed);
        ASSERT_EQ(x, w) << "round " << round << " jump " << i << " to \"" << text << "\"";
        ASSERT_EQ(indexed.labelIndex, walked.labelIndex) << "round " << round << " jump " << i;
        ASSERT_EQ(indexed.pairs, walked.pairs) << "round " << round << " jump " << i << " to \"" << text << "\"";
        plans += w ? 1 : 0;
        pairs += static_cast<int>(walked.pairs.size());
      }
    }
  }
  EXPECT_GT(plans, 1000);
  EXPECT_GT(pairs, 5000);
}

}  // namespace
