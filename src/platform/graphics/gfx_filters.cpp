#include "platform/graphics/gfx_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/graphics/gfx_bands.h"
#include "platform/graphics/gfx_reference.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GFX_FILTERS_AVX2 1
#endif

namespace gfx {
namespace {

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Applies a table to the straight colour of every pixel, keeping alpha.
void ApplyTable(const PixelView& v, const uint8_t table[3][256]) {
  for (int y = 0; y < v.height; ++y) {
    uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    for (int x = 0; x < v.width; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      if (a == 0) continue;
      if (a == 255) {
        row[x] = 0xFF000000u | (uint32_t(table[0][Ch(p, 16)]) << 16) |
                 (uint32_t(table[1][Ch(p, 8)]) << 8) | table[2][Ch(p, 0)];
        continue;
      }
      StraightPixel s = Unpremultiply(p);
      s.r = table[0][s.r];
      s.g = table[1][s.g];
      s.b = table[2][s.b];
      row[x] = Premultiply(s);
    }
  }
}

}  // namespace

void FilterInvert(const PixelView& v) {
  for (int y = 0; y < v.height; ++y) {
    uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    for (int x = 0; x < v.width; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // In premultiplied form 255 - c becomes a - c exactly.
      row[x] = (a << 24) | ((a - Ch(p, 16)) << 16) | ((a - Ch(p, 8)) << 8) | (a - Ch(p, 0));
    }
  }
}

void FilterLevels(const PixelView& v, int inMin, int inMax, int gamma, int outMin, int outMax) {
  inMin = std::clamp(inMin, 0, 255);
  inMax = std::clamp(inMax, 0, 255);
  outMin = std::clamp(outMin, 0, 255);
  outMax = std::clamp(outMax, 0, 255);
  if (gamma <= 0) gamma = 100;
  uint8_t table[3][256];
  for (int c = 0; c < 256; ++c) {
    double t;
    if (inMax <= inMin) {
      t = c >= inMin ? 1.0 : 0.0;
    } else {
      t = std::clamp((c - inMin) / double(inMax - inMin), 0.0, 1.0);
    }
    t = std::pow(t, 100.0 / gamma);
    const int out = static_cast<int>(std::floor(outMin + (outMax - outMin) * t + 0.5));
    table[0][c] = table[1][c] = table[2][c] = static_cast<uint8_t>(std::clamp(out, 0, 255));
  }
  ApplyTable(v, table);
}

namespace {

bool vectorPaths = true;

// Bands thinner than this are not worth waking the threads for (small pictures filter inline).
constexpr int kMinBandRows = 32;

struct HsbParams {
  int mode;
  double hue;  // the vector path's mode 1: already wrapped into 0..360 as the reference wraps it
  double satFactor;
  int brightness;
};

uint32_t HsbPixel(uint32_t p, const HsbParams& q) {
  if ((p >> 24) == 0) return p;
  return Premultiply(ReferenceHsb(Unpremultiply(p), q.mode, static_cast<int>(q.hue), q.satFactor, q.brightness));
}

#if defined(GFX_FILTERS_AVX2)
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// c / 255.0 for every channel value, the first step of the reference.
struct UnitTable {
  double v[256];
  UnitTable() {
    for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
  }
};
const UnitTable kUnit;

// Four opaque pixels through exactly the reference's double operations, four lanes at a time: the
// same divisions, products and sums in the same order (no fused multiply-add: the target has none),
// so every pixel equals the reference's. fmod is replaced where the result is provably the same:
// fmod(t, 6) for t in 5..7, fmod(h, 360) for h in -360..720 and fmod(hp, 2) for hp in 0..6 are each
// one exact subtraction. Mode 0 therefore takes hue shifts of -360..360 only (the callers check).
__attribute__((target("avx2"))) __m128i Hsb4Avx2(__m128i px, const HsbParams& q) {
  const __m128i m255 = _mm_set1_epi32(255);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d r = _mm256_mask_i32gather_pd(zero, kUnit.v, _mm_and_si128(_mm_srli_epi32(px, 16), m255), all, 8);
  const __m256d g = _mm256_mask_i32gather_pd(zero, kUnit.v, _mm_and_si128(_mm_srli_epi32(px, 8), m255), all, 8);
  const __m256d b = _mm256_mask_i32gather_pd(zero, kUnit.v, _mm_and_si128(px, m255), all, 8);
  const __m256d c6 = _mm256_set1_pd(6.0), c60 = _mm256_set1_pd(60.0), c360 = _mm256_set1_pd(360.0);
  const __m256d mx = _mm256_max_pd(r, _mm256_max_pd(g, b));
  const __m256d mn = _mm256_min_pd(r, _mm256_min_pd(g, b));
  const __m256d delta = _mm256_sub_pd(mx, mn);
  const __m256d isR = _mm256_cmp_pd(mx, r, _CMP_EQ_OQ), isG = _mm256_cmp_pd(mx, g, _CMP_EQ_OQ);
  // The numerator and offset of the largest channel (red before green before blue), one division.
  const __m256d num =
      _mm256_blendv_pd(_mm256_blendv_pd(_mm256_sub_pd(r, g), _mm256_sub_pd(b, r), isG), _mm256_sub_pd(g, b), isR);
  const __m256d off = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_set1_pd(4.0), _mm256_set1_pd(2.0), isG), c6, isR);
  __m256d t = _mm256_add_pd(_mm256_div_pd(num, delta), off);
  t = _mm256_blendv_pd(t, _mm256_sub_pd(t, c6), _mm256_and_pd(isR, _mm256_cmp_pd(t, c6, _CMP_GE_OQ)));
  __m256d h = _mm256_mul_pd(c60, t);
  const __m256d hue = _mm256_set1_pd(q.hue);
  h = q.mode == 1 ? hue : _mm256_add_pd(h, hue);
  h = _mm256_and_pd(h, _mm256_cmp_pd(delta, zero, _CMP_GT_OQ));  // grey: hue 0
  if (q.mode != 1) {
    h = _mm256_blendv_pd(h, _mm256_sub_pd(h, c360), _mm256_cmp_pd(h, c360, _CMP_GE_OQ));
    h = _mm256_blendv_pd(h, _mm256_add_pd(h, c360), _mm256_cmp_pd(h, _mm256_set1_pd(-360.0), _CMP_LE_OQ));
    h = _mm256_blendv_pd(h, _mm256_add_pd(h, c360), _mm256_cmp_pd(h, zero, _CMP_LT_OQ));
  }
  __m256d sat = _mm256_and_pd(_mm256_div_pd(delta, mx), _mm256_cmp_pd(mx, zero, _CMP_GT_OQ));
  sat = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(sat, _mm256_set1_pd(q.satFactor)), zero), one);
  const __m256d cc = _mm256_mul_pd(mx, sat);
  const __m256d hp = _mm256_div_pd(h, c60);
  const __m256d fm =
      _mm256_sub_pd(hp, _mm256_mul_pd(_mm256_set1_pd(2.0), _mm256_floor_pd(_mm256_mul_pd(hp, _mm256_set1_pd(0.5)))));
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
  const __m256d xx = _mm256_mul_pd(cc, _mm256_sub_pd(one, _mm256_and_pd(_mm256_sub_pd(fm, one), absMask)));
  __m256d sector = _mm256_floor_pd(hp);
  sector = _mm256_andnot_pd(_mm256_cmp_pd(sector, c6, _CMP_EQ_OQ), sector);  // 6 counts as 0
  const __m256d s0 = _mm256_cmp_pd(sector, zero, _CMP_EQ_OQ);
  const __m256d s1 = _mm256_cmp_pd(sector, one, _CMP_EQ_OQ);
  const __m256d s2 = _mm256_cmp_pd(sector, _mm256_set1_pd(2.0), _CMP_EQ_OQ);
  const __m256d s3 = _mm256_cmp_pd(sector, _mm256_set1_pd(3.0), _CMP_EQ_OQ);
  const __m256d s4 = _mm256_cmp_pd(sector, _mm256_set1_pd(4.0), _CMP_EQ_OQ);
  __m256d rr = cc, gg = zero, bb = xx;  // sector 5
  rr = _mm256_blendv_pd(rr, xx, s4);
  bb = _mm256_blendv_pd(bb, cc, s4);
  rr = _mm256_blendv_pd(rr, zero, s3);
  gg = _mm256_blendv_pd(gg, xx, s3);
  bb = _mm256_blendv_pd(bb, cc, s3);
  rr = _mm256_blendv_pd(rr, zero, s2);
  gg = _mm256_blendv_pd(gg, cc, s2);
  bb = _mm256_blendv_pd(bb, xx, s2);
  rr = _mm256_blendv_pd(rr, xx, s1);
  gg = _mm256_blendv_pd(gg, cc, s1);
  bb = _mm256_blendv_pd(bb, zero, s1);
  rr = _mm256_blendv_pd(rr, cc, s0);
  gg = _mm256_blendv_pd(gg, xx, s0);
  bb = _mm256_blendv_pd(bb, zero, s0);
  const __m256d m = _mm256_sub_pd(mx, cc);
  const __m256d c255 = _mm256_set1_pd(255.0), half = _mm256_set1_pd(0.5);
  const __m256d out[3] = {_mm256_mul_pd(_mm256_add_pd(rr, m), c255), _mm256_mul_pd(_mm256_add_pd(gg, m), c255),
                          _mm256_mul_pd(_mm256_add_pd(bb, m), c255)};
  __m128i result = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int k = 0; k < 3; ++k) {
    __m256d c = out[k];
    if (q.brightness < 0) {
      c = _mm256_div_pd(_mm256_mul_pd(c, _mm256_set1_pd(255 + q.brightness)), c255);
    } else if (q.brightness > 0) {
      c = _mm256_add_pd(c, _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(c255, c), _mm256_set1_pd(q.brightness)), c255));
    }
    c = _mm256_min_pd(_mm256_max_pd(_mm256_floor_pd(_mm256_add_pd(c, half)), zero), c255);
    result = _mm_or_si128(result, _mm_slli_epi32(_mm256_cvttpd_epi32(c), 16 - 8 * k));
  }
  return result;
}

// The row in groups of four: groups of opaque pixels through the vector kernel, a group equal to the
// one before it takes that one's result (flat areas cost a compare), others pixel by pixel. Returns
// the number of pixels done.
__attribute__((target("avx2"))) int HsbRowAvx2(uint32_t* row, int n, const HsbParams& q, const HsbParams& scalar) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  __m128i lastIn = _mm_setzero_si128(), lastOut = _mm_setzero_si128();
  bool haveLast = false;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    if (haveLast && _mm_movemask_epi8(_mm_cmpeq_epi32(px, lastIn)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), lastOut);
      continue;
    }
    __m128i res;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, opaque), opaque)) == 0xFFFF) {
      res = Hsb4Avx2(px, q);
    } else {
      alignas(16) uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), px);
      for (uint32_t& p : lanes) p = HsbPixel(p, scalar);
      res = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), res);
    lastIn = px;
    lastOut = res;
    haveLast = true;
  }
  return i;
}
#endif

}  // namespace

void SetFilterVectorPaths(bool enabled) { vectorPaths = enabled; }

void FilterHsb(const PixelView& v, int mode, int hue, int saturation, int brightness) {
  brightness = std::clamp(brightness, -255, 255);
  if (saturation < -255) saturation = -255;
  if (mode == 0 && hue % 360 == 0 && saturation == 0 && brightness == 0) return;
  const HsbParams scalar{mode, static_cast<double>(hue), (255.0 + saturation) / 255.0, brightness};
#if defined(GFX_FILTERS_AVX2)
  const bool vector = vectorPaths && HasAvx2() && (mode == 1 || (hue >= -360 && hue <= 360));
  HsbParams fast = scalar;
  if (mode == 1) {
    fast.hue = std::fmod(static_cast<double>(hue), 360.0);
    if (fast.hue < 0) fast.hue += 360.0;
  }
#endif
  // Rows are worked on apart, in bands on the compositor's threads.
  BandsForRows(v.height, kMinBandRows, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
      int x = 0;
#if defined(GFX_FILTERS_AVX2)
      if (vector) x = HsbRowAvx2(row, v.width, fast, scalar);
#endif
      for (; x < v.width; ++x) row[x] = HsbPixel(row[x], scalar);
    }
  });
}

namespace {

// out[i] = sum over k of weights[k] * taps[k][i], per channel, rounded from 15 fractional bits.
// taps holds 2 * radius + 1 pointers (an even count is padded with a zero-weight tap by the caller).
#if defined(GFX_FILTERS_AVX2)
// The SSE2 loop below eight pixels at a time: the same integer sums, so the same bytes.
__attribute__((target("avx2"))) int BlurLineAvx2(const uint32_t* const* taps, const int16_t* weights, int count,
                                                 uint32_t* out, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i round = _mm256_set1_epi32(16384);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i acc[4] = {round, round, round, round};
    for (int k = 0; k < count; k += 2) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps[k] + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps[k + 1] + i));
      const __m256i w = _mm256_set1_epi32((int32_t(uint16_t(weights[k + 1])) << 16) | uint16_t(weights[k]));
      const __m256i alo = _mm256_unpacklo_epi8(a, zero), ahi = _mm256_unpackhi_epi8(a, zero);
      const __m256i blo = _mm256_unpacklo_epi8(b, zero), bhi = _mm256_unpackhi_epi8(b, zero);
      acc[0] = _mm256_add_epi32(acc[0], _mm256_madd_epi16(_mm256_unpacklo_epi16(alo, blo), w));
      acc[1] = _mm256_add_epi32(acc[1], _mm256_madd_epi16(_mm256_unpackhi_epi16(alo, blo), w));
      acc[2] = _mm256_add_epi32(acc[2], _mm256_madd_epi16(_mm256_unpacklo_epi16(ahi, bhi), w));
      acc[3] = _mm256_add_epi32(acc[3], _mm256_madd_epi16(_mm256_unpackhi_epi16(ahi, bhi), w));
    }
    for (__m256i& v : acc) v = _mm256_srai_epi32(v, 15);
    // The unpacks and packs work within each 128-bit half, so each half holds its own four pixels.
    const __m256i lo = _mm256_packs_epi32(acc[0], acc[1]);
    const __m256i hi = _mm256_packs_epi32(acc[2], acc[3]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}
#endif

void BlurLine(const uint32_t* const* taps, const int16_t* weights, int count, uint32_t* out, int n) {
  int i = 0;
#if defined(GFX_FILTERS_AVX2)
  if (vectorPaths && HasAvx2()) i = BlurLineAvx2(taps, weights, count, out, n);
#endif
#if defined(__SSE2__)
  if (vectorPaths) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(16384);
    for (; i + 4 <= n; i += 4) {
      __m128i acc[4] = {round, round, round, round};
      for (int k = 0; k < count; k += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[k] + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[k + 1] + i));
        const __m128i w = _mm_set1_epi32((int32_t(uint16_t(weights[k + 1])) << 16) | uint16_t(weights[k]));
        const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
        const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
        acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w));
        acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w));
        acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w));
        acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w));
      }
      for (__m128i& v : acc) v = _mm_srai_epi32(v, 15);
      const __m128i lo = _mm_packs_epi32(acc[0], acc[1]);
      const __m128i hi = _mm_packs_epi32(acc[2], acc[3]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; i < n; ++i) {
    int32_t acc[4] = {16384, 16384, 16384, 16384};
    for (int k = 0; k < count; ++k) {
      const uint32_t p = taps[k][i];
      for (int c = 0; c < 4; ++c) acc[c] += int32_t((p >> (8 * c)) & 0xFF) * weights[k];
    }
    uint32_t px = 0;
    for (int c = 0; c < 4; ++c) px |= uint32_t(std::clamp(acc[c] >> 15, 0, 255)) << (8 * c);
    out[i] = px;
  }
}

}  // namespace

void FilterGaussian(const PixelView& v, int pixelWidth, int strength) {
  if (strength <= 0 || pixelWidth <= 0 || v.width <= 0 || v.height <= 0) return;
  const int radius = std::clamp(pixelWidth / 2, 1, 16);
  const double sigma = strength / 100.0;
  std::vector<double> real(static_cast<size_t>(radius) + 1);
  double sum = 0;
  for (int i = 0; i <= radius; ++i) {
    real[i] = std::exp(-(i * i) / (2.0 * sigma * sigma));
    sum += i == 0 ? real[i] : 2 * real[i];
  }
  // Integer weights summing to exactly 32768, so a flat area stays flat.
  std::vector<int> half(static_cast<size_t>(radius) + 1);
  int total = 0;
  for (int i = 0; i <= radius; ++i) {
    half[i] = static_cast<int>(std::floor(real[i] / sum * 32768.0 + 0.5));
    total += i == 0 ? half[i] : 2 * half[i];
  }
  half[0] += 32768 - total;
  if (half[0] >= 32767) return;  // too weak to move any weight off the centre: nothing changes
  const int count = 2 * radius + 1;
  std::vector<int16_t> weights(static_cast<size_t>(count) + 1, 0);  // + a zero tap: an even count
  for (int k = -radius; k <= radius; ++k) weights[k + radius] = static_cast<int16_t>(half[std::abs(k)]);
  const int taps = count + 1;

  // Horizontal pass into tmp, through a line padded with copies of its edge pixels; then the vertical
  // pass, rows clamped at the edges, straight back into the image. Each pass in bands of rows on the
  // compositor's threads, each band with its own line and tap pointers.
  const int w = v.width, h = v.height;
  // Scratch kept between calls: a screen filter runs every frame.
  thread_local std::vector<uint32_t> tmp;
  if (tmp.size() < static_cast<size_t>(w) * h) tmp.resize(static_cast<size_t>(w) * h);
  uint32_t* const between = tmp.data();
  BandsForRows(h, kMinBandRows, [&](int y0, int y1) {
    std::vector<uint32_t> line(static_cast<size_t>(w) + 2 * radius + 1);
    std::vector<const uint32_t*> ptr(static_cast<size_t>(taps));
    for (int y = y0; y < y1; ++y) {
      const uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
      for (int i = 0; i < radius; ++i) {
        line[i] = row[0];
        line[radius + w + i] = row[w - 1];
      }
      line[2 * radius + w] = row[w - 1];
      std::copy(row, row + w, line.begin() + radius);
      for (int k = 0; k < taps; ++k) ptr[k] = line.data() + std::min(k, count - 1);
      BlurLine(ptr.data(), weights.data(), taps, between + static_cast<long>(y) * w, w);
    }
  });
  BandsForRows(h, kMinBandRows, [&](int y0, int y1) {
    std::vector<uint32_t> b(static_cast<size_t>(w));
    std::vector<const uint32_t*> ptr(static_cast<size_t>(taps));
    for (int y = y0; y < y1; ++y) {
      for (int k = 0; k < taps; ++k) {
        const int sy = std::clamp(y + std::min(k, count - 1) - radius, 0, h - 1);
        ptr[k] = between + static_cast<long>(sy) * w;
      }
      BlurLine(ptr.data(), weights.data(), taps, b.data(), w);
      uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
      for (int x = 0; x < w; ++x) {
        const uint32_t a = row[x] >> 24;
        const uint32_t ba = b[x] >> 24;
        if (a == 255 && ba == 255) {
          row[x] = b[x];
          continue;
        }
        // Keep the pixel's own alpha; the colour is the blurred straight colour.
        uint32_t out = a << 24;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t c = ba == 0 ? 0 : std::min(a, (Ch(b[x], shift) * a + ba / 2) / ba);
          out |= c << shift;
        }
        row[x] = out;
      }
    }
  });
}

}  // namespace gfx
