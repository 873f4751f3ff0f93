// Calls with arguments and return values, the call-depth limits, the step guard, reservations,
// stopping and the runner-relative ids.
#include <gtest/gtest.h>

#include "events/event_world.h"
#include "platform/base/kit_clock.h"
#include "platform/system/kit_system.h"

using namespace world;

namespace {

class Runner : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { eventErrorSink = nullptr; }
};

// A common event that takes two numbers and one string and returns self 2 = self0 * self1.
int AddMultiplier() {
  Program callee;
  callee.Set(Self + 2, SET, Self + 0, TIMES, Self + 1).End();
  const int index = AddCommon(callee, 0x20, "mul");
  // Self 2 holds the product, so it is the value that a call with a destination gets back.
  commonEventList[index].returnSelfVariable = 2;
  return index;
}

TEST_F(Runner, CallWithNumberAndStringArgumentsAndReturnValueOnBothPaths) {
  for (bool fast : {true, false}) {
    Reset();
    const int callee = AddMultiplier();
    Program p;
    p.Let(V + 1, 6);
    // The second argument is the content of V1, not its id: 5 * 6 = 30 goes to V3.
    p.Call(500000 + callee, {5, V + 1}, {"A"}, V + 3);
    if (fast) RunAsCommon(p);
    else RunAsMapEvent(p);
    EXPECT_EQ(Var(3), 30) << (fast ? "fast" : "general");
    // The arguments can still be read after the callee has ended. They lie at 15,000,000 + 100 *
    // event + slot, numbers from slot 0 and strings from slot 5.
    EXPECT_EQ(gameVariables.GetNumber(15000000 + 100 * callee + 0), 5);
    EXPECT_EQ(gameVariables.GetNumber(15000000 + 100 * callee + 1), 6);
    EXPECT_EQ(gameVariables.GetString(15000000 + 100 * callee + 5), "A");
    EXPECT_TRUE(reports.empty());
  }
}

TEST_F(Runner, ArgumentCountsAreBoundedByTheSelfVariables) {
  const int callee = AddMultiplier();
  Program p;
  // Seven number arguments and one string: the sixth and seventh have no slot.
  p.Op({210, 500000 + callee, 7 | 1 << 4 | 1 << 12 | 1 << 24, 1, 2, 3, 4, 5, 6, 7, 0, V + 3}, {"", "S"});
  RunAsMapEvent(p);
  // Slot 4 takes the fifth number, the last one that is stored, and slot 5 holds the string.
  EXPECT_EQ(gameVariables.GetNumber(15000000 + 100 * callee + 4), 5);
  EXPECT_EQ(gameVariables.GetString(15000000 + 100 * callee + 5), "S");
  // The callee multiplies the first two arguments, 1 * 2. A destination looked for right after
  // five numbers would be the wrong one.
  EXPECT_EQ(Var(3), 2) << "the return destination sits after all stored arguments";
  EXPECT_TRUE(reports.empty());
}

TEST_F(Runner, ChildEndingInTheSameFrameReturnsInThatFrame) {
  const int callee = AddMultiplier();
  Program p;
  // V4 shows that the caller went on behind the call within the single Frame below. Setting V99
  // ends the auto-start condition, so the event does not start over.
  p.Call(500000 + callee, {7, 3}, {}, V + 3).Let(V + 4, 1).Let(V + 99, 1).End();
  AddCommon(p, 0x21);
  commonEventList.back().conditionVariable = V + 99;
  PreprocessCommonEvents();
  gameSystem.mainRunner.Init(true);
  Frame();
  EXPECT_EQ(Var(3), 21);
  EXPECT_EQ(Var(4), 1);
}

TEST_F(Runner, SelfCallingCommonEventRuns502TimesAndReportsOnce) {
  // The auto-start common event itself calls itself (600,100 is the running common event).
  Program self;
  // The first run is not a call, and 501 calls succeed before one is refused, which makes 502
  // additions. Nothing follows the call in the list, so the levels unwind without trying again and
  // there is just one report.
  self.Set(V + 0, ADD, 1, PLUS, 0).Call(600100, {}, {});
  RunAsCommon(self, 5);
  const int index = static_cast<int>(commonEventList.size()) - 1;
  EXPECT_EQ(Var(0), 502);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。");
  EXPECT_EQ(reports[0][1], "コモンイベント " + std::to_string(index) + " []");
}

TEST_F(Runner, SelfCallingMapEventStopsAtTheSameDepth) {
  Program p;
  // Command 210 with -1 makes the map event call itself, and the count is the same as for a common
  // event: one start and 501 calls.
  p.Set(V + 0, ADD, 1, PLUS, 0).Op({210, -1, -1});
  RunAsMapEvent(p, 5);
  EXPECT_EQ(Var(0), 502);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0][0].find("500"), std::string::npos);
}

TEST_F(Runner, StepGuardReportsOncePausesThreeTicksThenGoesOn) {
  // An endless loop that counts its passes.
  Program p;
  p.Loop().Set(V + 0, ADD, 1, PLUS, 0).EndLoop();
  p.End();
  AddCommon(p, 0x21);
  // The program never sets V99, so the condition holds throughout and only the guard can interrupt
  // the event.
  commonEventList.back().conditionVariable = V + 99;
  PreprocessCommonEvents();
  gameSystem.mainRunner.Init(true);
  Frame();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります");
  EXPECT_NE(reports[0][2].find("処理地点:【"), std::string::npos);
  const int afterFirst = Var(0);
  EXPECT_GT(afterFirst, 2000000);  // two commands per pass, 5,000,000 commands
  // The two remaining wait frames are used up by the next two calls of Frame, and the loop goes on
  // in the one after them.
  EXPECT_EQ(gameSystem.mainRunner.waitFrames, 2);
  Frame();
  Frame();
  EXPECT_EQ(Var(0), afterFirst) << "no command runs while the pause lasts";
  Frame();
  EXPECT_GT(Var(0), afterFirst);
  EXPECT_EQ(reports.size(), 2u);  // the loop never ends: the next frame's guard reports again
}

TEST_F(Runner, StepGuardTellsTheFrameTimeOnTheFrameLoopsClock) {
  // The frame loop stamps the frame's start with the kit's clock; the report measures against it.
  struct Case {
    int step;
    int64_t micros;  // time since the frame began when the guard fires
    std::string second;
  };
  const std::string tail = "msになっています、1フレームの処理はなるべく";
  // Times are cut to whole milliseconds before they are compared. At step 1, 16,999 microseconds
  // count as 16 ms and give no second line. At step 2, 33,999 count as 33 and stay silent, while
  // 34,000 count as 34 and are reported.
  const Case cases[] = {
      {1, 16999, ""},
      {1, 590312, "1フレームの処理時間が 590 " + tail + "16ms以下にしてください"},
      {2, 33999, ""},
      {2, 34000, "1フレームの処理時間が 34 " + tail + "32ms以下にしてください"},
  };
  for (const Case& c : cases) {
    Reset();
    frameStep = c.step;
    Program p;
    p.Loop().Set(V + 0, ADD, 1, PLUS, 0).EndLoop();
    p.End();
    AddCommon(p, 0x21);
    commonEventList.back().conditionVariable = V + 99;
    PreprocessCommonEvents();
    gameSystem.mainRunner.Init(true);
    KitTestClockUseManual(5000000);
    // The stamp has to be taken on the manual clock and before the advance, so that the difference
    // is exactly c.micros. The time the five million commands really take does not enter into it.
    runtimeState.updateTimes[0] = KitTimeGetMicros();
    KitTestClockAdvance(c.micros);
    Frame();
    // The real clock comes back before the assertions, because a failing ASSERT leaves the test at
    // once.
    KitTestClockUseReal();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][1], c.second) << c.step << " " << c.micros;
  }
  frameStep = 1;
}

TEST_F(Runner, SixMillionAdditionsFinishAfterThePause) {
  Program p;
  // The 3,000,000 inner passes take two commands each, about 6,000,000 in all. That passes the
  // limit of 5,000,000 once, so one report is expected and the loops must resume with their counts
  // intact.
  p.LoopCount(1000).LoopCount(3000).Set(V + 0, ADD, 1, PLUS, 0).EndLoop().EndLoop();
  RunAsCommon(p, 10);
  EXPECT_EQ(Var(0), 3000000);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Runner, ReservedCommonEventStartsBeforeMapEvents) {
  Program reserved;
  reserved.Let(V + 5, 1).End();
  const int index = AddCommon(reserved, 0x20);
  Program page;
  // V6 copies V5, so it becomes 1 only if the reserved event has already run; in the opposite
  // order it would be 0.
  page.Let(V + 6, V + 5).End();
  SetUpMap(1, {page.list});
  // Both starts are requested before the runner is first updated, so the order is the runner's
  // choice.
  gameMap.events[0].startRequest = 1;
  runtimeState.pendingCommonEventId = index;
  gameSystem.mainRunner.Init(true);
  RunUntilIdle();
  RunUntilIdle();
  EXPECT_EQ(Var(5), 1);
  EXPECT_EQ(Var(6), 1) << "the map event runs after the reserved common event";
}

TEST_F(Runner, ReservingARelativeCommonEventBeyondTheListClampsToTheLast) {
  Program p;
  p.Op({211, 600100 + 50});
  RunAsMapEvent(p);
  EXPECT_EQ(runtimeState.pendingCommonEventId, -1) << "a map event has no common id of its own: -1 + 50 clamps";
}

TEST_F(Runner, StopEndsTheListAndReturnToTitleSetsTheState) {
  Program p;
  p.Let(V + 0, 1).Op({172}).Let(V + 0, 2);
  RunAsMapEvent(p);
  EXPECT_EQ(Var(0), 1);
  Reset();
  Program q;
  // Commands 174 and 175 also end the list at once: the Let behind them does not run, and V0 keeps
  // the 0 from Reset.
  q.Op({174}).Let(V + 0, 2);
  RunAsMapEvent(q);
  EXPECT_EQ(runtimeState.gameState, 0);
  EXPECT_EQ(Var(0), 0);
  Reset();
  Program r;
  r.Op({175}).Let(V + 0, 2);
  RunAsMapEvent(r);
  EXPECT_EQ(runtimeState.gameState, -1);
  EXPECT_EQ(Var(0), 0);
}

TEST_F(Runner, ThisEventIdsWithoutAMapEventReadZeroWithAReport) {
  Program p;
  p.Set(V + 0, SET, 1100003, PLUS, 0);   // this event's self variable 3
  p.Set(V + 1, SET, 9190000, PLUS, 0);   // this event's X
  p.Set(1100003, SET, 5, PLUS, 0);       // writing it
  // A common event started on its own has no calling map event, so these ids refer to nothing. The
  // commands report this and the list goes on.
  RunAsCommon(p);
  EXPECT_EQ(Var(0), 0);
  EXPECT_EQ(Var(1), 0);
  // Reads, and the write (which reads the current value first).
  ASSERT_EQ(reports.size(), 4u);
  for (const auto& r : reports)
    EXPECT_EQ(r[0].rfind("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => ", 0), 0u);
}

TEST_F(Runner, MapEventSelfVariablesBelongToTheMapOfTheList) {
  Program p;
  p.Let(1100004, 42).Set(V + 0, SET, 1100004, PLUS, 0);
  RunAsMapEvent(p);
  EXPECT_EQ(Var(0), 42);
  // Checked with ASSERT because the next line indexes entry 1, which would be out of range in a
  // shorter table.
  ASSERT_GE(gameVariables.selfVariables.size(), 2u);
  // The indices are map, event and variable: 1100004 is self variable 4 of event 0 on map 1.
  EXPECT_EQ(gameVariables.selfVariables[1][0][4], 42);
  EXPECT_EQ(gameVariables.mapOverride, -1) << "the one-shot override never outlives an access";
}

TEST_F(Runner, EraseThisEventFromACommonEventIsReported) {
  Program p;
  // The refused command does not stop the list, as V0 = 1 shows.
  p.Op({173, -1, 0}).Let(V + 0, 1);
  RunAsCommon(p);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。");
  EXPECT_EQ(Var(0), 1);
}

TEST_F(Runner, IndentOutsideTheBranchTableIsReportedAndPassedOver) {
  Program p;
  p.Let(V + 0, 1);
  // Each of the three commands at indent 60 and the one at -3 makes its own report, four in all,
  // and none may touch the branch table. V1 = 2 shows that the list still reaches its end.
  p.Op({111, 1, V + 0, 1, 2 | 16}, {}, 60);
  p.Op({401, 1}, {}, 60);
  p.Op({499}, {}, 60);
  p.Op({111, 1, V + 0, 1, 2 | 16}, {}, -3);
  p.Let(V + 1, 2);
  for (bool fast : {true, false}) {
    Reset();
    if (fast) RunAsCommon(p);
    else RunAsMapEvent(p);
    EXPECT_EQ(Var(1), 2);
    EXPECT_EQ(reports.size(), 4u) << (fast ? "fast" : "general");
  }
}

TEST_F(Runner, ParallelCommonEventRestartsEachFrameAndStopsOnItsCondition) {
  Program p;
  p.Set(V + 0, ADD, 1, PLUS, 0).End();
  const int index = AddCommon(p, 0x22);  // parallel while V10 = 0
  commonEventList[index].conditionVariable = V + 10;
  PreprocessCommonEvents();
  ParallelCommonEventsBuild();
  ASSERT_EQ(gameMap.parallelCommonEvents.size(), 1u);
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(Var(0), 3);
  gameVariables.SetNumber(V + 10, 1);
  // V10 = 1 breaks the condition, and this update removes the event's runner, so the next Frame
  // adds nothing and V0 stays at 3.
  ParallelCommonEventsUpdateAll();
  Frame();
  EXPECT_EQ(Var(0), 3);
  EXPECT_TRUE(gameMap.parallelCommonEvents[0].runners.empty());
}

TEST_F(Runner, ErrorLocationNamesTheCommandAndItsCallers) {
  Program callee;
  callee.Let(V + 150, 1).End();  // beyond the normal variables: reported
  const int index = AddCommon(callee, 0x20);
  Program p;
  p.Call(500000 + index, {}, {});
  RunAsMapEvent(p);
  ASSERT_EQ(reports.size(), 1u);
  // The failing command's place comes first, with the called event and its line, and the caller
  // follows behind the arrow.
  EXPECT_EQ(reports[0][0], "処理地点:【マップEv 0 コモンEv " + std::to_string(index) + " 行 0 】       <=[ Ev0  line0 ]");
  // Variables count from 0, so V150 needs a table of 151.
  EXPECT_EQ(reports[0][1], "エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを151個に増やしてください");
  EXPECT_EQ(reports[0][2], "2000150");
}

}  // namespace
