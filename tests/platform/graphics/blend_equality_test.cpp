// The compositor's premultiplied span kernels against the straight-alpha reference, over the edge
// values of every input, for every blend mode, both transparency flags and both kinds of target.
//
// The reference is fed the exact straight values of the premultiplied pixels the kernels see, so the
// only differences left are the kernels' own roundings: each result channel (premultiplied) may differ
// by at most 1 from the exactly computed value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/gfx_avx512.h"
#include "platform/graphics/gfx_compose.h"
#include "platform/graphics/gfx_draw.h"
#include "platform/graphics/gfx_reference.h"

namespace {

const int kEdges[] = {0, 1, 127, 128, 254, 255};
const int kModes[] = {0, 1, 2, 3, 4, 10, 11};

// Runs a check once per kernel width this processor has: the widest, then with AVX-512 turned off.
template <typename F>
void ForEachKernelWidth(F check) {
  for (const bool wide : {true, false}) {
    if (wide && !gfx::Avx512Enabled()) continue;
    SCOPED_TRACE(wide ? "AVX-512 kernels" : "narrower kernels");
    gfx::SetAvx512EnabledForTests(wide);
    check();
    gfx::SetAvx512EnabledForTests(true);
  }
}

uint32_t MakePremul(int r, int g, int b, int a) {
  gfx::StraightPixel s;
  s.r = r;
  s.g = g;
  s.b = b;
  s.a = a;
  return gfx::Premultiply(s);
}

gfx::StraightReal ExactStraight(uint32_t p) {
  gfx::StraightReal s;
  s.a = p >> 24;
  const double a = s.a;
  s.r = a == 0 ? 0 : ((p >> 16) & 0xFF) * 255.0 / a;
  s.g = a == 0 ? 0 : ((p >> 8) & 0xFF) * 255.0 / a;
  s.b = a == 0 ? 0 : (p & 0xFF) * 255.0 / a;
  return s;
}

// The reference's result as premultiplied reals.
void ExpectedPremul(const gfx::StraightReal& r, double out[4]) {
  out[0] = r.a;
  out[1] = r.r * r.a / 255.0;
  out[2] = r.g * r.a / 255.0;
  out[3] = r.b * r.a / 255.0;
}

struct Case {
  int mode, param, bright, trans, dstAlpha;
  uint32_t src, dst;
};

std::string Describe(const Case& c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "mode %d param %d bright %d trans %d dstAlpha %d src %08X dst %08X",
                c.mode, c.param, c.bright, c.trans, c.dstAlpha, c.src, c.dst);
  return buf;
}

void Check(const Case& c, uint32_t got, int* failures) {
  gfx::BlendParams p;
  p.mode = c.mode;
  p.param = c.param;
  p.bright[0] = c.bright;
  p.bright[1] = 255 - c.bright;
  p.bright[2] = 255;
  p.trans = c.trans != 0;
  p.dstAlpha = c.dstAlpha != 0;
  const gfx::StraightReal ref = gfx::ReferenceBlendExact(p, ExactStraight(c.src), ExactStraight(c.dst));
  double want[4];
  ExpectedPremul(ref, want);
  const int have[4] = {int(got >> 24), int((got >> 16) & 0xFF), int((got >> 8) & 0xFF),
                       int(got & 0xFF)};
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(have[i] - want[i]) > 1.0 + 1e-9) {
      if (++*failures < 20) {
        ADD_FAILURE() << Describe(c) << " channel " << i << " got " << have[i] << " want " << want[i];
      }
    }
  }
}

TEST(BlendEquality, EveryModeMatchesReferenceOverEdgeValues) {
  int failures = 0;
  int checked = 0;
  for (int mode : kModes)
    for (int trans = 0; trans <= 1; ++trans)
      for (int dstAlpha = 0; dstAlpha <= 1; ++dstAlpha)
        for (int param : kEdges)
          for (int bright : kEdges)
            for (int sa : kEdges)
              for (int sc : kEdges)
                for (int dc : kEdges)
                  for (int da : kEdges) {
                    if (!dstAlpha && da != 255) continue;
                    Case c{mode, param, bright, trans, dstAlpha,
                           MakePremul(sc, 255 - sc, (sc * 7) & 0xFF, sa),
                           MakePremul(dc, (dc * 3) & 0xFF, 255 - dc, da)};
                    gfx::BlendParams p;
                    p.mode = mode;
                    p.param = param;
                    p.bright[0] = bright;
                    p.bright[1] = 255 - bright;
                    p.bright[2] = 255;
                    p.trans = trans != 0;
                    p.dstAlpha = dstAlpha != 0;
                    // The span kernels (fast paths picked by state) and the per-pixel rule.
                    uint32_t span = c.dst;
                    gfx::CombineSpan(p, &c.src, &span, nullptr, 1);
                    Check(c, span, &failures);
                    Check(c, gfx::BlendPremultiplied(p, c.src, c.dst), &failures);
                    ++checked;
                  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(checked, 100000);
}

TEST(BlendEquality, FastKernelsAgreeWithPerPixelRuleOnLongSpans) {
  ForEachKernelWidth([] {
  // Spans long enough for the kernels' inner loops, with a mask that blocks every third pixel.
  std::vector<uint32_t> src, dst;
  std::vector<uint8_t> mask;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int i = 0; i < 999; ++i) {
    const int a = i % 5 == 0 ? 255 : (i % 7 == 0 ? 0 : int(next() & 0xFF));
    src.push_back(MakePremul(next() & 0xFF, next() & 0xFF, next() & 0xFF, a));
    dst.push_back(MakePremul(next() & 0xFF, next() & 0xFF, next() & 0xFF, 255));
    mask.push_back(i % 3 == 0 ? 1 : 0);
  }
  for (int mode : kModes)
    for (int param : {255, 128})
      for (int bright : {255, 100})
        for (int trans = 0; trans <= 1; ++trans) {
          gfx::BlendParams p;
          p.mode = mode;
          p.param = param;
          p.bright[0] = p.bright[1] = p.bright[2] = bright;
          p.trans = trans != 0;
          std::vector<uint32_t> fast = dst;
          gfx::CombineSpan(p, src.data(), fast.data(), mask.data(), int(src.size()));
          for (size_t i = 0; i < src.size(); ++i) {
            const uint32_t want = mask[i] ? dst[i] : gfx::BlendPremultiplied(p, src[i], dst[i]);
            ASSERT_EQ(fast[i], want) << "mode " << mode << " param " << param << " bright " << bright
                                     << " trans " << trans << " at " << i;
          }
        }
  });
}

// The paths of the screen effects (a box of one colour, a fading screen, a rule-image wipe; no mask,
// an opaque target) give the bytes of the per-pixel rule. An odd length runs the scalar tails too.
TEST(BlendEquality, ScreenEffectPathsAgreeWithPerPixelRule) {
  std::vector<uint32_t> src, dst;
  std::vector<uint8_t> rule;
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int i = 0; i < 1003; ++i) {
    src.push_back(MakePremul(next() & 0xFF, next() & 0xFF, next() & 0xFF, i % 3 == 0 ? 255 : int(next() & 0xFF)));
    dst.push_back(MakePremul(next() & 0xFF, next() & 0xFF, next() & 0xFF, 255));
    rule.push_back(static_cast<uint8_t>(i % 9 == 0 ? 0 : (i % 11 == 0 ? 255 : next() & 0xFF)));
  }
  const int n = static_cast<int>(src.size());
  int handled = 0;
  for (int mode : kModes)
    for (int param : {0, 1, 128, 229, 255})
      for (int bright : {255, 100})
        for (int trans = 0; trans <= 1; ++trans)
          for (uint32_t colour : {0xFF0A3C80u, 0x80402010u, 0x00000000u, 0xFF000000u}) {
            gfx::BlendParams p;
            p.mode = mode;
            p.param = param;
            p.bright[0] = p.bright[1] = p.bright[2] = bright;
            p.trans = trans != 0;
            std::vector<uint32_t> got = dst;
            if (!gfx::CombineConstant(p, colour, got.data(), nullptr, n)) continue;
            ++handled;
            for (int i = 0; i < n; ++i)
              ASSERT_EQ(got[i], gfx::BlendPremultiplied(p, colour, dst[i]))
                  << "mode " << mode << " param " << param << " bright " << bright << " trans " << trans
                  << " colour " << colour << " at " << i;
          }
  EXPECT_GT(handled, 100);
  gfx::BlendParams masked;
  EXPECT_FALSE(gfx::CombineConstant(masked, 0xFFFFFFFFu, dst.data(), rule.data(), n)) << "a mask takes the span path";

  for (int param = 0; param <= 255; ++param) {
    gfx::BlendParams p;
    p.mode = 1;
    p.param = param;
    std::vector<uint32_t> got = dst;
    gfx::CombineSpan(p, src.data(), got.data(), nullptr, n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], gfx::BlendPremultiplied(p, src[i], dst[i])) << param << " at " << i;
  }

  gfx::BlendParams over;
  over.mode = 1;
  over.param = 255;
  over.trans = true;
  // The rule as noise, and as runs of one value (a smooth rule image), where whole blocks are gone or
  // whole; the ramp's ends given to the kernel, or nothing promised.
  std::vector<uint8_t> runs;
  for (int i = 0; i < n; ++i) runs.push_back(static_cast<uint8_t>((i / 45) * 83 % 256));
  for (const std::vector<uint8_t>* values : {&rule, &runs})
    for (int border : {0, 40, 77, 128, 200, 255})
      for (bool promised : {true, false}) {
        int32_t opacity[256];
        for (int v = 0; v < 256; ++v) opacity[v] = gfx::ReferenceRuleOpacity(v, border, 64);
        int zeroBelow = 0, fullFrom = 256;
        if (promised) {
          while (zeroBelow < 256 && opacity[zeroBelow] == 0) ++zeroBelow;
          while (fullFrom > 0 && opacity[fullFrom - 1] == 255) --fullFrom;
        }
        std::vector<uint32_t> got = dst;
        gfx::RuleOverSpan(src.data(), values->data(), opacity, zeroBelow, fullFrom, got.data(), n);
        for (int i = 0; i < n; ++i) {
          const uint32_t o = static_cast<uint32_t>(opacity[(*values)[static_cast<size_t>(i)]]);
          const uint32_t s = src[static_cast<size_t>(i)] | 0xFF000000u;
          uint32_t scaled = 0;
          for (int shift = 0; shift < 32; shift += 8) scaled |= gfx::Div255(((s >> shift) & 0xFF) * o) << shift;
          ASSERT_EQ(got[i], gfx::BlendPremultiplied(over, scaled, dst[i]))
              << "border " << border << " promised " << promised << " at " << i;
        }
      }
}

// Unmasked spans on an opaque target (fog, faded, blended and darkened sprites) made of runs
// of eight or more pixels of one sort: clear, opaque, clear and opaque mixed, soft alpha, black, and
// channels above their alpha (no premultiplied pixel; the kit holds none, but the multiplicative and
// inverted kernels must not be led astray by one, so the blends other than "over" see them). Each run
// sort takes its own kernel path; every blend gives the bytes of the per-pixel rule. A brightness
// below full takes the general kernels, with runs of their own at weight 255 (a darkened scene).
TEST(BlendEquality, FullBrightnessRunsAgreeWithPerPixelRule) {
  ForEachKernelWidth([] {
  std::vector<uint32_t> src, raw, dst;
  uint32_t seed = 4242;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int run = 0; run < 60; ++run) {
    const int sort = run % 6, length = 8 + static_cast<int>(next() % 17);
    for (int i = 0; i < length; ++i) {
      int a = 255;
      switch (sort) {
        case 0: a = 0; break;
        case 2: a = next() % 2 ? 255 : 0; break;
        case 3: a = static_cast<int>(next() & 0xFF); break;
        default: break;
      }
      const uint32_t colour = sort == 4 ? 0u : MakePremul(next() & 0xFF, next() & 0xFF, next() & 0xFF, a) & 0xFFFFFFu;
      src.push_back(static_cast<uint32_t>(a) << 24 | colour);
      raw.push_back(sort == 5 ? (next() % 200) << 24 | (next() & 0xFFFFFFu) : src.back());
      dst.push_back(MakePremul(next() & 0xFF, next() & 0xFF, next() & 0xFF, 255));
    }
  }
  const int n = static_cast<int>(src.size());
  for (int mode : kModes)
    for (int param : {0, 1, 77, 128, 254, 255})
      for (int bright : {255, 254, 205, 0})
        for (int trans = 0; trans <= 1; ++trans) {
          gfx::BlendParams p;
          p.mode = mode;
          p.param = param;
          p.bright[0] = bright;
          p.bright[1] = bright == 255 ? 255 : bright / 3;
          p.bright[2] = 255;
          p.trans = trans != 0;
          const std::vector<uint32_t>& from = mode == 0 || mode == 1 ? src : raw;
          std::vector<uint32_t> got = dst;
          gfx::CombineSpan(p, from.data(), got.data(), nullptr, n);
          for (int i = 0; i < n; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], gfx::BlendPremultiplied(p, from[static_cast<size_t>(i)], dst[static_cast<size_t>(i)]))
                << "mode " << mode << " param " << param << " bright " << bright << " trans " << trans << " at " << i;
        }
  });
}

// Every span length from 1 to 40 (a drawn image's rows end anywhere: the wide kernels mask their last
// step), each starting at a pixel of its own, for the weighted "over" of soft images (fog) and the
// additive and subtractive blends at full brightness.
TEST(BlendEquality, SpansOfEveryLengthAgreeWithPerPixelRule) {
  ForEachKernelWidth([] {
    std::vector<uint32_t> src, dst;
    uint32_t seed = 31337;
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    for (int i = 0; i < 80; ++i) {
      const int a = i % 9 == 0 ? 0 : (i % 7 == 0 ? 255 : static_cast<int>(next() & 0xFF));
      src.push_back(MakePremul(next() & 0xFF, next() & 0xFF, next() & 0xFF, a));
      dst.push_back(MakePremul(next() & 0xFF, next() & 0xFF, next() & 0xFF, 255));
    }
    struct Case {
      int mode, param;
    };
    const Case cases[] = {{1, 110}, {1, 77}, {1, 255}, {2, 255}, {2, 220}, {3, 255}, {3, 96}};
    for (const Case& c : cases)
      for (int n = 1; n <= 40; ++n) {
        gfx::BlendParams p;
        p.mode = c.mode;
        p.param = c.param;
        p.trans = true;
        std::vector<uint32_t> from(src.begin() + n, src.begin() + 2 * n);
        std::vector<uint32_t> got(dst.begin() + n, dst.begin() + 2 * n);
        gfx::CombineSpan(p, from.data(), got.data(), nullptr, n);
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(got[static_cast<size_t>(i)],
                    gfx::BlendPremultiplied(p, from[static_cast<size_t>(i)], dst[static_cast<size_t>(n + i)]))
              << "mode " << c.mode << " param " << c.param << " length " << n << " at " << i;
      }
  });
}

TEST(BlendEquality, SamplersMatchReference) {
  ForEachKernelWidth([] {
  std::vector<uint32_t> img(7 * 5);
  for (size_t i = 0; i < img.size(); ++i)
    img[i] = MakePremul(int(i * 37) & 0xFF, int(i * 91) & 0xFF, int(i * 13) & 0xFF, int(i * 53) & 0xFF);
  gfx::PixelView v{img.data(), 7, 7, 5, true};
  const int32_t starts[][2] = {{0, 0}, {-70000, 3000}, {32768, 32768}, {400000, 300000}, {100, -5}};
  const int32_t steps[][2] = {{65536, 0}, {40000, 9000}, {-30000, 17000}, {98304, -98304}};
  for (auto& s : starts)
    for (auto& d : steps) {
      uint32_t near[16], bil[16];
      gfx::FetchNearest(v, s[0], s[1], d[0], d[1], near, 16);
      gfx::FetchBilinear(v, s[0], s[1], d[0], d[1], bil, 16);
      for (int i = 0; i < 16; ++i) {
        const int32_t u = s[0] + i * d[0], w = s[1] + i * d[1];
        EXPECT_EQ(near[i], gfx::ReferenceSampleNearest(img.data(), 7, 7, 5, u, w));
        EXPECT_EQ(bil[i], gfx::ReferenceSampleBilinear(img.data(), 7, 7, 5, u, w));
      }
    }
  });
}

TEST(BlendEquality, SamplersMatchReferenceOnLongSpansAndEdges) {
  // Long spans reach the vector paths; the steps cross the image edges so clamping is exercised.
  ForEachKernelWidth([] {
  for (const int size : {1, 2, 37})
    for (const int h : {1, 2, 23}) {
      const int w = size;
      std::vector<uint32_t> img(w * h);
      uint32_t seed = 99;
      for (uint32_t& p : img) {
        seed = seed * 1103515245u + 12345u;
        const int a = int(seed >> 24);
        p = MakePremul(int(seed >> 4) & 0xFF, int(seed >> 12) & 0xFF, int(seed >> 20) & 0xFF, a);
      }
      gfx::PixelView v{img.data(), w, w, h, true};
      for (int k = 0; k < 200; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int32_t u0 = int32_t(seed % (60u << 16)) - (10 << 16);
        seed = seed * 1103515245u + 12345u;
        const int32_t v0 = int32_t(seed % (40u << 16)) - (8 << 16);
        const int32_t du = int32_t(k * 7919 % 140000) - 70000,
                      dv = int32_t(k * 104729 % 90000) - 45000;
        uint32_t bil[53], near[53];
        gfx::FetchBilinear(v, u0, v0, du, dv, bil, 53);
        gfx::FetchNearest(v, u0, v0, du, dv, near, 53);
        for (int i = 0; i < 53; ++i) {
          const int32_t u = u0 + i * du, vv = v0 + i * dv;
          ASSERT_EQ(bil[i], gfx::ReferenceSampleBilinear(img.data(), w, w, h, u, vv))
              << k << " " << i;
          ASSERT_EQ(near[i], gfx::ReferenceSampleNearest(img.data(), w, w, h, u, vv))
              << k << " " << i;
        }
      }
    }
  });
}

TEST(BlendEquality, TurnedBilinearImagesDrawnOverAreTheSameAtEveryKernelWidth) {
  // Where the processor has it, bilinear samples drawn plainly "over" go straight onto the target:
  // the bytes must be those of sampling into a buffer and combining, at the narrower width. The image
  // has clear, opaque and partly clear pixels, with a clear band wide enough that whole steps of
  // samples are clear; the turned, zoomed placements cross every edge of it and of the target.
  if (!gfx::Avx512Enabled()) GTEST_SKIP() << "one kernel width on this processor";
  const int w = 29, h = 19;
  std::vector<uint32_t> img(w * h);
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int kind = (x < 9 || y < 4) ? 0 : static_cast<int>(next() % 3);
      const int a = kind == 0 ? 0 : (kind == 1 ? 255 : static_cast<int>(next() % 256));
      img[static_cast<size_t>(y * w + x)] =
          MakePremul(int(next() & 0xFF), int(next() & 0xFF), int(next() & 0xFF), a);
    }
  const gfx::PixelView src{img.data(), w, w, h, true};
  gfx::BlendParams p;
  p.mode = 0;
  p.trans = true;
  ASSERT_TRUE(gfx::PlainOver(p));
  const int tw = 90, th = 70;
  std::vector<uint32_t> base(tw * th);
  for (uint32_t& d : base) d = 0xFF000000u | (next() & 0xFFFFFF);
  int drawn = 0;
  for (int k = 0; k < 60; ++k) {
    const double angle = (next() % 3600) / 10.0 * M_PI / 180.0, zoom = 0.4 + (next() % 300) / 100.0;
    const double cx = static_cast<double>(next() % 110) - 10, cy = static_cast<double>(next() % 90) - 10;
    const double c = std::cos(angle) * zoom, s = std::sin(angle) * zoom;
    gfx::Polygon poly;
    poly.n = 4;
    const double corners[4][2] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    for (int i = 0; i < 4; ++i) {
      poly.x[i] = cx + c * (corners[i][0] - w / 2.0) - s * (corners[i][1] - h / 2.0);
      poly.y[i] = cy + s * (corners[i][0] - w / 2.0) + c * (corners[i][1] - h / 2.0);
    }
    // Target to source: back from the centre, turned back, shrunk, to the image's centre.
    gfx::Affine inv;
    inv.a = c / (zoom * zoom);
    inv.b = s / (zoom * zoom);
    inv.c = w / 2.0 - inv.a * cx - inv.b * cy;
    inv.d = -s / (zoom * zoom);
    inv.e = c / (zoom * zoom);
    inv.f = h / 2.0 - inv.d * cx - inv.e * cy;
    std::vector<uint32_t> got[2];
    for (const bool wide : {true, false}) {
      gfx::SetAvx512EnabledForTests(wide);
      std::vector<uint32_t>& out = got[wide ? 0 : 1];
      out = base;
      gfx::Target t;
      t.view = gfx::PixelView{out.data(), tw, tw, th, false};
      gfx::DrawMapped(t, src, poly, inv, gfx::Sampling::kBilinear, p);
    }
    gfx::SetAvx512EnabledForTests(true);
    ASSERT_EQ(got[0], got[1]) << "placement " << k;
    drawn += got[0] != base ? 1 : 0;
  }
  EXPECT_GT(drawn, 50);  // the placements did draw (a few land on the clear band or off the target)
}

TEST(BlendEquality, DocumentedModeResults) {
  // A few results worked out by hand from the definitions, on an opaque target.
  struct Row {
    int mode, param, bright;
    gfx::StraightPixel src, dst, want;
  };
  const Row rows[] = {
      {0, 0, 255, {200, 100, 50, 255}, {10, 20, 30, 255}, {200, 100, 50, 255}},  // parameter ignored
      {1, 128, 255, {255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 128, 255}},
      {2, 255, 255, {200, 200, 200, 255}, {100, 50, 0, 255}, {255, 250, 200, 255}},
      {3, 255, 255, {200, 200, 200, 255}, {100, 250, 0, 255}, {0, 50, 0, 255}},
      {4, 0, 255, {128, 255, 0, 255}, {200, 200, 200, 255}, {100, 200, 0, 255}},   // parameter ignored
      {11, 0, 255, {128, 255, 0, 255}, {200, 200, 200, 255}, {200, 200, 200, 255}},  // weighted away
      {10, 255, 255, {255, 0, 100, 255}, {50, 50, 50, 255}, {0, 255, 155, 255}},
      {1, 255, 0, {255, 255, 255, 255}, {90, 90, 90, 255}, {0, 0, 0, 255}},  // brightness 0: black
      {2, 255, 255, {255, 255, 255, 0}, {90, 90, 90, 255}, {90, 90, 90, 255}},  // transparent: nothing
  };
  for (const Row& r : rows) {
    gfx::BlendParams p;
    p.mode = r.mode;
    p.param = r.param;
    p.bright[0] = p.bright[1] = p.bright[2] = r.bright;
    const gfx::StraightPixel got = gfx::ReferenceBlend(p, r.src, r.dst);
    EXPECT_EQ(got.r, r.want.r) << "mode " << r.mode;
    EXPECT_EQ(got.g, r.want.g) << "mode " << r.mode;
    EXPECT_EQ(got.b, r.want.b) << "mode " << r.mode;
    uint32_t d = gfx::Premultiply(r.dst);
    const uint32_t s = gfx::Premultiply(r.src);
    gfx::CombineSpan(p, &s, &d, nullptr, 1);
    EXPECT_EQ(d, gfx::Premultiply(r.want)) << "mode " << r.mode;
  }
}

TEST(BlendEquality, RuleOpacityEnds) {
  for (int v : kEdges) {
    EXPECT_EQ(gfx::ReferenceRuleOpacity(v, 0, 64), 255);
    EXPECT_EQ(gfx::ReferenceRuleOpacity(v, 255, 64), 0);
  }
  // Mid-way, dark rule values have gone while bright ones still show.
  EXPECT_EQ(gfx::ReferenceRuleOpacity(0, 128, 64), 0);
  EXPECT_EQ(gfx::ReferenceRuleOpacity(255, 128, 64), 255);
  EXPECT_GT(gfx::ReferenceRuleOpacity(140, 128, 64), 0);
  EXPECT_LT(gfx::ReferenceRuleOpacity(140, 128, 64), 255);
}

}  // namespace
