#include "runtime/main_loop.h"

#include <algorithm>

#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "platform/base/kit_clock.h"
#include "platform/base/kit_numbers.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_system.h"
#include "core/error_report_screen.h"
#include "runtime/game_ini.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/replay.h"
#include "core/runtime_state.h"


namespace {

struct Meter {
  bool started = false;
  int frames = 0;
  int ring[2] = {0, 0};
  int slot = 0;
  int halfSecondStart = 0;
  int secondStart = 0;
} meter;

template <typename F, typename... A>
void Call(F f, A... args) {
  if (f) f(args...);
}

void ShiftHistory(FramePacing& p, int newest) {
  p.frameHistory[2] = p.frameHistory[1];
  p.frameHistory[1] = p.frameHistory[0];
  p.frameHistory[0] = newest;
}

// The last stretch of a frame's wait that spins rather than sleeps: long enough to cover a sleep's
// late wake-up on a quiet machine, short enough to keep an idle game near no load.
constexpr int64_t kSpinMicros = 100;

// A wait of the kit; false when the window was asked to close during it.
bool Wait(int millis) { return millis <= 0 || DxTimeWait(millis) == 0; }

void Pace(FramePacing& p) {
  if (frameClock.measuredFps >= 54) {
    // Fast machines: the frame waits out 16 ms (and any wait a command asked for) after the last
    // flip, and the flip comes more than 16,650 us after the last one. Both ends are taken on the
    // microsecond clock, so that a millisecond clock's rounding never moves the flip; the wait
    // sleeps for all but its last stretch and spins only that.
    ShiftHistory(p, DxTimeGetMillis() - p.lastFlipMillis);
    const int64_t waitEnd = p.lastFlipMicros + (16 + int64_t{runtimeState.extraWaitMillis}) * 1000;
    KitTimeWaitUntilMicros(std::max(waitEnd, p.lastFlipMicros + 16651), kSpinMicros);
    runtimeState.extraWaitMillis = 0;
    p.lateness = 0;
    if (p.drawAccumulator >= 1.0f) p.drawThisFrame = true;
    return;
  }
  // Slow machines: late frames are not drawn, at most every second one in a row.
  int now = DxTimeGetMillis();
  int behind = now - p.frameMillis - p.lastFlipMillis;
  p.lateness += std::max(0, behind);
  if (!p.presentPending) p.lateness = behind;
  ShiftHistory(p, now - p.lastFlipMillis);
  if (p.lateness > 0) {
    if (++p.lateFrames > 1) {
      if (p.drawAccumulator >= 1.0f) p.drawThisFrame = true;
      p.lateFrames = 0;
      p.lateness = 0;
    }
    int& extra = runtimeState.extraWaitMillis;
    if (extra >= 1 && extra >= p.lateness) {
      extra -= p.lateness;
      p.lateness = 0;
      Wait(extra);
      extra = 0;
    } else if (extra < p.lateness) {
      p.lateness -= extra;
      extra = 0;
    }
    return;
  }
  if (p.presentPending) {
    int wait = std::max(0, p.tripleFrameMillis - p.frameHistory[0] - p.frameHistory[1] - p.frameHistory[2]);
    Wait(wait);
    p.frameHistory[0] += wait;
    runtimeState.extraWaitMillis -= wait;
  }
  p.lateFrames = 0;
  if (p.drawAccumulator >= 1.0f) p.drawThisFrame = true;
  if (runtimeState.extraWaitMillis >= 1) {
    Wait(runtimeState.extraWaitMillis);
    runtimeState.extraWaitMillis = 0;
  }
}

void UpdateNewOrder() {
  Call(frameCalls.mapUpdate);
  Call(frameCalls.playerUpdate, false, true);
  Call(frameCalls.backgroundsUpdate);
  Call(frameCalls.internetPoll);
  Call(frameCalls.mainRunnerUpdate);
  Call(frameCalls.parallelCommonEvents);
}

void UpdateTail() {
  Call(frameCalls.choiceUpdate);
  Call(frameCalls.messageUpdate);
  Call(frameCalls.picturesUpdate);
  Call(frameCalls.soundUpdate);
  Call(frameCalls.transitionUpdate);
  Call(frameCalls.effectsUpdate);
}

// During a replay the live confirm key fast-forwards (sub with it faster still) and cancel ends it.
// Decision: outside a replay the frame length stays the base one, whatever is held.
void ReplaySpeedKeys(FramePacing& p) {
  if (!replayPlaying) {
    p.frameMillis = p.baseFrameMillis;
    return;
  }
  const uint8_t* live = inputState.liveButtons;
  p.frameMillis = live[0] ? (live[2] ? 1 : 5) : p.baseFrameMillis;
  if (live[1]) replayEnded = 1;
}

bool FrameEndsEarly() { return loadedThisFrame || runtimeState.abortFlag || runtimeState.gameState == -1; }

// Returns false when the frame ended early (a save was loaded, or the game ends).
bool Update() {
  if (FrameDataVersion() > 230) {
    UpdateNewOrder();
    if (FrameEndsEarly()) return false;
    Call(frameCalls.playerUpdate, true, false);
    if (runtimeState.transferPending) Call(frameCalls.performTransfer);
    UpdateTail();
    return true;
  }
  Call(frameCalls.mapUpdate);
  Call(frameCalls.mainRunnerUpdate);
  Call(frameCalls.parallelCommonEvents);
  if (FrameEndsEarly()) return false;
  Call(frameCalls.playerUpdate, true, true);
  if (runtimeState.transferPending) Call(frameCalls.performTransfer);
  UpdateTail();
  Call(frameCalls.backgroundsUpdate);
  Call(frameCalls.internetPoll);
  return true;
}

void Draw(FramePacing& p) {
  p.presentPending = true;
  int64_t start = KitTimeGetMicros();
  DxScreenSetDrawTarget(-2);
  Call(frameCalls.effectStage, 0);
  DxScreenClear();
  p.drawAccumulator = 0.0f;
  DxDrawSetFilterMode(0);
  if (!runtimeState.transitionHideScene) {
    Call(frameCalls.toneDarken);
    if (gameSystem.mapShown != 0) {
      Call(frameCalls.drawMap);
    } else {
      runtimeState.DrawFrozenScreen();
    }
    Call(frameCalls.toneBrighten);
    DxDrawSetBright(255, 255, 255);
    DxDrawSetFilterMode(defaultFilterMode);
    DxDrawSetBlendMode(2, 255);
    DxDrawBox(0, 0, 1, 1, 0, 1);
    DxDrawSetBlendMode(0, 255);
    Call(frameCalls.effectStage, 1);
    Call(frameCalls.drawPictures, 0);
    DxDrawSetBright(255, 255, 255);
    Call(frameCalls.drawMessage);
    Call(frameCalls.drawChoice);
    Call(frameCalls.drawPictures, 1);
    DxDrawSetFilterMode(0);
    Call(frameCalls.drawFlash);
    Call(frameCalls.drawTransition);
    Call(frameCalls.drawTextEntry);
  } else {
    Call(frameCalls.drawTransition);
  }
  Call(frameCalls.drawOverlay);
  Call(frameCalls.effectStage, 2);
  runtimeState.eventGraphicsReloadRequest = false;
  runtimeState.drawTime = KitTimeGetMicros() - start;
}

}  // namespace

int FrameDataVersion() { return dataVersion; }

int FrameMillisFor(int step) { return static_cast<int>(step * 16.6 + 0.5); }

void FrameMeterReset() { meter = Meter(); }

int FrameMeter(bool countFrame) {
  int now = DxTimeGetMillis();
  if (!meter.started) {
    meter.started = true;
    meter.halfSecondStart = now;
    meter.secondStart = now;
  }
  if (countFrame) {
    ++meter.frames;
    if (now - meter.halfSecondStart >= 500) {
      meter.ring[meter.slot] = meter.frames;
      meter.slot = (meter.slot + 1) % 2;
      meter.frames = 0;
      meter.halfSecondStart = now;
    }
  }
  int elapsed = now - meter.secondStart;
  if (elapsed >= 1000) {
    int seconds = elapsed / 1000;
    // A game may set the play time to any int (system value 29): it stops at the int range's end.
    frameClock.playTime = SaturateInt(static_cast<int64_t>(frameClock.playTime) + seconds);
    meter.secondStart += seconds * 1000;
  }
  runtimeState.secondStart = meter.secondStart;
  frameClock.millisIntoSecond = now - meter.secondStart;
  frameClock.measuredFps = meter.ring[0] + meter.ring[1];
  // The system state carries the same values into saves and system values.
  gameSystem.playTime = frameClock.playTime;
  gameSystem.measuredFps = frameClock.measuredFps;
  gameSystem.secondStartMillis = meter.secondStart;
  return frameClock.measuredFps;
}

void GameFrame(FramePacing& p) {
  if (frameCalls.mapId && frameCalls.mapId() == -1) Call(frameCalls.performTransfer);
  if (runtimeState.gameState == -1) return;
  if (runtimeState.abortFlag) {
    // The first frame after a save was loaded rebuilds what depends on the loaded state.
    const RebuildCalls& r = frameCalls.rebuild;
    runtimeState.textEntryOpen = 0;
    gameSystem.textInputState = -1;
    Call(r.closeChoiceWindow);
    Call(r.clearImageCache);
    Call(r.rebuildSprites);
    Call(r.reloadChoiceImages);
    Call(r.closeMessageWindow);
    runtimeState.abortFlag = false;
    loadedThisFrame = 0;
    // A loaded save brings its own play time (not its frame-skip level: the load kept the running one).
    frameClock.playTime = gameSystem.playTime;
    Call(r.restartSounds);
    Call(r.reloadCommonEvents);
    if (runtimeState.tileReloadRequest) Call(r.reloadTiles);
    Call(r.restartMainRunner);
    Call(r.mapUpdateAfterLoad);
    if (runtimeState.screenClearRequest) {
      DxScreenSetDrawTarget(-2);
      DxScreenClear();
      DxScreenPresent();
      runtimeState.screenClearRequest = 0;
    }
  }
  // A game may set the counter to any int (system value 28). The sum is taken in 64 bits (no overflow
  // at the int range's end) and the remainder keeps the sign of the sum: a game that set -60 counts
  // up through -59, -58, ... to 0 as it would wait for 0, then on through 0 .. 9,999,999.
  frameClock.frameCounter = static_cast<int>((int64_t{frameClock.frameCounter} + 1) % 10000000);
  if (runtimeState.graphicsReloadRequest) {
    runtimeState.graphicsReloadRequest = false;
    Call(frameCalls.reloadTilesetGraphics);
  }

  bool full = Update();
  if (!full) {
    // A save loaded by an event command is applied here, when no runner runs any more.
    if (loadedThisFrame) Call(frameCalls.applyLoadedSave);
    // The frame's start becomes its update time here too: a start left standing would read as an
    // update of hours once it is shifted into the older times (the information title shows them).
    runtimeState.updateTimes[0] = KitTimeGetMicros() - runtimeState.updateTimes[0];
    return;
  }
  Call(frameCalls.flushSaves);
  runtimeState.updateTimes[0] = KitTimeGetMicros() - runtimeState.updateTimes[0];

  int scrollX = 0, scrollY = 0;
  Call(frameCalls.mapScroll, &scrollX, &scrollY);
  p.originX = scrollX / 4;
  p.originY = scrollY / 4;

  p.presentPending = false;
  if (p.drawThisFrame && !runtimeState.transitionPrepared) Draw(p);
  if (debugLogChanged) ErrorReportRefreshDebugWindow();
}

void MainLoopFrame(FramePacing& p) {
  if (!meter.started) {
    // Before its first half second the meter would read 0 and send a fast machine down the slow
    // path, whose waits in whole milliseconds make uneven frames: it starts at the game's own rate.
    const int rate = 60 / std::max(1, frameStep);
    meter.ring[0] = rate / 2;
    meter.ring[1] = rate - rate / 2;
    frameClock.measuredFps = rate;
  }
  p.drawAccumulator = 0.0f;
  p.lastFlipMillis = DxTimeGetMillis();
  p.baseFrameMillis = FrameMillisFor(frameStep);
  p.tripleFrameMillis = static_cast<int>(frameStep * 16.6 * 3.0 + 0.5);
  p.frameMillis = p.baseFrameMillis;
  for (int& slot : p.frameHistory) slot = p.baseFrameMillis;
  p.lateFrames = 0;
  p.lateness = 0;
  PadPovCheck();  // pumps the messages once
  for (;;) {
    if (DxProcessMessages() != 0) return;
    p.drawThisFrame = false;
    p.drawAccumulator += frameClock.drawRate;
    Pace(p);
    p.lastFlipMillis = DxTimeGetMillis();
    p.lastFlipMicros = KitTimeGetMicros();
    if (p.presentPending) DxScreenPresent();
    Call(frameCalls.inputPoll);
    if (frameCalls.replayEnded && frameCalls.replayEnded()) {
      runtimeState.gameState = 0;
      Call(frameCalls.closeWindows);
      return;
    }
    for (int i = 4; i > 0; --i) runtimeState.updateTimes[i] = runtimeState.updateTimes[i - 1];
    runtimeState.updateTimes[0] = KitTimeGetMicros();
    GameFrame(p);
    if (runtimeState.gameState == -1) return;
    Call(frameCalls.functionKeys);
    FrameMeter(true);
    if (runtimeState.gameState != 1) {
      Call(frameCalls.closeWindows);
      Call(frameCalls.stopSounds);
      return;
    }
    ReplaySpeedKeys(p);
  }
}
