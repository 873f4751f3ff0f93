#include "platform/graphics/gfx_compose.h"

#include "platform/graphics/gfx_avx512.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GFX_HAVE_AVX2_PATH 1
#endif

namespace gfx {
namespace {

constexpr int64_t kD2 = 65025;  // 255 * 255

inline int DivRound(int64_t n, int64_t d) {
  return static_cast<int>(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

inline int Ch(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

inline bool IsOverMode(int mode) { return mode == 0 || mode == 1 || mode == 10; }

inline bool FullBright(const BlendParams& p) { return p.bright[0] == 255 && p.bright[1] == 255 && p.bright[2] == 255; }

// The opaque-target rule of one channel on a straight destination value d. x = the source's share
// s' * c / 255 in units of 1/65025 (sp * B * P); w = the weight c in the same units (sa * P * 255).
inline int OpaqueChannel(int mode, int d, int sp, int bright, int sa, int weightParam) {
  switch (mode) {
    case 2:
      return std::min(255, d + DivRound(int64_t(sp) * bright * weightParam, kD2));
    case 3:
      return std::max(0, d - DivRound(int64_t(sp) * bright * weightParam, kD2));
    default:  // 4 and 11: d + d * (s' - 255) * c / 255^2
      return std::clamp(
          d + DivRound(int64_t(d) * weightParam * (int64_t(sp) * bright - 255 * sa), kD2 * 255), 0,
          255);
  }
}

}  // namespace

uint32_t BlendPremultiplied(const BlendParams& p, uint32_t src, uint32_t dst) {
  int sa = static_cast<int>(src >> 24);
  if (!p.trans) sa = 255;
  if (sa == 0) return dst;
  const int weightParam = (p.mode == 0 || p.mode == 4) ? 255 : p.param;
  const int shifts[3] = {16, 8, 0};
  uint32_t out = 0;
  if (IsOverMode(p.mode)) {
    const int64_t keep = kD2 - int64_t(sa) * weightParam;  // (255 - c) in units of 1/255
    for (int i = 0; i < 3; ++i) {
      const int sp = Ch(src, shifts[i]);
      const int d = Ch(dst, shifts[i]);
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
  const int da = p.dstAlpha ? Ch(dst, 24) : 255;
  for (int i = 0; i < 3; ++i) {
    const int sp = Ch(src, shifts[i]);
    int d = Ch(dst, shifts[i]);
    if (da == 255) {
      d = OpaqueChannel(p.mode, d, sp, p.bright[i], sa, weightParam);
    } else if (da == 0) {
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
  uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return s + rb + ag;
}

#if defined(GFX_HAVE_AVX2_PATH)
// Over() for eight pixels at a time; returns how many it did (a multiple of 8).
__attribute__((target("avx2"))) int OverAvx2(const uint32_t* src, uint32_t* dst, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi32(255);
  const __m256i c128 = _mm256_set1_epi16(128);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i a = _mm256_srli_epi32(s, 24);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, c255)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
      continue;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) continue;
    __m256i ia = _mm256_sub_epi32(c255, a);
    ia = _mm256_or_si256(ia, _mm256_slli_epi32(ia, 16));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(ia, ia));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(ia, ia));
    lo = _mm256_add_epi16(lo, c128);
    hi = _mm256_add_epi16(hi, c128);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_add_epi8(_mm256_packus_epi16(lo, hi), s));
  }
  return i;
}

bool HasAvx2Early() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// x / 65025 for eight lanes 0 <= x < 2^25: (x * 33818121) >> 41, exact over that range.
__attribute__((target("avx2"))) inline __m256i Div65025Avx2(__m256i x) {
  const __m256i m = _mm256_set1_epi32(33818121);
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, m), 41);
  const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), m), 41);
  return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

__attribute__((target("avx2"))) inline __m256i Channel(__m256i p, int shift) {
  return _mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(255));
}

// The span kernels below for eight pixels at a time without a mask, the same integer arithmetic as
// the scalar loops (so the same bytes); each returns how many pixels it did (a multiple of 8).
// kind 0: modes 0 and 1 with any parameter and brightness; 2 additive; 3 subtractive; 10 the inverted
// source over the target.
__attribute__((target("avx2"))) int BlendAvx2(int kind, const BlendParams& p, const uint32_t* src, uint32_t* dst,
                                              int n) {
  const int weight = kind == 0 ? (p.mode == 0 ? 255 : p.param) : p.param;
  const __m256i k[3] = {_mm256_set1_epi32(p.bright[0] * weight), _mm256_set1_epi32(p.bright[1] * weight),
                        _mm256_set1_epi32(p.bright[2] * weight)};
  const __m256i half = _mm256_set1_epi32(32512);
  const __m256i full = _mm256_set1_epi32(65025);
  const __m256i w = _mm256_set1_epi32(weight);
  const __m256i c255 = _mm256_set1_epi32(255);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i rgbMask = _mm256_set1_epi32(0xFFFFFF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (kind == 10 && p.trans) {
      // A source channel above its alpha (not a premultiplied pixel) would make the inverted share
      // negative: such pixels are left to the scalar loop.
      const __m256i a = _mm256_srli_epi32(sp, 24);
      __m256i bad = zero;
      for (int shift = 0; shift < 24; shift += 8)
        bad = _mm256_or_si256(bad, _mm256_cmpgt_epi32(Channel(sp, shift), a));
      if (_mm256_movemask_epi8(bad) != 0) break;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i skip;  // lanes that keep their destination
    __m256i keep = zero;
    __m256i sa = c255;
    if (kind == 0 || kind == 10) {
      if (p.trans) sa = _mm256_srli_epi32(sp, 24);
      skip = _mm256_cmpeq_epi32(sa, zero);
      keep = _mm256_sub_epi32(full, _mm256_mullo_epi32(sa, w));
    } else {
      if (kind == 2 && !p.trans) sp = _mm256_or_si256(sp, opaque);
      skip = _mm256_cmpeq_epi32(_mm256_and_si256(sp, rgbMask), zero);
    }
    if (_mm256_movemask_epi8(skip) == -1) continue;
    __m256i out = opaque;
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      const __m256i sc = Channel(sp, shift), dc = Channel(d, shift);
      __m256i r;
      if (kind == 0) {
        r = Div65025Avx2(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(sc, k[c]), _mm256_mullo_epi32(dc, keep)), half));
      } else if (kind == 10) {
        // P x (255 sa - sp B) is never negative: a premultiplied channel is at most its alpha.
        const __m256i x = _mm256_mullo_epi32(
            w, _mm256_sub_epi32(_mm256_mullo_epi32(sa, c255), _mm256_mullo_epi32(sc, _mm256_set1_epi32(p.bright[c]))));
        r = _mm256_min_epi32(c255, _mm256_max_epi32(zero, Div65025Avx2(_mm256_add_epi32(
                                                              _mm256_add_epi32(x, _mm256_mullo_epi32(dc, keep)), half))));
      } else {
        const __m256i term = Div65025Avx2(_mm256_add_epi32(_mm256_mullo_epi32(sc, k[c]), half));
        r = kind == 2 ? _mm256_min_epi32(c255, _mm256_add_epi32(dc, term))
                      : _mm256_max_epi32(zero, _mm256_sub_epi32(dc, term));
      }
      out = _mm256_or_si256(out, _mm256_slli_epi32(r, shift));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(out, d, skip));
  }
  return i;
}

// DivRound(n, 16581375) for four exact integer doubles |n| < 2^40: the quotient of a correctly rounded
// division lies far enough from the next integer that its floor is exact.
__attribute__((target("avx2"))) inline __m256d DivRoundMulAvx2(__m256d n) {
  const __m256d d = _mm256_set1_pd(16581375.0), halfD = _mm256_set1_pd(8290687.0);
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d mag = _mm256_andnot_pd(signBit, n);
  const __m256d q = _mm256_floor_pd(_mm256_div_pd(_mm256_add_pd(mag, halfD), d));
  return _mm256_or_pd(q, _mm256_and_pd(n, signBit));
}

// Multiplicative blends 4 and 11 for eight pixels at a time (no mask), as MulSpan.
__attribute__((target("avx2"))) int MulAvx2(const BlendParams& p, const uint32_t* src, uint32_t* dst, int n) {
  const int weight = p.mode == 4 ? 255 : p.param;
  const __m256i w = _mm256_set1_epi32(weight);
  const __m256i c255 = _mm256_set1_epi32(255);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i sa = p.trans ? _mm256_srli_epi32(sp, 24) : c255;
    const __m256i skip = _mm256_cmpeq_epi32(sa, zero);
    if (_mm256_movemask_epi8(skip) == -1) continue;
    const __m256i sa255 = _mm256_mullo_epi32(sa, c255);
    __m256i out = opaque;
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      const __m256i dc = Channel(d, shift), sc = Channel(sp, shift);
      const __m256i t = _mm256_sub_epi32(_mm256_mullo_epi32(sc, _mm256_set1_epi32(p.bright[c])), sa255);
      const __m256i dw = _mm256_mullo_epi32(dc, w);
      const __m256d lo = DivRoundMulAvx2(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(dw)),
                                                       _mm256_cvtepi32_pd(_mm256_castsi256_si128(t))));
      const __m256d hi = DivRoundMulAvx2(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(dw, 1)),
                                                       _mm256_cvtepi32_pd(_mm256_extracti128_si256(t, 1))));
      const __m256i q = _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
      const __m256i r = _mm256_min_epi32(c255, _mm256_max_epi32(zero, _mm256_add_epi32(dc, q)));
      out = _mm256_or_si256(out, _mm256_slli_epi32(r, shift));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(out, d, skip));
  }
  return i;
}
#endif

// ---- Spans of one colour, fades and rule wipes (screen effects and transitions) -----------------
//
// With full brightness and an opaque source, the general "over" rule
//   (sp * 255 * P + d * 255 * (255 - P) + 32512) / 65025
// is the rounded division Div255(sp * P + d * (255 - P)): 65025 is 255 squared, and 32512 falls
// short of half of it by less than any fraction the quotient can have. That sum fits 16 bits, so
// these kernels work on sixteen 16-bit lanes at a time.

inline uint32_t LerpPixel(uint32_t s, uint32_t d, uint32_t w) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= Div255(static_cast<uint32_t>(Ch(s, shift)) * w + static_cast<uint32_t>(Ch(d, shift)) * (255 - w)) << shift;
  return out;
}

// ScaleAll(s, o) "over" d, all four channels: Div255(s * o) + Div255(d * (255 - o)).
inline uint32_t RulePixel(uint32_t s, uint32_t d, uint32_t o) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= (Div255(static_cast<uint32_t>(Ch(s, shift)) * o) + Div255(static_cast<uint32_t>(Ch(d, shift)) * (255 - o)))
           << shift;
  return out;
}

#if defined(GFX_HAVE_AVX2_PATH)
__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i x) {
  x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// dst = Div255(s * w + d * (255 - w)) | opaque, eight pixels at a time; constant: s is src[0] for
// every pixel. Returns how many it did.
__attribute__((target("avx2"))) int LerpAvx2(const uint32_t* src, bool constant, int w, uint32_t* dst, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wv = _mm256_set1_epi16(static_cast<short>(w));
  const __m256i iw = _mm256_set1_epi16(static_cast<short>(255 - w));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i one = _mm256_set1_epi32(static_cast<int>(src[0]));
  const __m256i constLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(one, zero), wv);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i sLo = constLo, sHi = constLo;
    if (!constant) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      sLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), wv);
      sHi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), wv);
    }
    const __m256i lo = Div255x16(_mm256_add_epi16(sLo, _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), iw)));
    const __m256i hi = Div255x16(_mm256_add_epi16(sHi, _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), iw)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
  }
  return i;
}

// dst = saturate(d + t) (add) or saturate(d - t), opaque, eight pixels at a time.
__attribute__((target("avx2"))) int AddConstAvx2(uint32_t t, bool subtract, uint32_t* dst, int n) {
  const __m256i tv = _mm256_set1_epi32(static_cast<int>(t));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i r = subtract ? _mm256_subs_epu8(d, tv) : _mm256_adds_epu8(d, tv);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(r, opaque));
  }
  return i;
}

// Eight pixels of a rule wipe through the opacity table.
__attribute__((target("avx2"))) inline void RuleEightAvx2(const uint32_t* src, const uint8_t* rule,
                                                          const int32_t* opacity, uint32_t* dst) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi32(255);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i r = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rule)));
  const __m256i o = _mm256_i32gather_epi32(opacity, r, 4);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(o, zero)) == -1) return;
  const __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), opaque);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(o, c255)) == -1) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), s);
    return;
  }
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
  const __m256i o16 = _mm256_or_si256(o, _mm256_slli_epi32(o, 16));
  const __m256i io = _mm256_sub_epi16(_mm256_set1_epi16(255), o16);
  const __m256i oLo = _mm256_unpacklo_epi32(o16, o16), oHi = _mm256_unpackhi_epi32(o16, o16);
  const __m256i ioLo = _mm256_unpacklo_epi32(io, io), ioHi = _mm256_unpackhi_epi32(io, io);
  const __m256i lo = _mm256_add_epi16(Div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), oLo)),
                                      Div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), ioLo)));
  const __m256i hi = _mm256_add_epi16(Div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), oHi)),
                                      Div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), ioHi)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_packus_epi16(lo, hi));
}

// A wipe spends most of its pixels where the old screen is already gone or still whole: a block of
// 32 rule values that all lie below zeroBelow is skipped, and one whose values all lie at or above
// fullFrom is copied, without looking the values up.
__attribute__((target("avx2"))) int RuleAvx2(const uint32_t* src, const uint8_t* rule, const int32_t* opacity,
                                             int zeroBelow, int fullFrom, uint32_t* dst, int n) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i lowTop = _mm256_set1_epi8(static_cast<char>(std::max(zeroBelow - 1, 0)));
  const __m256i highBottom = _mm256_set1_epi8(static_cast<char>(std::min(fullFrom, 255)));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rule + i));
    if (zeroBelow > 0 && _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(r, lowTop), lowTop)) == -1) continue;
    if (fullFrom < 256 && _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(r, highBottom), highBottom)) == -1) {
      for (int k = 0; k < 32; k += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + k),
                            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + k)), opaque));
      continue;
    }
    for (int k = 0; k < 32; k += 8) RuleEightAvx2(src + i + k, rule + i + k, opacity, dst + i + k);
  }
  for (; i + 8 <= n; i += 8) RuleEightAvx2(src + i, rule + i, opacity, dst + i);
  return i;
}

// ---- Full brightness in 16-bit lanes (fog, faded and blended sprites) ---------------------------
//
// At full brightness the general rules shrink to products that fit 16 bits, for the same bytes:
//  - "over" of a pixel with alpha 255 at weight w is Div255(s * w + d * (255 - w)) (see above);
//  - the additive and subtractive term (s * 255 * P + 32512) / 65025 is Div255(s * P);
//  - the multiplicative rule d + DivRound(d * w * (s * 255 - 255 * sa), 255^3) is, with s <= sa (a
//    premultiplied pixel), d - Div255(d * (sa - s)) at w = 255 and
//    d - (d * (sa - s) * w + 32512) / 65025 otherwise: the factor 255 common to the numerator and
//    the divisor moves no rounding, the numerator being a whole multiple of it.
// Each kernel works eight pixels at a time without a mask on an opaque target, leaves the pixels the
// span rule skips (a clear source; a black one for the additive and subtractive blends) as they are,
// and returns how many pixels it did: a multiple of 8, stopping early at a block it cannot do.

// Both 16-bit halves of the unpacked pixels (lanes B G R A of two pixels per 128 bits).
struct Wide {
  __m256i lo, hi;
};

__attribute__((target("avx2"))) inline Wide Unpack(__m256i p) {
  const __m256i zero = _mm256_setzero_si256();
  return Wide{_mm256_unpacklo_epi8(p, zero), _mm256_unpackhi_epi8(p, zero)};
}

// Each pixel's alpha in all four of its 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i AlphaLanes(__m256i unpacked) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(unpacked, 0xFF), 0xFF);
}

// Mode 1 (any parameter) with the transparency flag on: blocks whose every pixel is clear or opaque
// (the bodies of sprites, opaque fog images) take the rounded lerp; the rest stop the kernel.
__attribute__((target("avx2"))) int OverOpaqueBlocksAvx2(int w, const uint32_t* src, uint32_t* dst, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi32(255);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i wv = _mm256_set1_epi16(static_cast<short>(w));
  const __m256i iw = _mm256_set1_epi16(static_cast<short>(255 - w));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i a = _mm256_srli_epi32(s, 24);
    const __m256i clear = _mm256_cmpeq_epi32(a, zero);
    if (_mm256_movemask_epi8(_mm256_or_si256(clear, _mm256_cmpeq_epi32(a, c255))) != -1) break;
    if (_mm256_movemask_epi8(clear) == -1) continue;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const Wide sw = Unpack(s), dw = Unpack(d);
    const __m256i lo = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(sw.lo, wv), _mm256_mullo_epi16(dw.lo, iw)));
    const __m256i hi = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(sw.hi, wv), _mm256_mullo_epi16(dw.hi, iw)));
    const __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(out, d, clear));
  }
  return i;
}

// floor(x / 255) for sixteen 16-bit lanes, exact for every x up to 65535.
__attribute__((target("avx2"))) inline __m256i Div255Floor16(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Mode 1 at weight P with partial alpha, full brightness, in 16-bit lanes. The general rule
//   r = (s * 255 * P + d * (65025 - q) + 32512) / 65025, q = sa * P,
// with q = 255 a + b (0 <= b < 255) and M = s * P + (255 - a) * d, is
//   r = floor((M + 127 - floor((b * d + 127) / 255)) / 255):
// the numerator is 255 M + 32512 - b d, and a whole division by 255 of its part below 255 moves no
// result. With a premultiplied source (s <= sa) M stays below 65280 and every term fits 16 bits; the
// identity was checked for every premultiplied source, destination and weight. A block holding a
// channel above its pixel's alpha stops the kernel.
__attribute__((target("avx2"))) inline __m256i OverWeightedHalf(__m256i sp, __m256i dp, __m256i pv) {
  const __m256i c255 = _mm256_set1_epi16(255), c127 = _mm256_set1_epi16(127);
  const __m256i q = _mm256_mullo_epi16(AlphaLanes(sp), pv);
  const __m256i a = Div255Floor16(q);
  const __m256i b = _mm256_sub_epi16(q, _mm256_mullo_epi16(a, c255));
  const __m256i m = _mm256_add_epi16(_mm256_mullo_epi16(sp, pv), _mm256_mullo_epi16(_mm256_sub_epi16(c255, a), dp));
  const __m256i g = Div255Floor16(_mm256_add_epi16(_mm256_mullo_epi16(b, dp), c127));
  return Div255Floor16(_mm256_sub_epi16(_mm256_add_epi16(m, c127), g));
}

__attribute__((target("avx2"))) int OverWeightedAvx2(int w, const uint32_t* src, uint32_t* dst, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i pv = _mm256_set1_epi16(static_cast<short>(w));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) continue;
    const Wide sw = Unpack(s);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpgt_epi16(sw.lo, AlphaLanes(sw.lo)),
                                             _mm256_cmpgt_epi16(sw.hi, AlphaLanes(sw.hi)))) != 0)
      break;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const Wide dw = Unpack(d);
    const __m256i out = _mm256_packus_epi16(OverWeightedHalf(sw.lo, dw.lo, pv), OverWeightedHalf(sw.hi, dw.hi, pv));
    // A clear pixel keeps its destination: the rule gives it back whole for a premultiplied one.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(out, opaque));
  }
  return i;
}

// Weight 255 at any brightness (sprites under the tone's darkening pass): the general rule
// (sp x B x 255 + d x 255 x (255 - sa) + 32512) / 65025 is Div255(sp x B + d x (255 - sa)) exactly
// (no integer lies between x + 127.498 and x + 127.5), and with a premultiplied source (sp <= sa)
// the sum fits 16 bits; it is held to 65025 all the same. Every block; clear ones are skipped.
__attribute__((target("avx2"))) inline __m256i OverBrightHalf(__m256i sp, __m256i dp, __m256i bv, __m256i c255,
                                                               __m256i top) {
  const __m256i keep = _mm256_sub_epi16(c255, AlphaLanes(sp));
  const __m256i sum = _mm256_adds_epu16(_mm256_mullo_epi16(sp, bv), _mm256_mullo_epi16(dp, keep));
  return Div255x16(_mm256_min_epu16(sum, top));
}

__attribute__((target("avx2"))) int OverBrightAvx2(const int* bright, const uint32_t* src, uint32_t* dst, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i top = _mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(65025)));
  // Unpacked lanes run blue, green, red, alpha.
  const short r = static_cast<short>(bright[0]), g = static_cast<short>(bright[1]), b = static_cast<short>(bright[2]);
  const __m256i bv = _mm256_setr_epi16(b, g, r, 255, b, g, r, 255, b, g, r, 255, b, g, r, 255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero)) == -1) continue;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const Wide sw = Unpack(s), dw = Unpack(d);
    const __m256i lo = OverBrightHalf(sw.lo, dw.lo, bv, c255, top);
    const __m256i hi = OverBrightHalf(sw.hi, dw.hi, bv, c255, top);
    const __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  }
  return i;
}

// Additive (subtract false) or subtractive blend at parameter P: every block.
__attribute__((target("avx2"))) int AddSubFullAvx2(bool subtract, int param, const uint32_t* src, uint32_t* dst,
                                                   int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i rgbMask = _mm256_set1_epi32(0xFFFFFF);
  const __m256i pv = _mm256_set1_epi16(static_cast<short>(param));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i skip = _mm256_cmpeq_epi32(_mm256_and_si256(s, rgbMask), zero);
    if (_mm256_movemask_epi8(skip) == -1) continue;
    __m256i term = s;
    if (param != 255) {
      const Wide sw = Unpack(s);
      term = _mm256_packus_epi16(Div255x16(_mm256_mullo_epi16(sw.lo, pv)), Div255x16(_mm256_mullo_epi16(sw.hi, pv)));
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i r = subtract ? _mm256_subs_epu8(d, term) : _mm256_adds_epu8(d, term);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(_mm256_or_si256(r, opaque), d, skip));
  }
  return i;
}

// (y * w + 32512) / 65025 for the sixteen 16-bit lanes y (each at most 65025; w in every 32-bit lane)
// in 32-bit lanes, the even and the odd 16-bit lanes apart.
__attribute__((target("avx2"))) inline __m256i WeightedQuotient(__m256i y, __m256i w) {
  const __m256i half = _mm256_set1_epi32(32512);
  const __m256i even = Div65025Avx2(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(y, _mm256_set1_epi32(0xFFFF)), w), half));
  const __m256i odd = Div65025Avx2(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(y, 16), w), half));
  return _mm256_or_si256(even, _mm256_slli_epi32(odd, 16));
}

// Multiplicative blends at weight w (255 for mode 4). A block holding a channel above its pixel's
// alpha (no premultiplied pixel: the share would change sign) stops the kernel.
__attribute__((target("avx2"))) int MulFullAvx2(bool trans, int w, const uint32_t* src, uint32_t* dst, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i wv = _mm256_set1_epi32(w);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (!trans) s = _mm256_or_si256(s, opaque);  // the source counts as opaque, its colour as it is
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
    if (_mm256_movemask_epi8(clear) == -1) continue;
    const Wide sw = Unpack(s);
    const __m256i saLo = AlphaLanes(sw.lo), saHi = AlphaLanes(sw.hi);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpgt_epi16(sw.lo, saLo), _mm256_cmpgt_epi16(sw.hi, saHi))) != 0)
      break;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const Wide dw = Unpack(d);
    // y = d * (sa - s) <= 65025 per channel (the alpha lanes give 0 and are set opaque below).
    const __m256i yLo = _mm256_mullo_epi16(dw.lo, _mm256_sub_epi16(saLo, sw.lo));
    const __m256i yHi = _mm256_mullo_epi16(dw.hi, _mm256_sub_epi16(saHi, sw.hi));
    __m256i qLo, qHi;
    if (w == 255) {
      qLo = Div255x16(yLo);
      qHi = Div255x16(yHi);
    } else {
      qLo = WeightedQuotient(yLo, wv);
      qHi = WeightedQuotient(yHi, wv);
    }
    const __m256i out = _mm256_packus_epi16(_mm256_sub_epi16(dw.lo, qLo), _mm256_sub_epi16(dw.hi, qHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_blendv_epi8(_mm256_or_si256(out, opaque), d, trans ? clear : zero));
  }
  return i;
}
#endif

void LerpSpan(const uint32_t* src, bool constant, int w, uint32_t* dst, int n) {
  int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
  if (n >= 8 && HasAvx2Early()) i = LerpAvx2(src, constant, w, dst, n);
#endif
  for (; i < n; ++i) dst[i] = LerpPixel(constant ? src[0] : src[i], dst[i], static_cast<uint32_t>(w));
}


void OverSpan(const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n) {
  if (mask == nullptr) {
    if (Avx512Enabled()) {
      OverRowsAvx512(src, 0, dst, 0, n, 1);
      return;
    }
    int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
    if (n >= 8 && HasAvx2Early()) i = OverAvx2(src, dst, n);
#endif
#if defined(__SSE2__)
    // Four pixels at a time, the same arithmetic as Over() in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i c128 = _mm_set1_epi16(128);
    for (; i + 4 <= n; i += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i a = _mm_srli_epi32(s, 24);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, c255)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
        continue;
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
      __m128i ia = _mm_sub_epi32(c255, a);
      ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(ia, ia));
      __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(ia, ia));
      lo = _mm_add_epi16(lo, c128);
      hi = _mm_add_epi16(hi, c128);
      lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
      hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(_mm_packus_epi16(lo, hi), s));
    }
#endif
    for (; i < n; ++i) {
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
  if (mask == nullptr && Avx512Enabled()) {
    CopyOpaqueRowsAvx512(src, 0, dst, 0, n, 1);
    return;
  }
  if (mask == nullptr) {
    for (int i = 0; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
    return;
  }
  for (int i = 0; i < n; ++i)
    if (mask[i] == 0) dst[i] = src[i] | 0xFF000000u;
}

// Modes 0 and 1 with any parameter and brightness (fades, screen tone), opaque target:
// r = (sp * B * P + d * (65025 - sa * P)) / 65025, rounded; every term fits in 32 bits.
void OverGeneralSpan(const BlendParams& p, const uint32_t* src, uint32_t* dst, const uint8_t* mask,
                     int n) {
  const int weight = p.mode == 0 ? 255 : p.param;
  if (!p.trans && mask == nullptr && p.bright[0] == 255 && p.bright[1] == 255 && p.bright[2] == 255) {
    // An opaque source at full brightness (a fading screen): the rounded lerp in 16-bit lanes.
    LerpSpan(src, false, weight, dst, n);
    return;
  }
  const int k[3] = {p.bright[0] * weight, p.bright[1] * weight, p.bright[2] * weight};
  int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
  if (mask == nullptr && n >= 8 && HasAvx2Early()) {
    if (p.mode == 1 && p.trans && FullBright(p) && Avx512Enabled()) {
      // Sixteen pixels a step by the weighted rule, which covers clear and opaque pixels too, up to
      // the span's end; a step holding a pixel that is no premultiplied pixel by the general rule in
      // 32-bit lanes (one short of sixteen, below).
      while (i < n) {
        i += OverWeightedAvx512(weight, src + i, dst + i, n - i);
        if (i + 16 > n) break;
        i += BlendAvx2(0, p, src + i, dst + i, 16);
      }
    } else if (p.mode == 1 && p.trans && FullBright(p)) {
      // Runs of clear and opaque pixels by the rounded lerp, the blocks with partial alpha by the
      // weighted rule (a few at a time, as such pixels come in runs: soft edges, soft images), both
      // in 16-bit lanes; a block that is no premultiplied pixel in 32-bit lanes.
      while (i + 8 <= n) {
        i += OverOpaqueBlocksAvx2(weight, src + i, dst + i, n - i);
        const int rest = std::min((n - i) & ~7, 64);
        if (rest > 0) {
          const int done = OverWeightedAvx2(weight, src + i, dst + i, rest);
          i += done;
          if (done < rest) i += BlendAvx2(0, p, src + i, dst + i, 8);
        }
      }
    } else if (p.trans && weight == 255) {
      i = OverBrightAvx2(p.bright, src, dst, n);
    } else {
      i = BlendAvx2(0, p, src, dst, n);
    }
  }
#endif
  for (; i < n; ++i) {
    const uint32_t s = src[i];
    const int sa = p.trans ? static_cast<int>(s >> 24) : 255;
    if (sa == 0 || (mask != nullptr && mask[i] != 0)) continue;
    const uint32_t d = dst[i];
    const int keep = 65025 - sa * weight;
    const int r = (Ch(s, 16) * k[0] + Ch(d, 16) * keep + 32512) / 65025;
    const int g = (Ch(s, 8) * k[1] + Ch(d, 8) * keep + 32512) / 65025;
    const int b = (Ch(s, 0) * k[2] + Ch(d, 0) * keep + 32512) / 65025;
    dst[i] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  }
}

// Additive blend, opaque target.
void AddSpan(const BlendParams& p, const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n) {
  const int k[3] = {p.bright[0] * p.param, p.bright[1] * p.param, p.bright[2] * p.param};
  const bool plain = k[0] == 65025 && k[1] == 65025 && k[2] == 65025;
  int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
  // At full parameter and brightness the rounded term is the channel itself, so one kernel serves.
  if (mask == nullptr && FullBright(p) && Avx512Enabled()) {
    AddSubFullAvx512(false, p.param, src, dst, n);
    return;
  }
  if (mask == nullptr && n >= 8 && HasAvx2Early())
    i = FullBright(p) ? AddSubFullAvx2(false, p.param, src, dst, n) : BlendAvx2(2, p, src, dst, n);
#endif
  for (; i < n; ++i) {
    uint32_t s = src[i];
    if (!p.trans) s |= 0xFF000000u;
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

// Subtractive blend, opaque target.
void SubSpan(const BlendParams& p, const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n) {
  const int k[3] = {p.bright[0] * p.param, p.bright[1] * p.param, p.bright[2] * p.param};
  int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
  if (mask == nullptr && FullBright(p) && Avx512Enabled()) {
    AddSubFullAvx512(true, p.param, src, dst, n);
    return;
  }
  if (mask == nullptr && n >= 8 && HasAvx2Early())
    i = FullBright(p) ? AddSubFullAvx2(true, p.param, src, dst, n) : BlendAvx2(3, p, src, dst, n);
#endif
  for (; i < n; ++i) {
    uint32_t s = src[i];
    if ((s & 0xFFFFFFu) == 0 || (mask != nullptr && mask[i] != 0)) continue;
    const uint32_t d = dst[i];
    const int r = std::max(0, Ch(d, 16) - (Ch(s, 16) * k[0] + 32512) / 65025);
    const int g = std::max(0, Ch(d, 8) - (Ch(s, 8) * k[1] + 32512) / 65025);
    const int b = std::max(0, Ch(d, 0) - (Ch(s, 0) * k[2] + 32512) / 65025);
    dst[i] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  }
}

// Multiplicative blends 4 and 11, opaque target: d + d * P * (sp * B - 255 * sa) / (255^3).
void MulSpan(const BlendParams& p, const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n) {
  const int64_t weight = p.mode == 4 ? 255 : p.param;
  int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
  if (mask == nullptr && n >= 8 && HasAvx2Early()) {
    if (FullBright(p)) {
      // A block that is no premultiplied pixel goes through the general kernel.
      while (i + 8 <= n) {
        i += MulFullAvx2(p.trans, static_cast<int>(weight), src + i, dst + i, n - i);
        if (i + 8 <= n) i += MulAvx2(p, src + i, dst + i, 8);
      }
    } else {
      i = MulAvx2(p, src, dst, n);
    }
  }
#endif
  for (; i < n; ++i) {
    const uint32_t s = src[i];
    const int sa = p.trans ? static_cast<int>(s >> 24) : 255;
    if (sa == 0 || (mask != nullptr && mask[i] != 0)) continue;
    const uint32_t d = dst[i];
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      const int dc = Ch(d, shift);
      const int64_t num = int64_t(dc) * weight * (int64_t(Ch(s, shift)) * p.bright[c] - 255 * sa);
      const int r = dc + DivRound(num, kD2 * 255);
      out |= static_cast<uint32_t>(std::clamp(r, 0, 255)) << shift;
    }
    dst[i] = out;
  }
}

}  // namespace

bool CombineRows(const BlendParams& p, const uint32_t* src, int srcStride, uint32_t* dst, int dstStride, int n,
                 int rows) {
  if (!Avx512Enabled() || !PlainFullWeight(p)) return false;
  if (p.trans) {
    OverRowsAvx512(src, srcStride, dst, dstStride, n, rows);
  } else {
    CopyOpaqueRowsAvx512(src, srcStride, dst, dstStride, n, rows);
  }
  return true;
}

void CombineSpan(const BlendParams& p, const uint32_t* src, uint32_t* dst, const uint8_t* mask,
                 int n) {
  if (PlainFullWeight(p)) {
    if (!p.trans) {
      // Mode 1 at 255 with an opaque source is a copy as well.
      CopySpan(src, dst, mask, n);
    } else {
      OverSpan(src, dst, mask, n);
    }
    return;
  }
  if (!p.dstAlpha && (p.mode == 0 || p.mode == 1)) {
    OverGeneralSpan(p, src, dst, mask, n);
    return;
  }
  if (!p.dstAlpha && p.mode == 2) {
    AddSpan(p, src, dst, mask, n);
    return;
  }
  if (!p.dstAlpha && p.mode == 3) {
    SubSpan(p, src, dst, mask, n);  // alpha plays no part in subtraction
    return;
  }
  if (!p.dstAlpha && (p.mode == 4 || p.mode == 11)) {
    MulSpan(p, src, dst, mask, n);
    return;
  }
  int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
  if (!p.dstAlpha && p.mode == 10 && mask == nullptr && n >= 8 && HasAvx2Early()) i = BlendAvx2(10, p, src, dst, n);
#endif
  for (; i < n; ++i) {
    if (mask != nullptr && mask[i] != 0) continue;
    dst[i] = BlendPremultiplied(p, src[i], dst[i]);
  }
}

bool CombineConstant(const BlendParams& p, uint32_t src, uint32_t* dst, const uint8_t* mask, int n) {
  if (mask != nullptr || p.dstAlpha) return false;
  if (p.mode == 2 || p.mode == 3) {
    // The term added or taken per channel depends on the colour alone.
    if (p.mode == 2 && !p.trans) src |= 0xFF000000u;
    if ((src & 0xFFFFFFu) == 0) return true;
    uint32_t t = 0;
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      t |= static_cast<uint32_t>((Ch(src, shift) * p.bright[c] * p.param + 32512) / 65025) << shift;
    }
    int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
    if (n >= 8 && HasAvx2Early()) i = AddConstAvx2(t, p.mode == 3, dst, n);
#endif
    for (; i < n; ++i) {
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const int v = p.mode == 2 ? std::min(255, Ch(dst[i], shift) + Ch(t, shift)) : std::max(0, Ch(dst[i], shift) - Ch(t, shift));
        out |= static_cast<uint32_t>(v) << shift;
      }
      dst[i] = out;
    }
    return true;
  }
  if (p.mode != 0 && p.mode != 1) return false;
  if (p.bright[0] != 255 || p.bright[1] != 255 || p.bright[2] != 255) return false;
  const uint32_t sa = p.trans ? src >> 24 : 255;
  if (sa == 0) return true;
  if (sa != 255) return false;
  const int w = p.mode == 0 ? 255 : p.param;
  if (w >= 255) {
    std::fill(dst, dst + n, src | 0xFF000000u);
    return true;
  }
  LerpSpan(&src, true, w, dst, n);
  return true;
}

void RuleOverSpan(const uint32_t* src, const uint8_t* rule, const int32_t* opacity, int zeroBelow, int fullFrom,
                  uint32_t* dst, int n) {
  int i = 0;
#if defined(GFX_HAVE_AVX2_PATH)
  if (n >= 8 && HasAvx2Early()) i = RuleAvx2(src, rule, opacity, zeroBelow, fullFrom, dst, n);
#else
  (void)zeroBelow;
  (void)fullFrom;
#endif
  for (; i < n; ++i) {
    const uint32_t o = static_cast<uint32_t>(opacity[rule[i]]);
    if (o == 0) continue;
    dst[i] = o == 255 ? src[i] | 0xFF000000u : RulePixel(src[i] | 0xFF000000u, dst[i], o);
  }
}

namespace {

inline uint64_t Expand(uint32_t p) {
  return (p & 0x00FF00FFull) | (static_cast<uint64_t>(p & 0xFF00FF00u) << 24);
}
inline uint32_t Pack(uint64_t x) {
  return static_cast<uint32_t>(x & 0x00FF00FFu) | static_cast<uint32_t>((x >> 24) & 0xFF00FF00u);
}
constexpr uint64_t kLaneMask = 0x00FF00FF00FF00FFull;
constexpr uint64_t kLaneHalf = 0x0080008000800080ull;
inline uint64_t Lerp(uint64_t a, uint64_t b, uint32_t f) {
  return ((a * (256 - f) + b * f + kLaneHalf) >> 8) & kLaneMask;
}

inline int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline uint32_t Bilinear(const uint32_t* r0, const uint32_t* r1, int xa, int xb, uint32_t fx,
                         uint32_t fy) {
  const uint32_t p00 = r0[xa], p01 = r0[xb], p10 = r1[xa], p11 = r1[xb];
  if ((p00 | p01 | p10 | p11) == 0) return 0;
  if (p00 == p01 && p00 == p10 && p00 == p11) return p00;
  const uint64_t top = Lerp(Expand(p00), Expand(p01), fx);
  const uint64_t bottom = Lerp(Expand(p10), Expand(p11), fx);
  return Pack(Lerp(top, bottom, fy));
}

inline int Wrap(int v, int n) {
  v %= n;
  return v < 0 ? v + n : v;
}

}  // namespace

void FetchNearest(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                  int n) {
  const int wm = s.width - 1, hm = s.height - 1;
  if (dv == 0) {
    const uint32_t* row = s.pixels + static_cast<long>(ClampInt(v >> 16, 0, hm)) * s.stride;
    for (int i = 0; i < n; ++i, u += du) out[i] = row[ClampInt(u >> 16, 0, wm)];
    return;
  }
  for (int i = 0; i < n; ++i, u += du, v += dv)
    out[i] = s.pixels[static_cast<long>(ClampInt(v >> 16, 0, hm)) * s.stride + ClampInt(u >> 16, 0, wm)];
}

namespace {

#if defined(__SSE2__)
// Bilinear samples of pixels whose four texels all lie inside the image (so each texel pair is
// adjacent in memory). Same rounding as the scalar Lerp, in 16-bit lanes.
void BilinearInside(const uint32_t* pixels, long stride, int32_t u, int32_t v, int32_t du, int32_t dv,
                    uint32_t* out, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c128 = _mm_set1_epi16(128);
  // Weights: lanes 0-3 (the left or upper texel) get 256 - f, lanes 4-7 get f.
  const __m128i flip = _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1);
  const __m128i add = _mm_set_epi16(0, 0, 0, 0, 257, 257, 257, 257);
  for (int i = 0; i < n; ++i, u += du, v += dv) {
    const uint32_t* r0 = pixels + (v >> 16) * stride + (u >> 16);
    const __m128i t0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
    const __m128i t1 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + stride)), zero);
    const short fx = static_cast<short>((static_cast<uint32_t>(u) >> 8) & 0xFF);
    const short fy = static_cast<short>((static_cast<uint32_t>(v) >> 8) & 0xFF);
    const __m128i wx = _mm_add_epi16(_mm_xor_si128(_mm_set1_epi16(fx), flip), add);
    const __m128i wy = _mm_add_epi16(_mm_xor_si128(_mm_set1_epi16(fy), flip), add);
    __m128i a = _mm_mullo_epi16(t0, wx);
    __m128i b = _mm_mullo_epi16(t1, wx);
    a = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, _mm_srli_si128(a, 8)), c128), 8);
    b = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(b, _mm_srli_si128(b, 8)), c128), 8);
    __m128i t = _mm_mullo_epi16(_mm_unpacklo_epi64(a, b), wy);
    t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_si128(t, 8)), c128), 8);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(t, t)));
  }
}
#endif

#if defined(GFX_HAVE_AVX2_PATH)
// Eight bilinear samples at a time where the processor has AVX2: the four texels of each sample are
// gathered with clamped indices, then blended as two 16-bit channels per 32-bit lane (red and blue,
// alpha and green), the same arithmetic as the scalar Lerp. Returns how many samples it produced
// (a multiple of 8).
__attribute__((target("avx2"))) inline __m256i LerpAvx2(__m256i a, __m256i b, __m256i wa,
                                                         __m256i wb) {
  const __m256i sum = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)),
      _mm256_set1_epi32(0x00800080));
  return _mm256_and_si256(_mm256_srli_epi16(sum, 8), _mm256_set1_epi32(0x00FF00FF));
}

__attribute__((target("avx2"))) int BilinearAvx2(const uint32_t* pixels, int stride, int wm, int hm,
                                                 int32_t u, int32_t v, int32_t du, int32_t dv,
                                                 uint32_t* out, int n) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lane, _mm256_set1_epi32(du)));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dv)));
  const __m256i du8 = _mm256_set1_epi32(du * 8), dv8 = _mm256_set1_epi32(dv * 8);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wmax = _mm256_set1_epi32(wm), hmax = _mm256_set1_epi32(hm);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i strideV = _mm256_set1_epi32(stride);
  const __m256i lowMask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i c256 = _mm256_set1_epi32(0x01000100);
  const __m256i fracMask = _mm256_set1_epi32(0xFF);
  const int* base = reinterpret_cast<const int*>(pixels);
  int done = 0;
  if (wm < 1) return 0;  // pairs need two columns
  for (; done + 8 <= n; done += 8) {
    const __m256i x0 = _mm256_srai_epi32(uu, 16), y0 = _mm256_srai_epi32(vv, 16);
    const __m256i ya = _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(y0, zero), hmax), strideV);
    const __m256i yb = _mm256_mullo_epi32(
        _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y0, one), zero), hmax), strideV);
    __m256i fx = _mm256_and_si256(_mm256_srli_epi32(uu, 8), fracMask);
    // Texel pairs are read as one 64-bit load from column xa = clamp(x0, 0, wm - 1). Left of the
    // image x0 < 0 reads (0, 1) with weight 0 on the second; at or past the right edge it reads
    // (wm - 1, wm) with all the weight (256) on the second: the clamped texels exactly.
    const __m256i wm1 = _mm256_sub_epi32(wmax, one);
    const __m256i xa = _mm256_min_epi32(_mm256_max_epi32(x0, zero), wm1);
    fx = _mm256_andnot_si256(_mm256_cmpgt_epi32(zero, x0), fx);
    fx = _mm256_blendv_epi8(fx, _mm256_set1_epi32(256), _mm256_cmpgt_epi32(x0, wm1));
    const __m256i i0 = _mm256_add_epi32(ya, xa), i1 = _mm256_add_epi32(yb, xa);
    const long long* base64 = reinterpret_cast<const long long*>(base);
    // Pairs of pixels 0-3 and 4-7 of each row, as [p0 p1] 64-bit elements.
    const __m256i r0a = _mm256_i32gather_epi64(base64, _mm256_castsi256_si128(i0), 4);
    const __m256i r0b = _mm256_i32gather_epi64(base64, _mm256_extracti128_si256(i0, 1), 4);
    const __m256i r1a = _mm256_i32gather_epi64(base64, _mm256_castsi256_si128(i1), 4);
    const __m256i r1b = _mm256_i32gather_epi64(base64, _mm256_extracti128_si256(i1, 1), 4);
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i s0a = _mm256_permutevar8x32_epi32(r0a, split), s0b = _mm256_permutevar8x32_epi32(r0b, split);
    const __m256i s1a = _mm256_permutevar8x32_epi32(r1a, split), s1b = _mm256_permutevar8x32_epi32(r1b, split);
    const __m256i p00 = _mm256_permute2x128_si256(s0a, s0b, 0x20);
    const __m256i p01 = _mm256_permute2x128_si256(s0a, s0b, 0x31);
    const __m256i p10 = _mm256_permute2x128_si256(s1a, s1b, 0x20);
    const __m256i p11 = _mm256_permute2x128_si256(s1a, s1b, 0x31);
    // Weights repeated in both 16-bit halves of each lane.
    __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vv, 8), fracMask);
    fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
    fy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
    const __m256i gx = _mm256_sub_epi16(c256, fx), gy = _mm256_sub_epi16(c256, fy);
    const __m256i topRb = LerpAvx2(_mm256_and_si256(p00, lowMask), _mm256_and_si256(p01, lowMask), gx, fx);
    const __m256i topAg = LerpAvx2(_mm256_and_si256(_mm256_srli_epi32(p00, 8), lowMask),
                               _mm256_and_si256(_mm256_srli_epi32(p01, 8), lowMask), gx, fx);
    const __m256i botRb = LerpAvx2(_mm256_and_si256(p10, lowMask), _mm256_and_si256(p11, lowMask), gx, fx);
    const __m256i botAg = LerpAvx2(_mm256_and_si256(_mm256_srli_epi32(p10, 8), lowMask),
                               _mm256_and_si256(_mm256_srli_epi32(p11, 8), lowMask), gx, fx);
    const __m256i rb = LerpAvx2(topRb, botRb, gy, fy);
    const __m256i ag = LerpAvx2(topAg, botAg, gy, fy);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done),
                        _mm256_or_si256(rb, _mm256_slli_epi32(ag, 8)));
    uu = _mm256_add_epi32(uu, du8);
    vv = _mm256_add_epi32(vv, dv8);
  }
  return done;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

bool Inside(int32_t u, int32_t v, int wm, int hm) {
  const int x0 = u >> 16, y0 = v >> 16;
  return x0 >= 0 && x0 < wm && y0 >= 0 && y0 < hm;
}

}  // namespace

void FetchBilinear(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                   int n) {
  const int wm = s.width - 1, hm = s.height - 1;
  const uint32_t* pixels = s.pixels;
  const long stride = s.stride;
  u -= 32768;
  v -= 32768;
#if defined(GFX_HAVE_AVX2_PATH)
  if (wm >= 1 && Avx512Enabled()) {
    BilinearAvx512(pixels, static_cast<int>(stride), wm, hm, u, v, du, dv, out, n);
    return;
  }
  if (n >= 8 && wm >= 1 && HasAvx2()) {
    const int done = BilinearAvx2(pixels, static_cast<int>(stride), wm, hm, u, v, du, dv, out, n);
    const int rest = n - done;
    if (rest > 0) {
      // The last few: eight samples into a scratch block (stepping back is exact: the span was
      // at least eight long), keeping only the ones wanted.
      uint32_t block[8];
      const int32_t bu = u + du * (n - 8), bv = v + dv * (n - 8);
      BilinearAvx2(pixels, static_cast<int>(stride), wm, hm, bu, bv, du, dv, block, 8);
      std::copy(block + 8 - rest, block + 8, out + done);
    }
    return;
  }
#endif
#if defined(__SSE2__)
  // The sample points lie on a line, so when both ends are inside, every point between is.
  if (n > 0 && Inside(u, v, wm, hm) &&
      Inside(static_cast<int32_t>(u + int64_t(du) * (n - 1)), static_cast<int32_t>(v + int64_t(dv) * (n - 1)),
             wm, hm)) {
    BilinearInside(pixels, stride, u, v, du, dv, out, n);
    return;
  }
#endif
  for (int i = 0; i < n; ++i, u += du, v += dv) {
    const int x0 = u >> 16, y0 = v >> 16;
    const uint32_t fx = (static_cast<uint32_t>(u) >> 8) & 0xFF;
    const uint32_t fy = (static_cast<uint32_t>(v) >> 8) & 0xFF;
#if defined(__SSE2__)
    if (x0 >= 0 && x0 < wm && y0 >= 0 && y0 < hm) {
      BilinearInside(pixels, stride, u, v, du, dv, out + i, 1);
      continue;
    }
#endif
    const int xa = ClampInt(x0, 0, wm), xb = ClampInt(x0 + 1, 0, wm);
    const uint32_t* r0 = pixels + ClampInt(y0, 0, hm) * stride;
    const uint32_t* r1 = pixels + ClampInt(y0 + 1, 0, hm) * stride;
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
    const int xa = Wrap(x0, s.width), xb = Wrap(x0 + 1, s.width);
    const uint32_t* r0 = s.pixels + static_cast<long>(Wrap(y0, s.height)) * s.stride;
    const uint32_t* r1 = s.pixels + static_cast<long>(Wrap(y0 + 1, s.height)) * s.stride;
    out[i] = Bilinear(r0, r1, xa, xb, fx, fy);
  }
}

}  // namespace gfx
