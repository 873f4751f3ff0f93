// Frames of picture drawing: each iteration draws one layer of 1,000 pictures of 64 x 64 on a
// 640 x 480 back screen through Game_PictureList::DrawLayer and draws them out; the time is
// milliseconds per frame.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_images.h"
#include "core/globals.h"
#include "data/game_basic_info.h"
#include "media/pictures/game_picture_list.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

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

// The turned scene drawn with pixman on one thread, for comparison: the same 1,000 sprites at the same
// places, angles and zoom, each composited "over" a 640 x 480 screen through an inverse transform
// with bilinear filtering, over its bounding box.
void BM_PixmanTurnedZoomedBilinear(benchmark::State& state) {
  std::vector<uint32_t> screen(640 * 480, 0xFF000000u);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 640, 480, screen.data(), 640 * 4);
  std::vector<uint32_t> disc(64 * 64);
  kit::Surface sprite = KitImageSurface(BenchDiscSprite());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) disc[static_cast<size_t>(y * 64 + x)] = sprite.pixels[y * sprite.stride + x];
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, disc.data(), 64 * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  struct Place {
    int x, y, x0, y0, size;
    pixman_transform_t inverse;
  };
  std::vector<Place> places;
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const double zoom = 1.5;
  for (int i = 0; i < 1000; ++i) {
    Place p;
    p.x = static_cast<int>(next() % 600);
    p.y = static_cast<int>(next() % 440);
    const double angle = static_cast<double>(next() % 3600) / 10.0 * M_PI / 180.0;
    // Screen to sprite: back from the centre, turned back, shrunk, to the sprite's centre.
    pixman_f_transform_t f;
    pixman_f_transform_init_translate(&f, -p.x, -p.y);
    pixman_f_transform_rotate(&f, nullptr, std::cos(angle), -std::sin(angle));
    pixman_f_transform_scale(&f, nullptr, 1 / zoom, 1 / zoom);
    pixman_f_transform_translate(&f, nullptr, 32, 32);
    pixman_transform_from_pixman_f_transform(&p.inverse, &f);
    const int half = static_cast<int>(std::ceil(32 * zoom * std::sqrt(2.0)));
    p.x0 = p.x - half;
    p.y0 = p.y - half;
    p.size = 2 * half;
    places.push_back(p);
  }
  for (auto _ : state) {
    for (const Place& p : places) {
      pixman_image_set_transform(src, &p.inverse);
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, p.x0, p.y0, 0, 0, p.x0, p.y0, p.size, p.size);
    }
    benchmark::DoNotOptimize(screen.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanTurnedZoomedBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

// The argument is the band count of the compositor (0 = the default, one per core up to 8).
#define THREADS ->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_PicturesTurnedZoomedBilinear) THREADS;
BENCHMARK(BM_PicturesTurnedZoomedNearest) THREADS;
BENCHMARK(BM_PicturesPlain) THREADS;
BENCHMARK(BM_PicturesMixedBlendTypes) THREADS;

}  // namespace
