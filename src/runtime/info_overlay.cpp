#include "runtime/info_overlay.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/replay.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "events/game_system.h"
#include "events/system_values.h"
#include "platform/kit_font.h"
#include "platform/kit_graphics.h"
#include "platform/kit_input.h"
#include "platform/kit_system.h"
#include "runtime/main_loop.h"

namespace {

// Lives for the whole run: a return to the title point keeps it.
struct Overlay {
  bool started = false;
  int frames = 0;       // frames drawn since the current second began
  int secondStart = 0;  // millisecond clock
  int drawnRate = 0;    // frames drawn in the last whole second
  int previousMode = -1;
  int previousDrawn = 60, previousMeasured = 60, previousSkip = -1;
  int samples[5] = {};  // the command count at the last rebuilds of the test-play title
  int ring = 0;
} overlay;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

void SetTitle(const std::string& title) { DxWindowSetTitle(title.c_str()); }

void TestPlayTitle(int mouseX, int mouseY) {
  int64_t longest = 0;
  for (int i = 0; i < 5; ++i) {
    const int64_t t = runtimeState.updateTimes[i];
    longest = std::max(longest, i == 0 && t < 0 ? 0 : t);
  }
  overlay.samples[overlay.ring] = runtimeState.stepCounter;
  overlay.ring = (overlay.ring + 1) % 5;
  int commands = std::max(0, overlay.samples[0]);
  for (int i = 1; i < 5; ++i) commands = std::max(commands, overlay.samples[i]);
  const int skip = frameClock.skipLevel;
  const char* skipText = skip == 0 ? "NoSkip" : (skip == 1 ? "Skipx2" : "Skipx3");
  if (screenScale >= 2) {
    mouseX /= screenScale;
    mouseY /= screenScale;
  }
  const int64_t draw = runtimeState.drawTime;
  SetTitle(MessageFormat(MessageTranslate("FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
                         overlay.drawnRate, draw / 1000, draw % 1000 / 100, skipText, FrameMeter(false), mouseX,
                         mouseY, DxImageGetCount(), commands / 1000, commands % 1000 / 100,
                         InfoUpdateTimeText(longest)));
}

void PlayerTitle() {
  const int measured = FrameMeter(false);
  const int skip = frameClock.skipLevel;
  if (runtimeState.infoMode == overlay.previousMode && overlay.drawnRate == overlay.previousDrawn &&
      measured == overlay.previousMeasured && skip == overlay.previousSkip) {
    return;
  }
  const char* skipText = MessageTranslate(skip == 0 ? "高スペック用/なめらか"
                                                    : (skip == 1 ? "中スペック用/ノーマル" : "低スペック用/ガクガク"));
  const std::string hint = gameBasicInfo.GetSettingByte(23) >= 1 ? MessageTranslate("(F5で変更)") : "";
  if (systemValueGlobals.mouseConfineAllowed == 1) {
    SetTitle(MessageFormat(MessageTranslate("[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更 / F9:カーソルロック[%s]"),
                           overlay.drawnRate, measured, skipText, hint,
                           systemValueGlobals.mouseConfined == 1 ? "ON" : "OFF"));
  } else {
    SetTitle(MessageFormat(MessageTranslate("[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更"), overlay.drawnRate, measured,
                           skipText, hint));
  }
  overlay.previousDrawn = overlay.drawnRate;
  overlay.previousMeasured = measured;
  overlay.previousSkip = skip;
}

}  // namespace

std::string InfoCaptionTitle() {
  if (!gameSystem.titleTemplate.empty()) return gameSystem.titleTemplate;
  std::string title = gameBasicInfo.GetText(12);
  if (title.empty()) title = MessageTranslate("<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
  ReplaceAll(title, "<TITLE>", gameBasicInfo.GetText(0));
  ReplaceAll(title, "<TITLE_PLUS>", gameBasicInfo.GetText(8));
  ReplaceAll(title, "<SOFT>", softMode >= 1 ? MessageTranslate("【ソフトウェアモード】") : "");
  return title;
}

std::string InfoUpdateTimeText(int64_t micros) {
  std::string text = MessageFormat("%I64d.%I64d", micros / 1000, micros % 1000 / 100) + "ms";
  int marks = 0;
  for (int64_t i = 0; i < micros / 1000 && marks < 21; ++i) {
    if (i < 10) {
      text += "|";
      ++marks;
    } else if (i <= 25 && i % 3 == 0) {
      text += MessageTranslate("■");
      ++marks;
    } else if (i > 25 && i % 5 == 0) {
      text += MessageTranslate("★");
      ++marks;
    }
  }
  return text;
}

std::string InfoReplayClockText(int playedFrames) {
  return MessageFormat("%.2i:%.2i:%.2i", playedFrames / 216000, playedFrames % 216000 / 3600,
                       playedFrames % 3600 / 60);
}

void InfoOverlayReset() { overlay = Overlay(); }

void InfoOverlayDraw() {
  const int now = DxTimeGetMillis();
  if (!overlay.started) {
    overlay.started = true;
    overlay.secondStart = now;
  }
  ++overlay.frames;
  if (now - overlay.secondStart >= 1000) {
    overlay.drawnRate = overlay.frames;
    overlay.frames = 0;
    overlay.secondStart = now;
  }
  if (replayPlaying) {
    DxTextDraw(530, 460, InfoReplayClockText(replayRecorder.playedFrames).c_str(), DxColorMake(235, 235, 255),
               DxColorMake(0, 0, 0));
  }
  int mouseX = 0, mouseY = 0;
  DxMouseGetPosition(&mouseX, &mouseY);
  int& mode = runtimeState.infoMode;
  if (mode == -10 || (mode == 0 && overlay.previousMode != 0)) {
    SetTitle(InfoCaptionTitle());
    mode = 0;
  } else if ((mode == 1 || mode == -11) && testPlay) {
    mode = 1;
    if (overlay.frames % 5 == 0) TestPlayTitle(mouseX, mouseY);
  } else if (mode == 1 || mode == -11) {
    PlayerTitle();
  }
  gameSystem.drawnFps = overlay.drawnRate;
  overlay.previousMode = mode;
}
