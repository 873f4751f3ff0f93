#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/gfx_compose.h"

// The pixels of a target that later draws overwrite whole, so that an earlier draw can leave them
// out: a map's sky backdrop, copied over the whole screen and then mostly laid over by opaque ground
// chips, is drawn only where the ground leaves it open.
namespace gfx {

// A target rectangle x0 <= x < x1, y0 <= y < y1.
struct CoverRect {
  int x0, y0, x1, y1;

  // This rectangle cut to a width x height target.
  CoverRect CutTo(int width, int height) const {
    return CoverRect{x0 > 0 ? x0 : 0, y0 > 0 ? y0 : 0, x1 < width ? x1 : width, y1 < height ? y1 : height};
  }
  // Its pixels; 0 when it is empty.
  int64_t Area() const { return x0 < x1 && y0 < y1 ? int64_t(x1 - x0) * (y1 - y0) : 0; }
};

// One bit per target pixel: set where a draw overwrites it whole.
class CoverMap {
 public:
  // Every pixel of a width x height target open.
  void Reset(int width, int height);
  // Marks r (cut to the target) covered.
  void Add(CoverRect r);
  // Whether every pixel of r (cut to the target) is covered.
  bool Covered(CoverRect r) const;
  // The pixels of r (cut to the target) left open, as rectangles appended to `out`: each row's open
  // runs, and rows whose runs are the same merged into one rectangle per run. False, with nothing
  // appended, when no pixel of r is covered.
  bool Open(CoverRect r, std::vector<CoverRect>* out);

 private:
  int width_ = 0, height_ = 0, words_ = 0;  // words_ 64-bit words per row
  std::vector<uint64_t> bits_;
  std::vector<CoverRect> runs_, open_;  // the rows' runs, reused
};

// Whether every pixel of v has alpha 255: drawn "over" at full weight, such an image overwrites what
// lies under it.
bool AllOpaque(const PixelView& v);

}  // namespace gfx
