// The message, choice and debug-text commands with the real windows, frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "core/input.h"
#include "events/event_world.h"
#include "events/commands/message_commands.h"
#include "events/store/system_values.h"
#include "media/pictures/game_picture.h"
#include "media/text_game_link.h"
#include "text/font_cache.h"
#include "text/message_window.h"

namespace {

using namespace world;

// Ids from SV on are read as numbers and ids from SS on as strings. The tests find the message
// text at SS + 25 and choice row n, counted from 0, at SS + 40 + n.
constexpr int SV = 9000000;
constexpr int SS = 9900000;

// Start queues a program and runs its first frame, then Step and Steps advance time with or
// without input. Nothing moves between those calls, so each expectation describes an exact frame.
class MessageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    TextSystemInstall();
    SelectDefaultFont();
    WindowsDestroy();
    WindowsCreate();
    inputState = InputState();
    gameSystem.messageOpenDelay = 0;
    debugWindowOpen = 0;
    debugLogText.clear();
    valueWatchIds.clear();
    pictureWatchNumbers.clear();
  }
  void TearDown() override {
    WindowsDestroy();
    eventErrorSink = nullptr;
  }
  // One frame as the loop runs it: runners, then the choice and message windows, then drawing.
  static void Step(bool confirm = false, int direction = 0) {
    inputState.buttonsPressed[0] = confirm;
    inputState.dir4Repeat = direction;
    // The runners go before the windows, so a key taken by a window in this step reaches the event
    // in the next one at the earliest. That is why the tests add Steps(2) after a confirm.
    Frame();
    choiceWindow->Update();
    messageWindow->Update();
    // Input lasts for one step only. Without this a confirm would still be set for whatever runs
    // next.
    inputState = InputState();
    messageWindow->Draw();
    choiceWindow->Draw();
  }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Starts the program as an auto-start common event and runs its first frame.
  static void Start(Program p) {
    // The last write turns V + 99 from 0 to 1, so the start condition on value 0 no longer holds
    // and the program does not start over.
    p.Let(V + 99, 1).End();
    Game_CommonEvent ce;
    // Taken before the push, so the id equals the event's index in the list.
    ce.id = static_cast<int>(commonEventList.size());
    ce.startByte = 0x21;
    ce.conditionVariable = V + 99;
    ce.conditionValue = 0;
    ce.commands = p.list;
    commonEventList.push_back(ce);
    // Must follow the push, because the size passed has to include the new event.
    gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
    PreprocessCommonEvents();
    gameSystem.mainRunner.Init(true);
    Step();
  }
  static Program& Choices(Program& p, int rows, int cancel, std::vector<std::string> texts, int flags = 0) {
    // Rows fill bits 0-3, cancel + 2 bits 4-7 and flags the bits from 8 up. Three rows with cancel
    // -1 give 3 | 1 << 4 = 19.
    p.Op({102, rows | (cancel + 2) << 4 | flags << 8}, std::move(texts));
    p.branches.push_back(p.indent);
    return p;
  }
};

TEST_F(MessageCommands, AMessageWithAKeyWaitThenTheEventGoesOn) {
  Program p;
  p.Op({101}, {"Hello"}).Let(V + 1, 7);
  Start(p);
  EXPECT_EQ(SystemValueGet(12), 0);  // the window opens in this frame's window update
  Step();
  EXPECT_EQ(SystemValueGet(12), 1);
  EXPECT_EQ(gameVariables.GetString(SS + 25), "Hello");
  Steps(3);
  EXPECT_EQ(Var(1), 0);
  Step(true);
  Steps(2);
  EXPECT_EQ(Var(1), 7);
}

TEST_F(MessageCommands, MessageAndChoiceInOneFrameAnswerAtTheChoiceIndent) {
  Program p;
  p.Op({101}, {"Which?"});
  Choices(p, 3, -1, {"one", "two", "three"});
  // Case numbers are the row index plus 2, so Case(2) is "one". One press down selects row 1,
  // which runs Case(3) and stores 20.
  p.Case(2).Let(V + 1, 10).Case(3).Let(V + 1, 20).Case(4).Let(V + 1, 30).EndIf();
  Start(p);
  Step();
  EXPECT_TRUE(messageWindow->open);
  EXPECT_EQ(runtimeState.choiceRowCount, 3);
  EXPECT_EQ(gameVariables.GetString(SS + 41), "two");
  // Leaves the choice window time to open before a direction is sent.
  Steps(8);
  EXPECT_TRUE(choiceWindow->open);
  Step(false, 2);
  EXPECT_EQ(SystemValueGet(20), 1);
  Step(true);
  Steps(2);
  EXPECT_EQ(Var(1), 20);
  EXPECT_FALSE(messageWindow->open);
}

TEST_F(MessageCommands, AMessageWaitsForAnOpenChoice) {
  Program p;
  Choices(p, 2, -1, {"a", "b"});
  p.Case(2).Op({101}, {"after"}).EndIf();
  Start(p);
  Steps(8);
  EXPECT_TRUE(choiceWindow->open);
  runtimeState.messageText.clear();
  Step(true);
  Steps(2);
  EXPECT_TRUE(messageWindow->open);
  EXPECT_EQ(gameVariables.GetString(SS + 25), "after");
}

TEST_F(MessageCommands, EmptyChoicesAnswerAtOnce) {
  for (bool withMessage : {false, true}) {
    SCOPED_TRACE(withMessage);
    Reset();
    TextSystemInstall();
    gameSystem.messageOpenDelay = 0;
    Program p;
    if (withMessage) p.Op({101}, {"shown"});
    // With only blank rows the cancel answer is taken: 3 + 2 = 5, hence Case(5) below.
    Choices(p, 2, 3, {"", ""});
    p.Case(5).Let(V + 1, 1).EndIf();
    Start(p);
    EXPECT_EQ(Var(1), 1);  // bits 4-7 of the argument, in the same frame
    EXPECT_FALSE(choiceWindow->open);
    WindowsClose();
  }
  Reset();
  TextSystemInstall();
  Program none;
  // No texts at all behaves the same way: cancel 0 gives 0 + 2 = 2.
  Choices(none, 0, 0, {});
  none.Case(2).Let(V + 1, 2).EndIf();
  Start(none);
  EXPECT_EQ(Var(1), 2);
}

TEST_F(MessageCommands, TwelveRowsAreShownAndChosenButTenStored) {
  std::vector<std::string> rows;
  for (int i = 0; i < 12; ++i) rows.push_back("row" + std::to_string(i));
  Program p;
  // Asks for 15 rows, the most four bits can hold, though only 12 texts exist.
  Choices(p, 15, -1, rows);
  p.Case(13).Let(V + 1, 11).EndIf();
  Start(p);
  EXPECT_EQ(gameVariables.GetString(SS + 49), "row9");
  EXPECT_NE(runtimeState.choiceText.find("row11"), std::string::npos);
  Steps(10);
  // Eleven presses go from row 0 to row 11, the last one, which answers as Case(13).
  for (int i = 0; i < 11; ++i) Step(false, 2);
  Step(true);
  Steps(2);
  EXPECT_EQ(Var(1), 11);
}

TEST_F(MessageCommands, AtLineStoresItsNumber) {
  Program p;
  p.Op({101}, {"@5\nshown"});
  Start(p);
  EXPECT_EQ(gameVariables.GetNumber(SV + 0), 5);
  EXPECT_EQ(runtimeState.messageText, "shown");
}

// A watched write, of a number or of a text, gives one line in the debug log.
TEST_F(MessageCommands, EachWatchedWriteLogsOneLine) {
  testPlay = 1;
  struct Case {
    const char* name;
    int id;
    // A plain function pointer, so the lambdas capture nothing and must repeat the id given in
    // their own row.
    void (*write)(Program&);  // stores into id
  };
  const Case cases[] = {
      {"number", V + 5, [](Program& p) { p.Let(V + 5, 42); }},
      {"text", S + 5, [](Program& p) { p.Op({122, S + 5, 0, 0}, {"abc"}); }},
  };
  for (const Case& c : cases) {
    Reset();
    testPlay = 1;
    valueWatchIds.clear();
    debugLogText.clear();
    Program p;
    p.Op({106}, {"ValWatch:ON=" + std::to_string(c.id)});
    c.write(p);
    RunAsCommon(p);
    size_t lines = 0;
    // Restarting one past each match counts every marker once, so a write logged twice would give
    // 2.
    for (size_t at = debugLogText.find("ValWatch=>"); at != std::string::npos; at = debugLogText.find("ValWatch=>", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << c.name << ": " << debugLogText;
  }
  valueWatchIds.clear();
}

TEST_F(MessageCommands, DebugTextWatches) {
  testPlay = 1;  // outside test play the preprocessing passes the debug texts over
  // V + 3 holds the id V + 5, so \v[3] in the watch text expands to 2000005 and the watch falls on
  // V + 5.
  gameVariables.SetNumber(V + 3, V + 5, 0);
  Program p;
  p.Op({106}, {"ValWatch:ON=\\v[3]"}).Let(V + 5, 42).Op({106}, {"PictureWatch:ON=12"}).Op({106}, {"PictureWatch:12"});
  p.Op({106}, {"PictureWatch:ON=7"});
  RunAsCommon(p);
  EXPECT_EQ(valueWatchIds.count(V + 5), 1u);
  EXPECT_NE(debugLogText.find("2000005"), std::string::npos);
  EXPECT_NE(debugLogText.find("42"), std::string::npos);
  // Naming 12 without ON= took it off the list again, while 7 stays on.
  EXPECT_EQ(pictureWatchNumbers.count(12), 0u);
  EXPECT_EQ(pictureWatchNumbers.count(7), 1u);
  EXPECT_EQ(debugLogChanged, 1);

  // The log lines of the watches only while the debug window is open; 107 clears only then.
  debugLogText = "kept";
  Program clear;
  clear.Op({107});
  Reset();
  testPlay = 1;
  RunAsCommon(clear);
  EXPECT_EQ(debugLogText, "kept");
  debugWindowOpen = 1;
  Reset();
  testPlay = 1;
  Program text;
  text.Op({106}, {"line\nnext"});
  RunAsCommon(text);
  // The log turns a bare line feed into a carriage return and line feed, and puts its marker after
  // the text.
  EXPECT_NE(debugLogText.find("line\r\nnext -->["), std::string::npos);
  Reset();
  testPlay = 1;
  RunAsCommon(clear);
  EXPECT_TRUE(debugLogText.empty());
  // These globals outlive the fixture, so they are put back by hand.
  debugWindowOpen = 0;
  testPlay = 0;
}

}  // namespace
