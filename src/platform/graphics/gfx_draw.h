#pragma once

#include <cstdint>

#include "platform/graphics/gfx_compose.h"

// Rasterisation: which target pixels a draw covers and where each samples its source.
//
// The rule, for every shape: pixel (x, y) is covered when its centre (x + 0.5, y + 0.5) lies inside,
// with left and top edges inclusive and right and bottom edges exclusive, so shapes that share an edge
// never both cover (or both miss) a pixel on it. A mapped image samples at the source point that the
// covered pixel's centre maps to.
namespace gfx {

// A draw target with the state that gates it.
struct Target {
  PixelView view;
  const uint8_t* mask = nullptr;  // mask screen (non-zero blocks) or null when the mask is off
  int maskWidth = 0;
  int maskHeight = 0;
  // Only rows rowBegin <= y < rowEnd are drawn (banded drawing gives each band its rows).
  int rowBegin = 0;
  int rowEnd = 1 << 30;
};

// Source = affine function of the target position: u = a X + b Y + c, v = d X + e Y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
};

// A convex polygon of up to 4 points, in target coordinates.
struct Polygon {
  double x[4] = {0, 0, 0, 0};
  double y[4] = {0, 0, 0, 0};
  int n = 0;
};

enum class Sampling { kNearest, kBilinear, kNearestWrap, kBilinearWrap };

// Optional modulation of the source alpha by a rule image, for the wipe: the rule value of the
// source pixel (u, v) is rule[(v * ruleHeight / srcHeight) * ruleStride + u * ruleWidth / srcWidth]
// and scales the source by opacity[value] / 255.
struct RuleModulation {
  const uint8_t* rule = nullptr;
  int ruleWidth = 0, ruleHeight = 0, ruleStride = 0;
  uint8_t opacity[256] = {};
};

// The image `src` drawn at integer offset (dx, dy) without scaling.
void DrawPlain(const Target& t, const PixelView& src, int dx, int dy, const BlendParams& p,
               const RuleModulation* rule = nullptr);
// The image drawn over the covered pixels of the polygon, sampled through the inverse map.
void DrawMapped(const Target& t, const PixelView& src, const Polygon& poly, const Affine& inverse,
                Sampling sampling, const BlendParams& p);
// A solid colour (premultiplied, opaque) over the covered pixels of the polygon.
void FillPolygon(const Target& t, const Polygon& poly, uint32_t color, const BlendParams& p);
// A solid colour over the rectangle x0..x1-1, y0..y1-1 (clipped).
void FillRect(const Target& t, int x0, int y0, int x1, int y1, uint32_t color, const BlendParams& p);
// The ellipse about (cx, cy) with radii rx, ry; with thickness > 0, only the ring between it and
// the ellipse with radii rx - thickness, ry - thickness.
void FillEllipse(const Target& t, double cx, double cy, double rx, double ry, double thickness,
                 uint32_t color, const BlendParams& p);
// A one-pixel line from (x0, y0) towards (x1, y1), the end pixel excluded.
void DrawThinLine(const Target& t, int x0, int y0, int x1, int y1, uint32_t color,
                  const BlendParams& p);
// An 8-bit coverage mask in a colour at (x, y).
void DrawCoverage(const Target& t, const uint8_t* coverage, int stride, int width, int height, int x,
                  int y, uint32_t rgb, const BlendParams& p);

// The covered span of one row of a convex polygon: pixels x0 <= x < x1 (unclipped). False when the
// row's centre line misses the polygon.
bool PolygonRowSpan(const Polygon& poly, int y, int* x0, int* x1);

}  // namespace gfx
