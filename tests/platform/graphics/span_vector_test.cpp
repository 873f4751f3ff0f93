// The vector span kernels against the scalar ones: a span drawn at once (vector lanes where the CPU
// has them) gives the same bytes as the same pixels drawn one at a time (the scalar loop).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gfx_compose.h"

namespace {

TEST(SpanKernels, VectorLanesGiveTheScalarBytes) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  const int kModes[] = {0, 1, 2, 3, 4, 10, 11};
  const int kParams[] = {0, 1, 128, 200, 255};
  const int kBright[] = {0, 77, 255};
  for (int mode : kModes)
    for (int param : kParams)
      for (int bright : kBright)
        for (bool trans : {false, true}) {
          gfx::BlendParams p;
          p.mode = mode;
          p.param = param;
          p.bright[0] = bright;
          p.bright[1] = 255;
          p.bright[2] = 255 - bright;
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
          ASSERT_EQ(once, single) << "mode " << mode << " param " << param << " bright " << bright << " trans "
                                  << trans;
        }
}

}  // namespace
