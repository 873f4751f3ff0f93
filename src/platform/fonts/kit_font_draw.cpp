// Text drawing: glyph masks go through the graphics kit's compositor, so text follows the draw state
// like any image.

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/base/kit_numbers.h"
#include "platform/fonts/font_text.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"

using namespace kit::font;

namespace {

// The place of a glyph; the text's place may be near the int range's ends (a shadow offset of any int).
int GlyphX(int x, const PlacedGlyph& p) { return SaturateInt(int64_t{x} + p.penX + p.glyph->left); }
int GlyphY(int y, const PlacedGlyph& p) { return SaturateInt(int64_t{y} + p.shiftY + p.glyph->top); }

// Edges first (only the part not under the fill, so that translucent text does not show the edge
// through the fill), then fills, so that no edge of one character covers the fill of its neighbour.
void DrawPlaced(const FontSpec& spec, const std::vector<PlacedGlyph>& placed, int x, int y, uint32_t color,
                uint32_t edgeColor) {
  if (spec.edge > 0) {
    for (const PlacedGlyph& p : placed) {
      const Glyph& g = *p.glyph;
      KitDrawCoverageMask(g.ring.data(), g.width, g.width, g.height, GlyphX(x, p), GlyphY(y, p),
                          edgeColor & 0xFFFFFF);
    }
  }
  for (const PlacedGlyph& p : placed) {
    const Glyph& g = *p.glyph;
    KitDrawCoverageMask(g.fill.data(), g.width, g.width, g.height, GlyphX(x, p), GlyphY(y, p),
                        color & 0xFFFFFF);
  }
}

int DrawText(const FontSpec& spec, int x, int y, const char* text, uint32_t color, uint32_t edgeColor) {
  GlyphCacheTrim();
  std::vector<PlacedGlyph> placed;
  LayoutText(spec, text, -1, &placed);
  DrawPlaced(spec, placed, x, y, color, edgeColor);
  return 0;
}

struct TextImage {
  int handle = -1;
  int originX = 0;  // image pixel of the text's top-left (the pen start at the cell top)
  int originY = 0;
  size_t bytes = 0;
  bool failed = false;  // the text has ink but the image could not be made (too large)
};

uint32_t Premultiplied(uint32_t rgb, int alpha) {
  auto channel = [&](int shift) { return ((((rgb >> shift) & 0xFF) * static_cast<uint32_t>(alpha) + 127) / 255) << shift; };
  return (static_cast<uint32_t>(alpha) << 24) | channel(16) | channel(8) | channel(0);
}

// Source-over of a premultiplied pixel onto another.
uint32_t Over(uint32_t src, uint32_t dst) {
  uint32_t inv = 255 - (src >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF;
    uint32_t d = (dst >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, s + (d * inv + 127) / 255) << shift;
  }
  return out;
}

// The text rendered into an image of its own (edges under fills, as DrawPlaced composes them), for the
// scaled and turned draws. handle -1 when the text has no ink.
TextImage MakeTextImage(const FontSpec& spec, const char* text, uint32_t color, uint32_t edgeColor) {
  TextImage image;
  std::vector<PlacedGlyph> placed;
  LayoutText(spec, text, -1, &placed);
  if (placed.empty()) return image;
  int minX = 0, minY = 0, maxX = 1, maxY = 1;
  bool first = true;
  for (const PlacedGlyph& p : placed) {
    const Glyph& g = *p.glyph;
    int x0 = p.penX + g.left, y0 = p.shiftY + g.top;
    if (first) {
      minX = x0, minY = y0, maxX = x0 + g.width, maxY = y0 + g.height;
      first = false;
    }
    minX = std::min(minX, x0);
    minY = std::min(minY, y0);
    maxX = std::max(maxX, x0 + g.width);
    maxY = std::max(maxY, y0 + g.height);
  }
  // One empty pixel around the text keeps bilinear sampling from clamping the ink at the border.
  minX -= 1, minY -= 1, maxX += 1, maxY += 1;
  int width = maxX - minX, height = maxY - minY;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  auto compose = [&](bool edges) {
    for (const PlacedGlyph& p : placed) {
      const Glyph& g = *p.glyph;
      const std::vector<uint8_t>& mask = edges ? g.edge : g.fill;
      uint32_t rgb = (edges ? edgeColor : color) & 0xFFFFFF;
      int ox = p.penX + g.left - minX, oy = p.shiftY + g.top - minY;
      for (int yy = 0; yy < g.height; ++yy) {
        for (int xx = 0; xx < g.width; ++xx) {
          uint8_t c = mask[static_cast<size_t>(yy * g.width + xx)];
          if (c == 0) continue;
          uint32_t& dst = pixels[static_cast<size_t>((oy + yy) * width + ox + xx)];
          dst = Over(Premultiplied(rgb, c), dst);
        }
      }
    }
  };
  if (spec.edge > 0) compose(true);
  compose(false);
  image.handle = KitImageCreateFromPixels(width, height, pixels.data());
  image.bytes = pixels.size() * sizeof(uint32_t);
  image.failed = image.handle == -1;
  image.originX = -minX;
  image.originY = -minY;
  return image;
}

// Text images are kept for reuse: string pictures draw the same characters scaled or turned every
// frame. When the cache would pass its byte bound, the least recently used images go first, so the
// cost grows smoothly with the number of distinct texts; an image deleted behind the cache's back (the
// graphics kit deletes every image on a return to title) is made again.
constexpr size_t kTextImageByteLimit = 16u << 20;

struct TextImageCache {
  struct Entry {
    TextImage image;
    std::list<std::string>::iterator use;
  };
  std::unordered_map<std::string, Entry> images;
  std::list<std::string> uses;  // most recent first
  size_t bytes = 0;
};

TextImageCache& TextImages() {
  static TextImageCache cache;
  return cache;
}

void EvictOldest(TextImageCache& cache) {
  auto found = cache.images.find(cache.uses.back());
  if (found != cache.images.end()) {
    if (found->second.image.handle != -1) DxHandleDelete(found->second.image.handle);
    cache.bytes -= found->second.image.bytes;
    cache.images.erase(found);
  }
  cache.uses.pop_back();
}

TextImage CachedTextImage(const FontSpec& spec, const char* text, uint32_t color, uint32_t edgeColor) {
  std::string key;
  for (int v : {spec.face, spec.size, spec.thickness, spec.antialias ? 1 : 0, spec.edge, spec.metrics,
                static_cast<int>(color & 0xFFFFFF), static_cast<int>(edgeColor & 0xFFFFFF)}) {
    key += std::to_string(v);
    key += '/';
  }
  key += spec.language;
  key += '/';
  key += text;
  TextImageCache& cache = TextImages();
  auto found = cache.images.find(key);
  if (found != cache.images.end()) {
    const TextImage& kept = found->second.image;
    if (kept.handle == -1 || KitImageIsValid(kept.handle)) {
      cache.uses.splice(cache.uses.begin(), cache.uses, found->second.use);
      return kept;
    }
    cache.bytes -= kept.bytes;
    cache.uses.erase(found->second.use);
    cache.images.erase(found);
  }
  TextImage image = MakeTextImage(spec, text, color, edgeColor);
  if (image.failed) return image;
  while (!cache.uses.empty() && cache.bytes + image.bytes > kTextImageByteLimit) EvictOldest(cache);
  cache.uses.push_front(key);
  cache.images.emplace(std::move(key), TextImageCache::Entry{image, cache.uses.begin()});
  cache.bytes += image.bytes;
  return image;
}

const FontSpec* Spec(int handle) { return HandleSpec(handle); }

}  // namespace

int DxTextDrawWithFont(int x, int y, const char* text, uint32_t color, int handle, uint32_t edgeColor,
                       int vertical) {
  const FontSpec* spec = Spec(handle);
  if (!spec || !text || vertical != 0) return -1;
  return DrawText(*spec, x, y, text, color, edgeColor);
}

int DxTextDraw(int x, int y, const char* text, uint32_t color, uint32_t edgeColor) {
  if (!text) return -1;
  return DrawText(DefaultSpec(), x, y, text, color, edgeColor);
}

int DxTextDrawScaledF(float x, float y, double scaleX, double scaleY, const char* text, uint32_t color,
                      int handle, uint32_t edgeColor, int vertical) {
  const FontSpec* spec = Spec(handle);
  if (!spec || !text || vertical != 0) return -1;
  GlyphCacheTrim();
  TextImage image = CachedTextImage(*spec, text, color, edgeColor);
  if (image.handle == -1) return image.failed ? -1 : 0;
  int width = 0, height = 0;
  DxImageGetSize(image.handle, &width, &height);
  double x1 = x - image.originX * scaleX;
  double y1 = y - image.originY * scaleY;
  int result = DxDrawImageStretchedF(static_cast<float>(x1), static_cast<float>(y1),
                                     static_cast<float>(x1 + width * scaleX), static_cast<float>(y1 + height * scaleY),
                                     image.handle, 1);
  return result == -1 ? -1 : 0;
}

int DxTextDrawRotatedF(float x, float y, double scaleX, double scaleY, double centreX, double centreY,
                       double angle, uint32_t color, int handle, uint32_t edgeColor, int vertical,
                       const char* text) {
  const FontSpec* spec = Spec(handle);
  if (!spec || !text || vertical != 0) return -1;
  GlyphCacheTrim();
  TextImage image = CachedTextImage(*spec, text, color, edgeColor);
  if (image.handle == -1) return image.failed ? -1 : 0;
  // The text point (centreX, centreY) is the image point (originX + centreX, originY + centreY); it
  // lands at (x, y) + C, C being the centre scaled.
  int result = DxDrawImageRotatedF(static_cast<float>(x + centreX * scaleX), static_cast<float>(y + centreY * scaleY),
                                   static_cast<float>(image.originX + centreX),
                                   static_cast<float>(image.originY + centreY), scaleX, scaleY, angle,
                                   image.handle, 1);
  return result == -1 ? -1 : 0;
}
