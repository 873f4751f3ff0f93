// Milliseconds per frame of the screen effects at 640 x 480 and 1920 x 1080.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_images.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "events/store/game_system.h"
#include "platform/graphics/gfx_filters.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

namespace {

// ---- Filter layers: one hue/saturation/brightness layer and one blur of width 16 on a screen-size
// effect buffer, as the frame applies them. The buffer is drawn anew before each application (not
// timed). Arguments: width, height, content (0 a game-like frame: a sky gradient under 1,000 sprites;
// 1 noise, where no two neighbouring pixels repeat), vector paths (1 on, 0 the scalar code), and the
// compositor's band count (1: CPU time of one core; 8: the wall time with the rows on eight threads).

int FilterSource(int w, int h, int content) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  uint32_t seed = 77;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t sky = 0xFF000000u | (uint32_t(40 + 180 * y / h) << 16) | (uint32_t(30 + 90 * y / h) << 8) | 110u;
      px[static_cast<size_t>(y) * w + x] = content == 0 ? sky : 0xFF000000u | (seed >> 8);
    }
  const int image = KitImageCreateFromPixels(w, h, px.data());
  if (content == 0) {
    DxScreenSetDrawTarget(image);
    DxDrawSetBlendMode(1, 255);
    uint32_t s = 2024;
    for (int i = 0; i < 1000; ++i) {
      s = s * 1664525u + 1013904223u;
      const int x = static_cast<int>((s >> 8) % static_cast<uint32_t>(w));
      s = s * 1664525u + 1013904223u;
      const int y = static_cast<int>((s >> 8) % static_cast<uint32_t>(h));
      DxDrawImage(x - 32, y - 32, BenchDiscSprite(), 1);
    }
    KitDrawFlush();
    DxScreenSetDrawTarget(-2);
  }
  return image;
}

template <typename Apply>
void RunFilter(benchmark::State& state, Apply apply) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  kit::BackScreenResize(w, h);
  DxDrawSetBright(255, 255, 255);
  DxMaskScreenEnable(0);
  KitDrawSetThreadCount(static_cast<int>(state.range(4)));
  const int source = FilterSource(w, h, static_cast<int>(state.range(2)));
  const int buffer = DxImageMakeScreen(w, h, 0);
  gfx::SetFilterVectorPaths(state.range(3) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    DxScreenSetDrawTarget(buffer);
    DxDrawSetBlendMode(0, 255);
    DxDrawImage(0, 0, source, 0);
    KitDrawFlush();
    DxScreenSetDrawTarget(-2);
    state.ResumeTiming();
    apply(buffer);
  }
  gfx::SetFilterVectorPaths(true);
  DxHandleDelete(buffer);
  DxHandleDelete(source);
  KitDrawSetThreadCount(0);
}

// Layer A shifted by 40 degrees with a little more saturation, as command 290 type 11 leaves it.
void BM_FilterHsbLayer(benchmark::State& state) {
  RunFilter(state, [](int buffer) { DxImageFilter(buffer, 5, 0, 40, 30, 0); });
}

// A blur of strength 16 (1600 hundredths, width 16): the capped strength of a running blur change.
void BM_FilterBlur16(benchmark::State& state) {
  RunFilter(state, [](int buffer) { DxImageFilter(buffer, 1, 16, 1600); });
}

#define FILTER_SIZES                                                                                   \
  ->Args({640, 480, 0, 1, 1})->Args({640, 480, 1, 1, 1})->Args({640, 480, 1, 0, 1})                   \
      ->Args({1920, 1080, 0, 1, 1})->Args({1920, 1080, 1, 1, 1})->Args({1920, 1080, 1, 0, 1})          \
      ->Unit(benchmark::kMillisecond)
#define FILTER_THREADS \
  ->Args({640, 480, 0, 1, 8})->Args({1920, 1080, 0, 1, 8})->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_FilterHsbLayer) FILTER_SIZES;
BENCHMARK(BM_FilterHsbLayer) FILTER_THREADS;
BENCHMARK(BM_FilterBlur16) FILTER_SIZES;
BENCHMARK(BM_FilterBlur16) FILTER_THREADS;

// ---- Tone, flash and transitions, one band (one core): the tone's brightening pass and the flash
// (each a full-screen box of one colour), one frame of each transition (plain fade at alpha 229, rule
// wipe at border 128 with range 64), the grab of the screen that a transition fades out, and a
// darkened scene (the 1,000-sprite frame at brightness 205 against 255: the tone's darkening pass).

int Width(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
int Height(const benchmark::State& state) { return static_cast<int>(state.range(1)); }

// An opaque screen-size image of a busy pattern.
int Pattern(int w, int h, uint32_t salt) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>((i * 2654435761u + salt) & 0xFFFFFF);
  return KitImageCreateFromPixels(w, h, px.data());
}

void Setup(benchmark::State& state) {
  const int w = Width(state), h = Height(state);
  kit::BackScreenResize(w, h);
  screenWidth = w;
  screenHeight = h;
  DxScreenSetDrawTarget(-2);
  DxDrawSetBlendMode(0, 255);
  DxDrawSetBright(255, 255, 255);
  DxDrawSetFilterMode(0);
  DxMaskScreenEnable(0);
  KitDrawSetThreadCount(1);
  const int back = Pattern(w, h, 7);
  DxDrawImage(0, 0, back, 0);
  KitDrawFlush();
  DxHandleDelete(back);
}

void Done() {
  DxDrawSetBlendMode(0, 255);
  DxDrawSetBright(255, 255, 255);
  KitDrawSetThreadCount(0);
}

void BM_TonePositivePass(benchmark::State& state) {
  Setup(state);
  gameSystem = Game_System();
  gameSystem.toneCurrent[0] = 40;
  gameSystem.toneCurrent[1] = 20;
  gameSystem.toneCurrent[2] = 10;
  for (auto _ : state) {
    gameSystem.DrawTone(true, false, nullptr);
    KitDrawFlush();
  }
  Done();
}

void BM_Flash(benchmark::State& state) {
  Setup(state);
  gameSystem = Game_System();
  gameSystem.SetFlash(0, -55, -255, 20);
  gameSystem.screenFlashRemaining = 11;
  for (auto _ : state) {
    gameSystem.DrawFlash();
    KitDrawFlush();
  }
  Done();
}

void BM_ToneAndFlash(benchmark::State& state) {
  Setup(state);
  gameSystem = Game_System();
  gameSystem.toneCurrent[0] = 40;
  gameSystem.SetFlash(0, -55, -255, 20);
  gameSystem.screenFlashRemaining = 11;
  for (auto _ : state) {
    gameSystem.DrawTone(true, false, nullptr);
    DxDrawSetBlendMode(0, 255);
    gameSystem.DrawFlash();
    KitDrawFlush();
  }
  Done();
}

// One frame of a running transition; range(2): 0 plain fade, 1 rule wipe.
void BM_TransitionFrame(benchmark::State& state) {
  Setup(state);
  const int w = Width(state), h = Height(state);
  RuntimeState& rs = runtimeState;
  rs = RuntimeState();
  rs.captureBuffer = Pattern(w, h, 99);
  int rule = -1;
  if (state.range(2) == 1) {
    // A diagonal gradient as the rule image.
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = static_cast<uint32_t>((x + y) * 255 / (w + h));
        px[static_cast<size_t>(y) * w + x] = 0xFF000000u | v << 16 | v << 8 | v;
      }
    rule = KitImageCreateFromPixels(w, h, px.data());
  }
  rs.transitionRunning = true;
  rs.runPlainFade = state.range(2) == 0 ? 1 : 0;
  rs.runImage = rs.transitionImage = rule;
  rs.runFrames = 20;
  rs.runCounter = state.range(2) == 0 ? 18 : 10;  // alpha 229; border 128
  for (auto _ : state) {
    rs.DrawTransition();
    KitDrawFlush();
  }
  DxHandleDelete(rs.captureBuffer);
  if (rule > 0) DxHandleDelete(rule);
  rs = RuntimeState();
  Done();
}

void BM_ScreenGrab(benchmark::State& state) {
  Setup(state);
  const int image = DxImageMake(Width(state), Height(state), 0);
  for (auto _ : state) DxScreenCopyToImage(0, 0, Width(state), Height(state), image, 1);
  DxHandleDelete(image);
  Done();
}

// The 1,000 sprites of the compositor benchmark in alpha mode; range(2) the brightness.
void BM_DarkenedScene(benchmark::State& state) {
  Setup(state);
  const int sprite = BenchDiscSprite();
  std::vector<int> xs, ys;
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < 1000; ++i) {
    xs.push_back(static_cast<int>(next() % static_cast<uint32_t>(Width(state) - 64)));
    ys.push_back(static_cast<int>(next() % static_cast<uint32_t>(Height(state) - 64)));
  }
  const int bright = static_cast<int>(state.range(2));
  DxDrawSetBlendMode(1, 255);
  for (auto _ : state) {
    DxDrawSetBright(bright, bright, bright);
    for (size_t i = 0; i < xs.size(); ++i) DxDrawImage(xs[i], ys[i], sprite, 1);
    KitDrawFlush();
  }
  Done();
}

#define SCREEN_SIZES ->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond)

BENCHMARK(BM_TonePositivePass) SCREEN_SIZES;
BENCHMARK(BM_Flash) SCREEN_SIZES;
BENCHMARK(BM_ToneAndFlash) SCREEN_SIZES;
BENCHMARK(BM_TransitionFrame)
    ->Args({640, 480, 0})->Args({1920, 1080, 0})->Args({640, 480, 1})->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenGrab) SCREEN_SIZES;
BENCHMARK(BM_DarkenedScene)
    ->Args({640, 480, 255})->Args({640, 480, 205})->Args({1920, 1080, 255})->Args({1920, 1080, 205})
    ->Unit(benchmark::kMillisecond);


}  // namespace
