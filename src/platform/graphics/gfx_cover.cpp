/*
 * Keeps a bitmap of the target pixels that later draws overwrite, and lists what is left of an
 * area as rectangles. Reset must come first, since until then the target is 0 x 0 and every
 * rectangle is cut to nothing. Add then sets bits, and Covered and Open read them by hopping
 * between run edges with NextBit. Open also reuses member vectors as scratch, so one map can't
 * serve two concurrent calls.
 */
#include "platform/graphics/gfx_cover.h"

#include <algorithm>

namespace gfx {
namespace {

// The first x in from..end-1 whose bit is `set`, or end.
int NextBit(const uint64_t* row, int from, int end, bool set) {
  int x = from;
  while (x < end) {
    uint64_t w = row[x >> 6];
    if (!set) w = ~w;
    w &= ~uint64_t{0} << (x & 63);
    // The bit found may lie past end in the same word, hence the min.
    if (w != 0) return std::min(end, (x & ~63) + __builtin_ctzll(w));
    x = (x & ~63) + 64;
  }
  return end;
}

}  // namespace

void CoverMap::Reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  words_ = (width_ + 63) / 64;
  bits_.assign(static_cast<size_t>(words_) * height_, 0);
}

void CoverMap::Add(CoverRect r) {
  r = r.CutTo(width_, height_);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
  const int first = r.x0 >> 6, last = (r.x1 - 1) >> 6;
  const uint64_t all = ~uint64_t{0};
  uint64_t head = all << (r.x0 & 63);
  // A right edge on a word boundary needs the whole word, as shifting by 64 is undefined. For x
  // 60..69, head is bits 60-63 of word 0 and tail bits 0-5 of word 1.
  const uint64_t tail = (r.x1 & 63) != 0 ? all >> (64 - (r.x1 & 63)) : all;
  uint64_t* row = bits_.data() + static_cast<size_t>(r.y0) * words_;
  if (first == last) {
    // A chip inside one word: one store a row.
    head &= tail;
    for (int y = r.y0; y < r.y1; ++y, row += words_) row[first] |= head;
    return;
  }
  for (int y = r.y0; y < r.y1; ++y, row += words_) {
    row[first] |= head;
    for (int i = first + 1; i < last; ++i) row[i] = all;
    row[last] |= tail;
  }
}

// An empty rectangle counts as covered.
bool CoverMap::Covered(CoverRect r) const {
  r = r.CutTo(width_, height_);
  for (int y = r.y0; y < r.y1; ++y)
    if (NextBit(bits_.data() + static_cast<size_t>(y) * words_, r.x0, r.x1, false) < r.x1) return false;
  return true;
}

bool CoverMap::Open(CoverRect r, std::vector<CoverRect>* out) {
  r = r.CutTo(width_, height_);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return false;
  const size_t start = out->size();
  bool covered = false;
  open_.clear();
  for (int y = r.y0; y < r.y1; ++y) {
    const uint64_t* row = bits_.data() + static_cast<size_t>(y) * words_;
    runs_.clear();
    int openPixels = 0;
    for (int x = NextBit(row, r.x0, r.x1, false); x < r.x1;) {
      const int end = NextBit(row, x, r.x1, true);
      runs_.push_back(CoverRect{x, y, end, y + 1});
      openPixels += end - x;
      x = NextBit(row, end, r.x1, false);
    }
    if (openPixels < r.x1 - r.x0) covered = true;
    // open_ holds the rectangles still growing downwards; only x is compared, since y always
    // differs.
    const bool same = runs_.size() == open_.size() &&
                      std::equal(runs_.begin(), runs_.end(), open_.begin(), [](const CoverRect& a, const CoverRect& b) {
                        return a.x0 == b.x0 && a.x1 == b.x1;
                      });
    if (same) {
      for (CoverRect& o : open_) o.y1 = y + 1;
    } else {
      // A fully covered row has no runs, so it ends them all here.
      out->insert(out->end(), open_.begin(), open_.end());
      open_.swap(runs_);
    }
  }
  if (!covered) {
    out->resize(start);
    return false;
  }
  out->insert(out->end(), open_.begin(), open_.end());
  return true;
}

bool AllOpaque(const PixelView& v) {
  if (v.pixels == nullptr || v.width <= 0 || v.height <= 0) return false;
  for (int y = 0; y < v.height; ++y) {
    const uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    // ANDing keeps the top byte 0xFF only if every alpha in the row is 0xFF.
    uint32_t all = ~0u;
    for (int x = 0; x < v.width; ++x) all &= row[x];
    if ((all >> 24) != 0xFF) return false;
  }
  return true;
}

}  // namespace gfx
