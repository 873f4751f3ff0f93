#include "runtime/debug_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_system.h"
#include "platform/system/kit_tool_window.h"
#include "core/error_report.h"
#include "core/error_report_screen.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "runtime/run_game.h"
#include "core/text_encoding.h"
#include "text/encoded_text.h"

namespace {

// The window's layout in pixels: a 132 x 295 dialog-unit tool window in an 8-point font, at the usual
// 1.5 x 1.625 pixels per unit, is about 198 x 480, split into the log area on top and
// a 40-pixel strip with the key hint and the save button below it.
constexpr int kWidth = 198;
constexpr int kHeight = 480;
constexpr int kLogHeight = 438;
constexpr int kButtonX = 141;
constexpr int kButtonY = 445;
constexpr int kButtonWidth = 56;
constexpr int kButtonHeight = 29;
constexpr int kLineHeight = 14;
constexpr size_t kShownBytes = 2000;
// The key hint's box left of the button: 94 x 17 dialog units from the strip's top. Its text breaks
// onto a second line where the box ends, as a static text of the dialog does, rather than running on
// under the button.
constexpr int kHintY = 444;
constexpr int kHintRight = kButtonX - 3;
// The window's own caption and texts, the same in both interface languages.
constexpr const char* kCaption = "デバッグウィンドウ";
constexpr const char* kKeyHint = " F3:デバッグウィンドウ切換";

int window = -1;
int fontHandle = -1;
std::string shownText;

const char* LocaleName() { return localeNames[charSetIndex >= 0 && charSetIndex < 10 ? charSetIndex : 0]; }

void DrawText(int x, int y, const std::string& text, uint32_t colour) {
  if (fontHandle >= 0) {
    DxTextDrawWithFont(x, y, text.c_str(), colour, fontHandle, 0, 0);
  } else {
    DxTextDraw(x, y, text.c_str(), colour, colour);
  }
}

int TextWidth(const std::string& text) {
  return fontHandle >= 0 ? DxTextGetWidthWithFont(text.c_str(), -1, fontHandle, 0) : DxTextGetWidth(text.c_str(), -1);
}

// Lines of text no wider than width, broken between characters (a single wider character keeps a line
// of its own).
std::vector<std::string> BreakToWidth(const std::string& text, int width) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size();) {
    size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const std::string character = text.substr(i, next - i);
    if (!lines.back().empty() && TextWidth(lines.back() + character) > width) lines.emplace_back();
    lines.back() += character;
    i = next;
  }
  return lines;
}

// Draws the whole window into an image and hands it to the kit window. The log shows its last lines
// that fit, from their first column (no wrapping, as in a control with a horizontal scroll bar).
void Paint() {
  if (window < 0) return;
  int image = DxImageMakeScreen(kWidth, kHeight, 0);
  if (image < 0) return;
  int target = DxScreenGetDrawTarget();
  DxScreenSetDrawTarget(image);
  DxDrawSetBlendMode(0, 255);
  DxDrawSetBright(255, 255, 255);
  DxDrawBox(0, 0, kWidth, kHeight, DxColorMake(240, 240, 240), 1);
  DxDrawBox(0, 0, kWidth, kLogHeight, DxColorMake(255, 255, 255), 1);
  DxDrawBox(0, 0, kWidth, kLogHeight, DxColorMake(128, 128, 128), 0);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= shownText.size()) {
    size_t end = shownText.find('\n', start);
    if (end == std::string::npos) end = shownText.size();
    std::string line = shownText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  int fit = (kLogHeight - 4) / kLineHeight;
  size_t first = lines.size() > static_cast<size_t>(fit) ? lines.size() - fit : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    DrawText(3, 2 + static_cast<int>(i - first) * kLineHeight, lines[i], DxColorMake(0, 0, 0));
  }
  const std::vector<std::string> hint = BreakToWidth(kKeyHint, kHintRight - 2);
  for (size_t i = 0; i < hint.size(); ++i)
    DrawText(2, kHintY + static_cast<int>(i) * kLineHeight, hint[i], DxColorMake(0, 0, 0));
  DxDrawBox(kButtonX, kButtonY, kButtonX + kButtonWidth, kButtonY + kButtonHeight, DxColorMake(225, 225, 225), 1);
  DxDrawBox(kButtonX, kButtonY, kButtonX + kButtonWidth, kButtonY + kButtonHeight, DxColorMake(112, 112, 112), 0);
  DrawText(kButtonX + 6, kButtonY + 8, "ログ保存", DxColorMake(0, 0, 0));
  if (DxScreenSetDrawTarget(target) != 0) DxScreenSetDrawTarget(-2);
  KitToolWindowDraw(window, image);
  DxHandleDelete(image);
}

void OnEvent(int number, int event, int x, int y) {
  if (number != window) return;
  if (event == kToolWindowClose) {
    DebugWindowClose();
  } else if (event == kToolWindowClick && x >= kButtonX && x < kButtonX + kButtonWidth && y >= kButtonY &&
             y < kButtonY + kButtonHeight) {
    KitSystemSetRunInBackground(true);
    DebugLogSave();
    KitSystemSetRunInBackground(runInBackground != 0);
    if (window >= 0) KitToolWindowShow(window, true);
  }
}

}  // namespace

void DebugWindowOpen() {
  debugWindowRefreshHook = &DebugWindowRefresh;
  if (window >= 0) DebugWindowClose();
  window = KitToolWindowCreate(kCaption, kWidth, kHeight, OnEvent);
  if (window < 0) return;
  if (fontHandle < 0) fontHandle = DxFontCreate("MS Gothic", 12, 1, 0, -1, -1, 0, -1);
  int mainX = 0;
  int mainY = 0;
  int mainWidth = 0;
  int mainHeight = 0;
  DxWindowGetPosition(&mainX, &mainY);
  KitWindowGetClientSize(&mainWidth, &mainHeight);
  int x = std::min(mainX + mainWidth + 2, startMonitorRect.x + startMonitorRect.width - 200);
  KitToolWindowSetPosition(window, x, mainY);
  debugLogText.clear();
  shownText.clear();
  Paint();
  KitToolWindowShow(window, true);
  debugLogChanged = 1;
  debugWindowOpen = 1;
}

void DebugWindowClose() {
  debugWindowOpen = 0;
  if (window >= 0) KitToolWindowDestroy(window);
  window = -1;
  shownText.clear();
}

void DebugWindowRefresh() {
  if (window >= 0 && debugWindowOpen == 1) {
    size_t from = debugLogText.size() > kShownBytes ? debugLogText.size() - kShownBytes : 0;
    std::string tail = DecodeBackslashOps(debugLogText.substr(from));
    shownText = CodePageToUtf8Owned(LocaleName(), tail);
    Paint();
  }
  debugLogChanged = 0;
}

void DebugLogSave() {
  std::string text = DecodeBackslashOps(ReplaceAll(debugLogText, "\r\n", "\n"));
  // The file keeps the log's own code-page bytes; the writer turns each "\n" into CR LF.
  if (TextFileWrite(text, "DebugLog.txt")) KitOpenFileWithDesktop(gameFolder + "DebugLog.txt");
  ErrorReport(true, MessageTranslate("デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
}

int DebugWindowHandle() { return window; }

const std::string& DebugWindowShownText() { return shownText; }

void DebugWindowButtonRect(int* x, int* y, int* width, int* height) {
  *x = kButtonX;
  *y = kButtonY;
  *width = kButtonWidth;
  *height = kButtonHeight;
}
