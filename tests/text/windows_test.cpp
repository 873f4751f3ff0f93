// The message and choice windows frame by frame with a set input record.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/input.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "events/interpreter/game_event_runner.h"
#include "support/golden.h"
#include "text/message_window.h"
#include "text_harness.h"

namespace {

// The test game with window settings, window images and a record of sound effects and answers.
class WindowLink : public TestTextLink {
 public:
  WindowSettings settings;
  std::map<std::tuple<int, int, int>, std::string> strings;
  std::map<std::tuple<int, int, int>, int> numbers;
  // Played sound numbers in call order, so a test can compare the whole sequence at once.
  std::vector<int> sounds;

  WindowSettings Windows() override { return settings; }
  void ResetInitialChoice() override { settings.initialChoice = 0; }
  // Looking up with [] adds a missing key, so an entry no test has set reads as an empty string,
  // and as 0 in SystemDatabaseNumber.
  std::string SystemDatabaseString(int type, int data, int item) override { return strings[{type, data, item}]; }
  int SystemDatabaseNumber(int type, int data, int item) override { return numbers[{type, data, item}]; }
  void PlaySe(int number) override { sounds.push_back(number); }
  // A fresh handle on every load (the windows delete what they load), cut into cells as the image
  // loader cuts them.
  int LoadImageFile(int splitX, int splitY, std::vector<int>* cells, bool, const std::string& name) override {
    // A name that is not in the files map fails with -1; BadWindowImages empties the map to get
    // that for every image.
    auto it = files.find(name);
    if (it == files.end()) return -1;
    int w = 0, h = 0;
    DxImageGetSize(it->second, &w, &h);
    const int image = DxImageCreateRegion(0, 0, w, h, it->second);
    // The first entry is the whole image and the cells follow row by row. A 24 x 24 image split 3
    // by 3 gives 10 entries: the image, then nine cells of 8 x 8. With both splits at 1 or less
    // the caller's list is left untouched.
    if (cells != nullptr && (splitX > 1 || splitY > 1)) {
      cells->assign(1, image);
      for (int y = 0; y < splitY; ++y)
        for (int x = 0; x < splitX; ++x)
          cells->push_back(DxImageCreateRegion(x * (w / splitX), y * (h / splitY), w / splitX, h / splitY, image));
    }
    return image;
  }
  void ReleaseRunner(Game_EventRunner* runner) override { runner->waitWindow = false; }
  // Stores the answer under the choice's indent and lets the runner go on, so the tests can check
  // both the value and the release.
  void SetBranchResult(Game_EventRunner* runner, int indent, int value) override {
    runner->branchResults[indent] = value;
    runner->waitWindow = false;
  }
};

// Fixture that joins the two windows to one runner. Message and Choice set up the global runtime
// state as a command would, Frame plays input into the windows, and the tests read the result from
// the windows, the runner and the link.
class Windows : public TextTest {
 protected:
  WindowLink game;
  Game_EventRunner runner;

  // The order matters: the base set-up comes first because its link supplies the colours, and the
  // link, images and database entries are in place before the windows are created.
  void SetUp() override {
    TextTest::SetUp();
    game.colors = link.colors;
    game.version = 300;
    InstallTextGameLink(&game);
    SelectDefaultFont();
    inputState = InputState();
    game.files["cursor.png"] = DxImageMake(16, 64, 1);  // four cells of 16
    game.files["frame.png"] = DxImageMake(24, 24, 1);
    game.files["choice.png"] = DxImageMake(24, 48, 1);  // two animation cells
    game.strings[{10, 0, 0}] = "cursor.png";
    game.numbers[{10, 0, 1}] = 4;
    game.strings[{10, 1, 0}] = "frame.png";
    game.strings[{10, 2, 0}] = "choice.png";
    game.numbers[{10, 2, 1}] = 2;
    game.settings.messageWait = 0;
    // Destroying first means the windows made here start afresh under this test's link and
    // settings.
    WindowsDestroy();
    WindowsCreate();
  }
  // The windows go first, while the link they were made with is still a live member. The runtime
  // state is global, so it is reset here to keep texts and requests out of the next test.
  void TearDown() override {
    WindowsDestroy();
    runtimeState = RuntimeState();
    TextTest::TearDown();
  }

  // Makes the runner wait for a message as the message command does.
  void Message(const std::string& text) {
    // Set by hand so that a later false proves the window released the runner.
    runner.waitWindow = true;
    LinkMessageWindow(1, &runner);
    runtimeState.messageText = text;
  }
  // The row count is passed apart from the text so that a test can make the two disagree. The
  // indent is the key under which the answer lands in branchResults, 3 unless a test says
  // otherwise.
  void Choice(const std::string& rows, int count, int cancelRow, int flags, int indent = 3) {
    runner.waitWindow = true;
    runtimeState.choiceText = rows;
    runtimeState.choiceRowCount = count;
    runtimeState.choiceCancelRow = cancelRow;
    runtimeState.choiceKeyFlags = flags;
    LinkChoiceWindow(indent, &runner);
  }
  // One frame with the given presses: the updates, then the drawing (the draw pass is where typing
  // meets waits and the auto-close code). The input clears afterwards.
  void Frame(bool confirm = false, bool cancel = false, int direction = 0) {
    inputState.buttonsPressed[0] = confirm;
    inputState.buttonsPressed[1] = cancel;
    inputState.dir4Repeat = direction;
    choiceWindow->Update();
    messageWindow->Update();
    inputState = InputState();
    DxScreenSetDrawTarget(-2);
    messageWindow->Draw();
    choiceWindow->Draw();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
};

TEST_F(Windows, OpeningWaitOfOneStartsTypingAFrameLater) {
  // After three frames a wait of 0 has typed 8 characters and a wait of 1 only 4; the difference
  // is one frame's typing.
  for (int wait : {0, 1}) {
    game.settings.messageWait = wait;
    Message("abcdefghijklmnop");
    Frames(3);
    EXPECT_DOUBLE_EQ(messageWindow->textObject.typedPosition, wait == 0 ? 8.0 : 4.0) << wait;
    messageWindow->Close();
  }
  // From data 3.15 on the delay taken by the message command counts.
  game.version = 315;
  // If this wait of 5 still counted, nothing would be typed after three frames; the delay of 0
  // below must win.
  game.settings.messageWait = 5;
  runtimeState.messageDelayFrames = 0;
  Message("abcdefghijklmnop");
  Frames(3);
  EXPECT_GT(messageWindow->textObject.typedPosition, 0.0);
}

// Each row shows one text, waits until it is typed, gives at most one press and checks that the
// window and the runner's wait end together, or that neither does.
TEST_F(Windows, MessageClosesByKeysOrItself) {
  struct Case {
    const char* name;
    std::string text;
    bool confirm, cancel, click;
    // Goes into settings.mouseInput: a click closes the message only when this is 1.
    int mouse;
    bool closes;
  };
  const Case cases[] = {
      {"confirm", "hi", true, false, false, 0, true},
      {"cancel as confirm", "hi", false, true, false, 0, true},
      {"click without mouse input", "hi", false, false, true, 0, false},
      {"click with mouse input", "hi", false, false, true, 1, true},
      {"the empty message as a blank", " ", true, false, false, 0, true},
      {"auto-close", "hi" + Esc(kOpAutoClose), false, false, false, 0, true},
      {"nothing pressed", " ", false, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.settings.mouseInput = c.mouse;
    Message(c.text);
    Frames(3);  // open, type it all
    // A typed message either shows the key-wait cursor or, in the auto-close row, has already shut
    // itself.
    EXPECT_TRUE(messageWindow->cursorShown || !messageWindow->open);
    inputState.mousePressed[0] = c.click;
    Frame(c.confirm, c.cancel);
    EXPECT_EQ(!messageWindow->open, c.closes);
    EXPECT_EQ(!runner.waitWindow, c.closes);
    // For rows that stay open this is the real close, and it must release the runner too, even
    // though no key was accepted.
    messageWindow->Close();
    EXPECT_FALSE(runner.waitWindow);
  }
}

TEST_F(Windows, ConfirmWhileTypingAndKeyWaits) {
  // At 4 characters a frame these 36 need about nine frames, so the press in the second frame
  // falls well inside the typing.
  Message("abcdefghijklmnopqrstuvwxyz0123456789");
  Frame();
  Frame(true);  // typing: the key does nothing
  EXPECT_TRUE(messageWindow->open);

  messageWindow->Close();
  Message("ab" + Esc(kOpKeyWait) + "cd");
  Frames(3);
  EXPECT_TRUE(messageWindow->textObject.stoppedAtKey);
  EXPECT_TRUE(messageWindow->cursorShown);
  // The first confirm only passes the key wait. Two more frames type "cd", and only then does a
  // second confirm close the window.
  Frame(true);
  EXPECT_FALSE(messageWindow->textObject.stoppedAtKey);
  EXPECT_TRUE(messageWindow->cursorShown);  // stays while the rest types
  EXPECT_TRUE(messageWindow->open);
  Frames(2);
  Frame(true);
  EXPECT_FALSE(messageWindow->open);
}

// A negative typing speed: the message never finishes typing, so neither keys nor its auto-close
// code close it and its runner waits on.
TEST_F(Windows, ANegativeSpeedNeverFinishesTyping) {
  // Speeds at and near the bottom of the int range, each with a frame step of 1 and of 60;
  // -2000000000 times 60 no longer fits an int.
  for (int speed : {INT_MIN, -2000000000}) {
    for (int step : {1, 60}) {
      SCOPED_TRACE(std::to_string(speed) + " step " + std::to_string(step));
      frameStep = step;
      game.settings.messageSpeed = speed;
      Message("hi" + Esc(kOpAutoClose));
      // Confirm is pressed on every odd frame, 30 times in all, so if typing ever counted as
      // finished, a key or the auto-close code would shut the window.
      for (int frame = 0; frame < 60; ++frame) Frame(frame % 2 == 1);
      EXPECT_TRUE(messageWindow->open);
      EXPECT_FALSE(messageWindow->cursorShown);
      EXPECT_FALSE(runtimeState.messageTyped);
      EXPECT_TRUE(runner.waitWindow);
      messageWindow->Close();
    }
  }
}

TEST_F(Windows, CloseRequestAndAMessageShownWithAChoice) {
  Message("hello");
  Frame();
  // A close request ends a plain message on the next frame without any key.
  runtimeState.messageCloseRequest = true;
  Frame();
  EXPECT_FALSE(messageWindow->open);

  // With a choice: no cursor, no keys, no close request; it closes with the choice.
  Message("question");
  runtimeState.messageWithChoices = true;
  Choice("yes\nno\n", 2, -1, 0);
  Frames(4);
  // The same request that closed the plain message must be ignored while a choice belongs to it.
  runtimeState.messageCloseRequest = true;
  Frame();
  EXPECT_TRUE(messageWindow->open);
  EXPECT_FALSE(messageWindow->cursorShown);
  EXPECT_TRUE(choiceWindow->open);
  Frame(true);  // the choice takes the key; the message closes with it
  EXPECT_FALSE(choiceWindow->open);
  // Answers are the row number plus 2, so row 0 gives 2.
  EXPECT_EQ(runner.branchResults[3], 2);
  // One more frame lets the message follow the choice; after that no window counts as open.
  Frame();
  EXPECT_FALSE(messageWindow->open);
  EXPECT_FALSE(runtimeState.windowOpen);
}

TEST_F(Windows, DefaultPositions) {
  Message("x");
  Frame();
  EXPECT_EQ(messageWindow->textObject.originX, 16);
  EXPECT_EQ(messageWindow->textObject.originY, 304);
  // The cursor top is the message's y plus an offset: 304 + 150 by default, then 300 + 137 = 437
  // and 304 + 137 = 441 below.
  EXPECT_EQ(messageWindow->CursorTop(), 454);
  game.settings.messageY = 300;
  game.settings.pauseCursorDY = 137;
  EXPECT_EQ(messageWindow->CursorTop(), 437);
  game.settings.messageY = 304;  // the stored values after the title point
  EXPECT_EQ(messageWindow->CursorTop(), 441);
}

TEST_F(Windows, ChoiceRowsSkipEmptyOnesBothWays) {
  // The empty middle row keeps its number, so "three" is row 2. Moving down from row 0 jumps to 2,
  // and moving up from row 0 wraps round to 2.
  Choice("one\n\nthree\n", 3, -1, 0);
  // Several frames pass before the first key so that the choice is open and ready for input.
  Frames(8);
  ASSERT_TRUE(choiceWindow->open);
  EXPECT_EQ(runtimeState.chosenRow, 0);
  Frame(false, false, 2);
  EXPECT_EQ(choiceWindow->selected, 2);
  Frame(false, false, 8);
  EXPECT_EQ(choiceWindow->selected, 0);
  Frame(false, false, 8);
  EXPECT_EQ(choiceWindow->selected, 2);
  EXPECT_EQ(runtimeState.chosenRow, 2);
  game.settings.choiceCursorSe = 7;
  game.settings.choiceDecideSe = 8;
  // Down from the last row wraps to row 0, so the confirm that follows answers 2.
  Frame(false, false, 2);
  Frame(true);
  EXPECT_EQ(runner.branchResults[3], 2);
  // The three moves made before the sounds were set pass on -1; the last move gives 7 and the
  // confirm 8.
  EXPECT_EQ(game.sounds, (std::vector<int>{-1, -1, -1, 7, 8}));
}

TEST_F(Windows, InitialRowCancelRowsAndSpecialKeys) {
  struct Case {
    const char* name;
    int initial, cancelRow, flags;
    // A lambda without captures, run once the choice has settled; it reaches the input and the
    // requests through globals.
    void (*press)();
    int result;  // -1000: still open
  };
  // A chosen row answers row + 2: start row 5 of 3 is held to the last row, 2, and gives 4, and
  // cancel row 1 gives 3. Cancel row -2 gives 0 and -1 turns cancelling off. Left, right and a
  // close request answer 100, 101 and 102 only with flags 1, 2 and 4; without flag 4 the request
  // answers the selected row.
  const Case cases[] = {
      {"initial row 5 of 3", 5, -1, 0, [] { inputState.buttonsPressed[0] = 1; }, 4},
      {"cancel row", 0, 1, 0, [] { inputState.buttonsPressed[1] = 1; }, 3},
      {"cancel row -2 gives 0", 0, -2, 0, [] { inputState.buttonsPressed[1] = 1; }, 0},
      {"no cancel row", 0, -1, 0, [] { inputState.buttonsPressed[1] = 1; }, -1000},
      {"no cancel row, right click", 0, -1, 0, [] { inputState.mousePressed[1] = 1; }, -1000},
      {"left with flag 1", 0, -1, 1, [] { inputState.leftPressed = 1; }, 100},
      {"right with flag 2", 0, -1, 2, [] { inputState.rightPressed = 1; }, 101},
      {"right without flag 2", 0, -1, 1, [] { inputState.rightPressed = 1; }, -1000},
      {"close request with flag 4", 1, -1, 4, [] { runtimeState.choiceCloseRequest = true; }, 102},
      {"close request without it", 1, -1, 0, [] { runtimeState.choiceCloseRequest = true; }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.settings.initialChoice = c.initial;
    game.settings.mouseInput = 1;
    // A value no answer uses, so that "nothing was answered" can be told from an answer of 0.
    runner.branchResults[3] = -1000;
    Choice("a\nb\nc\n", 3, c.cancelRow, c.flags);
    Frames(8);
    // The start row serves one choice only: the window resets it through the link, or the next
    // choice would begin there too.
    EXPECT_EQ(game.settings.initialChoice, 0);
    c.press();
    // Calls Update directly because Frame would overwrite the buttons that press has just set.
    choiceWindow->Update();
    inputState = InputState();
    // Cleared by hand so that a request the window did not consume cannot close the next case's
    // choice.
    runtimeState.choiceCloseRequest = false;
    EXPECT_EQ(runner.branchResults[3], c.result);
    EXPECT_EQ(choiceWindow->open, c.result == -1000);
    WindowsClose();
  }
}

TEST_F(Windows, BlinkAndFade) {
  Choice("a\nb\n", 2, -1, 0);
  int lowest = 255, highest = 0;
  // 140 frames are enough for the blink to reach both its ends, 185 and 255.
  for (int i = 0; i < 140; ++i) {
    Frame();
    lowest = std::min(lowest, choiceWindow->blinkAlpha);
    highest = std::max(highest, choiceWindow->blinkAlpha);
  }
  EXPECT_EQ(lowest, 185);
  EXPECT_EQ(highest, 255);
  EXPECT_EQ(choiceWindow->fadeAlpha, 255);
  WindowsClose();
  // With the frame hidden the fade must not run at all: it is still 0 after ten frames, where a
  // shown frame reaches 255.
  game.settings.choiceFrameShown = 0;
  Choice("a\nb\n", 2, -1, 0);
  Frames(10);
  EXPECT_EQ(choiceWindow->fadeAlpha, 0);
  EXPECT_EQ(choiceWindow->frameShown, 0);
}

TEST_F(Windows, OldFrameBoxes) {
  tileSize = 40;
  // Data versions below 230 do not use the margin settings the way later ones do. With 40-pixel
  // tiles the frame reaches 8 pixels below the window at 229 and 2 at 227.
  for (int version : {229, 227}) {
    game.version = version;
    Choice("row\n", 1, -1, 0);
    Frames(6);
    int l, t, r, b;
    choiceWindow->FrameBox(&l, &t, &r, &b);
    EXPECT_EQ(b - choiceWindow->windowY - choiceWindow->windowHeight, version == 229 ? 8 : 2);
    WindowsClose();
  }
}

// Window places a game sets to the int range's ends: every box saturates, none wraps around.
TEST_F(Windows, PlacesAtTheIntRangesEnds) {
  // The scale is global, so it is put back at the end; a scale of 2 makes the doubled positions
  // leave the int range.
  const int savedScale = screenScale;
  screenScale = 2;
  struct Case {
    int x, y, margin;
  } cases[] = {{INT_MIN, INT_MIN, INT_MIN}, {INT_MAX, INT_MAX, INT_MAX}, {-2000000000, 2000000000, 4}, {INT_MAX, INT_MIN, -4}};
  // Works out the expected value in 64 bits and then limits it: -2000000000 doubled is
  // -4000000000, which becomes INT_MIN.
  auto sat = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
  for (int version : {300, 229}) {
    game.version = version;
    for (const Case& c : cases) {
      game.settings.choiceX = game.settings.messageX = c.x;
      game.settings.choiceY = game.settings.messageY = c.y;
      game.settings.choiceMarginX = game.settings.choiceMarginY = c.margin;
      Message("ab");
      Frames(20);
      EXPECT_EQ(messageWindow->textObject.originX, static_cast<float>(sat(2LL * c.x))) << c.x;
      WindowsClose();
      Choice("a\nb\n", 2, -1, 0);
      Frames(12);
      const ChoiceWindow& w = *choiceWindow;
      // The choice is centred on its x setting, so half the width comes off before the limit
      // applies.
      EXPECT_EQ(w.windowX, sat(int64_t{c.x} - w.windowWidth / 2)) << c.x << " " << version;
      int l, t, r, b;
      w.FrameBox(&l, &t, &r, &b);
      // Only from 230 on do the margins set the box: one margin outwards on the left, and two
      // added below the window's height.
      if (version >= 230) {
        EXPECT_EQ(l, sat(int64_t{w.windowX} - c.margin)) << c.x;
        EXPECT_EQ(b, sat(int64_t{w.windowY} + w.windowHeight + 2LL * c.margin)) << c.y;
      }
      w.CursorBox(0, &l, &t, &r, &b);
      // Even when both edges hit the limit, the top must not end up below the bottom.
      EXPECT_LE(t, b) << c.y << " " << version;
      WindowsClose();
    }
  }
  screenScale = savedScale;
}

TEST_F(Windows, RowsThatExpandToNothingAndRowCountZero) {
  // No lines at all: the cancel row is the answer at once.
  Choice("\n\n", 2, 1, 0);
  Frame();
  EXPECT_FALSE(choiceWindow->open);
  EXPECT_EQ(runner.branchResults[3], 3);
  // Rows but a count of 0: moves are ignored, confirm answers row 0.
  Choice("a\nb\n", 0, -1, 0);
  Frames(8);
  Frame(false, false, 2);
  Frame(false, false, 8);
  EXPECT_EQ(choiceWindow->selected, 0);
  Frame(true);
  EXPECT_EQ(runner.branchResults[3], 2);
}

TEST_F(Windows, BadWindowImages) {
  struct Case {
    const char* name;
    int split;
    bool loaded;
  };
  const Case cases[] = {{"split 0 counts as 1", 0, true}, {"split 2", 2, true}, {"split over a third", 1000000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case so that the count below covers this load alone.
    TextReports().clear();
    // The number of animation cells in the cursor image. A count that cannot be cut from the
    // 48-pixel height leaves the cursor unloaded and adds exactly one report.
    game.numbers[{10, 2, 1}] = c.split;
    choiceWindow->LoadImages();
    EXPECT_EQ(choiceWindow->cursorLoaded, c.loaded);
    EXPECT_EQ(TextReports().size(), c.loaded ? 0u : 1u);
    // The whole image plus nine pieces for each of at most two animation cells.
    EXPECT_LE(choiceWindow->cursorCells.size(), 1u + 9u * 2u);
  }
  // Key-wait cursor cells are limited to its height.
  for (int cells : {0, 1000000}) {
    game.numbers[{10, 0, 1}] = cells;
    messageWindow->LoadCursorImage();
    // The test cursor is 64 pixels high, so a million cells is cut to 64, one pixel each, and 0 is
    // raised to 1.
    EXPECT_EQ(messageWindow->cursorCells, cells == 0 ? 1 : 64);
    Message("x");
    Frames(3);
    messageWindow->Draw();
    messageWindow->Close();
  }
  // Without images the rows are still drawn and chosen.
  game.files.clear();
  // The windows are rebuilt so that their loaded flags come from a load that found no files.
  WindowsDestroy();
  WindowsCreate();
  EXPECT_FALSE(choiceWindow->frameLoaded);
  EXPECT_FALSE(messageWindow->cursorLoaded);
  Choice("a\nb\n", 2, -1, 0);
  Frames(8);
  choiceWindow->Draw();
  Frame(false, false, 2);
  Frame(true);
  EXPECT_EQ(runner.branchResults[3], 3);
}

TEST_F(Windows, AWaitingRunnerResetOrDestroyed) {
  Message("page one");
  Frames(2);
  runner.Reset();  // a page change under an open message closes it
  EXPECT_FALSE(messageWindow->open);
  EXPECT_TRUE(runtimeState.messageText.empty());

  // On the heap so that it can be destroyed while the window still links to it. The steps of
  // Choice are repeated here because that helper always links the fixture's own runner.
  auto* doomed = new Game_EventRunner();
  doomed->waitWindow = true;
  LinkChoiceWindow(2, doomed);
  runtimeState.choiceText = "a\nb\n";
  runtimeState.choiceRowCount = 2;
  runtimeState.choiceCancelRow = -1;
  Frames(8);
  delete doomed;  // the link is cleared; the answer goes nowhere
  Frame(true);
  EXPECT_FALSE(choiceWindow->open);
}

// The message window with a key-wait cursor cell at 640 x 480, and stretched at 320 x 240.
TEST_F(Windows, GoldenMessage) {
  // Each 16-pixel cell has its own shade, from 0xFF3F3F40 in the first to 0xFFFCFC40 in the
  // fourth, so the picture shows which cell was drawn.
  std::vector<uint32_t> px(16 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 16; ++x) px[static_cast<size_t>(y * 16 + x)] = 0xFF000000u | (static_cast<uint32_t>(y / 16 + 1) * 0x3F3F00u) | 0x40u;
  game.files["cursor.png"] = KitImageCreateFromPixels(16, 64, px.data());
  for (int scale : {1, 2}) {
    screenScale = scale;
    screenWidth = 640, screenHeight = 480;
    // Halved at scale 2 so that the cursor keeps the same place on the 640-pixel canvas.
    game.settings.pauseCursorX = 320 / scale;
    messageWindow->LoadCursorImage();
    Message("Hello " + EscClosed(kOpColor, EncodeThreeDigits(1)) + "world" + EscClosed(kOpColor, EncodeThreeDigits(0)) +
            "\nsecond line" + Esc(kOpKeyWait));
    Frames(12);  // the cursor shows its third cell
    const int canvas = DxImageMakeScreen(640, 480, 0);
    // The frames above drew to the usual target; one more draw goes to a canvas of known colour
    // for the comparison. The text ends in a key wait, so the page stands still.
    DxScreenSetDrawTarget(canvas);
    DxDrawBox(0, 0, 640, 480, DxColorMake(20, 30, 60), 1);
    messageWindow->Draw();
    DxScreenSetDrawTarget(-2);
    pyrel_test::ExpectGolden(canvas, scale == 1 ? "text/golden/message_640" : "text/golden/message_320");
    messageWindow->Close();
  }
  screenScale = 1;
}

// The choice window at full fade, the cursor at a blink alpha, additive, and with the frame hidden.
TEST_F(Windows, GoldenChoice) {
  std::vector<uint32_t> frame(24 * 24), cursor(24 * 48);
  // Only the top row and left column are light, so a flipped or misplaced piece shows up in the
  // picture.
  for (int i = 0; i < 24 * 24; ++i) frame[static_cast<size_t>(i)] = (i / 24 == 0 || i % 24 == 0) ? 0xFFE0E0E0u : 0xFF203060u;
  // Rows 0 to 23 and rows 24 to 47 differ in colour, which tells the two animation cells apart.
  for (int i = 0; i < 24 * 48; ++i) cursor[static_cast<size_t>(i)] = i / 24 < 24 ? 0xFF806020u : 0xFF208060u;
  game.files["frame.png"] = KitImageCreateFromPixels(24, 24, frame.data());
  game.files["choice.png"] = KitImageCreateFromPixels(24, 48, cursor.data());
  choiceWindow->LoadImages();
  game.settings.choiceX = 160;
  game.settings.choiceY = 60;
  for (int additive : {0, 1}) {
    for (int shown : {1, 0}) {
      // Leaves three pictures out of four: additive blending is only compared with the frame
      // shown.
      if (additive == 1 && shown == 0) continue;
      game.settings.choiceCursorAdditive = additive;
      game.settings.choiceFrameShown = shown;
      Choice("Yes\nNo\nMaybe\n", 3, -1, 0);
      Frames(12);
      // Moves to "No" so that the picture has the cursor away from the first row.
      Frame(false, false, 2);
      const int canvas = DxImageMakeScreen(320, 240, 0);
      DxScreenSetDrawTarget(canvas);
      DxDrawBox(0, 0, 320, 240, DxColorMake(40, 40, 40), 1);
      choiceWindow->Draw();
      DxScreenSetDrawTarget(-2);
      const std::string name = additive ? "choice_additive" : shown ? "choice_frame" : "choice_hidden";
      pyrel_test::ExpectGolden(canvas, "text/golden/" + name);
      WindowsClose();
    }
  }
}

}  // namespace
