#include "media/screen/screen_effects.h"

#include <algorithm>
#include <cstdint>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "events/store/game_system.h"
#include "platform/graphics/kit_graphics.h"

namespace {

// Frames of a tone or flash change: the total (frames + 1) must stay a positive 16-bit number, so
// frames are held to 0..32766 (a negative count would divide by zero, 65535 would wrap to 0).
int16_t ChangeTotal(int frames) { return static_cast<int16_t>(std::clamp(frames, 0, 32766) + 1); }

}  // namespace

int ScreenColorChannel(int percent) {
  const int64_t v = (static_cast<int64_t>(percent) - 100) * 255 / 100;
  return static_cast<int>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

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
  for (int c = 0; c < 3; ++c) screenFlashColor[c] = static_cast<int16_t>(std::clamp(colour[c] + 255, INT16_MIN, INT16_MAX));
}

void Game_System::UpdateEffects() {
  const int step = std::max(1, frameStep);
  if (toneRemaining >= 0) {
    // A save may hold any counters: divide by at least 1, and hold a remaining count above the total
    // to the 16-bit range instead of wrapping the tone around.
    const int total = std::max<int>(toneTotal, 1);
    for (int c = 0; c < 3; ++c) {
      const int value = toneTarget[c] + toneRemaining * (toneFrom[c] - toneTarget[c]) / total;
      toneCurrent[c] = static_cast<int16_t>(std::clamp<int>(value, INT16_MIN, INT16_MAX));
    }
    toneRemaining = toneRemaining == 0 ? -1 : static_cast<int16_t>(std::max(0, toneRemaining - step));
  }
  if (screenFlashRemaining > 0) screenFlashRemaining = static_cast<int16_t>(screenFlashRemaining - step);
  if (filtersOn == 1) {
    // Filter changes count update calls, not the frame step.
    // A save's counter may be as low as INT_MIN: compare before subtracting.
    for (FilterLayer* l : {&filterLayerA, &filterLayerB}) {
      l->hsbRemaining = l->hsbRemaining > 0 ? l->hsbRemaining - 1 : 0;
      l->blurRemaining = l->blurRemaining > 0 ? l->blurRemaining - 1 : 0;
    }
  }
  capturedThisFrame[0] = capturedThisFrame[1] = 0;
}

void Game_System::DrawTone(bool positivePass, bool reset, int* brightOut) const {
  if (reset) {
    DxDrawSetBright(255, 255, 255);
    return;
  }
  if (!positivePass) {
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
  const int alpha = std::clamp(screenFlashRemaining * 255 / std::max<int>(screenFlashTotal, 1), 0, 255);
  DxDrawSetBlendMode(1, alpha);
  DxDrawSetBright(255, 255, 255);
  DxDrawBox(0, 0, screenWidth, screenHeight,
            DxColorMake(std::clamp<int>(screenFlashColor[0], 0, 255), std::clamp<int>(screenFlashColor[1], 0, 255),
                        std::clamp<int>(screenFlashColor[2], 0, 255)),
            1);
}

void Game_System::CreateEffectBuffer() {
  if (effectBuffer == -1) effectBuffer = DxImageMakeScreen(screenWidth, screenHeight, 0);
}

namespace {

// The value a change shows now: target + (from - target) x remaining / max(total, 1), in 64 bits and
// held to the int range (a save may hold any values).
int32_t InFlight(int32_t target, int32_t from, int32_t remaining, int32_t total) {
  const int64_t v = static_cast<int64_t>(target) +
                    (static_cast<int64_t>(from) - target) * remaining / std::max<int64_t>(total, 1);
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void StartHsb(FilterLayer& l, int a, int b, int c, int frames) {
  for (int k = 0; k < 3; ++k) l.hsbFrom[k] = InFlight(l.hsbTarget[k], l.hsbFrom[k], l.hsbRemaining, l.hsbTotal);
  l.hsbTarget[0] = a;
  l.hsbTarget[1] = b;
  l.hsbTarget[2] = c;
  l.hsbRemaining = l.hsbTotal = frames;
}

void StartBlur(FilterLayer& l, int a, int frames) {
  l.blurFrom = InFlight(l.blurTarget, l.blurFrom, l.blurRemaining, l.blurTotal);
  l.blurTarget = a;
  l.blurRemaining = l.blurTotal = frames;
}

}  // namespace

void Game_System::SetFilterEffect(int type, int a, int b, int c, int frames) {
  switch (type) {
    case -1:
      // Every filter off; the buffer stays allocated for the next request. Both layers also go back
      // to the relative hue: a cleared layer left absolute would turn the whole screen red (hue 0)
      // as soon as the other layer switched the pass on again.
      filtersOn = 0;
      filterLayerA = FilterLayer();
      filterLayerB = FilterLayer();
      hsbMode[0] = hsbMode[1] = 0;
      return;
    case 1:
    case 2:
      StartHsb(filterLayerA, a, b, c, frames);
      hsbMode[0] = type - 1;
      break;
    case 3: StartBlur(filterLayerA, a, frames); break;
    case 6:
    case 7:
      StartHsb(filterLayerB, a, b, c, frames);
      hsbMode[1] = type - 6;
      break;
    case 8: StartBlur(filterLayerB, a, frames); break;
    default: break;  // no layer changes, but the pass still turns on
  }
  CreateEffectBuffer();
  filtersOn = 1;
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
