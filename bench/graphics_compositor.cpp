// Frames of the software compositor: each iteration draws one frame of 1,000 pictures (or one
// full-screen filter) on the back screen; the reported time is milliseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_images.h"
#include "platform/graphics/gfx_bands.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

namespace {

struct Placement {
  float x, y, angle;
  int mode;
};

std::vector<Placement> Scene(int width, int height) {
  std::vector<Placement> out;
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const int modes[] = {1, 2, 3, 4};
  for (int i = 0; i < 1000; ++i) {
    Placement p;
    p.x = static_cast<float>(next() % static_cast<uint32_t>(width));
    p.y = static_cast<float>(next() % static_cast<uint32_t>(height));
    p.angle = static_cast<float>((next() % 6283) / 1000.0);
    p.mode = modes[i % 4];
    out.push_back(p);
  }
  return out;
}

void Setup(benchmark::State& state) {
  kit::BackScreenResize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  DxScreenSetDrawTarget(-2);
  DxDrawSetBlendMode(1, 255);
  DxDrawSetBright(255, 255, 255);
  DxMaskScreenEnable(0);
  KitDrawSetThreadCount(static_cast<int>(state.range(2)));
}

void BM_PlainAlpha(benchmark::State& state) {
  Setup(state);
  DxDrawSetFilterMode(0);
  const auto scene = Scene(static_cast<int>(state.range(0)) - 64, static_cast<int>(state.range(1)) - 64);
  const int sprite = BenchDiscSprite();
  for (auto _ : state) {
    for (const Placement& p : scene) DxDrawImage(static_cast<int>(p.x), static_cast<int>(p.y), sprite, 1);
    KitDrawFlush();
  }
}

void BM_RotatedZoomBilinear(benchmark::State& state) {
  Setup(state);
  DxDrawSetFilterMode(1);
  const auto scene = Scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int sprite = BenchDiscSprite();
  for (auto _ : state) {
    for (const Placement& p : scene) DxDrawImageRotatedAtF(p.x, p.y, 1.5, p.angle, sprite, 1);
    KitDrawFlush();
  }
}

void BM_RotatedZoomBilinearMixedModes(benchmark::State& state) {
  Setup(state);
  DxDrawSetFilterMode(1);
  const auto scene = Scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int sprite = BenchDiscSprite();
  for (auto _ : state) {
    for (const Placement& p : scene) {
      DxDrawSetBlendMode(p.mode, 200);
      DxDrawImageRotatedAtF(p.x, p.y, 1.5, p.angle, sprite, 1);
    }
    KitDrawFlush();
  }
  DxDrawSetBlendMode(1, 255);
}

void BM_Quads(benchmark::State& state) {
  Setup(state);
  DxDrawSetFilterMode(1);
  const auto scene = Scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int sprite = BenchDiscSprite();
  for (auto _ : state) {
    for (const Placement& p : scene) {
      const float s = 40.0f * std::sin(p.angle);
      DxDrawImageQuadF(p.x, p.y, p.x + 80, p.y + s, p.x + 90, p.y + 70, p.x - 10 + s, p.y + 60, sprite,
                       1);
    }
    KitDrawFlush();
  }
}

void BM_GaussianBlur16(benchmark::State& state) {
  Setup(state);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int buffer = DxImageMakeScreen(w, h, 0);
  DxScreenSetDrawTarget(buffer);
  const auto scene = Scene(w - 64, h - 64);
  for (const Placement& p : scene) DxDrawImage(static_cast<int>(p.x), static_cast<int>(p.y), BenchDiscSprite(), 1);
  DxScreenSetDrawTarget(-2);
  for (auto _ : state) DxImageFilter(buffer, 1, 16, 800);
  DxHandleDelete(buffer);
}

// Frame sizes, then the compositor's band count (0 = the default: as many as the frame's work pays
// for, up to one per core). Each frame ends with
// the queued draws drawn out.
// One full-screen layer of 1920 x 1080 drawn in one blend mode; arguments: mode, parameter.
void BM_FullScreenLayer(benchmark::State& state) {
  kit::BackScreenResize(1920, 1080);
  DxScreenSetDrawTarget(-2);
  DxDrawSetBright(255, 255, 255);
  DxDrawSetFilterMode(0);
  KitDrawSetThreadCount(1);
  std::vector<uint32_t> px(1920 * 1080);
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xC0000000u | static_cast<uint32_t>((i * 2654435761u) & 0x3F3F3F);
  const int layer = KitImageCreateFromPixels(1920, 1080, px.data());
  DxDrawSetBlendMode(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    DxDrawImage(0, 0, layer, 1);
    KitDrawFlush();
  }
  DxDrawSetBlendMode(1, 255);
  DxHandleDelete(layer);
  KitDrawSetThreadCount(0);
}
BENCHMARK(BM_FullScreenLayer)
    ->Args({1, 255})->Args({1, 128})->Args({2, 255})->Args({2, 128})->Args({3, 255})->Args({4, 255})->Args({11, 128})
    ->Unit(benchmark::kMillisecond);

// The pieces of a map frame at 1920 x 1080 on one thread: 0 = 9,176 autotile quarters of 16 x 16,
// 1 = 2,000 sprites of 32 x 48 at mode 0 (transparent corners), 2 = 2,294 chips of 32 x 32 stretched
// to 48 x 48 (a map zoomed to 150), 3 = the same 2,000 sprites at opacity 200.
void BM_MapPieces(benchmark::State& state) {
  kit::BackScreenResize(1920, 1080);
  DxScreenSetDrawTarget(-2);
  DxDrawSetBright(255, 255, 255);
  DxDrawSetFilterMode(0);
  KitDrawSetThreadCount(1);
  const int kind = static_cast<int>(state.range(0));
  const int w = kind == 0 ? 16 : 32, h = kind == 0 ? 16 : (kind == 2 ? 32 : 48);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool clear = kind != 0 && kind != 2 && (x < 5 || x >= w - 5 || y < 8);
      px[static_cast<size_t>(y) * w + x] = clear ? 0u : 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 91) * 2654435761u >> 8);
    }
  const int piece = KitImageCreateFromPixels(w, h, px.data());
  DxDrawSetBlendMode(kind == 3 ? 1 : 0, kind == 3 ? 200 : 255);
  for (auto _ : state) {
    int count = 0;
    if (kind == 0) {
      for (int y = 0; y < 1080 && count < 9176; y += 16)
        for (int x = 0; x < 1920 && count < 9176; x += 16, ++count) DxDrawImage(x, y, piece, 1);
    } else if (kind == 2) {
      for (int y = 0; count < 2294; y = (y + 48) % 1056)
        for (int x = 0; x < 1920 && count < 2294; x += 48, ++count) DxDrawImageStretched(x, y, x + 48, y + 48, piece, 1);
    } else {
      for (int i = 0; i < 2000; ++i) DxDrawImage((i * 97) % 1888, (i * 61) % 1032, piece, 1);
    }
    KitDrawFlush();
  }
  DxDrawSetBlendMode(1, 255);
  DxHandleDelete(piece);
  KitDrawSetThreadCount(0);
}
BENCHMARK(BM_MapPieces)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The calling thread's cost of recording draws into a batch (at 8 bands), without drawing them out:
// 9,176 quarters of 16 x 16 per iteration.
void BM_RecordDraws(benchmark::State& state) {
  kit::BackScreenResize(1920, 1080);
  DxScreenSetDrawTarget(-2);
  DxDrawSetBlendMode(0, 255);
  KitDrawSetThreadCount(8);
  std::vector<uint32_t> px(16 * 16, 0xFF336699u);
  const int piece = KitImageCreateFromPixels(16, 16, px.data());
  for (auto _ : state) {
    KitDrawBatchBegin();
    for (int i = 0; i < 9176; ++i) DxDrawImage((i % 120) * 16, (i / 120) * 16, piece, 1);
    state.PauseTiming();
    KitDrawBatchEnd();
    state.ResumeTiming();
  }
  DxHandleDelete(piece);
  KitDrawSetThreadCount(0);
}
BENCHMARK(BM_RecordDraws)->Unit(benchmark::kMillisecond);

// The drawing pool's own cost: 100 runs back to back of a job over 1,080 rows at 8 bands that does
// next to nothing, as a filter's passes and short flushes follow one another. Milliseconds per 100
// runs: waking the workers, handing out the bands and waiting for the last.
void BM_BandRuns(benchmark::State& state) {
  gfx::BandsSetCount(8);
  std::vector<uint32_t> rows(1080);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i)
      gfx::BandsForRows(1080, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) rows[static_cast<size_t>(y)] += static_cast<uint32_t>(i);
      });
  }
  benchmark::DoNotOptimize(rows.data());
  gfx::BandsSetCount(0);
}
BENCHMARK(BM_BandRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

#define FRAME_SIZES                                                                                 \
  ->Args({640, 480, 1})->Args({640, 480, 2})->Args({640, 480, 4})->Args({640, 480, 8})             \
      ->Args({640, 480, 0})->Args({1920, 1080, 1})->Args({1920, 1080, 8})->Args({1920, 1080, 0})     \
      ->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_PlainAlpha) FRAME_SIZES;
BENCHMARK(BM_RotatedZoomBilinear) FRAME_SIZES;
BENCHMARK(BM_RotatedZoomBilinearMixedModes) FRAME_SIZES;
BENCHMARK(BM_Quads) FRAME_SIZES;
BENCHMARK(BM_GaussianBlur16) FRAME_SIZES;

}  // namespace
