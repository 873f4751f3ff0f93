#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/gfx_reference.h"

// The compositor's span kernels: premultiplied pixels, integer arithmetic only, so that the same calls
// give the same pixels everywhere. Each kernel matches the straight-alpha definitions of
// gfx_reference.h; the only differences come from the premultiplied storage of the source (its colour
// is rounded to whole steps of 1/255 of its alpha before the blend), so a result channel may differ
// from the reference by at most 1.
//
// pixman is not used for compositing: its "over" arithmetic is the same as the over kernel here (one
// rounded division by 255), and its transformed paths are generic and several times slower than the
// affine span kernels below, which walk only covered pixels with fixed-point steps. Keeping every
// path here also keeps every result checkable against the reference.
namespace gfx {

// A pixel area to draw on or to read from. pixels points at the area's top-left pixel.
struct PixelView {
  uint32_t* pixels = nullptr;
  int stride = 0;  // in pixels
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
};

// The blend of one premultiplied source pixel over a premultiplied destination pixel, by the rules
// of ReferenceBlend (the modes already normalised).
uint32_t BlendPremultiplied(const BlendParams& p, uint32_t src, uint32_t dst);

// Plain "over" at full weight and brightness: mode 0, or mode 1 at 255, with every brightness 255.
// CombineSpan draws such a state as a copy or as premultiplied "over".
inline bool PlainFullWeight(const BlendParams& p) {
  return (p.mode == 0 || (p.mode == 1 && p.param == 255)) && p.bright[0] == 255 && p.bright[1] == 255 &&
         p.bright[2] == 255;
}

// Whether CombineSpan writes each unmasked pixel as the source made opaque, whatever the destination
// held: the transparency flag off.
inline bool CopiesSource(const BlendParams& p) { return PlainFullWeight(p) && !p.trans; }

// Whether CombineSpan draws the state as plain premultiplied "over" of each pixel's own alpha: the
// transparency flag on, whatever the target.
inline bool PlainOver(const BlendParams& p) { return PlainFullWeight(p) && p.trans; }

// Combines n premultiplied source pixels into dst. mask is null or n bytes, non-zero blocking the
// pixel. Picks a fast kernel for the common states.
void CombineSpan(const BlendParams& p, const uint32_t* src, uint32_t* dst, const uint8_t* mask, int n);

// Rows of pixels combined as CombineSpan would with no mask, where the state is plain "over" or a
// plain copy and the processor has a kernel that takes a whole rectangle at once: true when done,
// false (dst untouched) otherwise. Strides are in pixels.
bool CombineRows(const BlendParams& p, const uint32_t* src, int srcStride, uint32_t* dst, int dstStride, int n,
                 int rows);

// n pixels of one source colour (a box). True when the state has a path of its own: no mask, an
// opaque target, and additive or subtractive blending, or "over" at full brightness with an opaque
// colour (the screen tone and flash). False leaves dst alone for CombineSpan. Same bytes as it.
bool CombineConstant(const BlendParams& p, uint32_t src, uint32_t* dst, const uint8_t* mask, int n);

// A rule-image wipe of an opaque source (transparency flag off) in plain "over" at full brightness,
// opaque target, no mask: each pixel scaled by opacity[rule[i]] (0..255, as ints) and drawn over dst.
// Same bytes as the scaled span through CombineSpan.
// Every rule value below zeroBelow has opacity 0 and every value from fullFrom up 255 (a rising ramp,
// as the kit's border rule makes); 0 and 256 promise nothing.
void RuleOverSpan(const uint32_t* src, const uint8_t* rule, const int32_t* opacity, int zeroBelow, int fullFrom,
                  uint32_t* dst, int n);

// Samplers: fill out[0..n) with the source sampled at (u + i * du, v + i * dv), 16.16 fixed point,
// clamped to the source rectangle (see the reference samplers for the exact rule).
void FetchNearest(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                  int n);
void FetchBilinear(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                   int n);
// The same with the source repeated endlessly in both directions (tiling): coordinates wrap instead
// of clamping.
void FetchNearestWrap(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                      int n);
void FetchBilinearWrap(const PixelView& s, int32_t u, int32_t v, int32_t du, int32_t dv,
                       uint32_t* out, int n);

// Rounded division of a product by 255, exact for 0..65535 products.
inline uint32_t Div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

}  // namespace gfx
