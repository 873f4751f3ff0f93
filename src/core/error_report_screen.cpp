#include "core/error_report_screen.h"

#include "catalogue/message_catalogue.h"
#include "platform/kit_font.h"
#include "platform/kit_graphics.h"
#include "platform/kit_input.h"
#include "platform/kit_system.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/text_encoding.h"

namespace {

// Scan codes the wait reads while the input state of the game is not polled.
constexpr int kKeyEnter = 0x1C;
constexpr int kKeySpace = 0x39;
constexpr int kKeyZ = 0x2C;
constexpr int kKeyNumpadEnter = 0x9C;
constexpr int kKeyF11 = 0x57;
constexpr int kKeyF12 = 0x58;

struct WaitInput {
  bool confirm = false;
  bool leftClick = false;
  bool functionKey = false;
};

WaitInput ReadWaitInput() {
  unsigned char keys[256] = {};
  DxKeyGetAll(keys);
  WaitInput in;
  in.confirm = keys[kKeyEnter] || keys[kKeySpace] || keys[kKeyZ] || keys[kKeyNumpadEnter] || (DxPadGetButtons(1) & 0x10);
  in.leftClick = (DxMouseGetButtons() & 1) != 0;
  in.functionKey = keys[kKeyF11] || keys[kKeyF12];
  return in;
}

void RestoreFontSize() {
  if (errorReportWindowFontSizeHook) DxFontSetDefaultSize(errorReportWindowFontSizeHook());
}

// Draws a line at y, or over y and y + 10 when it is wider than the screen. The cut falls at half
// its bytes, moved back to the start of the character it would split.
void DrawLine(const std::string& line, int y, bool mayWrap) {
  const unsigned int white = DxColorMake(255, 255, 255);
  if (mayWrap && DxTextGetWidth(line.c_str(), -1) >= screenWidth) {
    size_t half = line.size() / 2;
    while (half > 0 && (static_cast<unsigned char>(line[half]) & 0xC0) == 0x80) --half;
    DxTextDraw(10, y, line.substr(0, half).c_str(), white, 0);
    DxTextDraw(10, y + 10, line.substr(half).c_str(), white, 0);
    return;
  }
  DxTextDraw(10, y, line.c_str(), white, 0);
}

}  // namespace

std::string ErrorReportToCodePage(const std::string& utf8) {
  return Utf8ToCodePageOwned(localeNames[charSetIndex >= 0 && charSetIndex < 10 ? charSetIndex : 0], utf8);
}

void ErrorReportMessageBox(const std::string& text, const std::string& caption) {
  KitMessageBoxShow(text, caption, kMessageBoxOk, false);
}

bool ErrorReportWindowClosing() { return KitSystemIsRunning() && DxProcessMessages() != 0; }

void ErrorReportDraw(const std::string& line1, const std::string& line2, const std::string& line3) {
  DxFontSetDefaultName(MessageTranslate("Meiryo"), -1);
  DxFontSetDefaultSize(11);
  DxFontSetDefaultType(2);
  DxFontSetDefaultThickness(5);
  int target = DxScreenGetDrawTarget();
  DxScreenSetDrawTarget(-2);
  DxDrawSetBlendMode(1, 240);
  DxDrawBox(0, 192, screenWidth / screenScale * screenScale, 288, DxColorMake(0, 50, 0), 1);
  DxDrawSetBlendMode(0, 255);
  DxDrawSetBright(255, 255, 255);
  DrawLine(line1, 200, true);
  DrawLine(line2, 234, true);
  DrawLine(line3, 260, false);
  DxScreenPresent();
  if (target != -2) DxScreenSetDrawTarget(target);
}

void (*debugWindowRefreshHook)() = nullptr;

void ErrorReportRefreshDebugWindow() {
  // The debug window belongs to the shell above; it installs its refresh when it first opens. Until
  // then there is nothing to show the log in, and the change mark is simply taken.
  if (debugWindowRefreshHook) {
    debugWindowRefreshHook();
  } else {
    debugLogChanged = 0;
  }
}

bool ErrorReportWaitForConfirm() {
  if (!KitSystemIsRunning()) return true;
  DxProcessMessages();
  if (DxProcessMessages() != 0) return false;
  WaitInput last = ReadWaitInput();
  int heldPolls = 0;
  for (;;) {
    WaitInput now = ReadWaitInput();
    if (now.functionKey) {
      if (errorReportFunctionKeysHook) errorReportFunctionKeysHook();
      RestoreFontSize();
      return true;
    }
    if ((now.confirm && !last.confirm) || (now.leftClick && !last.leftClick)) {
      RestoreFontSize();
      return true;
    }
    // Held since before the report: it gives way after more than ten polls in a row.
    if (now.confirm || now.leftClick) {
      if (++heldPolls > 10) {
        RestoreFontSize();
        return true;
      }
    } else {
      heldPolls = 0;
    }
    last = now;
    // The report stays on screen: presenting the unchanged back screen also repaints an uncovered
    // window (and moves scripted test input on by one frame).
    DxScreenPresent();
    if (DxTimeWait(16) != 0) return false;
    DxProcessMessages();
    if (DxProcessMessages() != 0) return false;
  }
}
