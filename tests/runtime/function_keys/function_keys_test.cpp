// The function keys over a headless window: what each key changes, with the game's switches on and
// off, in test play and outside it; the window sizes of F4 and F11; the screenshot key.
#include "runtime/function_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/frame_hooks.h"
#include "core/http_request.h"
#include "data/common_event.h"
#include "data/game_database.h"
#include "datawriter/demo_game.h"
#include "map/game_map.h"
#include "media/pictures/game_picture_list.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/replay.h"
#include "core/runtime_state.h"
#include "core/start_settings.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "events/store/system_values.h"
#include "platform/graphics/gfx_codec.h"
#include "platform/system/kit_clipboard.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"
#include "support/held_transfer.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace {

class FunctionKeys : public ::testing::Test {
 protected:
  void SetUp() override { Open(400, 300); }
  void TearDown() override {
    DxSystemEnd();
    KitCurrentFolderSet(before_);
    gameFolder.clear();
    gameBasicInfo = Game_BasicInfo();
    runtimeState = RuntimeState();
    inputState = InputState();
    systemValueGlobals = SystemValueGlobals();
    systemClockSeconds = nullptr;
    testPlay = 0;
    windowMaximised = 0;
    SetFrameSkipLevel(0);
  }
  void Open(int width, int height) {
    before_ = KitCurrentFolderGet();
    screenWidth = width;
    screenHeight = height;
    screenScale = 1;
    tileSize = 32;
    windowMode = 1;
    KitScreenSetMode(width, height, 32, 60);
    ASSERT_EQ(KitSystemInit(), 0);
    KitWindowSetMaximizeHook([](int maximised) { windowMaximised = maximised; });
    gameBasicInfo.settingBytes.assign(40, 1);
    f12ResetFlag = 1;
    screenShotFlag = 1;
    gameFolder = dir_.path().string() + "/";
    runtimeState.gameState = 1;
  }
  // One frame in which function key n (2..12) was pressed.
  static void Press(int n, bool shift = false) {
    inputState = InputState();
    inputState.fKeyPressed[InputFKeyIndex(n)] = 1;
    inputState.shiftHeld = shift ? 1 : 0;
    FunctionKeysHandle();
  }
  pyrel_test::TempDir dir_;
  std::string before_;
};

TEST_F(FunctionKeys, EachKeyWithItsSwitches) {
  // F5 cycles the skip level; with setting byte 23 at 0 it does nothing.
  std::vector<int> levels;
  for (int i = 0; i < 4; ++i) {
    levels.push_back(frameClock.skipLevel);
    Press(5);
  }
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 0}));
  gameBasicInfo.settingBytes[23] = 0;
  Press(5);
  EXPECT_EQ(frameClock.skipLevel, 1);

  // F8 keeps the sign of the mode in its remainder.
  runtimeState.infoMode = -10;
  std::vector<int> modes;
  for (int i = 0; i < 4; ++i) {
    Press(8);
    modes.push_back(runtimeState.infoMode);
  }
  EXPECT_EQ(modes, (std::vector<int>{-1, 0, 1, 0}));

  // F9 toggles the confinement only where the game allows it, and then rebuilds the title.
  runtimeState.infoMode = 1;
  Press(9);
  EXPECT_EQ(runtimeState.mouseConfinePlayer, 1);
  EXPECT_EQ(runtimeState.infoMode, 1);
  runtimeState.mouseConfineGame = 1;
  Press(9);
  EXPECT_EQ(runtimeState.mouseConfinePlayer, 0);
  EXPECT_EQ(runtimeState.infoMode, -10);

  // F3 is a test-play key.
  Press(3);
  EXPECT_EQ(debugWindowOpen, 0);

  // F12 needs both "F12_Reset=" and setting byte 26.
  f12ResetFlag = 0;
  Press(12);
  EXPECT_EQ(runtimeState.gameState, 1);
  f12ResetFlag = 1;
  pictureList.pictures.resize(2);
  Press(12);
  EXPECT_EQ(runtimeState.gameState, 0);
  EXPECT_TRUE(runtimeState.abortFlag);
  EXPECT_TRUE(pictureList.pictures.empty()) << "the pictures and their images go with the reset";
  EXPECT_EQ(SystemValueGet(120), 1) << "the game reads why it is back at the title";
}

// The reset frees what a running request may write into, and a return to title keeps the request:
// F12 stops it, also while its worker is held where no cancel reaches it (the system's name lookup),
// without waiting for that worker.
TEST_F(FunctionKeys, F12StopsARunningInternetRequest) {
  pyrel_test::HttpTestServer server;
  server.Route("/slow.txt", [](const auto&) { return pyrel_test::HttpTestServer::Announcing(100, "some", true); });
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a worker held in its name lookup" : "a transfer under way");
    pyrel_test::HeldTransfer hold(held ? 1 : 0);
    ASSERT_TRUE(httpRequest.Start(server.Url("/slow.txt"), "slow.txt", true, 0, false, false, "", false));
    ASSERT_TRUE(httpRequest.Busy());
    if (held) {
      ASSERT_TRUE(hold.WaitHeld());
    }
    Press(12);
    EXPECT_EQ(runtimeState.gameState, 0);
    EXPECT_FALSE(httpRequest.Busy());
    EXPECT_EQ(httpRequest.Snapshot(5), -1) << "abandoned, not finished";
    EXPECT_EQ(hold.Holding(), held) << "the reset came back while the worker was still held";
    hold.Release();
    EXPECT_TRUE(pyrel_test::HeldTransfer::WorkersEnded());
    EXPECT_FALSE(hold.HeldTooLong());
  }
}

TEST_F(FunctionKeys, EachSettingByteAtZeroSwitchesItsKeyOff) {
  // What each key changes when it works, read before and after one press.
  struct Case {
    int byte, key;
    int (*state)();
  };
  const Case cases[] = {
      {22, 4, [] { return static_cast<int>(DxWindowGetScale() * 100 + 0.5) + 1000 * windowMaximised; }},
      {23, 5, [] { return frameClock.skipLevel; }},
      {24, 8, [] { return runtimeState.infoMode; }},
      {25, 11, [] { return windowMaximised; }},
      {26, 12, [] { return runtimeState.gameState; }},
  };
  for (const Case& c : cases) {
    for (int on : {0, 1}) {
      gameBasicInfo.settingBytes.assign(40, 1);
      gameBasicInfo.settingBytes[static_cast<size_t>(c.byte)] = static_cast<uint8_t>(on);
      const int before = c.state();
      Press(c.key);
      EXPECT_EQ(c.state() != before, on == 1) << "byte " << c.byte;
      runtimeState.gameState = 1;
    }
  }
  // Byte 27: the screenshot key.
  gameBasicInfo.settingBytes[27] = 0;
  inputState = InputState();
  inputState.shotKeyPressed = inputState.shotKeyHeld = 1;
  FunctionKeysHandle();
  std::vector<KitFolderEntry> files;
  ASSERT_TRUE(KitFolderList(dir_.path().string(), &files));
  for (const KitFolderEntry& f : files) EXPECT_NE(f.name.rfind("ScreenShot_", 0), 0u) << f.name;
}

TEST_F(FunctionKeys, TestPlayToolsDoNothingOutsideTestPlay) {
  gameBasicInfo.settingBytes[25] = 0;  // F11 would toggle full screen otherwise
  for (int key : {3, 7, 9, 11}) {
    const int presents = KitTestGetPresentCount();
    Press(key);
    EXPECT_EQ(KitTestGetPresentCount(), presents) << "F" << key << " drew a screen or a notice";
    EXPECT_EQ(debugWindowOpen, 0);
    EXPECT_FALSE(runtimeState.abortFlag) << "F" << key;
    EXPECT_EQ(windowMaximised, 0);
  }
}

TEST_F(FunctionKeys, WindowClosedInAToolWaitEndsTheRun) {
  struct Case {
    const char* what;
    void (*press)();
    int steps;  // the command count afterwards: the screenshot's wait stops the events too
  };
  const Case cases[] = {
      {"picture watch", [] { Press(7); }, 0},
      {"variable listing", [] { Press(9); }, 0},
      {"screenshot notice",
       [] {
         inputState = InputState();
         inputState.shotKeyPressed = inputState.shotKeyHeld = 1;
         FunctionKeysHandle();
       },
       5000000},
  };
  KitInputFrame close;
  close.closeWindow = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DxSystemEnd();
    Open(400, 300);
    testPlay = 1;
    runtimeState.stepCounter = 0;
    const int images = DxImageGetCount();
    // The close arrives while the tool waits on what it presented.
    KitTestInputStart({KitInputFrame(), close});
    c.press();
    KitTestInputStop();
    EXPECT_EQ(runtimeState.gameState, -1);
    EXPECT_EQ(DxImageGetCount(), images) << "the captured screen is deleted";
    EXPECT_EQ(runtimeState.stepCounter, c.steps);
  }
}

TEST_F(FunctionKeys, F2CopiesTheChosenRowWhenTheGameAllowsIt) {
  struct Restore {
    ~Restore() { clipboardUse = selectedTextToClipboardF2 = 0; }
  } restore;
  runtimeState.chosenRow = -1;
  clipboardUse = selectedTextToClipboardF2 = 1;
  EXPECT_EQ(SelectedText(), "") << "no choice and no string picture: nothing to copy";
  runtimeState.chosenRow = 1;
  runtimeState.choiceRowTexts[1] = "Yes";
  EXPECT_EQ(SelectedText(), "Yes");
  for (int* setting : {&selectedTextToClipboardF2, &clipboardUse}) {
    *setting = 0;
    EXPECT_EQ(SelectedText(), "") << "switched off by Game.ini";
    *setting = 1;
  }
  // The key puts it on the clipboard, where there is one.
  if (!KitClipboardSet("before")) return;
  Press(2);
  EXPECT_EQ(KitClipboardGet(), "Yes");
}

TEST_F(FunctionKeys, FullScreenKeyInAndOutsideTestPlay) {
  struct Case {
    int play, byte25;
    bool shift;
    int maximised;  // windowMaximised after one press
  };
  const Case cases[] = {
      {0, 1, false, 1},  // a plain F11 switches
      {0, 0, false, 0},  // switched off by the game
      {1, 0, true, 1},   // test play: Shift+F11, whatever byte 25 says
  };
  for (const Case& c : cases) {
    windowMaximised = 0;
    KitWindowRestore();
    testPlay = c.play;
    gameBasicInfo.settingBytes[25] = static_cast<uint8_t>(c.byte25);
    Press(11, c.shift);
    EXPECT_EQ(windowMaximised, c.maximised) << c.play << c.byte25 << c.shift;
    if (c.maximised == 1) {
      Press(11, c.shift);
      EXPECT_EQ(windowMaximised, 0) << "back to a framed window";
      EXPECT_NEAR(DxWindowGetScale(), 1.0, 1e-9);
    }
  }
}

TEST_F(FunctionKeys, F11AloneInTestPlayReloadsTheGamesFiles) {
  std::string error;
  ASSERT_TRUE(DemoGameWrite(dir_.path().string(), &error)) << error;
  ASSERT_TRUE(KitCurrentFolderSet(dir_.path().string()));
  dataFolder = "Data/";
  dataPath = gameFolder + dataFolder;
  testPlay = 1;
  gameMap.mapId = 0;  // the demo's one map
  // The play has grown its variable database; the user and system databases are not read yet.
  userDatabase = Game_Database();
  systemDatabase = Game_Database();
  variableDatabase = Game_Database();
  variableDatabase.ResizeTypeCount(3);
  const int presents = KitTestGetPresentCount();
  Press(11);
  EXPECT_EQ(windowMaximised, 0) << "not full screen";
  EXPECT_EQ(KitTestGetPresentCount() - presents, 1) << "the notice";
  EXPECT_EQ(commonEventList.size(), commonEventNameIndex.size());
  EXPECT_EQ(commonEventNameIndex.count("Start"), 1u);
  EXPECT_GT(userDatabase.GetTypeCount(), 0) << "read from the files";
  EXPECT_GT(systemDatabase.GetTypeCount(), 0) << "read from the files";
  EXPECT_EQ(variableDatabase.GetTypeCount(), 3) << "the play's own, as the notice says";
  EXPECT_EQ(variableDatabase.systemDb, &systemDatabase) << "linked to the databases read again";
  EXPECT_TRUE(runtimeState.abortFlag) << "the next frame rebuilds";
  EXPECT_EQ(runtimeState.screenClearRequest, 1);
  dataPath = dataFolder;
  gameMap = Game_Map();
  userDatabase = systemDatabase = variableDatabase = Game_Database();
}

TEST_F(FunctionKeys, WindowSizeStepsWhileTheDisplayHoldsTheNextSize) {
  KitRect area;
  ASSERT_TRUE(KitDisplayGetUsableBounds(KitWindowGetDisplay(), &area));
  DxSystemEnd();
  // A screen that the display holds twice but not three times.
  Open(static_cast<int>(area.width / 2.5), static_cast<int>(area.height / 2.5));
  std::vector<std::string> steps;
  for (int i = 0; i < 4; ++i) {
    Press(4);
    steps.push_back(windowMaximised == 1 ? "max" : std::to_string(static_cast<int>(DxWindowGetScale() + 0.01)));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"2", "max", "1", "2"}));
}

TEST_F(FunctionKeys, ScreenshotNamesAndPixels) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ(ScreenshotFileName(t), "ScreenShot_2024_0305_07_08_09.png");
  static std::tm fixed;
  fixed = t;
  fixed.tm_isdst = -1;
  systemClockSeconds = [] { return static_cast<int64_t>(std::mktime(&fixed)); };

  // A frame on screen: the picture holds what was presented.
  DxScreenSetDrawTarget(-2);
  DxDrawBox(10, 20, 110, 70, DxColorMake(200, 30, 40), 1);
  DxScreenPresent();
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(KitTestGetPresentedFrame(&shown, &w, &h));

  // Two presses in one second: two files. The wait of each notice ends on a click.
  KitInputFrame click;
  click.mouseButtons = 1;
  for (int i = 0; i < 2; ++i) {
    KitTestInputStart({KitInputFrame(), click});
    inputState = InputState();
    inputState.shotKeyPressed = inputState.shotKeyHeld = 1;
    FunctionKeysHandle();
    KitTestInputStop();
  }
  // Held on: no new press, no new file.
  inputState.shotKeyPressed = 0;
  FunctionKeysHandle();
  const std::string first = dir_.Read("ScreenShot_2024_0305_07_08_09.png");
  EXPECT_FALSE(dir_.Read("ScreenShot_2024_0305_07_08_09_2.png").empty());
  EXPECT_TRUE(dir_.Read("ScreenShot_2024_0305_07_08_09_3.png").empty());
  gfx::DecodedImage png;
  ASSERT_TRUE(gfx::DecodeImage(reinterpret_cast<const uint8_t*>(first.data()), first.size(), &png));
  ASSERT_EQ(png.width, w);
  ASSERT_EQ(png.height, h);
  EXPECT_TRUE(png.pixels == shown);
  EXPECT_EQ(runtimeState.gameState, 1);
}

TEST_F(FunctionKeys, F12InTheScreenshotWaitEndsItWithoutActingInside) {
  KitInputFrame f12;
  f12.keys = {0x58};
  KitTestInputStart({KitInputFrame(), f12});
  inputState = InputState();
  inputState.shotKeyPressed = inputState.shotKeyHeld = 1;
  runtimeState.infoMode = 5;
  FunctionKeysHandle();
  KitTestInputStop();
  EXPECT_EQ(runtimeState.gameState, 1) << "the reset waits for the next frame's own pass";
  EXPECT_EQ(runtimeState.infoMode, 5) << "not left by confirm";
}

// The press that ends a tool screen (the screenshot notice, the picture watch of F7, which any cancel
// key leaves, the variable listing of F9) is the screen's own: held on into the next frame it is no new press for the game,
// and the replay log records the game buttons as the game saw them. Let go and pressed again, it
// counts as usual. F12 ends the notice's wait for the next frame's own handler, so it stays a new
// press there.
TEST_F(FunctionKeys, ThePressThatEndsAToolScreenNeverReachesTheGame) {
  struct Closer {
    const char* what;
    std::vector<int> keys;
    int mouseButtons;
    bool (*pressed)();
    int loggedBit;  // the game button's bit in the replay log; 0 none
    bool swallowed;
  };
  const Closer enter{"Enter", {0x1C}, 0, [] { return inputState.buttonsPressed[kInputConfirm] != 0; }, 0x10, true};
  const Closer escape{"Escape", {0x01}, 0,
                      [] { return inputState.escPressed || inputState.buttonsPressed[kInputCancel]; }, 0x20, true};
  const Closer leftClick{"left click", {}, 1, [] { return inputState.mousePressed[0] != 0; }, 0, true};
  const Closer rightClick{"right click", {}, 2, [] { return inputState.mousePressed[1] != 0; }, 0, true};
  const Closer cancelKey{"X, the cancel key", {0x2D}, 0, [] { return inputState.buttonsPressed[kInputCancel] != 0; },
                         0x20, true};
  const Closer ctrl{"Ctrl", {0x1D}, 0, [] { return inputState.ctrlPressed != 0; }, 0, true};
  const Closer f12{"F12", {0x58}, 0, [] { return inputState.fKeyPressed[InputFKeyIndex(12)] != 0; }, 0, false};
  struct Row {
    const char* screen;
    int fKey;  // the function key that opens it; 0 the screenshot key
    Closer closer;
  };
  const Row rows[] = {
      {"screenshot notice", 0, enter},
      {"screenshot notice", 0, escape},
      {"screenshot notice", 0, leftClick},
      {"screenshot notice", 0, rightClick},
      {"screenshot notice", 0, f12},
      {"picture watch", 7, enter},
      {"picture watch", 7, leftClick},
      {"picture watch", 7, escape},
      {"picture watch", 7, rightClick},
      {"picture watch", 7, cancelKey},
      {"picture watch", 7, ctrl},
      {"variable listing", 9, enter},
      {"variable listing", 9, leftClick},
  };
  f12ResetFlag = 0;  // F12 pressed in the next frame must not reset anything here
  testPlay = 1;      // the watch screens are test-play tools
  // One page of no pictures and one of no variables (whatever a test before left loaded): the
  // closing press leaves at once.
  pictureList.Reset(false);
  systemDatabase = Game_Database();
  for (const Row& row : rows) {
    const Closer& c = row.closer;
    SCOPED_TRACE(std::string(row.screen) + ", " + c.what);
    KitInputFrame up;
    up.setMouse = true;
    up.mouseX = up.mouseY = 10;
    KitInputFrame down = up;
    down.keys = c.keys;
    down.mouseButtons = c.mouseButtons;
    // The frame's own poll, the screen's close, held on into the next frame, let go, pressed again.
    KitTestInputStart({up, down, down, up, down});
    inputState = InputState();
    InputPoll();
    if (row.fKey == 0) inputState.shotKeyPressed = inputState.shotKeyHeld = 1;
    else inputState.fKeyPressed[InputFKeyIndex(row.fKey)] = 1;
    const int presents = KitTestGetPresentCount();
    FunctionKeysHandle();
    ASSERT_EQ(KitTestGetPresentCount() - presents, 1) << "the screen was shown once and closed by the press";
    DxScreenPresent();
    InputPoll();
    EXPECT_EQ(c.pressed(), !c.swallowed);
    if (c.loggedBit != 0) {
      EXPECT_EQ(replayRecorder.lastKeys & c.loggedBit, 0) << "logged as released, as the game saw it";
    }
    for (int frame = 0; frame < 2; ++frame) {
      DxScreenPresent();
      InputPoll();
    }
    EXPECT_TRUE(c.pressed()) << "a new press after the screen";
    KitTestInputStop();
    DxScreenPresent();
    InputPoll();
  }
}

TEST_F(FunctionKeys, ReturnToATrueFullScreenWindowRebuildsTheGraphics) {
  // One frame's pass with the window active or not; true when it rebuilt the graphics.
  auto frame = [](int active, bool winKey = false) {
    DxProcessMessages();
    KitTestSetWindowActive(active);
    inputState = InputState();
    inputState.winKeyPressed = winKey ? 1 : 0;
    runtimeState.graphicsReloadRequest = false;
    FunctionKeysHandle();
    return runtimeState.graphicsReloadRequest;
  };
  windowMode = 0;
  EXPECT_FALSE(frame(1));
  // The focus goes to the system and comes back: one rebuild, in the first active frame.
  KitTestLoseFocus();
  EXPECT_FALSE(frame(0));
  EXPECT_FALSE(frame(0));
  EXPECT_TRUE(frame(1));
  EXPECT_FALSE(frame(1));
  // The Windows key itself, where the desktop lets it through.
  EXPECT_FALSE(frame(1, true));
  EXPECT_TRUE(frame(1));
  // In a window there is nothing to rebuild; the mark waits for full screen.
  windowMode = 1;
  KitTestLoseFocus();
  EXPECT_FALSE(frame(1));
  EXPECT_FALSE(frame(1));
  windowMode = 0;
  EXPECT_TRUE(frame(1));
  KitTestSetWindowActive(-1);
}

TEST_F(FunctionKeys, ErrorOverlayOnlyRecordsTheKey) {
  KitInputFrame f12;
  f12.keys = {0x58};
  KitTestInputStart({f12});
  EXPECT_TRUE(FunctionKeysFromErrorReport());
  KitTestInputStop();
  // Inside the command nothing was reset yet: the frame loop's pass does it.
  EXPECT_EQ(runtimeState.gameState, 1);
  EXPECT_TRUE(runtimeState.abortFlag);
  inputState = InputState();
  FunctionKeysHandle();
  EXPECT_EQ(runtimeState.gameState, 0);
  EXPECT_EQ(systemValueGlobals.titleReturnKind, 1);
}

}  // namespace
