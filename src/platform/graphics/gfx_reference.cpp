/*
 * Works out blending, sampling, rule wipes and HSB changes for one pixel at a time. The blend and
 * HSB functions compute in doubles and round at the end, while bilinear sampling works in integers
 * on packed pixels. ReferenceBlend wraps ReferenceBlendExact and adds only the rounding; both
 * samplers fetch through Texel, which does the edge clamping. The functions keep no state, so they
 * can be called in any order.
 */
#include "platform/graphics/gfx_reference.h"

#include <algorithm>
#include <cmath>

namespace gfx {
namespace {

// Halves go upward, so 254.5 gives 255 and -0.2 gives 0. The cast comes before the clamp, so v
// must already fit an int.
int RoundClamp(double v) {
  int r = static_cast<int>(std::floor(v + 0.5));
  return std::clamp(r, 0, 255);
}

// s already carries the brightness and c the full weight. Only modes 2 and 3 need a limit, as the
// others stay between two values in 0..255. Multiply with d = 200, s = 128, c = 255 gives 100.39.
double OpaqueRule(int mode, double d, double s, double c) {
  switch (mode) {
    case 2: return std::min(255.0, d + s * c / 255.0);
    case 3: return std::max(0.0, d - s * c / 255.0);
    case 4:
    case 11: return d + (d * s / 255.0 - d) * c / 255.0;
    case 10: return d + ((255.0 - s) - d) * c / 255.0;
    default: return d + (s - d) * c / 255.0;
  }
}

}  // namespace

StraightReal ReferenceBlendExact(const BlendParams& p, StraightReal src, StraightReal dst) {
  double s[3] = {src.r, src.g, src.b};
  double sa = src.a;
  if (!p.trans) {
    // This must come before the weight is taken: sa becomes 255 here, so the source's own alpha
    // acts only by darkening the colour.
    for (double& v : s) v = v * sa / 255.0;
    sa = 255.0;
  }
  for (int i = 0; i < 3; ++i) s[i] = s[i] * p.bright[i] / 255.0;
  const double c = (p.mode == 0 || p.mode == 4) ? sa : sa * p.param / 255.0;
  const double d[3] = {dst.r, dst.g, dst.b};
  const bool over = p.mode == 0 || p.mode == 1 || p.mode == 10;
  double r[3];
  StraightReal out;
  if (!p.dstAlpha || !over) {
    for (int i = 0; i < 3; ++i) r[i] = OpaqueRule(p.mode, d[i], s[i], c);
    out.a = p.dstAlpha ? dst.a : 255.0;
  } else {
    const double da = dst.a;
    const double ra = c + da * (255.0 - c) / 255.0;
    for (int i = 0; i < 3; ++i) {
      const double sc = p.mode == 10 ? 255.0 - s[i] : s[i];
      // Example: s = 200 with c = 128 over d = 100 with da = 128 gives ra = 191.75 and premul =
      // 125.39, so the straight colour is 166.75. When ra is 0 both sides are transparent, and the
      // colour is set to 0 to avoid 0 / 0.
      const double premul = sc * c / 255.0 + d[i] * da / 255.0 * (255.0 - c) / 255.0;
      r[i] = ra > 0.0 ? premul * 255.0 / ra : 0.0;
    }
    out.a = ra;
  }
  out.r = r[0];
  out.g = r[1];
  out.b = r[2];
  return out;
}

StraightPixel ReferenceBlend(const BlendParams& p, StraightPixel src, StraightPixel dst) {
  const StraightReal e = ReferenceBlendExact(p, StraightReal{double(src.r), double(src.g),
                                                             double(src.b), double(src.a)},
                                             StraightReal{double(dst.r), double(dst.g),
                                                          double(dst.b), double(dst.a)});
  StraightPixel out;
  out.r = RoundClamp(e.r);
  out.g = RoundClamp(e.g);
  out.b = RoundClamp(e.b);
  out.a = RoundClamp(e.a);
  return out;
}

namespace {

uint32_t Texel(const uint32_t* pixels, int stride, int width, int height, int x, int y) {
  // The clamps need a width and height of at least 1.
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  return pixels[static_cast<long>(y) * stride + x];
}

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

}  // namespace

uint32_t ReferenceSampleBilinear(const uint32_t* pixels, int stride, int width, int height, int32_t u,
                                 int32_t v) {
  // The half-pixel shift makes a pixel centre return that pixel unmixed: u = 32768 gives x0 = 0,
  // fx = 0. At u = 0, x0 is -1 and fx is 128, but both columns clamp to 0, so the edge colour
  // results.
  const int32_t uu = u - 32768;
  const int32_t vv = v - 32768;
  const int x0 = uu >> 16;  // arithmetic shift: floor
  const int y0 = vv >> 16;
  const int fx = (uu >> 8) & 0xFF;
  const int fy = (vv >> 8) & 0xFF;
  const uint32_t p00 = Texel(pixels, stride, width, height, x0, y0);
  const uint32_t p01 = Texel(pixels, stride, width, height, x0 + 1, y0);
  const uint32_t p10 = Texel(pixels, stride, width, height, x0, y0 + 1);
  const uint32_t p11 = Texel(pixels, stride, width, height, x0 + 1, y0 + 1);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int top = (Channel(p00, shift) * (256 - fx) + Channel(p01, shift) * fx + 128) >> 8;
    const int bottom = (Channel(p10, shift) * (256 - fx) + Channel(p11, shift) * fx + 128) >> 8;
    const int c = (top * (256 - fy) + bottom * fy + 128) >> 8;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

uint32_t ReferenceSampleNearest(const uint32_t* pixels, int stride, int width, int height, int32_t u,
                                int32_t v) {
  return Texel(pixels, stride, width, height, u >> 16, v >> 16);
}

int ReferenceRuleOpacity(int ruleValue, int border, int borderRange) {
  const double r = std::max(borderRange, 1);
  // Example: border 128 and range 64 put position at 160.13; rule value 100 then gives 15.44,
  // rounded to 15, and rule value 200 is clamped to 255.
  const double position = border * (255.0 + r) / 255.0;
  return RoundClamp((ruleValue + r - position) * 255.0 / r);
}

uint32_t Premultiply(StraightPixel p) {
  auto m = [&](int c) { return static_cast<uint32_t>(RoundClamp(c * p.a / 255.0)); };
  return (static_cast<uint32_t>(p.a) << 24) | (m(p.r) << 16) | (m(p.g) << 8) | m(p.b);
}

StraightPixel Unpremultiply(uint32_t p) {
  StraightPixel s;
  s.a = Channel(p, 24);
  // Low alpha loses colour steps: 200 at alpha 10 is stored as 8 and comes back as 204.
  auto u = [&](int c) { return s.a == 0 ? 0 : RoundClamp(c * 255.0 / s.a); };
  s.r = u(Channel(p, 16));
  s.g = u(Channel(p, 8));
  s.b = u(Channel(p, 0));
  return s;
}

StraightPixel ReferenceHsb(StraightPixel p, int mode, int hue, double satFactor, int brightness) {
  const double r = p.r / 255.0, g = p.g / 255.0, b = p.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double delta = mx - mn;
  double h = 0.0;
  if (delta > 0) {
    if (mx == r) {
      // Adding 6 keeps the fmod argument positive: -0.5 becomes 5.5, which is 330 degrees.
      h = 60.0 * std::fmod((g - b) / delta + 6.0, 6.0);
    } else if (mx == g) {
      h = 60.0 * ((b - r) / delta + 2.0);
    } else {
      h = 60.0 * ((r - g) / delta + 4.0);
    }
  }
  double sat = mx > 0 ? delta / mx : 0.0;
  const double val = mx;
  if (delta > 0) h = mode == 1 ? hue : h + hue;
  h = std::fmod(h, 360.0);
  // fmod keeps the sign of its input, so -30 becomes 330 here.
  if (h < 0) h += 360.0;
  sat = std::clamp(sat * satFactor, 0.0, 1.0);
  const double cc = val * sat;
  const double hp = h / 60.0;
  const double xx = cc * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
  double rr = 0, gg = 0, bb = 0;
  // A tiny negative hue plus 360 can round to exactly 360; the % 6 then sends it to the red
  // sector.
  switch (static_cast<int>(hp) % 6) {
    case 0: rr = cc; gg = xx; break;
    case 1: rr = xx; gg = cc; break;
    case 2: gg = cc; bb = xx; break;
    case 3: gg = xx; bb = cc; break;
    case 4: rr = xx; bb = cc; break;
    default: rr = cc; bb = xx; break;
  }
  const double m = val - cc;
  double out[3] = {(rr + m) * 255.0, (gg + m) * 255.0, (bb + m) * 255.0};
  for (double& c : out) {
    if (brightness < 0) {
      c = c * (255 + brightness) / 255.0;
    } else if (brightness > 0) {
      c = c + (255.0 - c) * brightness / 255.0;
    }
    c = std::clamp(std::floor(c + 0.5), 0.0, 255.0);
  }
  StraightPixel o = p;
  o.r = static_cast<int>(out[0]);
  o.g = static_cast<int>(out[1]);
  o.b = static_cast<int>(out[2]);
  return o;
}

}  // namespace gfx
