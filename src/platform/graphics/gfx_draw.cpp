#include "platform/graphics/gfx_draw.h"

#include "platform/graphics/gfx_avx512.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace gfx {
namespace {

// Spans longer than this are sampled in pieces, each piece's start recomputed in double precision, so
// fixed-point stepping never drifts or overflows.
constexpr int kChunk = 256;

struct Scratch {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> mask;
};

Scratch& Buffers() {
  thread_local Scratch s;
  return s;
}

uint32_t* SpanBuffer(int n) {
  auto& b = Buffers().pixels;
  if (static_cast<int>(b.size()) < n) b.resize(static_cast<size_t>(n));
  return b.data();
}

const uint8_t* MaskSpanSlow(const Target& t, int y, int x0, int n) {
  if (y < 0 || y >= t.maskHeight) return nullptr;
  const uint8_t* row = t.mask + static_cast<long>(y) * t.maskWidth;
  if (x0 >= 0 && x0 + n <= t.maskWidth) return row + x0;
  auto& m = Buffers().mask;
  if (static_cast<int>(m.size()) < n) m.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int x = x0 + i;
    m[i] = (x >= 0 && x < t.maskWidth) ? row[x] : 0;
  }
  return m.data();
}

// The mask bytes for target pixels x0..x0+n-1 of row y, or null when nothing there is gated. Inline
// for the common case of no mask, asked row after row.
inline const uint8_t* MaskSpan(const Target& t, int y, int x0, int n) {
  return t.mask == nullptr ? nullptr : MaskSpanSlow(t, y, x0, n);
}

int RowBegin(const Target& t) { return std::max(t.rowBegin, 0); }
int RowEnd(const Target& t) { return std::min(t.rowEnd, t.view.height); }

uint32_t* TargetRow(const Target& t, int y) {
  return t.view.pixels + static_cast<long>(y) * t.view.stride;
}

// floor(x) and ceil(x) clamped to [lo, hi] (whole numbers): the clamp first, then a truncating
// conversion and one step toward the rounding direction. Asked for on every row of every drawn
// polygon, and without SSE4.1 the library's floor and ceil are long sequences. A NaN gives lo.
inline int FloorClamped(double x, int lo, int hi) {
  if (!(x > lo)) return lo;
  if (x >= hi) return hi;
  const int i = static_cast<int>(x);
  return i - (i > x ? 1 : 0);
}
inline int CeilClamped(double x, int lo, int hi) {
  if (!(x > lo)) return lo;
  if (x >= hi) return hi;
  const int i = static_cast<int>(x);
  return i + (i < x ? 1 : 0);
}

constexpr int kCoordLimit = 1000000000;  // pixel coordinates are kept to +-1e9

int32_t ToFixed(double v) { return FloorClamped(v * 65536.0 + 0.5, -1073741824, 1073741824); }

int CeilToInt(double v) { return CeilClamped(v, -kCoordLimit, kCoordLimit); }

void RowRange(const Polygon& poly, int height, int* y0, int* y1) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int i = 0; i < poly.n; ++i) {
    lo = std::min(lo, poly.y[i]);
    hi = std::max(hi, poly.y[i]);
  }
  if (!(lo <= hi)) {
    *y0 = *y1 = 0;
    return;
  }
  *y0 = std::max(0, CeilToInt(lo - 0.5));
  *y1 = std::min(height, CeilToInt(hi - 0.5));
}

uint32_t ScaleAll(uint32_t p, uint32_t f) {
  uint32_t rb = (p & 0x00FF00FFu) * f + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * f + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

namespace {

// The polygon's edges, each from its upper to its lower end (ties broken by x), so that every
// polygon sharing an edge computes the same crossings on it.
struct Edges {
  int n = 0;
  double top[4], bottom[4], x[4], slope[4];
};

Edges BuildEdges(const Polygon& poly) {
  Edges e;
  for (int i = 0; i < poly.n; ++i) {
    const int j = (i + 1) % poly.n;
    double ax = poly.x[i], ay = poly.y[i], bx = poly.x[j], by = poly.y[j];
    if (ay > by || (ay == by && ax > bx)) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    if (ay == by) continue;
    e.top[e.n] = ay;
    e.bottom[e.n] = by;
    e.x[e.n] = ax;
    e.slope[e.n] = (bx - ax) / (by - ay);
    ++e.n;
  }
  return e;
}

bool RowSpan(const Edges& e, int y, int* x0, int* x1) {
  const double yc = y + 0.5;
  double xl = std::numeric_limits<double>::infinity(), xr = -xl;
  int crossings = 0;
  for (int i = 0; i < e.n; ++i) {
    if (yc < e.top[i] || yc >= e.bottom[i]) continue;
    const double x = e.x[i] + (yc - e.top[i]) * e.slope[i];
    xl = std::min(xl, x);
    xr = std::max(xr, x);
    ++crossings;
  }
  if (crossings < 2) return false;
  *x0 = CeilToInt(xl - 0.5);
  *x1 = CeilToInt(xr - 0.5);
  return *x0 < *x1;
}

}  // namespace

bool PolygonRowSpan(const Polygon& poly, int y, int* x0, int* x1) {
  return RowSpan(BuildEdges(poly), y, x0, x1);
}

namespace {

// Rows of a plain draw are short streams a stride apart (a fog's part, a window), which the
// processor's prefetchers pick up only some way into each row: the source and target lines of a row
// a few ahead are asked for while one is blended. Rows longer than kPrefetchRowMax pixels are left
// to the prefetchers, which follow such a stream on their own: asking for it too made a 1080p
// full-screen blend slower.
constexpr int kRowsAhead = 2;
constexpr int kPrefetchRowMax = 1024;

void PrefetchRow(const uint32_t* src, const uint32_t* dst, int n) {
  for (int i = 0; i < n; i += 16) {
    __builtin_prefetch(src + i);
    __builtin_prefetch(dst + i, 1);
  }
  __builtin_prefetch(src + n - 1);
  __builtin_prefetch(dst + n - 1, 1);
}

}  // namespace

void DrawPlain(const Target& t, const PixelView& src, int dx, int dy, const BlendParams& p,
               const RuleModulation* rule) {
  const int x0 = std::max(0, dx), y0 = std::max(RowBegin(t), dy);
  const int x1 = std::min(t.view.width, dx + src.width);
  const int y1 = std::min(RowEnd(t), dy + src.height);
  if (x0 >= x1 || y0 >= y1) return;
  const int n = x1 - x0;
  // A rule of the image's own width, drawn plainly over an opaque target: one fused kernel.
  const bool plainOver = CopiesSource(p) && !p.dstAlpha;
  int32_t opacity[256];
  int zeroBelow = 0, fullFrom = 256;
  if (rule != nullptr && plainOver && rule->ruleWidth == src.width) {
    for (int v = 0; v < 256; ++v) opacity[v] = rule->opacity[v];
    while (zeroBelow < 256 && opacity[zeroBelow] == 0) ++zeroBelow;
    while (fullFrom > 0 && opacity[fullFrom - 1] == 255) --fullFrom;
  }
  // Without a mask or a rule, a plain "over" or copy takes the whole rectangle in one call.
  if (rule == nullptr && t.mask == nullptr &&
      CombineRows(p, src.pixels + static_cast<long>(y0 - dy) * src.stride + (x0 - dx), src.stride, TargetRow(t, y0) + x0,
                  t.view.stride, n, y1 - y0)) {
    return;
  }
  for (int y = y0; y < y1; ++y) {
    const uint32_t* s = src.pixels + static_cast<long>(y - dy) * src.stride + (x0 - dx);
    if (y + kRowsAhead < y1 && n <= kPrefetchRowMax) PrefetchRow(s + static_cast<long>(kRowsAhead) * src.stride, TargetRow(t, y + kRowsAhead) + x0, n);
    if (rule != nullptr && plainOver && rule->ruleWidth == src.width) {
      const uint8_t* mask = MaskSpan(t, y, x0, n);
      const int v = y - dy;
      const uint8_t* ruleRow =
          rule->rule + static_cast<long>(v) * rule->ruleHeight / src.height * rule->ruleStride + (x0 - dx);
      if (mask == nullptr) {
        RuleOverSpan(s, ruleRow, opacity, zeroBelow, fullFrom, TargetRow(t, y) + x0, n);
        continue;
      }
    }
    if (rule != nullptr) {
      uint32_t* buf = SpanBuffer(n);
      const int v = y - dy;
      const uint8_t* ruleRow =
          rule->rule + static_cast<long>(v) * rule->ruleHeight / src.height * rule->ruleStride;
      for (int i = 0; i < n; ++i) {
        const int u = x0 - dx + i;
        const uint8_t value = ruleRow[static_cast<long>(u) * rule->ruleWidth / src.width];
        buf[i] = ScaleAll(p.trans ? s[i] : (s[i] | 0xFF000000u), rule->opacity[value]);
      }
      BlendParams q = p;
      q.trans = true;
      CombineSpan(q, buf, TargetRow(t, y) + x0, MaskSpan(t, y, x0, n), n);
      continue;
    }
    CombineSpan(p, s, TargetRow(t, y) + x0, MaskSpan(t, y, x0, n), n);
  }
}

namespace {

bool UprightRectangle(const Polygon& poly) {
  const double* x = poly.x;
  const double* y = poly.y;
  return poly.n == 4 && ((y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0]) ||
                         (x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0]));
}

int* ColumnBuffer(int n) {
  thread_local std::vector<int> columns;
  if (static_cast<int>(columns.size()) < n) columns.resize(static_cast<size_t>(n));
  return columns.data();
}

// An upright rectangle sampled nearest with a map that keeps rows and columns apart (stretched and
// mirrored images: chips and sprites of a zoomed map): every row covers the same pixels, and each
// covered column reads the same source column in every row. The columns are worked out once, stepped
// piece by piece exactly as DrawMapped's general loop steps them, and each row gathers its pixels:
// the same bytes, without the per-row edge and sampling set-up.
void DrawUprightNearest(const Target& t, const PixelView& src, const Edges& edges, const Affine& m, int y0,
                        int y1, int32_t du, int chunk, const BlendParams& p) {
  int x0, x1;
  if (!RowSpan(edges, y0, &x0, &x1)) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, t.view.width);
  if (x0 >= x1) return;
  const int n = x1 - x0;
  const int wm = src.width - 1, hm = src.height - 1;
  int* columns = ColumnBuffer(n);
  const double firstRow = y0 + 0.5;
  for (int cx = x0; cx < x1; cx += chunk) {
    const int len = std::min(chunk, x1 - cx);
    int32_t u = ToFixed(m.a * (cx + 0.5) + m.b * firstRow + m.c);
    for (int i = 0; i < len; ++i, u += du) columns[cx - x0 + i] = std::clamp(u >> 16, 0, wm);
  }
  uint32_t* buf = SpanBuffer(n);
  auto sourceRow = [&](int y) {
    const int32_t v = ToFixed(m.d * (x0 + 0.5) + m.e * (y + 0.5) + m.f);
    return src.pixels + static_cast<long>(std::clamp(v >> 16, 0, hm)) * src.stride;
  };
  // A source much larger than the rectangle (a picture shown shrunk) is read a few pixels in every
  // cache line, rows apart, where the processor finds no stream to fetch ahead: the lines of a row
  // a few rows on are asked for while this one is gathered. Every line the row's columns touch is
  // asked for once: samples at most a line apart, so none is passed over.
  constexpr int kAhead = 8;
  const int stepPixels = std::max(1, static_cast<int>((std::llabs(du) + 65535) >> 16));
  const int every = std::max(1, 16 / stepPixels);
  for (int y = y0; y < y1; ++y) {
    if (y + kAhead < y1) {
      const uint32_t* ahead = sourceRow(y + kAhead);
      for (int i = 0; i < n; i += every) __builtin_prefetch(ahead + columns[i]);
      __builtin_prefetch(ahead + columns[n - 1]);
    }
    const uint32_t* row = sourceRow(y);
    for (int i = 0; i < n; ++i) buf[i] = row[columns[i]];
    CombineSpan(p, buf, TargetRow(t, y) + x0, MaskSpan(t, y, x0, n), n);
  }
}

}  // namespace

void DrawMapped(const Target& t, const PixelView& src, const Polygon& poly, const Affine& m,
                Sampling sampling, const BlendParams& p) {
  if (src.width <= 0 || src.height <= 0) return;
  int y0, y1;
  RowRange(poly, t.view.height, &y0, &y1);
  y0 = std::max(y0, RowBegin(t));
  y1 = std::min(y1, RowEnd(t));
  if (y0 >= y1) return;  // nothing in this band's rows
  const int32_t du = ToFixed(m.a), dv = ToFixed(m.d);
  // Keep every stepped coordinate of a piece inside int32: a piece moves at most 2^29 in fixed point.
  const int64_t step = std::max<int64_t>({std::llabs(du), std::llabs(dv), 1});
  const int chunk = static_cast<int>(std::clamp<int64_t>((int64_t(1) << 29) / step, 1, kChunk));
  const bool wrap = sampling == Sampling::kNearestWrap || sampling == Sampling::kBilinearWrap;
  const Edges edges = BuildEdges(poly);
  // Bilinear samples drawn plainly "over" an unmasked target go straight onto the row, where the
  // processor has the kernel for it (the same bytes as sampling into a buffer and combining).
  const bool fusedOver = sampling == Sampling::kBilinear && t.mask == nullptr && PlainOver(p) &&
                         src.width >= 2 && Avx512Enabled();
  if (sampling == Sampling::kNearest && m.b == 0 && m.d == 0 && UprightRectangle(poly)) {
    DrawUprightNearest(t, src, edges, m, y0, y1, du, chunk, p);
    return;
  }
  // Fused spans are handed to the kernel in batches, so that its set-up is paid once a batch.
  constexpr int kRowBatch = 32;
  BilinearRow rows[kRowBatch];
  int batched = 0;
  auto flushRows = [&] {
    BilinearOverRowsAvx512(src.pixels, src.stride, src.width - 1, src.height - 1, du, dv, rows, batched);
    batched = 0;
  };
  for (int y = y0; y < y1; ++y) {
    int x0, x1;
    if (!RowSpan(edges, y, &x0, &x1)) continue;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, t.view.width);
    if (x0 >= x1) continue;
    uint32_t* dst = TargetRow(t, y);
    const double yc = y + 0.5;
    for (int cx = x0; cx < x1; cx += chunk) {
      const int n = std::min(chunk, x1 - cx);
      const double xc = cx + 0.5;
      double u = m.a * xc + m.b * yc + m.c;
      double v = m.d * xc + m.e * yc + m.f;
      if (wrap) {
        u -= std::floor(u / src.width) * src.width;
        v -= std::floor(v / src.height) * src.height;
      }
      const int32_t fu = ToFixed(u), fv = ToFixed(v);
      if (fusedOver) {
        rows[batched++] = BilinearRow{dst + cx, fu - 32768, fv - 32768, n};
        if (batched == kRowBatch) flushRows();
        continue;
      }
      uint32_t* buf = SpanBuffer(n);
      switch (sampling) {
        case Sampling::kNearest: FetchNearest(src, fu, fv, du, dv, buf, n); break;
        case Sampling::kBilinear: FetchBilinear(src, fu, fv, du, dv, buf, n); break;
        case Sampling::kNearestWrap: FetchNearestWrap(src, fu, fv, du, dv, buf, n); break;
        case Sampling::kBilinearWrap: FetchBilinearWrap(src, fu, fv, du, dv, buf, n); break;
      }
      CombineSpan(p, buf, dst + cx, MaskSpan(t, y, cx, n), n);
    }
  }
  if (batched > 0) flushRows();
}

void FillRect(const Target& t, int x0, int y0, int x1, int y1, uint32_t color, const BlendParams& p) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, RowBegin(t));
  x1 = std::min(x1, t.view.width);
  y1 = std::min(y1, RowEnd(t));
  if (x0 >= x1 || y0 >= y1) return;
  const int n = x1 - x0;
  uint32_t* buf = nullptr;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* mask = MaskSpan(t, y, x0, n);
    if (CombineConstant(p, color, TargetRow(t, y) + x0, mask, n)) continue;
    if (buf == nullptr) {
      buf = SpanBuffer(n);
      std::fill(buf, buf + n, color);
    }
    CombineSpan(p, buf, TargetRow(t, y) + x0, mask, n);
  }
}

void FillPolygon(const Target& t, const Polygon& poly, uint32_t color, const BlendParams& p) {
  int y0, y1;
  RowRange(poly, t.view.height, &y0, &y1);
  y0 = std::max(y0, RowBegin(t));
  y1 = std::min(y1, RowEnd(t));
  if (y0 >= y1) return;
  const Edges edges = BuildEdges(poly);
  for (int y = y0; y < y1; ++y) {
    int x0, x1;
    if (!RowSpan(edges, y, &x0, &x1)) continue;
    FillRect(t, x0, y, x1, y + 1, color, p);
  }
}

namespace {

// Covered pixels of one row of the ellipse: x0 <= x < x1.
bool EllipseRowSpan(double cx, double cy, double rx, double ry, int y, int* x0, int* x1) {
  if (rx <= 0 || ry <= 0) return false;
  const double dy = (y + 0.5 - cy) / ry;
  if (dy <= -1.0 || dy >= 1.0) return false;
  const double half = rx * std::sqrt(1.0 - dy * dy);
  *x0 = CeilToInt(cx - half - 0.5);
  *x1 = CeilToInt(cx + half - 0.5);
  return *x0 < *x1;
}

}  // namespace

void FillEllipse(const Target& t, double cx, double cy, double rx, double ry, double thickness,
                 uint32_t color, const BlendParams& p) {
  if (rx <= 0 || ry <= 0) return;
  const int y0 = std::max(RowBegin(t), FloorClamped(cy - ry, -kCoordLimit, kCoordLimit));
  const int y1 = std::min(RowEnd(t), CeilToInt(cy + ry) + 1);
  for (int y = y0; y < y1; ++y) {
    int ox0, ox1;
    if (!EllipseRowSpan(cx, cy, rx, ry, y, &ox0, &ox1)) continue;
    int ix0, ix1;
    if (thickness > 0 && EllipseRowSpan(cx, cy, rx - thickness, ry - thickness, y, &ix0, &ix1)) {
      FillRect(t, ox0, y, std::min(ix0, ox1), y + 1, color, p);
      FillRect(t, std::max(ix1, ox0), y, ox1, y + 1, color, p);
    } else {
      FillRect(t, ox0, y, ox1, y + 1, color, p);
    }
  }
}

void DrawThinLine(const Target& t, int x0, int y0, int x1, int y1, uint32_t color,
                  const BlendParams& p) {
  const long long dx = std::llabs(static_cast<long long>(x1) - x0);
  const long long dy = -std::llabs(static_cast<long long>(y1) - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long long err = dx + dy;
  int x = x0, y = y0;
  // Bound the walk: a line far outside the target stops once it can no longer come back.
  for (long long steps = 0; !(x == x1 && y == y1) && steps < 4000000; ++steps) {
    if (x >= 0 && y >= RowBegin(t) && x < t.view.width && y < RowEnd(t)) {
      CombineSpan(p, &color, TargetRow(t, y) + x, MaskSpan(t, y, x, 1), 1);
    }
    const long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void DrawCoverage(const Target& t, const uint8_t* coverage, int stride, int width, int height, int x,
                  int y, uint32_t rgb, const BlendParams& p) {
  if (coverage == nullptr || width <= 0 || height <= 0) return;
  const int x0 = std::max(0, x), y0 = std::max(RowBegin(t), y);
  // A mask placed near the int range's ends (text at a far place) ends past it: the sum in 64 bits.
  const int x1 = static_cast<int>(std::min<int64_t>(t.view.width, int64_t{x} + width));
  const int y1 = static_cast<int>(std::min<int64_t>(RowEnd(t), int64_t{y} + height));
  if (x0 >= x1 || y0 >= y1) return;
  const int n = x1 - x0;
  BlendParams q = p;
  q.trans = true;
  const uint32_t opaque = 0xFF000000u | (rgb & 0xFFFFFFu);
  for (int row = y0; row < y1; ++row) {
    const uint8_t* c = coverage + static_cast<long>(row - y) * stride + (x0 - x);
    uint32_t* buf = SpanBuffer(n);
    for (int i = 0; i < n; ++i) buf[i] = c[i] == 0 ? 0 : ScaleAll(opaque, c[i]);
    CombineSpan(q, buf, TargetRow(t, row) + x0, MaskSpan(t, row, x0, n), n);
  }
}

}  // namespace gfx
