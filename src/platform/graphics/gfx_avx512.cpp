// GCC 12's AVX-512 headers pass an undefined vector as the merge source of the unmasked forms, which
// its own uninitialised-use check then reports inside the headers. The check is off for this file
// only, before the headers come in.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "platform/graphics/gfx_avx512.h"

#include <atomic>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GFX_HAVE_AVX512_PATH 1
#endif

namespace gfx {
namespace {

std::atomic<bool> enabledForTests{true};

}  // namespace

#if defined(GFX_HAVE_AVX512_PATH)

bool Avx512Enabled() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl");
  return has && enabledForTests.load(std::memory_order_relaxed);
}

namespace {

#define GFX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// (a * (256 - f) + b * f + 128) >> 8 on 16-bit lanes of 0..255, with w = f * 128 (f < 256): the
// same as a + (((b - a) * f + 128) >> 8), and the rounded high half of (b - a) * w is exactly that
// shifted term.
GFX_AVX512 inline __m512i Lerp(__m512i a, __m512i b, __m512i w) {
  return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), w));
}

// s plus d * (255 - alpha) / 255, rounded per channel, with ia = 255 - alpha in both 16-bit halves of
// each lane: premultiplied "over". For the products here, at most 255 * 255, (x + 128) * 257 >> 16
// is that rounded division.
GFX_AVX512 inline __m512i OverOnto(__m512i s, __m512i ia, __m512i d) {
  const __m512i lowMask = _mm512_set1_epi32(0x00FF00FF);
  const __m512i c128 = _mm512_set1_epi16(128), c257 = _mm512_set1_epi16(257);
  const __m512i rb = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(d, lowMask), ia), c128), c257);
  const __m512i ag = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(d, 8), ia), c128), c257);
  return _mm512_add_epi8(_mm512_or_si512(rb, _mm512_slli_epi16(ag, 8)), s);
}

// The pixels of p under `keep`, the others zero; a full mask is a plain load. This processor's
// prefetchers pass over masked loads, which then wait for memory on every step of a long row: masks
// are kept for a row's last step.
GFX_AVX512 inline __m512i LoadPart(const uint32_t* p, __mmask16 keep) {
  return keep == 0xFFFF ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(keep, p);
}

// Stores the pixels of v under `keep`; a full mask is a plain store.
GFX_AVX512 inline void StorePart(uint32_t* p, __mmask16 keep, __m512i v) {
  if (keep == 0xFFFF) {
    _mm512_storeu_si512(p, v);
  } else {
    _mm512_mask_storeu_epi32(p, keep, v);
  }
}

// The lanes of a step at i of a span of n: all, or those up to the end.
inline __mmask16 StepMask(int i, int n) {
  return n - i >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (n - i)) - 1);
}

// The loop-invariant vectors of a run of spans with one step (du, dv).
struct Steps {
  __m512i du, dv;            // the step, per lane
  __m512i laneDu, laneDv;    // lane * step
  __m512i du16, dv16;        // sixteen steps, wrapping like the lanes do
  __m512i fracDu16, fracDv16;  // sixteen steps of the fraction, in both 16-bit halves
};

GFX_AVX512 inline Steps MakeSteps(int32_t du, int32_t dv) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i halves = _mm512_set1_epi32(0x00010001);
  Steps s;
  s.du = _mm512_set1_epi32(du);
  s.dv = _mm512_set1_epi32(dv);
  s.laneDu = _mm512_mullo_epi32(lane, s.du);
  s.laneDv = _mm512_mullo_epi32(lane, s.dv);
  s.du16 = _mm512_slli_epi32(s.du, 4);
  s.dv16 = _mm512_slli_epi32(s.dv, 4);
  s.fracDu16 = _mm512_mullo_epi32(_mm512_and_si512(s.du16, _mm512_set1_epi32(0xFFFF)), halves);
  s.fracDv16 = _mm512_mullo_epi32(_mm512_and_si512(s.dv16, _mm512_set1_epi32(0xFFFF)), halves);
  return s;
}

// Sixteen samples per step, the same results as the eight-wide kernel: the four texels of each sample
// are gathered as two pairs with clamped indices, then blended as two 16-bit channels per 32-bit lane
// (red and blue, alpha and green). The last step's extra lanes read clamped texels and are not
// stored. With kOver the samples are drawn "over" dst (OverSpan's arithmetic) instead of being
// stored; a step whose texels are all clear leaves dst alone, as "over" would, and a step whose
// samples are all opaque is a copy.
template <bool kOver>
GFX_AVX512 inline void BilinearSpan(const uint32_t* pixels, int stride, int wm, int hm, const Steps& st,
                                    int32_t u, int32_t v, uint32_t* out, int n) {
  __m512i uu = _mm512_add_epi32(_mm512_set1_epi32(u), st.laneDu);
  __m512i vv = _mm512_add_epi32(_mm512_set1_epi32(v), st.laneDv);
  // The fractions of u and v (their low 16 bits) in both 16-bit halves of each lane, stepped on their
  // own: 16-bit lanes wrap exactly as the low bits of the sums do.
  const __m512i halves = _mm512_set1_epi32(0x00010001);
  __m512i fu = _mm512_mullo_epi32(_mm512_and_si512(uu, _mm512_set1_epi32(0xFFFF)), halves);
  __m512i fv = _mm512_mullo_epi32(_mm512_and_si512(vv, _mm512_set1_epi32(0xFFFF)), halves);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i hmax = _mm512_set1_epi32(hm), wm1 = _mm512_set1_epi32(wm - 1);
  const __m512i strideV = _mm512_set1_epi32(stride);
  const __m512i lowMask = _mm512_set1_epi32(0x00FF00FF);
  // A fraction f of 16 bits as the weight (f >> 8) * 128: (f >> 1) with its low seven bits cleared.
  const __m512i weightMask = _mm512_set1_epi16(0x7F80);
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  // Alpha (the high byte of the alpha-green lane) copied into both 16-bit halves.
  const __m512i alphaBoth = _mm512_broadcast_i32x4(
      _mm_setr_epi8(2, -128, 2, -128, 6, -128, 6, -128, 10, -128, 10, -128, 14, -128, 14, -128));
  const __m512i c255 = _mm512_set1_epi16(255);
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const long long* base64 = reinterpret_cast<const long long*>(pixels);
  for (int done = 0; done < n; done += 16) {
    const __m512i x0 = _mm512_srai_epi32(uu, 16), y0 = _mm512_srai_epi32(vv, 16);
    // The upper row's index, and the lower row one stride on where the sample lies between rows 0
    // and hm; above or below the image both rows are the clamped one.
    const __m512i ya = _mm512_mullo_epi32(_mm512_min_epi32(_mm512_max_epi32(y0, zero), hmax), strideV);
    const __mmask16 between = _mm512_mask_cmplt_epi32_mask(_mm512_cmpge_epi32_mask(y0, zero), y0, hmax);
    // Pairs from column xa = clamp(x0, 0, wm - 1). Left of the image the weight is all on the first
    // texel of (0, 1); at or past the right edge the pair's second texel (wm) is moved into the first
    // and again all the weight is on it: the clamped texels exactly.
    const __m512i xa = _mm512_min_epi32(_mm512_max_epi32(x0, zero), wm1);
    const __mmask16 right = _mm512_cmpgt_epi32_mask(x0, wm1);
    const __mmask16 inside = _mm512_mask_cmpge_epi32_mask(static_cast<__mmask16>(~right), x0, zero);
    const __m512i i0 = _mm512_add_epi32(ya, xa);
    const __m512i i1 = _mm512_mask_add_epi32(i0, between, i0, strideV);
    const __m512i r0a = _mm512_i32gather_epi64(_mm512_castsi512_si256(i0), base64, 4);
    const __m512i r0b = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(i0, 1), base64, 4);
    const __m512i r1a = _mm512_i32gather_epi64(_mm512_castsi512_si256(i1), base64, 4);
    const __m512i r1b = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(i1, 1), base64, 4);
    const __m512i wx = _mm512_maskz_and_epi32(inside, _mm512_srli_epi16(fu, 1), weightMask);
    const __m512i wy = _mm512_and_si512(_mm512_srli_epi16(fv, 1), weightMask);
    uu = _mm512_add_epi32(uu, st.du16);
    vv = _mm512_add_epi32(vv, st.dv16);
    fu = _mm512_add_epi16(fu, st.fracDu16);
    fv = _mm512_add_epi16(fv, st.fracDv16);
    const int left = n - done;
    const __mmask16 keep = left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
    if (kOver && _mm512_test_epi64_mask(_mm512_or_si512(_mm512_or_si512(r0a, r0b), _mm512_or_si512(r1a, r1b)),
                                        _mm512_set1_epi64(-1)) == 0) {
      continue;  // every texel clear: every sample is clear
    }
    const __m512i p01 = _mm512_permutex2var_epi32(r0a, odds, r0b);
    const __m512i p11 = _mm512_permutex2var_epi32(r1a, odds, r1b);
    const __m512i p00 = _mm512_mask_mov_epi32(_mm512_permutex2var_epi32(r0a, evens, r0b), right, p01);
    const __m512i p10 = _mm512_mask_mov_epi32(_mm512_permutex2var_epi32(r1a, evens, r1b), right, p11);
    const __m512i topRb = Lerp(_mm512_and_si512(p00, lowMask), _mm512_and_si512(p01, lowMask), wx);
    const __m512i topAg = Lerp(_mm512_srli_epi16(p00, 8), _mm512_srli_epi16(p01, 8), wx);
    const __m512i botRb = Lerp(_mm512_and_si512(p10, lowMask), _mm512_and_si512(p11, lowMask), wx);
    const __m512i botAg = Lerp(_mm512_srli_epi16(p10, 8), _mm512_srli_epi16(p11, 8), wx);
    const __m512i ag = Lerp(topAg, botAg, wy);
    const __m512i px = _mm512_or_si512(Lerp(topRb, botRb, wy), _mm512_slli_epi16(ag, 8));
    if (!kOver || _mm512_cmpge_epu32_mask(px, opaque) == 0xFFFF) {
      _mm512_mask_storeu_epi32(out + done, keep, px);  // stored, or every sample opaque: a copy
      continue;
    }
    // The sample over dst: OverSpan's arithmetic.
    const __m512i ia = _mm512_sub_epi16(c255, _mm512_shuffle_epi8(ag, alphaBoth));
    _mm512_mask_storeu_epi32(out + done, keep, OverOnto(px, ia, _mm512_maskz_loadu_epi32(keep, out + done)));
  }
}

// floor(x / 255) for 16-bit lanes, exact for every x up to 65535.
GFX_AVX512 inline __m512i Div255Floor(__m512i x) {
  return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Each pixel's alpha in all four of its 16-bit lanes (lanes B G R A after unpacking).
GFX_AVX512 inline __m512i AlphaLanes(__m512i unpacked) {
  return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(unpacked, 0xFF), 0xFF);
}

// The weighted rule of mode 1 at weight P for one unpacked half (see OverWeightedAvx512).
GFX_AVX512 inline __m512i OverWeightedHalf(__m512i sp, __m512i dp, __m512i pv) {
  const __m512i c255 = _mm512_set1_epi16(255), c127 = _mm512_set1_epi16(127);
  const __m512i q = _mm512_mullo_epi16(AlphaLanes(sp), pv);
  const __m512i a = Div255Floor(q);
  const __m512i b = _mm512_sub_epi16(q, _mm512_mullo_epi16(a, c255));
  const __m512i m = _mm512_add_epi16(_mm512_mullo_epi16(sp, pv), _mm512_mullo_epi16(_mm512_sub_epi16(c255, a), dp));
  const __m512i g = Div255Floor(_mm512_add_epi16(_mm512_mullo_epi16(b, dp), c127));
  return Div255Floor(_mm512_sub_epi16(_mm512_add_epi16(m, c127), g));
}

}  // namespace

// Mode 1 at weight P with the transparency flag on, full brightness, opaque target. The general rule
//   r = (s * 255 * P + d * (65025 - q) + 32512) / 65025, q = sa * P,
// with q = 255 a + b (0 <= b < 255) and M = s * P + (255 - a) * d, is
//   r = floor((M + 127 - floor((b * d + 127) / 255)) / 255)
// for every premultiplied source pixel (s <= sa), whatever its alpha: opaque ones get the rounded
// lerp, and clear ones, which the rule leaves alone, are not stored. Sixteen pixels a step, the last
// one masked to the span's end (its pixels past the end read as clear, so they are neither checked
// nor stored); a step holding a channel above its pixel's alpha stops the kernel, which returns how
// many pixels it did.
// One step of OverWeightedAvx512 on sixteen pixels; false (dst untouched) when one is not
// premultiplied.
GFX_AVX512 inline bool OverWeightedStep(__m512i pv, const uint32_t* src, uint32_t* dst) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i s = _mm512_loadu_si512(src);
  const __mmask16 shown = _mm512_test_epi32_mask(s, s);
  if (shown == 0) return true;
  const __m512i slo = _mm512_unpacklo_epi8(s, zero), shi = _mm512_unpackhi_epi8(s, zero);
  if ((_mm512_cmpgt_epi16_mask(slo, AlphaLanes(slo)) | _mm512_cmpgt_epi16_mask(shi, AlphaLanes(shi))) != 0) return false;
  const __m512i d = _mm512_loadu_si512(dst);
  const __m512i out = _mm512_packus_epi16(OverWeightedHalf(slo, _mm512_unpacklo_epi8(d, zero), pv),
                                          OverWeightedHalf(shi, _mm512_unpackhi_epi8(d, zero), pv));
  StorePart(dst, shown, _mm512_or_si512(out, _mm512_set1_epi32(static_cast<int>(0xFF000000u))));
  return true;
}

// The last `left` (< 16) pixels of a span, copied into blocks of sixteen whose other pixels are
// clear, for a last step of plain loads: this processor's masked loads are slow.
struct Tail {
  alignas(64) uint32_t s[16] = {};
  alignas(64) uint32_t d[16] = {};
  Tail(const uint32_t* src, const uint32_t* dst, int left) {
    for (int k = 0; k < left; ++k) {
      s[k] = src[k];
      d[k] = dst[k];
    }
  }
  void Out(uint32_t* dst, int left) const {
    for (int k = 0; k < left; ++k) dst[k] = d[k];
  }
};

GFX_AVX512 int OverWeightedAvx512(int w, const uint32_t* src, uint32_t* dst, int n) {
  const __m512i pv = _mm512_set1_epi16(static_cast<short>(w));
  int i = 0;
  for (; i + 16 <= n; i += 16)
    if (!OverWeightedStep(pv, src + i, dst + i)) return i;
  if (i < n) {
    Tail tail(src + i, dst + i, n - i);
    if (!OverWeightedStep(pv, tail.s, tail.d)) return i;
    tail.Out(dst + i, n - i);
  }
  return n;
}

// Additive (subtract false) or subtractive blend at parameter P and full brightness: dst plus or
// minus Div255(s * P) per channel, saturated, made opaque; a black source pixel leaves dst alone.
// Sixteen pixels a step, the last one masked.
// One step of AddSubFullAvx512 on sixteen pixels.
GFX_AVX512 inline void AddSubStep(bool subtract, int param, __m512i pv, const uint32_t* src, uint32_t* dst) {
  const __m512i s = _mm512_loadu_si512(src);
  const __mmask16 shown = _mm512_test_epi32_mask(s, _mm512_set1_epi32(0xFFFFFF));
  if (shown == 0) return;
  __m512i term = s;
  if (param != 255) {
    // Div255 of products up to 255 * 255: (x + 128) * 257 >> 16.
    const __m512i zero = _mm512_setzero_si512();
    const __m512i c128 = _mm512_set1_epi16(128), c257 = _mm512_set1_epi16(257);
    const __m512i lo = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(s, zero), pv), c128), c257);
    const __m512i hi = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(s, zero), pv), c128), c257);
    term = _mm512_packus_epi16(lo, hi);
  }
  const __m512i d = _mm512_loadu_si512(dst);
  const __m512i r = subtract ? _mm512_subs_epu8(d, term) : _mm512_adds_epu8(d, term);
  StorePart(dst, shown, _mm512_or_si512(r, _mm512_set1_epi32(static_cast<int>(0xFF000000u))));
}

GFX_AVX512 void AddSubFullAvx512(bool subtract, int param, const uint32_t* src, uint32_t* dst, int n) {
  const __m512i pv = _mm512_set1_epi16(static_cast<short>(param));
  int i = 0;
  for (; i + 16 <= n; i += 16) AddSubStep(subtract, param, pv, src + i, dst + i);
  if (i < n) {
    Tail tail(src + i, dst + i, n - i);
    AddSubStep(subtract, param, pv, tail.s, tail.d);
    tail.Out(dst + i, n - i);
  }
}

// Premultiplied "over" of every pixel (OverOnto). An opaque pixel comes out as itself and a clear one
// leaves dst as it was, so steps of only those take the short ways. The last step of each row is
// masked. Rows of a rectangle go through one call, as a map's chips are short rows.
GFX_AVX512 void OverRowsAvx512(const uint32_t* src, int srcStride, uint32_t* dst, int dstStride, int n, int rows) {
  const __m512i alphaBoth = _mm512_broadcast_i32x4(
      _mm_setr_epi8(3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15, -128));
  const __m512i c255 = _mm512_set1_epi16(255);
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  for (int row = 0; row < rows; ++row, src += srcStride, dst += dstStride) {
    for (int i = 0; i < n; i += 16) {
      const __mmask16 keep = StepMask(i, n);
      const __m512i s = LoadPart(src + i, keep);
      const __mmask16 full = _mm512_cmpge_epu32_mask(s, opaque);
      if ((full & keep) == keep) {
        StorePart(dst + i, keep, s);
        continue;
      }
      if (_mm512_test_epi32_mask(s, s) == 0) continue;
      const __m512i ia = _mm512_sub_epi16(c255, _mm512_shuffle_epi8(s, alphaBoth));
      StorePart(dst + i, keep, OverOnto(s, ia, LoadPart(dst + i, keep)));
    }
  }
}

// dst = src with its alpha made opaque, row by row.
GFX_AVX512 void CopyOpaqueRowsAvx512(const uint32_t* src, int srcStride, uint32_t* dst, int dstStride, int n,
                                     int rows) {
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const __mmask16 last = static_cast<__mmask16>((1u << (n & 15)) - 1);
  for (int row = 0; row < rows; ++row, src += srcStride, dst += dstStride) {
    int i = 0;
    for (; i + 16 <= n; i += 16) _mm512_storeu_si512(dst + i, _mm512_or_si512(_mm512_loadu_si512(src + i), opaque));
    if (i < n) _mm512_mask_storeu_epi32(dst + i, last, _mm512_or_si512(_mm512_maskz_loadu_epi32(last, src + i), opaque));
  }
}

GFX_AVX512 void BilinearAvx512(const uint32_t* pixels, int stride, int wm, int hm, int32_t u, int32_t v,
                               int32_t du, int32_t dv, uint32_t* out, int n) {
  BilinearSpan<false>(pixels, stride, wm, hm, MakeSteps(du, dv), u, v, out, n);
}

GFX_AVX512 void BilinearOverRowsAvx512(const uint32_t* pixels, int stride, int wm, int hm, int32_t du,
                                       int32_t dv, const BilinearRow* rows, int count) {
  const Steps st = MakeSteps(du, dv);
  for (int i = 0; i < count; ++i)
    BilinearSpan<true>(pixels, stride, wm, hm, st, rows[i].u, rows[i].v, rows[i].dst, rows[i].n);
}

#else

bool Avx512Enabled() { return false; }
void BilinearAvx512(const uint32_t*, int, int, int, int32_t, int32_t, int32_t, int32_t, uint32_t*, int) {}
void BilinearOverRowsAvx512(const uint32_t*, int, int, int, int32_t, int32_t, const BilinearRow*, int) {}
int OverWeightedAvx512(int, const uint32_t*, uint32_t*, int) { return 0; }
void AddSubFullAvx512(bool, int, const uint32_t*, uint32_t*, int) {}
void OverRowsAvx512(const uint32_t*, int, uint32_t*, int, int, int) {}
void CopyOpaqueRowsAvx512(const uint32_t*, int, uint32_t*, int, int, int) {}

#endif

void SetAvx512EnabledForTests(bool on) { enabledForTests.store(on, std::memory_order_relaxed); }

}  // namespace gfx
