// The filter pass of the system state: the frame draws into the effect buffer while it is on; layer A
// is applied after the map scene, layer B to the finished frame, which is then copied to the back
// screen.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/frame_hooks.h"
#include "events/store/game_system.h"
#include "events/saves/save_file.h"
#include "media/screen/screen_filters.h"
#include "platform/graphics/kit_graphics.h"

namespace {

int ClampToInt(__int128 v) {
  constexpr int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}

// A value in flight: target + (from - target) x r / n, the division left out when n < 1. 128-bit
// intermediates, since a save may hold any counters and values, then held to the int range.
int InFlight(int target, int from, int r, int n, int64_t scale = 1) {
  __int128 v = (static_cast<__int128>(from) - target) * r * scale;
  if (n >= 1) v /= n;
  return ClampToInt(static_cast<__int128>(target) * scale + v);
}

// The hue into -180..180 (mode 0) or 0..360 (mode 1) by whole turns, in one step whatever its size:
// a value above the range comes down to its top (540 gives 180), one below it up to its bottom.
int WrapHue(int hue, int mode) {
  const int64_t top = mode == 1 ? 360 : 180, bottom = top - 360;
  int64_t h = hue;
  if (h > top) h -= 360 * ((h - top + 359) / 360);
  if (h < bottom) h += 360 * ((bottom - h + 359) / 360);
  return static_cast<int>(h);
}

void HsbStep(int buffer, int mode, const FilterLayer& l) {
  const int r = l.hsbRemaining, n = l.hsbTotal;
  int value[3];
  if (r != n) {
    for (int k = 0; k < 3; ++k) value[k] = InFlight(l.hsbTarget[k], l.hsbFrom[k], r, n);
  } else {
    // A relative change that has not started yet, or one to nothing, is not drawn.
    if (mode == 0 && (r > 0 || (l.hsbTarget[0] == 0 && l.hsbTarget[1] == 0 && l.hsbTarget[2] == 0))) return;
    std::copy(l.hsbTarget, l.hsbTarget + 3, value);
  }
  DxImageFilter(buffer, 5, mode, WrapHue(value[0], mode), value[1], value[2]);
}

void BlurStep(int buffer, const FilterLayer& l) {
  const int r = l.blurRemaining, n = l.blurTotal;
  int strength = 0, width = 8;
  if (r != n) {
    // A running (or ended) change is capped at 1600 hundredths.
    strength = std::min(InFlight(l.blurTarget, l.blurFrom, r, std::max(n, 1), 100), 1600);
    width = strength > 800 ? 16 : 8;
  } else {
    if (r > 0 || l.blurTarget == 0) return;
    strength = ClampToInt(static_cast<__int128>(l.blurTarget) * 100);
    width = l.blurTarget > 8 ? 16 : 8;
  }
  DxImageFilter(buffer, 1, width, strength);
}

void EffectStage(int stage) { gameSystem.ApplyFilterEffects(stage); }
void CreateBuffer() { gameSystem.CreateEffectBuffer(); }

}  // namespace

void Game_System::ApplyFilterEffects(int stage) const {
  if (stage == 0) {
    // Only a pass that stage 2 will copy to the back screen draws into the buffer: a save holding
    // another nonzero value must not leave every frame unseen in it.
    DxScreenSetDrawTarget(filtersOn == 1 ? static_cast<int>(effectBuffer) : -2);
    return;
  }
  if (filtersOn != 1 || (stage != 1 && stage != 2)) return;
  const FilterLayer& layer = stage == 1 ? filterLayerA : filterLayerB;
  HsbStep(effectBuffer, hsbMode[stage - 1], layer);
  BlurStep(effectBuffer, layer);
  if (stage == 1) return;
  DxScreenSetDrawTarget(-2);
  // The finished frame is copied as it is, whatever draw state the overlays left.
  DxDrawSetBlendMode(0, 255);
  DxDrawSetBright(255, 255, 255);
  DxDrawImage(0, 0, effectBuffer, 0);
}

void ScreenFiltersInstall() {
  InstallIfEmpty(frameCalls.effectStage, &EffectStage);
  // A save loaded into the game with the filter pass on needs a buffer: the old one went with the
  // kit's images.
  InstallIfEmpty(loadIntoGameCalls.createEffectBuffer, &CreateBuffer);
}
