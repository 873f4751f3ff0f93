// Frames of picture drawing: each iteration draws one layer of 1,000 pictures of 64 x 64 on a
// 640 x 480 back screen through Game_PictureList::DrawLayer and draws them out; the time is
// milliseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_images.h"
#include "core/globals.h"
#include "data/game_basic_info.h"
#include "media/game_picture_list.h"
#include "platform/kit_graphics.h"
#include "platform/kit_graphics_internal.h"
#include "platform/kit_screen.h"

namespace {

enum class Kind { Turned, Plain, MixedBlend };

// 1,000 pictures spread over the screen, shown at their targets.
void Fill(Kind kind) {
  pictureList.Reset(false);
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const int sprite = BenchDiscSprite();
  for (int i = 0; i < 1000; ++i) {
    Game_Picture p;
    p.number = i;
    p.imageHandle = sprite;
    p.cellHandles = {sprite};
    p.cellWidth = p.shownCellWidth = p.imageWidth = 64;
    p.cellHeight = p.shownCellHeight = p.imageHeight = 64;
    p.imageMissing = false;
    p.frameCounter = -1;
    p.opacityTarget = p.opacityOrigin = 255;
    p.xTarget = p.xOrigin = next() % 600;
    p.yTarget = p.yOrigin = next() % 440;
    p.anchor = p.anchorOrigin = 1;
    if (kind != Kind::Plain) {
      p.angleTarget = p.angleOrigin = static_cast<int>(next() % 3600);
      p.zoomXTarget = p.zoomXOrigin = p.zoomYTarget = p.zoomYOrigin = 150;
    }
    if (kind == Kind::MixedBlend) p.blendType = 1 + i % 4;
    pictureList.pictures.push_back(p);
  }
  pictureList.RebuildIndex();
}

void Run(benchmark::State& state, Kind kind, int filter) {
  screenWidth = 640;
  screenHeight = 480;
  screenScale = 1;
  dataVersion = 350;
  kit::BackScreenResize(640, 480);
  DxScreenSetDrawTarget(-2);
  DxDrawSetFilterMode(filter);
  defaultFilterMode = filter;
  Fill(kind);
  KitDrawSetThreadCount(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pictureList.DrawLayer(0);
    KitDrawFlush();
  }
  KitDrawSetThreadCount(0);
  pictureList.Reset(false);
}

void BM_PicturesTurnedZoomedBilinear(benchmark::State& state) { Run(state, Kind::Turned, 1); }
void BM_PicturesTurnedZoomedNearest(benchmark::State& state) { Run(state, Kind::Turned, 0); }
void BM_PicturesPlain(benchmark::State& state) { Run(state, Kind::Plain, 1); }
void BM_PicturesMixedBlendTypes(benchmark::State& state) { Run(state, Kind::MixedBlend, 1); }

// The argument is the band count of the compositor (0 = the default, one per core up to 8).
#define THREADS ->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_PicturesTurnedZoomedBilinear) THREADS;
BENCHMARK(BM_PicturesTurnedZoomedNearest) THREADS;
BENCHMARK(BM_PicturesPlain) THREADS;
BENCHMARK(BM_PicturesMixedBlendTypes) THREADS;

}  // namespace
