#pragma once

#include <cstdint>

// Kernels for processors with AVX-512 (the foundation with byte and word lanes and the narrower
// forms). Each gives the same bytes as the narrower kernels of gfx_compose.cpp it stands in for:
// only the width changes. Callers ask Avx512Enabled() first.
namespace gfx {

bool Avx512Enabled();
// False turns the wide kernels off for the whole process, so that tests on a processor that has them
// still run the narrower ones. For tests only.
void SetAvx512EnabledForTests(bool on);

// n bilinear samples along the line from (u, v) by (du, dv) in 16.16, the half-texel offset already
// taken off, each texel index clamped to 0..wm and 0..hm (the source has at least two columns:
// wm >= 1). stride is in pixels.
void BilinearAvx512(const uint32_t* pixels, int stride, int wm, int hm, int32_t u, int32_t v, int32_t du,
                    int32_t dv, uint32_t* out, int n);
// One span of samples to draw: n samples from (u, v) (as above) onto dst[0..n).
struct BilinearRow {
  uint32_t* dst;
  int32_t u, v;
  int n;
};
// The spans' samples, all with the step (du, dv), drawn "over" their targets (premultiplied): the
// bytes of the samples drawn by OverSpan, without the samples going through memory.
void BilinearOverRowsAvx512(const uint32_t* pixels, int stride, int wm, int hm, int32_t du, int32_t dv,
                            const BilinearRow* rows, int count);

// Mode 1 "over" at weight w (0..255) with the transparency flag on, at full brightness, onto an
// opaque target: the bytes of the general rule, sixteen pixels a step, the last step masked. Stops at
// a step holding a pixel that is not premultiplied (a channel above its alpha) and returns how many
// pixels it did: n, or the multiple of 16 where that step starts.
int OverWeightedAvx512(int w, const uint32_t* src, uint32_t* dst, int n);

// Additive (subtract false) or subtractive blend at parameter P (0..255) and full brightness onto an
// opaque target, no mask: the bytes of the narrower kernels, every pixel of the span.
void AddSubFullAvx512(bool subtract, int param, const uint32_t* src, uint32_t* dst, int n);

// Premultiplied "over" of `rows` rows of n pixels onto dst (OverSpan without a mask, row by row), and
// a copy that makes every pixel opaque (CopySpan without a mask): the same bytes as the narrower
// kernels for premultiplied pixels. Strides are in pixels.
void OverRowsAvx512(const uint32_t* src, int srcStride, uint32_t* dst, int dstStride, int n, int rows);
void CopyOpaqueRowsAvx512(const uint32_t* src, int srcStride, uint32_t* dst, int dstStride, int n, int rows);

}  // namespace gfx
