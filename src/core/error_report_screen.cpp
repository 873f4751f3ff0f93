#include "core/error_report_screen.h"

#include "catalogue/message_catalogue.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/replay.h"
#include "core/text_encoding.h"

#include <chrono>
#include <mutex>

namespace {

// The report's wait for the player; the close writer reads it on its own thread.
struct PlayerWaitClock {
  std::mutex mutex;
  unsigned report = 0;      // the number of the report waiting, or of the last one
  int reports = 0;          // ErrorReportUnderWay held
  int keyWaits = 0;         // ErrorReportPlayerWait held
  std::chrono::steady_clock::duration waited{};  // the report's key waits that ended
  std::chrono::steady_clock::time_point since;   // when the key wait under way began
  // A report begins when the first of either is taken, and ends with the last.
  void Enter(int& count) {
    if (reports == 0 && keyWaits == 0) {
      if (++report == 0) report = 1;
      waited = {};
    }
    ++count;
  }
};
PlayerWaitClock waitClock;

struct WaitInput {
  bool confirmPressed = false;
  bool confirmHeld = false;
  bool functionKey = false;
  bool injected = false;  // an automatic confirm or left click reached this poll
};

// The wait's view of one poll. Each poll is judged against the one before it (the frame's own poll
// included), so nothing primes the wait: a priming poll would use up injected input unseen.
WaitInput PollWaitInput(bool& lastLiveConfirm) {
  WaitInput w;
  if (replayPlaying && (ReplayIsReporting() || replayEnded)) {
    // The replay reports itself: playback gives no buttons (and none at all once its log ended), so
    // the player's own confirm and click close the report.
    bool confirm = false, click = false;
    InputReadLiveConfirm(&confirm, &click, &w.functionKey);
    w.confirmHeld = confirm || click;
    w.confirmPressed = w.confirmHeld && !lastLiveConfirm;
    lastLiveConfirm = w.confirmHeld;
    return w;
  }
  lastLiveConfirm = false;
  const InputAutoBlock& a = inputState.autoInput;
  w.injected = a.autoGiven && (a.autoConfirm || a.autoMouseLeft);
  InputPoll();
  const InputState& in = inputState;
  w.confirmPressed = in.buttonsPressed[kInputConfirm] || in.mousePressed[0];
  w.confirmHeld = in.buttons[kInputConfirm] || in.mouseHeld[0];
  w.functionKey = in.fKeyHeld[InputFKeyIndex(11)] || in.fKeyHeld[InputFKeyIndex(12)];
  return w;
}

// The report closes: the font size goes back to the game's, and the wait's presses stay its own. The
// game reads the same input record after the wait, in this frame and the next, and would take the
// press that closed the report for a new one (an event started by confirm would start again and
// raise the same report at once).
void CloseWait() {
  if (errorReportWindowFontSizeHook) DxFontSetDefaultSize(errorReportWindowFontSizeHook());
  InputSwallowPresses();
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

ErrorReportWaitTime ErrorReportPlayerWaitTime() {
  std::lock_guard lock(waitClock.mutex);
  if (waitClock.reports == 0 && waitClock.keyWaits == 0) return {};
  ErrorReportWaitTime time{waitClock.report, waitClock.waited};
  if (waitClock.keyWaits > 0) time.forKey += std::chrono::steady_clock::now() - waitClock.since;
  return time;
}

ErrorReportUnderWay::ErrorReportUnderWay() {
  std::lock_guard lock(waitClock.mutex);
  waitClock.Enter(waitClock.reports);
}

ErrorReportUnderWay::~ErrorReportUnderWay() {
  std::lock_guard lock(waitClock.mutex);
  --waitClock.reports;
}

ErrorReportPlayerWait::ErrorReportPlayerWait() {
  std::lock_guard lock(waitClock.mutex);
  waitClock.Enter(waitClock.keyWaits);
  if (waitClock.keyWaits == 1) waitClock.since = std::chrono::steady_clock::now();
}

ErrorReportPlayerWait::~ErrorReportPlayerWait() {
  std::lock_guard lock(waitClock.mutex);
  if (--waitClock.keyWaits == 0) waitClock.waited += std::chrono::steady_clock::now() - waitClock.since;
}

void ErrorReportMessageBox(const std::string& text, const std::string& caption) {
  ErrorReportPlayerWait wait;
  KitMessageBoxShow(text, caption, kMessageBoxOk, false);
}

bool ErrorReportWindowClosing() { return KitSystemIsRunning() && DxProcessMessages() != 0; }

void ErrorFontSet() {
  DxFontSetDefaultName(MessageTranslate("Meiryo"), -1);
  DxFontSetDefaultSize(11);
  DxFontSetDefaultType(2);
  DxFontSetDefaultThickness(5);
}

void ErrorReportDraw(const std::string& line1, const std::string& line2, const std::string& line3) {
  ErrorFontSet();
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
  // Only the sleeps and the message handling wait for the player (a window without the focus holds
  // the game in the message handling until the player comes back); the presents do not.
  ErrorReportUnderWay report;
  {
    ErrorReportPlayerWait key;
    DxProcessMessages();
    if (DxProcessMessages() != 0) return false;
  }
  int heldPolls = 0;
  bool lastLiveConfirm = true;  // a live confirm held when the report appears is no new press
  for (;;) {
    const WaitInput now = PollWaitInput(lastLiveConfirm);
    if (now.functionKey) {
      if (errorReportFunctionKeysHook) errorReportFunctionKeysHook();
      CloseWait();
      return true;
    }
    // Injected input lasts one poll, so it could never be held for the count below: it closes at once.
    if (now.confirmPressed || now.injected) {
      CloseWait();
      return true;
    }
    // Held since before the report: it gives way after more than ten polls in a row.
    if (now.confirmHeld) {
      if (++heldPolls > 10) {
        CloseWait();
        return true;
      }
    } else {
      heldPolls = 0;
    }
    // The report stays on screen: presenting the unchanged back screen also repaints an uncovered
    // window (and moves scripted test input on by one frame).
    DxScreenPresent();
    ErrorReportPlayerWait key;
    if (DxTimeWait(16) != 0) return false;
    DxProcessMessages();
    if (DxProcessMessages() != 0) return false;
  }
}
