// The cost of showing one frame: uploading the back screen and drawing it scaled into the window, and
// the headless copy that tests read back. Run headless (SDL_VIDEODRIVER=dummy) or on a desktop.
#include <benchmark/benchmark.h>

#include "platform/system/kit_input.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"

namespace {

void Present(benchmark::State& state, int width, int height, double scale) {
  KitScreenSetMode(width, height, 32, 60);
  DxWindowSetScale(scale);
  if (KitSystemInit() != 0) {
    state.SkipWithError("no window");
    return;
  }
  kit::Surface s = kit::BackScreen();
  for (int i = 0; i < s.width * s.height; ++i) s.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  for (auto _ : state) {
    DxProcessMessages();
    DxScreenPresent();
  }
  DxSystemEnd();
}

void BM_Present640x480(benchmark::State& state) { Present(state, 640, 480, 1.0); }
void BM_Present640x480Scale2(benchmark::State& state) { Present(state, 640, 480, 2.0); }
void BM_Present1280x720(benchmark::State& state) { Present(state, 1280, 720, 1.0); }

void BM_KeyboardRead(benchmark::State& state) {
  KitScreenSetMode(640, 480, 32, 60);
  if (KitSystemInit() != 0) {
    state.SkipWithError("no window");
    return;
  }
  unsigned char keys[256];
  for (auto _ : state) {
    DxKeyGetAll(keys);
    benchmark::DoNotOptimize(keys);
  }
  DxSystemEnd();
}

}  // namespace

BENCHMARK(BM_Present640x480);
BENCHMARK(BM_Present640x480Scale2);
BENCHMARK(BM_Present1280x720);
BENCHMARK(BM_KeyboardRead);
