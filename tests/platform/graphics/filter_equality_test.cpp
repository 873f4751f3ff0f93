// The vector paths of the hue/saturation/brightness and blur filters give the same bytes as the
// scalar code, over random images with flat runs, odd widths and partly transparent pixels; and the
// bands of rows they run in, on the compositor's threads, give the same bytes as one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/gfx_bands.h"
#include "platform/graphics/gfx_filters.h"
#include "platform/graphics/gfx_reference.h"

namespace {

// A w x h image of random colours with runs of one colour (the filters reuse a repeated group) and,
// when `alpha`, one pixel in five partly or fully transparent.
std::vector<uint32_t> RandomImage(int w, int h, bool alpha, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  uint32_t run = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    if (rng() % 3 != 0) run = 0xFF000000u | (rng() & 0xFFFFFF);
    if (rng() % 7 == 0) run = 0xFF000000u | (rng() % 256) * 0x010101u;  // greys
    gfx::StraightPixel s;
    s.r = (run >> 16) & 255;
    s.g = (run >> 8) & 255;
    s.b = run & 255;
    s.a = alpha && rng() % 5 == 0 ? static_cast<int>(rng() % 256) : 255;
    px[i] = gfx::Premultiply(s);
  }
  return px;
}

template <typename F>
void ExpectVectorEqualsScalar(const std::vector<uint32_t>& image, int w, int h, F filter, const std::string& what) {
  std::vector<uint32_t> fast = image, slow = image;
  gfx::PixelView vf{fast.data(), w, w, h, true}, vs{slow.data(), w, w, h, true};
  gfx::SetFilterVectorPaths(true);
  filter(vf);
  gfx::SetFilterVectorPaths(false);
  filter(vs);
  gfx::SetFilterVectorPaths(true);
  int differing = 0;
  for (size_t i = 0; i < fast.size(); ++i)
    if (fast[i] != slow[i] && ++differing <= 3)
      ADD_FAILURE() << what << " pixel " << i << std::hex << " of " << image[i] << ": " << fast[i] << " vs " << slow[i];
}

TEST(FilterEquality, HueSaturationBrightness) {
  const int w = 67, h = 9;
  const auto opaque = RandomImage(w, h, false, 1), mixed = RandomImage(w, h, true, 2);
  const int hues[] = {-1000, -360, -359, -181, -180, -90, -1, 1, 40, 170, 179, 180, 181, 359, 360, 361, 725};
  const int sats[] = {-400, -255, -60, 0, 80, 255, 1000};
  const int brights[] = {-300, -255, -90, 0, 1, 128, 255};
  for (int mode : {0, 1})
    for (int hue : hues)
      for (int sat : sats)
        for (int bright : brights) {
          const std::string what = "mode " + std::to_string(mode) + " hue " + std::to_string(hue) + " sat " +
                                   std::to_string(sat) + " bright " + std::to_string(bright);
          auto run = [&](const gfx::PixelView& v) { gfx::FilterHsb(v, mode, hue, sat, bright); };
          ExpectVectorEqualsScalar(opaque, w, h, run, what);
          ExpectVectorEqualsScalar(mixed, w, h, run, what + " (alpha)");
        }
  // A pure colour at each sector's edge, and a grey, through every hue of a full turn.
  std::vector<uint32_t> edges;
  for (uint32_t c : {0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u, 0xFF00FFFFu, 0xFF0000FFu, 0xFFFF00FFu, 0xFF808080u,
                     0xFF000000u, 0xFFFFFFFFu, 0xFF010000u})
    edges.push_back(c);
  while (edges.size() % 4 != 0) edges.push_back(0xFF123456u);
  for (int hue = -360; hue <= 360; ++hue)
    ExpectVectorEqualsScalar(edges, static_cast<int>(edges.size()), 1,
                             [&](const gfx::PixelView& v) { gfx::FilterHsb(v, hue % 2, hue, 0, 0); },
                             "edges hue " + std::to_string(hue));
}

TEST(FilterEquality, GaussianBlur) {
  const int w = 83, h = 21;
  const auto opaque = RandomImage(w, h, false, 3), mixed = RandomImage(w, h, true, 4);
  for (int width : {8, 16, 32})
    for (int strength : {50, 150, 800, 1600, 2000, 5000}) {
      const std::string what = "width " + std::to_string(width) + " strength " + std::to_string(strength);
      auto run = [&](const gfx::PixelView& v) { gfx::FilterGaussian(v, width, strength); };
      ExpectVectorEqualsScalar(opaque, w, h, run, what);
      ExpectVectorEqualsScalar(mixed, w, h, run, what + " (alpha)");
    }
}

// Filters work in bands of rows on the compositor's threads: every band count gives the same bytes.
TEST(FilterEquality, EveryBandCount) {
  const int w = 131, h = 97;
  const auto image = RandomImage(w, h, true, 5);
  auto run = [&](int bands, const std::function<void(const gfx::PixelView&)>& filter) {
    std::vector<uint32_t> px = image;
    gfx::BandsSetCount(bands);
    filter(gfx::PixelView{px.data(), w, w, h, true});
    gfx::BandsSetCount(0);
    return px;
  };
  const std::function<void(const gfx::PixelView&)> filters[] = {
      [](const gfx::PixelView& v) { gfx::FilterHsb(v, 0, 75, 40, -30); },
      [](const gfx::PixelView& v) { gfx::FilterGaussian(v, 16, 1600); },
      [](const gfx::PixelView& v) { gfx::FilterGaussian(v, 32, 300); },
  };
  for (size_t f = 0; f < std::size(filters); ++f) {
    const auto one = run(1, filters[f]);
    for (int bands : {2, 3, 8}) EXPECT_EQ(run(bands, filters[f]), one) << "filter " << f << ", " << bands << " bands";
  }
}

// Runs back to back, as a filter's passes follow one another, with pauses between some of them
// shorter and longer than the time the workers watch for work before they sleep: every band of every
// run is drawn exactly once and before its run returns, whether its worker was watching, asleep or
// just falling asleep when the run woke it; and a blur after such a pause is the one-band blur.
TEST(FilterEquality, BackToBackRunsAndPauses) {
  const int rows = 97;
  std::vector<int> drawn(rows, 0);
  std::mt19937 rng(6);
  for (int run = 1; run <= 3000; ++run) {
    gfx::BandsSetCount(1 + static_cast<int>(rng() % 8));
    gfx::BandsForRows(rows, 1, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) ++drawn[static_cast<size_t>(y)];
    });
    for (int y = 0; y < rows; ++y)
      if (drawn[static_cast<size_t>(y)] != run) {
        ADD_FAILURE() << "run " << run << ": row " << y << " drawn " << drawn[static_cast<size_t>(y)] << " times";
        gfx::BandsSetCount(0);
        return;
      }
    if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 60));
  }

  const int w = 131, h = 97;
  const auto image = RandomImage(w, h, true, 7);
  std::vector<uint32_t> one = image;
  gfx::BandsSetCount(1);
  gfx::FilterGaussian(gfx::PixelView{one.data(), w, w, h, true}, 16, 1600);
  gfx::BandsSetCount(8);
  for (int pause : {0, 5, 15, 25, 100, 2000}) {
    std::vector<uint32_t> banded = image;
    std::this_thread::sleep_for(std::chrono::microseconds(pause));
    gfx::FilterGaussian(gfx::PixelView{banded.data(), w, w, h, true}, 16, 1600);
    EXPECT_EQ(banded, one) << "after a pause of " << pause << " us";
  }
  gfx::BandsSetCount(0);
}

}  // namespace
