/*
 * Counts drawn frames, keeps the window title current and draws run information over the game.
 * InfoOverlayDraw is the per-frame entry: it updates the rate, draws the replay clock, then lets
 * runtimeState.infoMode choose between the plain caption and a statistics title, and in test play
 * shows a debug page while F8 is held. One record kept between calls holds the rate and the values
 * last shown, so the titles can tell what changed. The text builders are separate, and the
 * running-event chain serves both the debug page and InfoRunningEventsText.
 */
#include "runtime/info_overlay.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/replay.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "events/store/system_values.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "core/error_report_screen.h"
#include "core/input.h"
#include "map/game_map.h"
#include "data/game_database.h"
#include "media/pictures/game_picture_list.h"
#include "media/sound/game_sound.h"
#include "media/images/image_cache.h"
#include "media/pictures/picture_image_cache.h"
#include "runtime/loading_screen.h"
#include "runtime/main_loop.h"

namespace {

// Lives for the whole run: a return to the title point keeps it.
struct Overlay {
  // False until the first draw, which takes its own time as the start of the first second.
  bool started = false;
  int frames = 0;       // frames drawn since the current second began
  int secondStart = 0;  // millisecond clock
  int drawnRate = 0;    // frames drawn in the last whole second
  // infoMode as the last draw left it. -1 equals none of the modes handled here, so the first draw
  // in mode 0 sets the caption.
  int previousMode = -1;
  // What the player's title last showed. A skip of -1 matches no real level, so the first title is
  // not held back as unchanged.
  int previousDrawn = 60, previousMeasured = 60, previousSkip = -1;
  int samples[5] = {};  // the command count at the last rebuilds of the test-play title
  // The slot of samples written next, 0 to 4; the oldest sample is overwritten.
  int ring = 0;
} overlay;

void SetTitle(const std::string& title) { DxWindowSetTitle(title.c_str()); }

// Shows peaks rather than the latest figures: the longest of five update times and the highest of
// the last five command counts, so a short spike stays readable. Times are in microseconds and cut
// to one decimal: a draw time of 16780 gives "16.7ms", and 12345 commands give "12.3k".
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
  // Window pixels become game pixels: at scale 2 a mouse X of 400 is shown as 200.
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
  // The title is set again only when a shown rate, the skip level or the mode differs from last
  // time. previousMode still holds the mode of the draw before, because InfoOverlayDraw stores the
  // new one after this call.
  if (runtimeState.infoMode == overlay.previousMode && overlay.drawnRate == overlay.previousDrawn &&
      measured == overlay.previousMeasured && skip == overlay.previousSkip) {
    return;
  }
  const char* skipText = MessageTranslate(skip == 0 ? "高スペック用/なめらか"
                                                    : (skip == 1 ? "中スペック用/ノーマル" : "低スペック用/ガクガク"));
  const std::string hint = gameBasicInfo.GetSettingByte(23) >= 1 ? MessageTranslate("(F5で変更)") : "";
  if (runtimeState.mouseConfineGame == 1) {
    SetTitle(MessageFormat(MessageTranslate("[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更 / F9:カーソルロック[%s]"),
                           overlay.drawnRate, measured, skipText, hint,
                           runtimeState.mouseConfinePlayer == 1 ? "ON" : "OFF"));
  } else {
    SetTitle(MessageFormat(MessageTranslate("[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更"), overlay.drawnRate, measured,
                           skipText, hint));
  }
  overlay.previousDrawn = overlay.drawnRate;
  overlay.previousMeasured = measured;
  overlay.previousSkip = skip;
}

// The texts of the running chain, from the main runner down through the last child of each runner.
std::vector<std::string> RunningEventParts() {
  std::vector<std::string> parts;
  // The pointers are only borrowed: the runners stay owned by their parents' children lists.
  // Without a command list in the main runner the result is empty.
  const Game_EventRunner* runner = &gameSystem.mainRunner;
  if (!runner->HasCommandList()) return parts;
  while (runner != nullptr) {
    const bool child = !runner->children.empty();
    const std::string ev = runner->eventId != -1 ? "Ev" : "";
    const std::string evId = runner->eventId != -1 ? std::to_string(runner->eventId) : "";
    const std::string common = runner->commonId != -1 ? MessageTranslate(" ｺﾓﾝ") : "";
    const std::string commonId = runner->commonId != -1 ? std::to_string(runner->commonId) : "";
    // An id of -1 leaves out both the label and its number. A runner with a child shows its line
    // one lower than pc: pc 8 is shown as 7.
    parts.push_back(
        MessageFormat(MessageTranslate("<%s%s%s%s %d行>"), ev, evId, common, commonId, runner->pc - (child ? 1 : 0)));
    runner = child ? runner->children.back().get() : nullptr;
  }
  return parts;
}

// Where a list begins on its heading's line: at 120, or after the heading where its text (the English
// one) is drawn wider than that.
int AfterHeading(const std::string& heading) { return std::max(120, DxTextGetWidth(heading.c_str(), -1) + 6); }

// Test play, F8 held: a page of debug data over the game.
void DebugPage() {
  DxDrawSetBright(255, 255, 255);
  DxDrawSetBlendMode(1, 180);
  DxDrawBox(0, 0, screenWidth, screenHeight, DxColorMake(0, 0, 0), 1);
  DxDrawSetBlendMode(0, 255);
  // The font is set before any heading is drawn, since AfterHeading measures with the font then in
  // use.
  ErrorFontSet();
  const uint32_t white = DxColorMake(255, 255, 255), red = DxColorMake(255, 120, 120);
  const int pictures = static_cast<int>(pictureList.pictures.size());
  DxTextDraw(0, 0,
             MessageFormat(MessageTranslate("[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]/ 現在マップ %d"),
                           pictures, pictureImageCache.Count(), DxImageGetCount(), gameSound.CountLoaded(), gameMap.mapId)
                 .c_str(),
             white, 0);
  int y = 22;
  const std::string parallelHeading = MessageTranslate("[実行中並列コモン]");
  DxTextDraw(0, y, parallelHeading.c_str(), red, 0);
  int x = AfterHeading(parallelHeading);
  for (const ParallelCommonEvent& holder : gameMap.parallelCommonEvents) {
    // Only the first runner of each holder is listed, and a holder without one takes up no column.
    if (!holder.runners.empty() && holder.runners.front()) {
      DxTextDraw(x, y, MessageFormat("%d(%d),", holder.commonIndex, holder.runners.front()->pc).c_str(), white, 0);
      x += 60;
    }
    // At a screen width of 320 the limit is 270: entries at 120, 180 and 240 fill the first line,
    // then x reaches 300 and the list goes on at the left edge one line down.
    if (x > screenWidth - 50) {
      y += 12;
      x = 0;
    }
  }
  y += 15;
  const std::string eventHeading = MessageTranslate("[実行中イベント]");
  DxTextDraw(0, y, eventHeading.c_str(), red, 0);
  // A long chain goes on in lines of four links.
  const std::vector<std::string> parts = RunningEventParts();
  std::string line;
  x = AfterHeading(eventHeading);
  for (size_t i = 0; i < parts.size(); ++i) {
    line += parts[i];
    // Leaving before the arrow is added keeps the last link free of a trailing " -> "; its line is
    // drawn after the loop. A chain of five draws four links and an arrow, then the fifth on the
    // next line at x 10.
    if (i + 1 == parts.size()) break;
    line += " -> ";
    if ((i + 1) % 4 == 0) {
      DxTextDraw(x, y, line.c_str(), white, 0);
      line.clear();
      x = 10;
      y += 12;
    }
  }
  DxTextDraw(x, y, line.c_str(), white, 0);
  y += 22;
  DxTextDraw(0, y, MessageTranslate("[読込ピクチャ]"), red, 0);
  for (const std::string& name : pictureImageCache.cacheNames) {
    y += 12;
    DxTextDraw(0, y, name.c_str(), white, 0);
  }
  y += 24;  // a blank line
  DxTextDraw(0, y, MessageTranslate("[読込サウンド]"), red, 0);
  for (int kind = 0; kind < 3; ++kind) {
    for (int n = 0; n < runtimeState.usableSoundCount[kind]; ++n) {
      const auto it = gameSound.soundHandles[kind].find(n);
      // A number with no entry or with handle 0 is not loaded, so it gets no line.
      if (it == gameSound.soundHandles[kind].end() || it->second == 0) continue;
      y += 12;
      DxTextDraw(0, y, systemDatabase.GetString(kind + 1, n, 0).c_str(), white, 0);
    }
  }
  for (const auto& table : fileSoundHandles) {
    for (const auto& [name, handle] : table) {
      y += 12;
      DxTextDraw(0, y, name.c_str(), white, 0);
    }
  }
  DxTextDraw(320, 62, MessageTranslate("[読込スプライト]"), red, 0);
  // The sprite names have their own column and their own y, so their position does not depend on
  // how long the lists on the left are.
  int spriteY = 76;
  for (const auto& [name, entry] : imageCache.indexByName) {
    DxTextDraw(320, spriteY, name.c_str(), white, 0);
    spriteY += 12;
  }
  // The lists above may run below y 300; a second dark layer dims them there so that the picture
  // numbers drawn over them can be read.
  DxDrawSetBlendMode(1, 120);
  DxDrawBox(0, 300, screenWidth, screenHeight, DxColorMake(0, 0, 0), 1);
  DxDrawSetBlendMode(0, 255);
  x = 0;
  y = 322;
  for (int i = 0; i < pictures; ++i) {
    DxTextDraw(x, y, MessageFormat("%d,", pictureList.pictures[static_cast<size_t>(i)].number).c_str(), white, 0);
    x += 60;
    if (i != 0 && i % 10 == 0) {
      y += 12;
      x = 0;
    }
  }
}

}  // namespace

std::string InfoRunningEventsText() {
  std::string text;
  for (const std::string& part : RunningEventParts()) text += (text.empty() ? "" : " -> ") + part;
  return text;
}

// A title template set in gameSystem wins and is returned as it stands, without filling. Otherwise
// the basic info's text 12, or the default template when that is empty, is filled in.
std::string InfoCaptionTitle() {
  if (!gameSystem.titleTemplate.empty()) return gameSystem.titleTemplate;
  std::string title = gameBasicInfo.GetText(12);
  if (title.empty()) title = CaptionDefaultTemplate();
  return CaptionTemplateFill(title, gameBasicInfo.GetText(0), gameBasicInfo.GetText(8),
                             softMode >= 1 ? MessageTranslate("【ソフトウェアモード】") : "");
}

// The bar has one mark per millisecond below 10, one per multiple of 3 from 12 to 24, and one per
// multiple of 5 from 30. 16700 gives "16.7ms", ten "|" and two "■" (12 and 15). The limit of 21
// marks is reached at 55, so a very long time neither grows the title nor keeps the loop running.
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

// Counts 60 frames to the second, so 3600 to the minute and 216000 to the hour: 225930 frames give
// "01:02:45".
std::string InfoReplayClockText(int playedFrames) {
  return MessageFormat("%.2i:%.2i:%.2i", playedFrames / 216000, playedFrames % 216000 / 3600,
                       playedFrames % 3600 / 60);
}

// Also forgets the previous mode, so the next draw in mode 0 sets the caption again.
void InfoOverlayReset() { overlay = Overlay(); }

void InfoOverlayDraw() {
  const int now = DxTimeGetMillis();
  if (!overlay.started) {
    overlay.started = true;
    overlay.secondStart = now;
  }
  ++overlay.frames;
  // The period closes at the first draw 1000 ms or more after its start, and the count is taken
  // unscaled. Until the first period closes the rate is 0.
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
  // A reference, so the changes below go back into runtimeState. -10 asks for the caption to be
  // set anew and becomes 0; mode 0 sets it just once, on the change into it. -11 is treated like
  // 1, and test play turns it into 1.
  int& mode = runtimeState.infoMode;
  if (mode == -10 || (mode == 0 && overlay.previousMode != 0)) {
    SetTitle(InfoCaptionTitle());
    mode = 0;
  } else if ((mode == 1 || mode == -11) && testPlay) {
    mode = 1;
    // Every fifth frame is enough for this title; its five command samples therefore span about 25
    // frames.
    if (overlay.frames % 5 == 0) TestPlayTitle(mouseX, mouseY);
  } else if (mode == 1 || mode == -11) {
    PlayerTitle();
  }
  if (testPlay && inputState.fKeyHeld[InputFKeyIndex(8)]) DebugPage();
  gameSystem.drawnFps = overlay.drawnRate;
  // Stored last: the tests above and PlayerTitle need the mode of the draw before.
  overlay.previousMode = mode;
}
