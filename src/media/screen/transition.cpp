// The transition part of the runtime state: the grabbed screen that fades or wipes away over the
// newly drawn scene, the frozen map display and the mouse confinement.
#include "core/runtime_state.h"

#include <algorithm>
#include <cstdint>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "data/game_database.h"
#include "events/saves/save_file.h"
#include "media/images/graphics_reload.h"
#include "media/screen/transition.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_system.h"

namespace {

// The screen size rounded down to a multiple of the pixel scale.
void BufferSize(int* w, int* h) {
  const int s = std::max(1, screenScale);
  *w = s * (screenWidth / s);
  *h = s * (screenHeight / s);
}

int MakeBuffer() {
  int w = 0, h = 0;
  BufferSize(&w, &h);
  return DxImageMake(w, h, 0);
}

void DeleteImage(int handle) {
  if (handle >= 1) DxHandleDelete(handle, 0);
}

}  // namespace

void RuntimeState::CreateScreenBuffers() {
  DeleteImage(captureBuffer);
  DeleteImage(frozenScreen);
  // The buffers are made at start-up, after a save was loaded and after a lost device came back: a
  // common event asked for before any of these does not start after it.
  pendingCommonEventId = -1;
  captureBuffer = MakeBuffer();
  frozenScreen = MakeBuffer();
}

void RuntimeState::SetTransitionImage(int number, int frames, bool wait) {
  if (transitionImage != runImage) DeleteImage(transitionImage);
  transitionImage = 0;
  if (number >= 0) {
    // A missing row is reported by the database; its "<<ERROR>>" then fails to load and the image is
    // -1: the kit draws nothing for it, so the new scene shows at once while the run lasts.
    transitionImageName = dataPath + systemDatabase.GetString(11, number, 0);
    transitionImage = DxBlendImageLoad(transitionImageName.c_str());
    transitionPlainFade = false;
  } else if (number == -2) {
    if (!transitionImageName.empty()) transitionImage = DxBlendImageLoad(transitionImageName.c_str());
    return;
  } else {
    transitionImageName.clear();
    transitionPlainFade = true;
  }
  transitionFrames = frames;
  transitionWait = wait;
}

void RuntimeState::GrabScreen(int* image) {
  // A fresh runtime state (every title point) holds no buffers yet: they are made at the first grab.
  if (*image <= 0) *image = MakeBuffer();
  DxScreenCopyToImage(0, 0, screenWidth, screenHeight, *image, 1);
}

bool RuntimeState::PrepareTransition() {
  if (windowOpen || transitionRunning) return false;
  GrabScreen(&captureBuffer);
  transitionPrepared = true;
  return true;
}

void RuntimeState::StartTransition() {
  transitionPrepared = false;
  transitionRunning = true;
  transitionRemaining = transitionFrames;
  if (runImage != transitionImage) DeleteImage(runImage);
  runPlainFade = transitionPlainFade ? 1 : 0;
  runImage = transitionImage;
  runFrames = runCounter = transitionFrames;
}

void RuntimeState::UpdateTransition() {
  const int step = std::max(1, frameStep);
  // The frames may be any int, -2147483648 too: the step is taken in 64 bits, the floor being -10.
  transitionRemaining = static_cast<int>(std::max<int64_t>(-10, int64_t{transitionRemaining} - step));
  runCounter = static_cast<int>(std::max<int64_t>(-10, int64_t{transitionRemaining} - step));  // one step ahead
  if (DxWindowIsActive()) ConfineMouse(-1);
}

void RuntimeState::DrawTransition() {
  if (!transitionRunning) return;
  DxDrawSetBright(255, 255, 255);
  if (runCounter >= 0 && runFrames > 0) {
    // 64 bits: a counter above 8,421,504 frames would overflow the product.
    const int fraction = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(runCounter) * 255 / runFrames, 0, 255));
    if (runPlainFade != 0) {
      DxDrawSetBlendMode(1, fraction);
      DxDrawImage(0, 0, captureBuffer, 0);
    } else {
      DxDrawSetBlendMode(1, 255);
      DxDrawBlendImage(0, 0, captureBuffer, 0, runImage, 255 - fraction, 64);
    }
    return;
  }
  if (transitionHideScene) {
    // End of the first phase: the cleared screen fades out over the scene that is drawn again.
    transitionHideScene = false;
    GrabScreen(&captureBuffer);
    transitionPrepared = false;
    transitionRunning = true;
    transitionRemaining = runCounter = runFrames;
    return;
  }
  EndTransition();
}

void RuntimeState::EndTransition() {
  transitionHideScene = false;
  transitionRunning = false;
  runPlainFade = -1;
  if (runImage != transitionImage) {
    DeleteImage(runImage);
    runImage = -1;
  }
}

void RuntimeState::FreezeMapDisplay() { GrabScreen(&frozenScreen); }

void RuntimeState::DrawFrozenScreen() const {
  DxDrawSetBlendMode(0, 255);
  DxDrawImage(0, 0, frozenScreen, 0);
}

void RuntimeState::ConfineMouse(int mode) {
  if (mode != -1) mouseConfinePlayer = std::clamp(mode, 0, 1);
  // In full screen the cursor is never confined: the screen is the window.
  KitMouseSetConfined(windowMode != 0 && mouseConfinePlayer != 0 && mouseConfineGame != 0);
}

namespace {

void UpdateTransition() { runtimeState.UpdateTransition(); }
void DrawTransition() { runtimeState.DrawTransition(); }
void CreateScreenBuffersForLoad() { runtimeState.CreateScreenBuffers(); }
void SelectLoadedTransition(int number, int frames, int flag) {
  runtimeState.SetTransitionImage(number, frames, flag != 0);
}
void RestoreScreenBuffers() {
  runtimeState.CreateScreenBuffers();
  runtimeState.SetTransitionImage(-2, 0, false);
}

}  // namespace

void TransitionInstall() {
  InstallIfEmpty(frameCalls.transitionUpdate, &UpdateTransition);
  InstallIfEmpty(frameCalls.drawTransition, &DrawTransition);
  InstallIfEmpty(loadIntoGameCalls.createScreenBuffers, &CreateScreenBuffersForLoad);
  InstallIfEmpty(loadIntoGameCalls.setTransitionImage, &SelectLoadedTransition);
  InstallIfEmpty(graphicsReloadScreenBuffers, &RestoreScreenBuffers);
}
