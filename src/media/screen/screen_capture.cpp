#include "media/screen/screen_capture.h"

#include "core/globals.h"
#include "events/store/game_system.h"
#include "platform/graphics/kit_graphics.h"

namespace {

// Index of a kind in the capture fields: 0 the map capture (kind 1), 1 the screen capture (kind 2).
int Slot(int kind) { return kind == 1 ? 0 : 1; }

}  // namespace

int CaptureScreen(int kind) {
  Game_System& gs = gameSystem;
  if (kind == 99) {
    // The graphics device was restored: the old images are gone with it, the soft images are not.
    for (int k = 0; k < 2; ++k)
      if (gs.captureSoftImage[k] != -1) gs.captureImage[k] = DxImageCreateFromSoftImage(gs.captureSoftImage[k]);
    return 0;
  }
  if (kind != 1 && kind != 2) return 0;
  const int k = Slot(kind);
  if (!(gs.captureImage[k] == -1 || (gs.captureRequest[k] == 1 && gs.capturedThisFrame[k] == 0))) return 0;
  if (gs.captureSoftImage[k] == -1) gs.captureSoftImage[k] = DxSoftImageMake(screenWidth, screenHeight);
  DxSoftImageCaptureScreen(0, 0, screenWidth, screenHeight, gs.captureSoftImage[k]);
  if (gs.captureImage[k] != -1) DxHandleDelete(gs.captureImage[k]);
  gs.captureImage[k] = DxImageCreateFromSoftImage(gs.captureSoftImage[k]);
  gs.capturedThisFrame[k] = 1;
  gs.captureRequest[k] = 0;
  return 1;
}

int CaptureImage(int kind) { return kind == 1 || kind == 2 ? static_cast<int>(gameSystem.captureImage[Slot(kind)]) : -1; }

void CaptureRequest(int kind) {
  if (kind == 1 || kind == 2) gameSystem.captureRequest[Slot(kind)] = 1;
}

