/*
 * Keeps two captures of the screen, kinds 1 and 2, with handles and flags held in gameSystem.
 * CaptureRequest asks for a new one, CaptureScreen takes it and CaptureImage hands out the
 * drawable copy. CaptureFrameReset must run between frames, or a second request is not served.
 */
#include "media/screen_capture.h"

#include "core/globals.h"
#include "events/game_system.h"
#include "platform/kit_graphics.h"

namespace {

int& SoftImage(int kind) { return gameSystem.captureHandles[kind == 1 ? 0 : 1]; }
int& Image(int kind) { return gameSystem.captureHandles[kind == 1 ? 2 : 3]; }
int& Request(int kind) { return gameSystem.captureValues[kind == 1 ? 0 : 1]; }
int& CapturedThisFrame(int kind) { return gameSystem.captureValues[kind == 1 ? 3 : 2]; }

}  // namespace

int CaptureScreen(int kind) {
  if (kind == 99) {
    for (int k : {1, 2})
      if (SoftImage(k) != -1) Image(k) = DxImageCreateFromSoftImage(SoftImage(k));
    return 0;
  }
  if (kind != 1 && kind != 2) return 0;
  // A kind without an image is captured even unasked; otherwise it needs a request and no capture
  // yet this frame.
  if (!(Image(kind) == -1 || (Request(kind) == 1 && CapturedThisFrame(kind) == 0))) return 0;
  if (SoftImage(kind) == -1) SoftImage(kind) = DxSoftImageMake(screenWidth, screenHeight);
  DxSoftImageCaptureScreen(0, 0, screenWidth, screenHeight, SoftImage(kind));
  if (Image(kind) != -1) DxHandleDelete(Image(kind));
  Image(kind) = DxImageCreateFromSoftImage(SoftImage(kind));
  CapturedThisFrame(kind) = 1;
  Request(kind) = 0;
  return 1;
}

int CaptureImage(int kind) { return kind == 1 || kind == 2 ? Image(kind) : -1; }

void CaptureRequest(int kind) {
  if (kind == 1 || kind == 2) Request(kind) = 1;
}

void CaptureFrameReset() {
  CapturedThisFrame(1) = 0;
  CapturedThisFrame(2) = 0;
}
