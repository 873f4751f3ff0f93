#include "runtime/function_keys.h"

#include <cstdio>

#include "catalogue/message_catalogue.h"
#include "core/file_helpers.h"
#include "core/frame_hooks.h"
#include "core/http_request.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/error_report.h"
#include "core/runtime_state.h"
#include "core/start_settings.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "events/store/system_values.h"
#include "map/map_install.h"
#include "media/pictures/game_picture_list.h"
#include "media/images/graphics_reload.h"
#include "media/images/image_cache.h"
#include "platform/files/kit_file.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "runtime/debug_window.h"
#include "runtime/info_overlay.h"
#include "runtime/watch_screens.h"
#include "text/encoded_text.h"
#include "text/font_cache.h"

namespace {

// The key the error overlay recorded (11 or 12) for the main loop's pass; 0 none.
int keyFromErrorReport = 0;

// Set when the player left the game for the system (the Windows key); the first frame after that in
// which a true full-screen window is active again rebuilds the graphics.
int winKeyReloadMark = 0;

bool Pressed(int n) { return inputState.fKeyPressed[InputFKeyIndex(n)] != 0 || keyFromErrorReport == n; }

bool SettingOn(int byte) { return gameBasicInfo.GetSettingByte(byte) != 0; }

// A window whose top edge lies above the display comes down to y 0.
void TopEdgeOnScreen() {
  int x = 0, y = 0;
  DxWindowGetPosition(&x, &y);
  if (y < 0) DxWindowSetPosition(x, 0);
}

// A framed window of the given integer scale. The scale is set slightly off first, so that the
// window is resized even when the scale holds.
void FramedWindow(int scale) {
  DxWindowSetStyle(7);
  DxWindowSetScale(scale + 0.001);
  DxWindowSetStyle(7);
  DxWindowSetScale(scale);
  KitWindowSetIcon();
}

void ConfineToWindow() {
  runtimeState.ConfineMouse(-1);
}

void WindowSizeKey() {
  if (windowMode != 1) {
    DxWindowSetScale(1.0);
    TopEdgeOnScreen();
  } else {
    const int scale = static_cast<int>(DxWindowGetScale() + 0.01);
    KitRect area;
    if (!KitDisplayGetUsableBounds(KitWindowGetDisplay(), &area)) area = KitRect{0, 0, 1920, 1080};
    if (windowMaximised == 1) {
      KitWindowRestore();
      FramedWindow(1);
      TopEdgeOnScreen();
    } else if (area.width >= screenWidth * (scale + 1.01) && area.height >= screenHeight * (scale + 1.01)) {
      KitWindowRestore();
      FramedWindow(scale + 1);
      TopEdgeOnScreen();
    } else {
      DxWindowSetStyle(2);
      KitWindowMaximize();
    }
    MouseFollowsSetting(gameSystem);
  }
  ConfineToWindow();
}

// Between a framed window and a maximised window without frame; from true full screen back to a
// window. It never enters true full screen.
void ToggleFullScreen() {
  if (windowMode <= 0 || windowMaximised == 1) {
    if (windowMode <= 0) {
      ChangeWindowMode(1);
      DxScreenSetDrawTarget(-2);
      ReloadAllGraphics();
      MouseFollowsSetting(gameSystem);
    } else {
      KitWindowRestore();
    }
    DxWindowSetStyle(7);
    windowMode = 1;
    SettingsChanged();
    FramedWindow(1);
    return;
  }
  DxWindowSetStyle(2);
  KitWindowMaximize();
  windowMode = 1;
  SettingsChanged();
}

// Decision: on this desktop the Windows key seldom reaches the game (the desktop takes it), but it
// takes the focus, as Alt+Tab does; any loss of the focus counts as the key.
void WindowsKeyReturn() {
  if (winKeyReloadMark == 1 && DxWindowIsActive() && windowMode == 0) {
    DxWindowSetScale(1.0);
    ReloadAllGraphics();
    MouseFollowsSetting(gameSystem);
    winKeyReloadMark = 0;
  }
  const bool lost = KitWindowTakeFocusLoss();
  if (inputState.winKeyPressed || lost) winKeyReloadMark = 1;
}

void BlackScreenBox() {
  DxDrawBox(0, 0, screenWidth / screenScale * screenScale, screenHeight / screenScale * screenScale, DxColorMake(0, 0, 0),
            1);
}

// Test play, F11 alone: the author's edited files are read again without a restart. The reload
// frees lists and pages that runners point into, so it runs here, after the frame, never inside a
// command (the error overlay's wait only records the key).
void ReloadData() {
  DxScreenSetDrawTarget(-2);
  DxDrawSetBlendMode(1, 180);
  DxFontSetDefaultSize(10);
  BlackScreenBox();
  DxDrawSetBlendMode(0, 255);
  static const struct {
    int y;
    const char* text;
  } lines[] = {
      {150, "【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）"},
      {168, "・マップファイル"},
      {186, "・タイルセット設定"},
      {204, "・ユーザデータベース・システムデータベース"},
      {222, "・コモンイベント"},
      {249, "以上のファイルを最新版に更新しています。"},
      {294, "※可変データベースは更新されませんのでご注意下さい。"},
  };
  for (const auto& line : lines) DxTextDraw(50, line.y, MessageTranslate(line.text), DxColorMake(200, 200, 255), 0);
  DxScreenPresent();
  ReloadCommonEventsAndMap();
  runtimeState.abortFlag = true;
  runtimeState.screenClearRequest = 1;
  DxFontSetDefaultSize(gameSystem.fontSize);
}

void ResetToTitle() {
  systemValueGlobals.titleReturnKind = 1;
  DxScreenSetDrawTarget(-2);
  BlackScreenBox();
  DxScreenPresent();
  // A running request may write into what the reset frees: it goes first.
  httpRequest.Stop();
  imageCache.Clear();
  fontCache.Clear();
  pictureList.Reset(true);
  IconListLoad();
  runtimeState.gameState = 0;
  runtimeState.abortFlag = true;
}

void CopySelectedText() {
  const std::string text = SelectedText();
  if (!text.empty()) SetClipboardText(text.c_str());
}

bool FileTaken(const std::string& name) { return KitPathExists(name); }


void DrawScreenshotNotice(bool saved, const std::string& name) {
  const int font = DxFontCreate(nullptr, 12, -1, 0, -1, 0, 0, 0);
  const int h = screenHeight / screenScale, w = screenWidth / screenScale;
  DxDrawSetBlendMode(1, 180);
  DxDrawBox(0, static_cast<int>(h * 0.4 * screenScale), w * screenScale, static_cast<int>(h * 0.6 * screenScale),
            DxColorMake(0, 90, 0), 1);
  DxDrawSetBlendMode(0, 255);
  const int shift = tileSize == 16 ? (screenScale == 1 ? -10 : (screenScale == 2 ? -20 : 0)) : 0;
  const std::string line1 = MessageTranslate(saved ? "スクリーンショットを撮影しました" : "スクリーンショットの保存に失敗しました.");
  const uint32_t white = DxColorMake(255, 255, 255);
  const uint32_t black = DxColorMake(0, 0, 0);
  const int x1 = w / 2 * screenScale - DxTextGetWidthWithFont(line1.c_str(), -1, font, 0) / 2;
  DxTextDrawWithFont(x1, static_cast<int>(h / 2.1) * screenScale + shift, line1.c_str(), white, font, black, 0);
  const int x2 = w / 2 * screenScale - DxTextGetWidthWithFont(name.c_str(), -1, font, 0) / 2;
  DxTextDrawWithFont(x2, static_cast<int>(h / 1.9) * screenScale + shift, name.c_str(), white, font, black, 0);
  DxFontDelete(font);
}

void Screenshot() {
  // On the press only: a held key would take one picture a frame.
  if (!DxWindowIsActive() || screenShotFlag == 0 || !SettingOn(27) || !inputState.shotKeyPressed) return;
  DxWindowSetTitle(MessageTranslate("スクリーンショット撮影中です、しばらくお待ち下さい"));
  const std::time_t now = static_cast<std::time_t>(systemClockSeconds ? systemClockSeconds() : std::time(nullptr));
  std::tm local{};
  localtime_r(&now, &local);
  KitCurrentFolderSet(gameFolder);
  const std::string name = ScreenshotFileName(local, &FileTaken);
  const int image = DxImageMakeScreen(screenWidth, screenHeight);
  DxScreenSetDrawTarget(-2);
  bool saved = false;
  if (image >= 0) {
    DxScreenCopyToImage(0, 0, screenWidth, screenHeight, image);
    saved = DxImageSavePng(image, name.c_str(), 6) == 0;
    DxHandleDelete(image);
  }
  const ToolKeys before = ToolKeysRead();
  DrawScreenshotNotice(saved, name);
  DxScreenPresent();
  ToolKeys last = before;
  while (DxProcessMessages() == 0) {
    const ToolKeys k = ToolKeysRead();
    // F11 and F12 end the wait; the next frame's poll sees them pressed and the handler acts there.
    if (k.functionKey) return;
    if ((k.confirm && !last.confirm) || (k.escape && !last.escape) || (k.left && !last.left) ||
        (k.right && !last.right)) {
      runtimeState.infoMode = testPlay ? -11 : -10;
      // The press that closed the notice is the notice's own: the game must not take it for a new
      // press next frame (it would advance a message or pick a row).
      InputSwallowNextPoll();
      return;
    }
    last = k;
    DxTimeWait(16);
  }
  runtimeState.StopForClose();
}

}  // namespace

ToolKeys ToolKeysRead() {
  ToolKeys k;
  InputReadLiveConfirm(&k.confirm, &k.left, &k.functionKey);
  unsigned char keys[256] = {};
  DxKeyGetAll(keys);
  k.escape = keys[0x01] != 0;
  k.cancel = InputReadLiveCancel();
  k.right = (DxMouseGetButtons() & 2) != 0;
  return k;
}

std::string SelectedText() {
  if (selectedTextToClipboardF2 < 1 || clipboardUse < 1) return "";
  const int row = runtimeState.chosenRow;
  if (row >= 0 && row <= 9) return EncodedTextToPlain(EncodedTextToPlain(runtimeState.choiceRowTexts[row]));
  for (auto it = pictureList.pictures.rbegin(); it != pictureList.pictures.rend(); ++it) {
    if (it->isString && it->drawnOpacity >= 1 && it->GetInfo(8) >= 1)
      return EncodedTextToPlain(EncodedTextToPlain(it->textObject.sourceText));
  }
  return "";
}

std::string ScreenshotFileName(const std::tm& t, bool (*taken)(const std::string& name)) {
  char base[96];
  std::snprintf(base, sizeof base, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::string name = std::string(base) + ".png";
  // Two pictures in one second would share a name: the later one gets a number instead of
  // overwriting the first.
  for (int n = 2; taken != nullptr && taken(name); ++n) name = std::string(base) + "_" + std::to_string(n) + ".png";
  return name;
}

void FunctionKeysHandle() {
  if (inputState.fKeyPressed[InputFKeyIndex(2)]) CopySelectedText();
  if (testPlay && Pressed(3)) {
    if (debugWindowOpen == 0) DebugWindowOpen();
    else DebugWindowClose();
  }
  if (Pressed(4) && SettingOn(22)) WindowSizeKey();
  if (Pressed(5) && SettingOn(23)) SetFrameSkipLevel((frameClock.skipLevel + 1) % 3);
  // The remainder keeps the dividend's sign: -10 gives -1, then 0, 1, 0.
  if (Pressed(8) && SettingOn(24)) runtimeState.infoMode = (runtimeState.infoMode + 1) % 2;
  if (testPlay && Pressed(7)) PictureWatchScreen();
  if (Pressed(9)) {
    if (runtimeState.mouseConfineGame != 0) {
      ApplyMouseConfinement(1 - runtimeState.mouseConfinePlayer);
    }
    if (testPlay) VariableListingScreen(true);
  }
  if (Pressed(11)) {
    if (!testPlay) {
      if (SettingOn(25)) ToggleFullScreen();
    } else if (inputState.shiftHeld) {
      ToggleFullScreen();
    } else {
      ReloadData();
    }
  }
  if (Pressed(12) && f12ResetFlag != 0 && SettingOn(26)) ResetToTitle();
  keyFromErrorReport = 0;
  WindowsKeyReturn();
  Screenshot();
}

bool FunctionKeysFromErrorReport() {
  unsigned char keys[256] = {};
  DxKeyGetAll(keys);
  const bool f11 = keys[0x57] != 0;
  const bool f12 = keys[0x58] != 0;
  if (!f11 && !f12) return false;
  keyFromErrorReport = f12 ? 12 : 11;
  // The reset and the reload free what the running command may point into: no further command of
  // the frame runs.
  const bool reset = f12 && f12ResetFlag != 0 && SettingOn(26);
  const bool reload = !f12 && testPlay && !inputState.shiftHeld;
  if (reset || reload) runtimeState.abortFlag = true;
  return true;
}

void FunctionKeysInstall() {
  InstallIfEmpty(frameCalls.functionKeys, &FunctionKeysHandle);
  InstallIfEmpty(frameCalls.drawOverlay, &InfoOverlayDraw);
  InstallIfEmpty(errorReportFunctionKeysHook, &FunctionKeysFromErrorReport);
  // After the kit lost and restored its graphics device.
  KitGraphicsSetRestoreHook(&RestoreGraphics);
}
