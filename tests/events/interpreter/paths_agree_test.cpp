// The same command lists run as a preprocessed auto-start common event (fast codes) and as a map-event
// page (general path) give the same variables where both paths are defined to agree.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "events/event_world.h"

using namespace world;

namespace {

// One program and the results it must leave on both paths. build is a function so that each path
// gets a freshly built list, and expected needs to name only the variables that matter.
struct Case {
  const char* name;
  std::function<Program()> build;
  std::vector<std::pair<int, int>> expected;  // normal variable, value
};

// Adds the pass number to V0 before raising it, so V0 ends as 0 + 1 + ... + (count - 1) and V1 as
// the number of passes.
Program Sum(int count) {
  Program p;
  p.Let(V + 0, 0).Let(V + 1, 0);
  p.LoopCount(count).Set(V + 0, ADD, V + 1, PLUS, 0).Set(V + 1, ADD, 1, PLUS, 0).EndLoop();
  return p;
}

const std::vector<Case> kCases = {
    {"counted loop", [] { return Sum(5); }, {{0, 0 + 1 + 2 + 3 + 4}, {1, 5}}},
    {"counted loop of 0 skips its body", [] { return Sum(0); }, {{0, 0}, {1, 0}}},
    {"counted loop of a negative count skips its body",
     [] {
       Program p;
       // The count is read from V2 when the loop starts, so this also covers a count that is not a
       // constant.
       p.Let(V + 2, -3).Let(V + 1, 0).LoopCount(V + 2).Set(V + 1, ADD, 1, PLUS, 0).EndLoop();
       return p;
     },
     {{1, 0}}},
    {"endless loop with break",
     [] {
       Program p;
       p.Let(V + 0, 0).Loop().Set(V + 0, ADD, 1, PLUS, 0);
       p.If({{V + 0, GE, 7}}).Case(1).Break().EndIf();
       p.EndLoop();
       return p;
     },
     {{0, 7}}},
    {"continue skips the rest of the pass",
     [] {
       Program p;
       p.Let(V + 0, 0).Let(V + 1, 0).LoopCount(6).Set(V + 0, ADD, 1, PLUS, 0);
       // V0 counts all six passes, but from the fourth on the jump skips the addition to V1, which
       // stays at 3.
       p.If({{V + 0, GT, 3}}).Case(1).Continue().EndIf();
       p.Set(V + 1, ADD, 1, PLUS, 0).EndLoop();
       return p;
     },
     {{0, 6}, {1, 3}}},
    {"continue on the last pass leaves the loop",
     [] {
       Program p;
       // The +100 after the continue must never run. V1 = 9 shows that the continue of the second
       // and last pass went on behind the loop and did not end the list.
       p.Let(V + 0, 0).LoopCount(2).Set(V + 0, ADD, 1, PLUS, 0).Continue().Set(V + 0, ADD, 100, PLUS, 0).EndLoop();
       p.Set(V + 1, SET, 9, PLUS, 0);
       return p;
     },
     {{0, 2}, {1, 9}}},
    {"break leaves only the inner of two loops",
     [] {
       Program p;
       p.Let(V + 0, 0).Let(V + 1, 0).LoopCount(3).Set(V + 0, ADD, 1, PLUS, 0);
       // The inner loop is endless, so each of the three outer passes adds 1 to V1 and goes on
       // only because the break ends the inner loop alone.
       p.Loop().Set(V + 1, ADD, 1, PLUS, 0).Break().EndLoop();
       p.EndLoop();
       return p;
     },
     {{0, 3}, {1, 3}}},
    {"a jump back out of a loop to a label before it",
     [] {
       Program p;
       p.Let(V + 0, 0).Let(V + 1, 0).Label("top").Set(V + 1, ADD, 1, PLUS, 0);
       p.Loop().Set(V + 0, ADD, 1, PLUS, 0);
       // The jump leaves from inside both the condition and the loop. V0 and V1 rise together, the
       // jump is taken at 1 and 2, and at 3 the break is reached.
       p.If({{V + 1, LT, 3}}).Case(1).Jump("top").EndIf();
       p.Break().EndLoop();
       return p;
     },
     {{0, 3}, {1, 3}}},
    {"a jump forward into an endless loop",
     [] {
       Program p;
       // The jump skips both additions of 1000 and lands in a loop whose start was never executed.
       // Its end must still lead back to the start: V0 goes 1, 1002, 2003, 3004, and the break
       // comes at the first value of at least 3003.
       p.Let(V + 0, 0).Jump("in").Set(V + 0, ADD, 1000, PLUS, 0);
       p.Loop().Set(V + 0, ADD, 1000, PLUS, 0).Label("in").Set(V + 0, ADD, 1, PLUS, 0);
       p.If({{V + 0, GE, 3003}}).Case(1).Break().EndIf();
       p.EndLoop();
       return p;
     },
     {{0, 3004}}},
    {"a jump forward out of a loop pops it",
     [] {
       Program p;
       p.Let(V + 0, 0).LoopCount(5).Set(V + 0, ADD, 1, PLUS, 0).Jump("out").EndLoop();
       // A second loop at the same indent must start with its own count and not go on with what
       // the left loop had remaining. V1 is not set first, so the expected 2 also relies on Reset
       // leaving it at 0.
       p.Label("out").LoopCount(2).Set(V + 1, ADD, 1, PLUS, 0).EndLoop();
       return p;
     },
     {{0, 1}, {1, 2}}},
    {"a condition with several operands takes the first that holds",
     [] {
       Program p;
       p.Let(V + 0, 5);
       // With V0 = 5 the second and third operands both hold, and only case 2 may run. In the next
       // condition neither operand holds, which leads to the else branch.
       p.If({{V + 0, GT, 10}, {V + 0, EQ, 5}, {V + 0, GE, 0}});
       p.Case(1).Let(V + 1, 1).Case(2).Let(V + 1, 2).Case(3).Let(V + 1, 3).Else().Let(V + 1, 9).EndIf();
       p.If({{V + 0, LT, 0}, {V + 0, NE, 5}}).Case(1).Let(V + 2, 1).Case(2).Let(V + 2, 2).Else().Let(V + 2, 9).EndIf();
       return p;
     },
     {{1, 2}, {2, 9}}},
    {"conditions against variables and bit masks",
     [] {
       Program p;
       p.Let(V + 0, 6).Let(V + 1, 4).Let(V + 3, 0);
       // Each condition adds its own power of ten, so the sum shows which branches ran. 6 > 4 adds
       // 1, 6 & 4 is 4 and adds 10, 6 & 9 is 0 and takes the else branch for 1000, and 4 <= 6 adds
       // 10000. The false marks the right operand as a variable.
       p.If({{V + 0, GT, V + 1, false}}).Case(1).Set(V + 3, ADD, 1, PLUS, 0).EndIf();
       p.If({{V + 0, AND, 4}}).Case(1).Set(V + 3, ADD, 10, PLUS, 0).EndIf();
       p.If({{V + 0, AND, 9}}).Case(1).Set(V + 3, ADD, 100, PLUS, 0).Else().Set(V + 3, ADD, 1000, PLUS, 0).EndIf();
       p.If({{V + 1, LE, V + 0, false}}).Case(1).Set(V + 3, ADD, 10000, PLUS, 0).EndIf();
       return p;
     },
     {{3, 11011}}},
    {"division and remainder by zero",
     [] {
       Program p;
       p.Let(V + 0, 17).Let(V + 1, 0).Let(V + 2, 17);
       p.Set(V + 0, DIV, V + 1, PLUS, 0);  // /= 0 leaves the value
       p.Set(V + 2, MOD, V + 1, PLUS, 0);  // mod 0 gives 0
       p.Set(V + 3, SET, 17, OVER, V + 1);  // 17 / 0: the divisor counts as 1 (general) or 17 (resolved)
       p.Set(V + 4, SET, 17, REM, V + 1);
       return p;
     },
     {{0, 17}, {2, 0}, {3, 17}, {4, 0}}},
    {"the least int divided by -1 keeps its value",
     [] {
       Program p;
       p.Let(V + 0, -2000000000);
       p.Let(V + 1, -1).Set(V + 0, DIV, V + 1, PLUS, 0);
       // In C++ the least int modulo -1 is undefined, and x86 traps on it, so the interpreter has
       // to answer without the plain operation. The remainder is 0 whether or not a path clamped
       // the value first, which is why both agree here.
       p.Let(V + 2, INT_MIN + 1).Set(V + 2, SUB, 1, PLUS, 0).Set(V + 2, MOD, V + 1, PLUS, 0);
       p.Let(V + 7, INT_MIN).Set(V + 7, MOD, V + 1, PLUS, 0);
       return p;
     },
     {{0, 2000000000}, {2, 0}, {7, 0}}},
    {"string conditions",
     [] {
       Program p;
       p.Op({121, S + 0, 0, 0, 0});  // keeps the string table non-empty
       p.Let(V + 0, 0);
       // As above, the digits tell the branches apart: 10111 means that the first three conditions
       // held and the fourth took its else branch.
       p.IfString(S + 1, 0, "").Case(1).Set(V + 0, ADD, 1, PLUS, 0).EndIf();
       p.IfString(S + 1, 3, "").Case(1).Set(V + 0, ADD, 10, PLUS, 0).EndIf();
       p.IfString(S + 1, 1, "x").Case(1).Set(V + 0, ADD, 100, PLUS, 0).EndIf();
       p.IfString(S + 1, 2, "x").Case(1).Set(V + 0, ADD, 1000, PLUS, 0).Else().Set(V + 0, ADD, 10000, PLUS, 0).EndIf();
       return p;
     },
     {{0, 10111}}},
    {"comments in a run are passed over",
     [] {
       Program p;
       // Preprocessing turns the run into a command that jumps over it. Landing one command too
       // far would skip the addition and leave V0 at 1.
       p.Let(V + 0, 1).Comment().Comment().Comment().Set(V + 0, ADD, 1, PLUS, 0);
       return p;
     },
     {{0, 2}}},
};

class PathsAgree : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { Reset(); }
  // The sink is a global, so it is cleared here and a later test does not find it still set.
  void TearDown() override { eventErrorSink = nullptr; }
};

TEST_P(PathsAgree, SameVariablesOnBothPaths) {
  const Case& c = GetParam();
  RunAsCommon(c.build());
  // Without fast codes both runs would take the general path and the comparison would prove
  // nothing.
  EXPECT_GT(FastCodeCount(), 0) << "the common event should hold fast codes";
  // These are copies because the second run goes through the same global variables and reports.
  const auto fast = Normals();
  const auto fastReports = reports;
  Reset();
  RunAsMapEvent(c.build());
  const auto general = Normals();
  EXPECT_EQ(fast, general) << c.name;
  EXPECT_EQ(fastReports.size(), reports.size());
  // Equal results could still be equally wrong, so both are also held against the written values.
  for (const auto& [n, value] : c.expected) {
    EXPECT_EQ(fast[n], value) << c.name << " (fast) V" << n;
    EXPECT_EQ(general[n], value) << c.name << " (general) V" << n;
  }
}

// gtest allows no spaces in test names, so the index stands in for the case's own name. Inserting
// a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Programs, PathsAgree, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Where the paths are defined to differ: the fast forms wrap in 32 bits, the general path clamps.
TEST(PathsDiffer, FastFormsWrapWhereTheGeneralPathClamps) {
  auto build = [] {
    Program p;
    p.LetAny(V + 0, 2000000000).LetAny(V + 1, 1000000000);
    p.Set(V + 0, ADD, V + 1, PLUS, 0);  // 2e9 + 1e9
    p.Let(V + 2, -2000000000).Set(V + 2, SUB, V + 1, PLUS, 0);
    // 100000 squared is 10,000,000,000, which wraps to 1,410,065,408 in 32 bits and clamps to
    // 2,000,000,000 on the general path.
    p.Let(V + 3, 100000).Set(V + 3, MUL, V + 3, PLUS, 0);
    // The least int reaches the fast forms (the general path clamps it to -2,000,000,000 first);
    // divided by -1 it stays the least int instead of trapping.
    p.Let(V + 4, -1);
    p.Let(V + 5, INT_MIN).Set(V + 5, DIV, -1, PLUS, 0);  // constant divisor: a fast division
    p.Let(V + 6, INT_MIN).Set(V + 6, DIV, V + 4, PLUS, 0);
    // Here the division stands between the two right-hand operands and not in the assignment, so
    // it is a separate place where the least int meets -1.
    p.Let(V + 8, INT_MIN).Set(V + 8, SET, V + 8, OVER, V + 4);
    return p;
  };
  Reset();
  RunAsCommon(build());
  // The expected values are worked out in unsigned arithmetic, where wrapping is defined; a signed
  // overflow in the test would not be. 3,000,000,000 becomes -1,294,967,296.
  EXPECT_EQ(Var(0), static_cast<int32_t>(3000000000u));
  EXPECT_EQ(Var(2), static_cast<int32_t>(static_cast<uint32_t>(-2000000000) - 1000000000u));
  EXPECT_EQ(Var(3), static_cast<int32_t>(100000u * 100000u));
  EXPECT_EQ(Var(5), INT_MIN);
  EXPECT_EQ(Var(6), INT_MIN);
  EXPECT_EQ(Var(8), INT_MIN);
  Reset();
  RunAsMapEvent(build());
  EXPECT_EQ(Var(0), 2000000000);
  EXPECT_EQ(Var(2), -2000000000);
  EXPECT_EQ(Var(3), 2000000000);
  // The start value was clamped to -2,000,000,000, so dividing by -1 gives an ordinary
  // 2,000,000,000 that needs no further clamping.
  EXPECT_EQ(Var(5), 2000000000);
  EXPECT_EQ(Var(6), 2000000000);
  EXPECT_EQ(Var(8), 2000000000);
  eventErrorSink = nullptr;
}

}  // namespace
