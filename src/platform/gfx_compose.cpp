/*
 * Blends spans of premultiplied 0xAARRGGBB pixels onto a target and samples source images into
 * such spans. CombineSpan picks a specialised loop when the blend parameters allow one, and
 * otherwise sends each unmasked pixel through BlendPremultiplied, which holds the full rule for
 * every mode. The fetch functions fill a span from fixed-point source coordinates, either clamping
 * at the image's border or repeating the image. Nothing here keeps state between calls, so threads
 * can work on separate target rows at once. A change to a blend rule has to be made both in the
 * general function and in the loop that shortcuts it.
 */
#include "platform/gfx_compose.h"

#include <algorithm>
#include <cmath>

namespace gfx {
namespace {

constexpr int64_t kD2 = 65025;  // 255 * 255

// Rounds to nearest on both sides of zero. Integer division truncates towards zero, so a negative
// n is negated first: -2 / 3 gives -((2 + 1) / 3) = -1, where adding half directly would give 0.
inline int DivRound(int64_t n, int64_t d) {
  return static_cast<int>(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

inline int Ch(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

inline bool IsOverMode(int mode) { return mode == 0 || mode == 1 || mode == 10; }

// The opaque-target rule of one channel on a straight destination value d. x = the source's share
// s' * c / 255 in units of 1/65025 (sp * B * P); w = the weight c in the same units (sa * P * 255).
inline int OpaqueChannel(int mode, int d, int sp, int bright, int sa, int weightParam) {
  switch (mode) {
    case 2:
      return std::min(255, d + DivRound(int64_t(sp) * bright * weightParam, kD2));
    case 3:
      return std::max(0, d - DivRound(int64_t(sp) * bright * weightParam, kD2));
    // The 64-bit product is needed: it can reach 255 * 255 * 65025, beyond an int. With d = 200,
    // sp = 128 and the rest 255, the change is -99.6, rounded to -100, and the result is 100. An
    // opaque white source at full brightness leaves d as it is.
    default:  // 4 and 11: d + d * (s' - 255) * c / 255^2
      return std::clamp(
          d + DivRound(int64_t(d) * weightParam * (int64_t(sp) * bright - 255 * sa), kD2 * 255), 0,
          255);
  }
}

}  // namespace

uint32_t BlendPremultiplied(const BlendParams& p, uint32_t src, uint32_t dst) {
  int sa = static_cast<int>(src >> 24);
  // Only the alpha is replaced; the colour is used as stored, so a fully transparent black pixel
  // draws as opaque black.
  if (!p.trans) sa = 255;
  if (sa == 0) return dst;
  // Modes 0 and 4 ignore the caller's parameter and blend at full strength.
  const int weightParam = (p.mode == 0 || p.mode == 4) ? 255 : p.param;
  const int shifts[3] = {16, 8, 0};
  uint32_t out = 0;
  if (IsOverMode(p.mode)) {
    // With sa and the parameter both 128, keep is 65025 - 16384 = 48641. A source channel of 128
    // at full brightness over d = 200 then gives (4177920 + 9728200) / 65025, rounded to 214.
    const int64_t keep = kD2 - int64_t(sa) * weightParam;  // (255 - c) in units of 1/255
    for (int i = 0; i < 3; ++i) {
      const int sp = Ch(src, shifts[i]);
      const int d = Ch(dst, shifts[i]);
      // Mode 10 inverts within the premultiplied range, sa minus the colour, after brightness is
      // applied: lowering the brightness therefore makes the result lighter.
      const int64_t x = p.mode == 10 ? int64_t(weightParam) * (255 * sa - sp * p.bright[i])
                                     : int64_t(sp) * p.bright[i] * weightParam;
      out |= static_cast<uint32_t>(std::clamp(DivRound(x + d * keep, kD2), 0, 255)) << shifts[i];
    }
    int ra = 255;
    if (p.dstAlpha) {
      const int da = Ch(dst, 24);
      ra = std::clamp(DivRound(int64_t(sa) * weightParam * 255 + da * keep, kD2), 0, 255);
    }
    return out | (static_cast<uint32_t>(ra) << 24);
  }
  // The remaining modes change colour only: the target's alpha is written back unchanged, or as
  // 255 when the target has no alpha of its own.
  const int da = p.dstAlpha ? Ch(dst, 24) : 255;
  for (int i = 0; i < 3; ++i) {
    const int sp = Ch(src, shifts[i]);
    int d = Ch(dst, shifts[i]);
    if (da == 255) {
      d = OpaqueChannel(p.mode, d, sp, p.bright[i], sa, weightParam);
    } else if (da == 0) {
      // A fully transparent target has no colour to add to, subtract from or multiply, and
      // premultiplied colour under alpha 0 must stay 0.
      d = 0;
    } else {
      // Rare (a blend other than "over" on a target with alpha): the rule on the destination's
      // straight colour, in double precision so the result is rounded only once.
      const double straight = d * 255.0 / da;
      const double x = double(sp) * p.bright[i] * weightParam / 65025.0;  // s' * c / 255
      double r;
      if (p.mode == 2) {
        r = std::min(255.0, straight + x);
      } else if (p.mode == 3) {
        r = std::max(0.0, straight - x);
      } else {
        r = straight + straight * (x - sa * weightParam / 255.0) / 255.0;
      }
      // Multiplying by da returns to premultiplied form, and the clamp keeps colour from exceeding
      // alpha. For mode 2 with d = 64, da = 128 and x = 50: 127.5 + 50 = 177.5, which is stored as
      // 89.
      d = std::clamp(static_cast<int>(std::floor(r * da / 255.0 + 0.5)), 0, da);
    }
    out |= static_cast<uint32_t>(d) << shifts[i];
  }
  return out | (static_cast<uint32_t>(da) << 24);
}

namespace {

// src over dst with the source as it is (parameter and brightness 255): r = s + d * (255 - sa) / 255
// on all four channels, two channels at a time.
inline uint32_t Over(uint32_t s, uint32_t d) {
  const uint32_t ia = 255 - (s >> 24);
  // Each channel has a 16-bit lane, and adding 128 and then the lane's own high byte divides by
  // 255 with exact rounding. For d = 200 and ia = 127: 25400 + 128 = 25528, plus 99, shifted by 8,
  // is 100. The largest lane value is 65407, so nothing carries into the next channel.
  uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  // These two channels were shifted down before the multiply, so their results already lie in the
  // right bytes and are only masked.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  // A plain addition is enough because a premultiplied channel is at most sa and the scaled target
  // at most 255 - sa. A source colour above its alpha would carry into the neighbouring channel.
  return s + rb + ag;
}

// A nonzero mask byte protects its target pixel; a null mask protects none. Target alpha needs no
// separate case, since an alpha of 255 comes out as sa + (255 - sa) = 255.
void OverSpan(const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n) {
  if (mask == nullptr) {
    for (int i = 0; i < n; ++i) {
      const uint32_t s = src[i];
      const uint32_t a = s >> 24;
      if (a == 255) {
        dst[i] = s;
      } else if (a != 0) {
        dst[i] = Over(s, dst[i]);
      }
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t s = src[i];
    const uint32_t a = s >> 24;
    if (mask[i] != 0 || a == 0) continue;
    dst[i] = a == 255 ? s : Over(s, dst[i]);
  }
}

// Copy with the source forced opaque (transparency flag off, mode 0).
void CopySpan(const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n) {
  if (mask == nullptr) {
    for (int i = 0; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
    return;
  }
  for (int i = 0; i < n; ++i)
    if (mask[i] == 0) dst[i] = src[i] | 0xFF000000u;
}

// Alpha blend with a parameter below 255 (fades), brightness 255, opaque target.
void AlphaParamSpan(int param, const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t s = src[i];
    const int sa = static_cast<int>(s >> 24);
    if (sa == 0 || (mask != nullptr && mask[i] != 0)) continue;
    const uint32_t d = dst[i];
    // The same weights and rounding as the general rule, in plain int because no term is negative
    // here; 32512 is half of 65025 rounded down.
    const int keep = 65025 - sa * param;
    const int sp = 255 * param;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const int x = Ch(s, shift) * sp + Ch(d, shift) * keep;  // >= 0 and below 2^24
      out |= static_cast<uint32_t>((x + 32512) / 65025) << shift;
    }
    dst[i] = out;
  }
}

// Additive blend, opaque target.
void AddSpan(const BlendParams& p, const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n) {
  const int k[3] = {p.bright[0] * p.param, p.bright[1] * p.param, p.bright[2] * p.param};
  // At full brightness and parameter the scaling is an identity, so the divisions can be skipped.
  const bool plain = k[0] == 65025 && k[1] == 65025 && k[2] == 65025;
  for (int i = 0; i < n; ++i) {
    uint32_t s = src[i];
    if (!p.trans) s |= 0xFF000000u;
    // Black adds nothing. Source alpha plays no part in the sum, as the premultiplied colour
    // already carries it.
    if ((s & 0xFFFFFFu) == 0 || (mask != nullptr && mask[i] != 0)) continue;
    const uint32_t d = dst[i];
    if (plain) {
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<uint32_t>(std::min(255, Ch(s, shift) + Ch(d, shift))) << shift;
      dst[i] = out;
      continue;
    }
    const int r = std::min(255, Ch(d, 16) + (Ch(s, 16) * k[0] + 32512) / 65025);
    const int g = std::min(255, Ch(d, 8) + (Ch(s, 8) * k[1] + 32512) / 65025);
    const int b = std::min(255, Ch(d, 0) + (Ch(s, 0) * k[2] + 32512) / 65025);
    dst[i] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  }
}

}  // namespace

void CombineSpan(const BlendParams& p, const uint32_t* src, uint32_t* dst, const uint8_t* mask,
                 int n) {
  const bool brightFull = p.bright[0] == 255 && p.bright[1] == 255 && p.bright[2] == 255;
  // Mode 0 qualifies whatever its parameter, which it ignores. These two loops also suit targets
  // with alpha, unlike the next two, which write alpha 255 and so require dstAlpha to be off.
  const bool over = (p.mode == 0 || (p.mode == 1 && p.param == 255)) && brightFull;
  if (over) {
    if (!p.trans) {
      // Mode 1 at 255 with an opaque source is a copy as well.
      CopySpan(src, dst, mask, n);
    } else {
      OverSpan(src, dst, mask, n);
    }
    return;
  }
  if (!p.dstAlpha && brightFull && p.trans && p.mode == 1) {
    AlphaParamSpan(p.param, src, dst, mask, n);
    return;
  }
  if (!p.dstAlpha && p.mode == 2) {
    AddSpan(p, src, dst, mask, n);
    return;
  }
  // Everything else lands here, such as mode 3, mode 10, reduced brightness outside mode 2, or
  // mode 2 on a target with alpha.
  for (int i = 0; i < n; ++i) {
    if (mask != nullptr && mask[i] != 0) continue;
    dst[i] = BlendPremultiplied(p, src[i], dst[i]);
  }
}

namespace {

// Spreads the four channels over 16-bit lanes of one 64-bit word, in the order blue, red, green,
// alpha from the bottom, so that one multiply scales them all. Pack reverses it.
inline uint64_t Expand(uint32_t p) {
  return (p & 0x00FF00FFull) | (static_cast<uint64_t>(p & 0xFF00FF00u) << 24);
}
inline uint32_t Pack(uint64_t x) {
  return static_cast<uint32_t>(x & 0x00FF00FFu) | static_cast<uint32_t>((x >> 24) & 0xFF00FF00u);
}
constexpr uint64_t kLaneMask = 0x00FF00FF00FF00FFull;
constexpr uint64_t kLaneHalf = 0x0080008000800080ull;
// f runs from 0 to 255 and the weights sum to 256, so a lane peaks at 65408 and cannot spill.
// Between 100 and 200 with f = 64 the result is 125. The final mask drops bits shifted in from the
// lane above.
inline uint64_t Lerp(uint64_t a, uint64_t b, uint32_t f) {
  return ((a * (256 - f) + b * f + kLaneHalf) >> 8) & kLaneMask;
}

inline int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline uint32_t Bilinear(const uint32_t* r0, const uint32_t* r1, int xa, int xb, uint32_t fx,
                         uint32_t fy) {
  const uint32_t p00 = r0[xa], p01 = r0[xb], p10 = r1[xa], p11 = r1[xb];
  // Both early returns give exactly what the interpolation would, and save its cost in empty and
  // flat areas.
  if ((p00 | p01 | p10 | p11) == 0) return 0;
  if (p00 == p01 && p00 == p10 && p00 == p11) return p00;
  const uint64_t top = Lerp(Expand(p00), Expand(p01), fx);
  const uint64_t bottom = Lerp(Expand(p10), Expand(p11), fx);
  return Pack(Lerp(top, bottom, fy));
}

// The remainder takes the sign of v, so negatives are shifted up: with n = 8, -1 becomes 7. n must
// be positive.
inline int Wrap(int v, int n) {
  v %= n;
  return v < 0 ? v + n : v;
}

}  // namespace

// Coordinates are 16.16 fixed point, and the shift by 16 rounds down for negatives too. The view
// needs at least one pixel each way, or the clamp would yield an index outside it.
void FetchNearest(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                  int n) {
  const int wm = s.width - 1, hm = s.height - 1;
  // When v does not change along the span, the row is looked up once.
  if (dv == 0) {
    const uint32_t* row = s.pixels + static_cast<long>(ClampInt(v >> 16, 0, hm)) * s.stride;
    for (int i = 0; i < n; ++i, u += du) out[i] = row[ClampInt(u >> 16, 0, wm)];
    return;
  }
  for (int i = 0; i < n; ++i, u += du, v += dv)
    out[i] = s.pixels[static_cast<long>(ClampInt(v >> 16, 0, hm)) * s.stride + ClampInt(u >> 16, 0, wm)];
}

void FetchBilinear(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                   int n) {
  const int wm = s.width - 1, hm = s.height - 1;
  // Pixel centres lie at half coordinates, so half a pixel is taken off first: u = 2.5 reads pixel
  // 2 alone, while u = 3.0 mixes pixels 2 and 3 equally.
  u -= 32768;
  v -= 32768;
  for (int i = 0; i < n; ++i, u += du, v += dv) {
    const int x0 = u >> 16, y0 = v >> 16;
    const uint32_t fx = (static_cast<uint32_t>(u) >> 8) & 0xFF;
    const uint32_t fy = (static_cast<uint32_t>(v) >> 8) & 0xFF;
    // Each neighbour is clamped separately, so at u = 0 both become column 0 and the border pixel
    // is repeated.
    const int xa = ClampInt(x0, 0, wm), xb = ClampInt(x0 + 1, 0, wm);
    const uint32_t* r0 = s.pixels + static_cast<long>(ClampInt(y0, 0, hm)) * s.stride;
    const uint32_t* r1 = s.pixels + static_cast<long>(ClampInt(y0 + 1, 0, hm)) * s.stride;
    out[i] = Bilinear(r0, r1, xa, xb, fx, fy);
  }
}

void FetchNearestWrap(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                      int n) {
  for (int i = 0; i < n; ++i, u += du, v += dv)
    out[i] = s.pixels[static_cast<long>(Wrap(v >> 16, s.height)) * s.stride + Wrap(u >> 16, s.width)];
}

void FetchBilinearWrap(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv,
                       uint32_t* out, int n) {
  u -= 32768;
  v -= 32768;
  for (int i = 0; i < n; ++i, u += du, v += dv) {
    const int x0 = u >> 16, y0 = v >> 16;
    const uint32_t fx = (static_cast<uint32_t>(u) >> 8) & 0xFF;
    const uint32_t fy = (static_cast<uint32_t>(v) >> 8) & 0xFF;
    // The neighbour past the last column is column 0, which joins repeats smoothly: at width 8, u
    // = 8.0 mixes columns 7 and 0 equally.
    const int xa = Wrap(x0, s.width), xb = Wrap(x0 + 1, s.width);
    const uint32_t* r0 = s.pixels + static_cast<long>(Wrap(y0, s.height)) * s.stride;
    const uint32_t* r1 = s.pixels + static_cast<long>(Wrap(y0 + 1, s.height)) * s.stride;
    out[i] = Bilinear(r0, r1, xa, xb, fx, fy);
  }
}

}  // namespace gfx
