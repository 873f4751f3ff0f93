/*
 * Computes and draws two full-screen effects, a lasting colour tone and a fading flash, from state
 * held in gameSystem. SetTone and SetFlash start a change, UpdateEffects moves it on by frameStep,
 * and the draw methods turn the current values into brightness and blended boxes.
 * ScreenEffectsInstall hooks them into frameCalls, where the tone is drawn in two passes,
 * darkening and brightening.
 */
#include "media/screen_effects.h"

#include <algorithm>
#include <cstdint>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "events/game_system.h"
#include "platform/kit_graphics.h"

namespace {

// Frames of a tone or flash change: the total (frames + 1) must stay a positive 16-bit number, so
// frames are held to 0..32766 (a negative count would divide by zero, 65535 would wrap to 0).
int16_t ChangeTotal(int frames) { return static_cast<int16_t>(std::clamp(frames, 0, 32766) + 1); }

}  // namespace

// Maps 100 percent to 0, 0 percent to -255 and 200 percent to 255. The 64-bit product cannot
// overflow, and the clamp fits the 16-bit colour fields.
int ScreenColorChannel(int percent) {
  const int64_t v = (static_cast<int64_t>(percent) - 100) * 255 / 100;
  return static_cast<int>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The change starts from the tone shown now, so a call in the middle of another change does not
// jump.
void Game_System::SetTone(int r, int g, int b, int frames) {
  toneRemaining = toneTotal = ChangeTotal(frames);
  for (int c = 0; c < 3; ++c) toneFrom[c] = toneCurrent[c];
  toneTarget[0] = static_cast<int16_t>(r);
  toneTarget[1] = static_cast<int16_t>(g);
  toneTarget[2] = static_cast<int16_t>(b);
}

void Game_System::SetFlash(int r, int g, int b, int frames) {
  screenFlashRemaining = screenFlashTotal = ChangeTotal(frames);
  const int colour[3] = {r, g, b};
  // Stored 255 higher than given: 0 becomes a full 255 and -255 becomes 0.
  for (int c = 0; c < 3; ++c) screenFlashColor[c] = static_cast<int16_t>(std::clamp(colour[c] + 255, INT16_MIN, INT16_MAX));
}

void Game_System::UpdateEffects() {
  const int step = std::max(1, frameStep);
  if (toneRemaining >= 0) {
    // A save may hold any total: divide by at least 1.
    const int total = std::max<int>(toneTotal, 1);
    for (int c = 0; c < 3; ++c) {
      // With remaining equal to total this gives the old tone, and at 0 exactly the target. From 0
      // to -110 with 5 of 11 left it gives -110 + 5 * 110 / 11 = -60.
      toneCurrent[c] = static_cast<int16_t>(toneTarget[c] + toneRemaining * (toneFrom[c] - toneTarget[c]) / total);
    }
    // The 0 step must be computed once to land on the target; -1 then ends the change.
    toneRemaining = toneRemaining == 0 ? -1 : static_cast<int16_t>(std::max(0, toneRemaining - step));
  }
  if (screenFlashRemaining > 0) screenFlashRemaining = static_cast<int16_t>(screenFlashRemaining - step);
}

void Game_System::DrawTone(bool positivePass, bool reset, int* brightOut) const {
  if (reset) {
    DxDrawSetBright(255, 255, 255);
    return;
  }
  if (!positivePass) {
    // With all channels above 0 there is nothing to darken, and brightOut is left unwritten.
    if (toneCurrent[0] > 0 && toneCurrent[1] > 0 && toneCurrent[2] > 0) return;
    int bright[3];
    for (int c = 0; c < 3; ++c) bright[c] = toneCurrent[c] <= 0 ? std::max(0, 255 + toneCurrent[c]) : 255;
    DxDrawSetBright(bright[0], bright[1], bright[2]);
    if (brightOut != nullptr) std::copy(bright, bright + 3, brightOut);
    return;
  }
  DxDrawSetBlendMode(2, 255);
  DxDrawSetBright(255, 255, 255);
  if (toneCurrent[0] <= 0 && toneCurrent[1] <= 0 && toneCurrent[2] <= 0) return;
  const int r = std::clamp<int>(toneCurrent[0], 0, 255);
  const int g = std::clamp<int>(toneCurrent[1], 0, 255);
  const int b = std::clamp<int>(toneCurrent[2], 0, 255);
  DxDrawBox(0, 0, screenWidth, screenHeight, DxColorMake(r, g, b), 1);
}

void Game_System::DrawFlash() const {
  if (screenFlashRemaining <= 0) return;
  // Full strength at the start, then falling in proportion: 5 of 10 left gives alpha 127.
  const int alpha = std::clamp(screenFlashRemaining * 255 / std::max<int>(screenFlashTotal, 1), 0, 255);
  DxDrawSetBlendMode(1, alpha);
  DxDrawSetBright(255, 255, 255);
  DxDrawBox(0, 0, screenWidth, screenHeight,
            DxColorMake(std::clamp<int>(screenFlashColor[0], 0, 255), std::clamp<int>(screenFlashColor[1], 0, 255),
                        std::clamp<int>(screenFlashColor[2], 0, 255)),
            1);
}

namespace {

void UpdateEffects() { gameSystem.UpdateEffects(); }
void ToneDarken() { gameSystem.DrawTone(false, false, nullptr); }
void ToneBrighten() { gameSystem.DrawTone(true, false, nullptr); }
void DrawFlash() { gameSystem.DrawFlash(); }

}  // namespace

void ScreenEffectsInstall() {
  InstallIfEmpty(frameCalls.effectsUpdate, &UpdateEffects);
  InstallIfEmpty(frameCalls.toneDarken, &ToneDarken);
  InstallIfEmpty(frameCalls.toneBrighten, &ToneBrighten);
  InstallIfEmpty(frameCalls.drawFlash, &DrawFlash);
}
