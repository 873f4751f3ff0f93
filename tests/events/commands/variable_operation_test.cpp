// The variable operation commands on the general path of map events: every assignment operator
// against every calculation, clamps, real arithmetic, angles, sine and cosine, ranges, string and
// variable-database destinations, seeded random numbers, and the system queries of the second command.
#include <gtest/gtest.h>

#include "events/event_world.h"

namespace {

using world::Program;
using world::S;
using world::V;

constexpr int kReal = 2, kLitA = 4, kLitB = 8, kMillion = 1;

int Word(int assign, int calc, int flags = 0) { return assign << 8 | calc << 12 | flags; }

class VariableOperation : public ::testing::Test {
 protected:
  void SetUp() override {
    world::Reset();
    world::reports.clear();
  }
  // Runs the commands as a map-event page (the general path) with V1 = c beforehand.
  static int Run(int c, std::vector<std::vector<int>> commands) {
    Program p;
    p.Let(V + 1, 0).LetAny(V + 1, c);
    for (auto& args : commands) p.Op(args);
    world::RunAsMapEvent(p);
    return world::Var(1);
  }
};

TEST_F(VariableOperation, EveryAssignmentAgainstEveryCalculation) {
  // c = 10, A = 7, B = 2. Calculations: + 9, - 5, x 14, / 3, mod 1, AND 2.
  const int expected[12][6] = {
      {9, 5, 14, 3, 1, 2},                   // =
      {19, 15, 24, 13, 11, 12},              // +=
      {1, 5, -4, 7, 9, 8},                   // -=
      {90, 50, 140, 30, 10, 20},             // x=
      {1, 2, 0, 3, 10, 5},                   // /=
      {1, 0, 10, 1, 0, 0},                   // mod=
      {10, 10, 14, 10, 10, 10},              // larger
      {9, 5, 10, 3, 1, 2},                   // smaller
      {9, 5, 14, 3, 1, 2},                   // absolute
      {159, 159, 159, 159, 159, 159},        // angle of (7, 2)
      {15, 8, 24, 5, 1, 3},                  // sine of r tenths of a degree, x 1000
      {999, 999, 999, 999, 999, 999},        // cosine
  };
  for (int assign = 0; assign < 12; ++assign)
    for (int calc = 0; calc < 6; ++calc)
      EXPECT_EQ(Run(10, {{121, V + 1, 7, 2, Word(assign, calc)}}), expected[assign][calc])
          << "assign " << assign << " calc " << calc;
  for (int assign = 12; assign < 16; ++assign) EXPECT_EQ(Run(10, {{121, V + 1, 7, 2, Word(assign, 0)}}), 10);
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(VariableOperation, ClampsAndDivisionByZero) {
  EXPECT_EQ(Run(0, {{121, V + 1, 1500000000, 1500000000, Word(0, 0, kLitA | kLitB)}}), 2000000000);
  EXPECT_EQ(Run(0, {{121, V + 1, 1500000000, 1500000000, Word(0, 0, kLitA | kLitB | kMillion)}}), 999999);
  EXPECT_EQ(Run(-1500000000, {{121, V + 1, 1500000000, 0, Word(2, 0, kLitA)}}), -2000000000);
  EXPECT_EQ(Run(2000000000, {{121, V + 1, 2, 0, Word(3, 0)}}), 2000000000);
  EXPECT_EQ(Run(0, {{121, V + 1, 5, 0, Word(0, 3)}}), 5);      // 5 / 0 counts as 5 / 1
  EXPECT_EQ(Run(7, {{121, V + 1, 0, 0, Word(4, 0)}}), 7);      // /= 0 keeps the value
  EXPECT_EQ(Run(7, {{121, V + 1, 0, 0, Word(5, 0)}}), 0);      // mod= 0 stores 0
  EXPECT_EQ(Run(-7, {{121, V + 1, 3, 0, Word(5, 0)}}), -1);    // the remainder takes the sign of c
  EXPECT_EQ(Run(0, {{121, V + 1, -1234567, 0, Word(8, 0, kMillion)}}), 999999);
  EXPECT_EQ(Run(0, {{121, V + 1, 0, -5, Word(9, 0, kMillion)}}), 2700);  // the angle is never limited
}

TEST_F(VariableOperation, RealArithmetic) {
  EXPECT_EQ(Run(2, {{121, V + 1, 7, 2, Word(3, 3, kReal)}}), 7);   // 2 x 3.5
  EXPECT_EQ(Run(2, {{121, V + 1, 7, 2, Word(3, 3)}}), 6);          // 2 x 3
  EXPECT_EQ(Run(10, {{121, V + 1, 5, 2, Word(2, 3, kReal)}}), 7);  // 10 - 2.5
  EXPECT_EQ(Run(0, {{121, V + 1, 3, 0, Word(0, 3, kReal)}}), 3);
  EXPECT_EQ(Run(9, {{121, V + 1, 2, 0, Word(4, 0, kReal)}}), 4);
  EXPECT_EQ(Run(3, {{121, V + 1, 9, 2, Word(6, 3, kReal)}}), 4);   // 4.5 > 3
  EXPECT_EQ(Run(5, {{121, V + 1, 9, 2, Word(7, 3, kReal)}}), 4);
  EXPECT_EQ(Run(0, {{121, V + 1, -9, 2, Word(8, 3, kReal)}}), 4);  // |trunc(-4.5)|
  EXPECT_EQ(Run(0, {{121, V + 1, 60000, 60000, Word(0, 2, kReal)}}), 2000000000);
  EXPECT_EQ(Run(0, {{121, V + 1, 900, 0, Word(10, 0, kReal)}}), 1000);
}

TEST_F(VariableOperation, AnglesSinesAndCosines) {
  struct Case {
    int a, b, assign, expected;
  } cases[] = {
      {0, 0, 9, 0},      {1, 0, 9, 0},       {0, 1, 9, 900},    {-1, 0, 9, 1800}, {0, -5, 9, 2700},
      {900, 0, 10, 1000}, {1800, 0, 10, 0},  {1800, 0, 11, -1000}, {2700, 0, 10, -1000}, {450, 0, 11, 707},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(123, {{121, V + 1, c.a, c.b, Word(c.assign, 0)}}), c.expected) << c.a << "," << c.b;
}

TEST_F(VariableOperation, RandomNumbersFollowTheSeed) {
  Program p;
  p.Op({121, 9000110, 4242, 0, Word(0, 0)});
  for (int k = 0; k < 20; ++k) p.Op({121, V + 10 + k, 10, 3, Word(0, 6)});
  p.Op({121, V + 40, 5, 5, Word(0, 6)});
  p.Op({121, 9000110, 4242, 0, Word(0, 0)});
  for (int k = 0; k < 20; ++k) p.Op({121, V + 50 + k, 10, 3, Word(0, 6)});
  world::RunAsMapEvent(p);
  for (int k = 0; k < 20; ++k) {
    EXPECT_GE(world::Var(10 + k), 3);
    EXPECT_LE(world::Var(10 + k), 10);
    EXPECT_EQ(world::Var(50 + k), world::Var(10 + k));
  }
  EXPECT_EQ(world::Var(40), 5);
}

TEST_F(VariableOperation, RangesAndStringDestinations) {
  Program p;
  p.Op({121, V + 10, 4, 0, Word(0, 0) | 0x10000, 3});
  p.Op({121, V + 20, 6, 0, Word(0, 0) | 0x10000, -4});
  p.Op({121, S + 1, 0, 0, 0}, {});
  world::RunAsMapEvent(p);
  EXPECT_EQ(world::Normals()[10], 4);
  EXPECT_EQ(world::Normals()[13], 4);
  EXPECT_EQ(world::Normals()[14], 0);
  EXPECT_EQ(world::Normals()[20], 6);
  EXPECT_EQ(world::Normals()[21], 0);

  world::Reset();
  gameVariables.SetString(S + 0, nullptr, "abc");
  gameVariables.SetString(S + 1, nullptr, "x");
  gameVariables.SetString(S + 2, nullptr, "keep");
  Program q;
  q.Op({121, S + 1, S + 0, 0, Word(1, 0)});              // += "abc"
  q.Op({121, S + 1, S + 0, S + 0, Word(1, 0)});          // += "abc" + "abc"
  q.Op({121, V + 5, 0, 0, Word(0, 0) | 0x10000, 2});     // numbers only
  q.Op({121, S + 2, 9, 0, Word(0, 0) | 0x10000, 1});     // a string inside a range is left alone
  q.Op({121, S + 3, S + 0, 0, Word(0, 0)});
  world::RunAsMapEvent(q);
  EXPECT_EQ(gameVariables.GetString(S + 1), "xabcabcabc");
  EXPECT_EQ(gameVariables.GetString(S + 2), "keep");
  EXPECT_EQ(gameVariables.GetString(S + 3), "abc");
  EXPECT_TRUE(world::reports.empty());

  Program r;
  r.Op({121, S + 3, 5, 0, Word(0, 0, kLitA)});
  world::RunAsMapEvent(r);
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(gameVariables.GetString(S + 3), "abc");
}

TEST_F(VariableOperation, HugeRangesEndAtAnErrorOrAtTheStepGuard) {
  // Normal variables end at index 99: the range stops at the first destination that reports.
  Program p;
  p.Op({121, V + 97, 7, 0, Word(0, 0) | 0x10000, 2000000000});
  world::RunAsMapEvent(p, 1);
  EXPECT_EQ(world::Normals()[97], 7);
  EXPECT_EQ(world::Normals()[98], 7);
  EXPECT_EQ(world::reports.size(), 1u);

  // Self variables of common events that do not exist are passed over silently: the range runs into
  // the frame's step guard, which reports the runaway.
  world::Reset();
  Program q;
  q.Op({121, 15000000, 7, 0, Word(0, 0) | 0x10000, 2000000000});
  world::RunAsMapEvent(q, 1);
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], "1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります");
}

TEST_F(VariableOperation, IndirectDestinationsAndTheVariableDatabase) {
  EXPECT_EQ(Run(500, {{121, V + 1, 9, 0, Word(0, 0, 16)}}), 500);
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_NE(world::reports[0][0].find("500"), std::string::npos);

  world::Reset();
  variableDatabase.ResizeTypeCount(3);
  variableDatabase.types[2].itemCodes = {1000, 1001};
  variableDatabase.types[2].rows.assign(2, DbDataRow{{0, 0}, {}});
  Program p;
  p.Let(V + 1, 2).Let(V + 2, 1).Let(V + 3, 1);
  p.Op({121, 1100000000, 77, 0, Word(0, 0), V + 1, V + 2, V + 3});
  world::RunAsMapEvent(p);
  EXPECT_EQ(gameVariables.GetNumber(1100000000 + 2 * 1000000 + 1 * 100 + 1), 77);
}

TEST_F(VariableOperation, SystemQueriesOfTheSecondCommand) {
  Program p;
  p.Op({124, V + 1, 3 << 12, 14});                  // the running event's id
  p.Op({124, V + 2, 3 << 12, 17});                  // its common event: none
  p.Op({124, V + 3, 3 << 12, 0});                   // map id
  p.Op({124, V + 4, 3 << 12, 26});                  // live map events
  p.Op({124, V + 5, 3 << 12, 18});                  // the deepest running event
  p.Op({124, V + 6, 3 << 12, 99});                  // beyond the table
  p.Let(V + 7, 20);
  p.Op({124, V + 7, 3 << 12 | 16, 26});             // indirect below 1,000,000: normal variable 20
  p.Let(V + 8, 10);
  p.Op({124, V + 8, 3 << 12 | 1 << 8, 26});         // += 1
  p.Op({124, V + 9, 1 << 12, -2, 10});              // the player's id
  p.Op({124, V + 10, 1 << 12, 55, 0});              // no such character
  p.Op({124, V + 11, 7 << 12, 0});                  // no such kind: nothing stored
  world::RunAsMapEvent(p);
  EXPECT_EQ(world::Var(1), 0);
  EXPECT_EQ(world::Var(2), -1);
  EXPECT_EQ(world::Var(3), 1);
  EXPECT_EQ(world::Var(4), 1);
  EXPECT_EQ(world::Var(5), 0);
  EXPECT_EQ(world::Var(6), 0);
  EXPECT_EQ(world::Var(7), 20);
  EXPECT_EQ(world::Var(20), 1);
  EXPECT_EQ(world::Var(8), 11);
  EXPECT_EQ(world::Var(9), -2);
  EXPECT_EQ(world::Var(10), -1);
  EXPECT_EQ(world::Var(11), 0);
}

TEST_F(VariableOperation, DeepestRunningEventOfTheMainRunner) {
  // Common event index 1 asks for the deepest running event and its line while it runs called from
  // map event 0.
  Program callee;
  callee.Op({124, V + 1, 3 << 12, 18}).Op({124, V + 2, 3 << 12, 19}).End();
  const int index = world::AddCommon(callee);
  Program p;
  p.Op({124, V + 3, 3 << 12, 18});
  p.Call(500000 + index, {}, {});
  world::RunAsMapEvent(p);
  EXPECT_EQ(world::Var(1), 500000 + index);
  EXPECT_EQ(world::Var(2), 1);
  EXPECT_EQ(world::Var(3), 0);  // map event 0 itself
}

}  // namespace
