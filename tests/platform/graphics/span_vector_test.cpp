// The vector span kernels against the scalar ones: a span drawn at once (vector lanes where the CPU
// has them) gives the same bytes as the same pixels drawn one at a time (the scalar loop).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/gfx_compose.h"

namespace {

TEST(SpanKernels, VectorLanesGiveTheScalarBytes) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  const int kModes[] = {0, 1, 2, 3, 4, 10, 11};
  const int kParams[] = {0, 1, 128, 200, 255};
  // Red, green, blue: darkened channels, and full brightness (the kernels of its own).
  const int kBright[][3] = {{0, 255, 255}, {77, 255, 178}, {255, 255, 0}, {255, 255, 255}};
  for (int mode : kModes)
    for (int param : kParams)
      for (const auto& bright : kBright)
        for (bool trans : {false, true}) {
          gfx::BlendParams p;
          p.mode = mode;
          p.param = param;
          p.bright[0] = bright[0];
          p.bright[1] = bright[1];
          p.bright[2] = bright[2];
          p.trans = trans;
          p.dstAlpha = false;
          std::vector<uint32_t> src(67), dst(67);
          for (size_t i = 0; i < src.size(); ++i) {
            // Premultiplied sources, with fully transparent and fully opaque ones among them.
            const uint32_t a = i % 7 == 0 ? 0 : (i % 5 == 0 ? 255 : next() % 256);
            const uint32_t c = next();
            uint32_t px = a << 24;
            for (int shift = 0; shift < 24; shift += 8) px |= ((((c >> shift) & 255) * a / 255) << shift);
            src[i] = px;
            dst[i] = 0xFF000000u | (next() & 0xFFFFFF);
          }
          std::vector<uint32_t> once = dst, single = dst;
          gfx::CombineSpan(p, src.data(), once.data(), nullptr, static_cast<int>(src.size()));
          for (size_t i = 0; i < src.size(); ++i) gfx::CombineSpan(p, &src[i], &single[i], nullptr, 1);
          ASSERT_EQ(once, single) << "mode " << mode << " param " << param << " bright " << bright[0] << ","
                                  << bright[2] << " trans " << trans;
        }
}

// A source that is no premultiplied pixel (a channel above its alpha) under a weighted "over": the
// 16-bit lanes hold only premultiplied pixels, so such blocks take the general lanes, and every block
// around them keeps the scalar bytes.
TEST(SpanKernels, WeightedOverOfUnpremultipliedPixelsGivesTheScalarBytes) {
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int param : {1, 110, 254}) {
    gfx::BlendParams p;
    p.mode = 1;
    p.param = param;
    std::vector<uint32_t> src(80), dst(80);
    for (size_t i = 0; i < src.size(); ++i) {
      const uint32_t a = next() % 256;
      // Blocks 2 and 5 hold a pixel brighter than its alpha; the rest are premultiplied.
      const uint32_t c = (i == 19 || i == 43) ? 0xFFFFFFu : ((next() % (a + 1)) * 0x010101u);
      src[i] = a << 24 | c;
      dst[i] = 0xFF000000u | (next() & 0xFFFFFF);
    }
    std::vector<uint32_t> once = dst, single = dst;
    gfx::CombineSpan(p, src.data(), once.data(), nullptr, static_cast<int>(src.size()));
    for (size_t i = 0; i < src.size(); ++i) gfx::CombineSpan(p, &src[i], &single[i], nullptr, 1);
    EXPECT_EQ(once, single) << "param " << param;
  }
}

}  // namespace
