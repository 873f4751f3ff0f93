#pragma once

#include <cstdint>

// The pixel arithmetic of the graphics kit, each rule written once as a plain scalar function in
// straight (non-premultiplied) alpha. These are the definitions; the compositor's span kernels work on
// premultiplied pixels and are tested against these functions (gfx_compose.h says how close).
namespace gfx {

struct StraightPixel {
  int r = 0, g = 0, b = 0, a = 255;  // 0..255 each; colour not multiplied by alpha
};

// What a draw call brings to every pixel it covers.
struct BlendParams {
  int mode = 0;          // kit blend mode (0, 1, 2, 3, 4, 10, 11; others are normalised to 1)
  int param = 255;       // 0..255
  int bright[3] = {255, 255, 255};  // red, green, blue multipliers 0..255
  bool trans = true;     // transparency flag; false draws the source as opaque
  bool dstAlpha = false; // the target keeps an alpha channel (else it is opaque)
};

// Blend rules. For one covered pixel with source s (alpha sa) and destination d:
//  - Transparency flag off: the source counts as opaque, its colour composited over black first
//    (s := s * sa / 255, sa := 255).
//  - Brightness: s' = s * bright / 255 per channel, applied before the mode.
//  - Weight c (0..255): modes 0 and 4 use c = sa (the parameter is ignored); every other mode uses
//    c = sa * param / 255.
//  - Opaque target, per channel (exact arithmetic, rounded once to the nearest integer at the end):
//      0 none, 1 alpha:  r = d + (s' - d) * c / 255
//      2 additive:       r = min(255, d + s' * c / 255)
//      3 subtractive:    r = max(0, d - s' * c / 255)
//      4, 11 multiply:   r = d + (d * s' / 255 - d) * c / 255
//      10 inverted src:  r = d + ((255 - s') - d) * c / 255
//  - Target with alpha (drawable images made with the alpha flag): modes 0, 1 and 10 composite
//    "over": ra = c + da * (255 - c) / 255 and the colour is the weighted mean of the source (s', or
//    255 - s' for 10, with weight c) and the destination (weight da * (255 - c) / 255). Modes 2, 3, 4
//    and 11 apply the opaque rule to the destination's colour and keep its alpha.
//  - A pixel blocked by the mask is left unchanged.
StraightPixel ReferenceBlend(const BlendParams& p, StraightPixel src, StraightPixel dst);
// The same before the final rounding, on real-valued straight pixels (for tests that feed it the exact
// straight values of premultiplied pixels).
struct StraightReal {
  double r = 0, g = 0, b = 0, a = 255;
};
StraightReal ReferenceBlendExact(const BlendParams& p, StraightReal src, StraightReal dst);

// Bilinear sampling: the sample point (u, v) is in source pixels with pixel centres at +0.5, given in
// 16.16 fixed point. With u' = u - 0.5 and v' = v - 0.5, x0 = floor(u'), fx = the top 8 bits of the
// fraction (0..255), likewise y0 and fy; x0, x0 + 1, y0, y0 + 1 are clamped into the image. Per
// premultiplied channel: top = (p00 * (256 - fx) + p01 * fx + 128) >> 8, bottom alike, result =
// (top * (256 - fy) + bottom * fy + 128) >> 8. Nearest sampling takes the pixel floor(u), floor(v),
// clamped. Both operate on premultiplied pixels.
uint32_t ReferenceSampleBilinear(const uint32_t* pixels, int stride, int width, int height, int32_t u,
                                 int32_t v);
uint32_t ReferenceSampleNearest(const uint32_t* pixels, int stride, int width, int height, int32_t u,
                                int32_t v);

// Rule-image wipe: with range r = max(borderRange, 1), position = border * (255 + r) / 255 (real),
// the opacity factor of a pixel whose rule value is v is clamp((v + r - position) * 255 / r, 0, 255),
// rounded to the nearest integer. border 0 gives 255 everywhere, border 255 gives 0 everywhere; low
// rule values vanish first.
int ReferenceRuleOpacity(int ruleValue, int border, int borderRange);

// Hue, saturation, brightness of one straight pixel (alpha kept), in doubles: the HSV hue of the
// colour plus `hue` degrees (mode 0) or set to `hue` (mode 1, grey stays grey), wrapped into 0..360;
// the saturation times satFactor, held to 0..1; back to RGB, then brightness b moves each channel
// towards black (b < 0: c * (255 + b) / 255) or white (b > 0: c + (255 - c) * b / 255); rounded to
// the nearest and clamped. The filter's callers pass satFactor = (255 + saturation) / 255 and b held
// to -255..255. The filter's vector path performs exactly these operations, so its pixels are equal.
StraightPixel ReferenceHsb(StraightPixel p, int mode, int hue, double satFactor, int brightness);

// Conversions between premultiplied 0xAARRGGBB and straight pixels (rounded to the nearest).
uint32_t Premultiply(StraightPixel p);
StraightPixel Unpremultiply(uint32_t p);

}  // namespace gfx
