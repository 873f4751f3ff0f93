/*
 * Keeps the kit's images, masks, soft images and draw state behind integer handles, and turns draw
 * calls into work for the gfx layer. An image draw resolves its handle to a PixelView, the current
 * target and mask to a gfx::Target, and the blend state to BlendParams, then passes them to the
 * Bands functions, which may queue the work. Queued draws hold raw pointers to pixels, so calls
 * that touch pixels directly, such as reload, filter, save and screen copy, flush the queue first.
 * The state sits in one KitGraphics object reached through G(), and nothing here locks it.
 */
#include "platform/graphics/kit_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/graphics/gfx_codec.h"
#include "platform/graphics/gfx_bands.h"
#include "platform/graphics/gfx_draw.h"
#include "platform/graphics/gfx_filters.h"
#include "platform/files/kit_file.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/movie/kit_movie_internal.h"
#include "platform/graphics/kit_screen.h"

namespace {

using gfx::PixelView;

// Handle ranges. Image ids count up from 1 and are never reused; masks and soft images count up in
// ranges of their own.
constexpr int kImageLast = 0x5FFFFFFF;
// The ranges touch without overlapping: images end at 0x5FFFFFFF, masks run up to kSoftFirst - 1
// and soft images up to kGraphicsLast. DxHandleDelete tells the kinds apart by these bounds alone.
constexpr int kMaskFirst = 0x60000000;
constexpr int kSoftFirst = 0x68000000;
constexpr int kGraphicsLast = 0x6FFFFFFF;

// The pixels an image and its regions share. A recreate replaces them in place.
struct PixelStore {
  // Premultiplied 0xAARRGGBB, row after row without padding, so the stride of a view into it is
  // the store's width.
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<uint8_t> rule;  // luminance per pixel, for rule images only
};

// For a whole image the rectangle stays 0 and is not read: Rect takes the size from the store, so
// a recreate needs no change here. The shared pointer lets a region outlive the image it was cut
// from.
struct ImageRecord {
  std::shared_ptr<PixelStore> store;
  bool isRegion = false;
  int x = 0, y = 0, width = 0, height = 0;  // a region's rectangle in its store
};

// One byte per pixel, 0 or 1, as DxMaskLoad writes them.
struct MaskImage {
  std::vector<uint8_t> values;
  int width = 0;
  int height = 0;
};

// Pixels kept apart from the images, under handles that Find does not know. Their alpha stays 255:
// creation fills them with opaque black and a capture forces it.
struct SoftImage {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
};

// A direct-mapped table of recently found images, by the low bits of the handle, in front of the map:
// a frame looks up the same few images thousands of times, and the map's hashing costs a division
// each. The map's nodes never move, so an entry stays good until its image is deleted.
struct RecentImage {
  // 0 marks an empty entry, since image ids start at 1.
  int handle = 0;
  ImageRecord* record = nullptr;
};
// Ids that differ by a multiple of 256, such as 1 and 257, share an entry and push each other out.
// A power of two keeps the modulo a plain bit mask.
constexpr int kRecentImages = 256;

struct KitGraphics {
  std::unordered_map<int, ImageRecord> images;
  RecentImage recent[kRecentImages];
  int nextImage = 1;
  std::map<int, MaskImage> masks;
  int nextMask = kMaskFirst;
  std::map<int, SoftImage> softImages;
  int nextSoft = kSoftFirst;

  // -2 stands for the back screen; other values are image handles.
  int target = -2;
  gfx::BlendParams blend;  // mode, parameter, brightness (trans and dstAlpha set per call)
  // 0 picks nearest sampling, 1 bilinear.
  int filterMode = 0;

  // Existence and enabling are separate: the mask applies only when both are set, and deleting the
  // mask leaves maskEnabled as it was.
  bool maskExists = false;
  bool maskEnabled = false;
  // One byte per pixel, maskWidth * maskHeight in all. CurrentTarget hands out a pointer to this
  // data, so the queue must be flushed before it is resized or rewritten.
  std::vector<uint8_t> mask;
  int maskWidth = 0;
  int maskHeight = 0;

  KitFileReader reader = nullptr;
  struct DeleterRange {
    int first, last;
    KitHandleDeleter deleter;
  };
  std::vector<DeleterRange> deleters;
  KitHandleDeleter foreignDeleter = nullptr;
  KitImageDeletedHook imageDeleted = nullptr;
};

// The object is built on the first call, so it is ready even for callers that run during static
// initialisation.
KitGraphics& G() {
  static KitGraphics g;
  return g;
}

// Through the kit's file layer, so images inside the game's archives load like loose files.
bool DefaultReader(const char* path, std::vector<uint8_t>* bytes) {
  if (path == nullptr) return false;
  return KitFileReadAll(path, bytes);
}

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  KitFileReader r = G().reader != nullptr ? G().reader : DefaultReader;
  return r(path, bytes);
}

// Looks in the recent table first and then in the map, and remembers only handles that were found.
// A negative handle still gets a valid slot through the unsigned cast: -2 goes to slot 254.
ImageRecord* Find(int handle) {
  auto& g = G();
  RecentImage& recent = g.recent[static_cast<unsigned>(handle) % kRecentImages];
  // The null test matters for handle 0, which would otherwise match an empty entry.
  if (recent.handle == handle && recent.record != nullptr) return recent.record;
  auto it = g.images.find(handle);
  if (it == g.images.end()) return nullptr;
  recent = RecentImage{handle, &it->second};
  return &it->second;
}

// Must accompany each erase from the map; without it Find would go on returning a pointer to the
// erased record.
void ForgetRecent(int handle) {
  RecentImage& recent = G().recent[static_cast<unsigned>(handle) % kRecentImages];
  if (recent.handle == handle) recent = RecentImage{};
}

// The visible rectangle of an image: a region's rectangle cut to its store's present size.
bool Rect(const ImageRecord& r, int* x, int* y, int* w, int* h) {
  const PixelStore& s = *r.store;
  // Example: a region at x = 50 with width 30 keeps 10 columns when its store shrinks to a width
  // of 60. At a width of 40 its x becomes 40 and its width 0, and the result is false.
  if (!r.isRegion) {
    *x = 0;
    *y = 0;
    *w = s.width;
    *h = s.height;
  } else {
    *x = std::min(r.x, s.width);
    *y = std::min(r.y, s.height);
    *w = std::min(r.x + r.width, s.width) - *x;
    *h = std::min(r.y + r.height, s.height) - *y;
  }
  return *w > 0 && *h > 0;
}

// Fills a view that points straight into the store. The pointer holds only until the store's
// pixels are replaced or freed, so callers fetch a view for each call instead of keeping one.
bool View(int handle, PixelView* v) {
  ImageRecord* r = Find(handle);
  if (r == nullptr) return false;
  int x, y, w, h;
  if (!Rect(*r, &x, &y, &w, &h)) return false;
  PixelStore& s = *r->store;
  v->pixels = s.pixels.data() + static_cast<long>(y) * s.width + x;
  v->stride = s.width;
  v->width = w;
  v->height = h;
  v->hasAlpha = s.hasAlpha;
  return true;
}

// Gives out the next id, or -1 when the range is used up. Whole images pass zeros for the
// rectangle.
int AddImage(std::shared_ptr<PixelStore> store, bool isRegion, int x, int y, int w, int h) {
  auto& g = G();
  if (g.nextImage > kImageLast) return -1;
  const int id = g.nextImage++;
  g.images[id] = ImageRecord{std::move(store), isRegion, x, y, w, h};
  return id;
}

// Takes the decoded pixels by move, so a large picture is not copied.
int AddDecoded(gfx::DecodedImage&& d) {
  auto store = std::make_shared<PixelStore>();
  store->pixels = std::move(d.pixels);
  store->width = d.width;
  store->height = d.height;
  store->hasAlpha = d.hasAlpha;
  return AddImage(std::move(store), false, 0, 0, 0, 0);
}

// Resolves the target afresh for each call, so a change of target or mask affects later draws
// only. If the target image has been deleted, View fails and the draw reports -1.
bool CurrentTarget(gfx::Target* t) {
  auto& g = G();
  if (g.target == -2) {
    kit::Surface s = kit::BackScreenForDrawing();
    // The back screen counts as opaque, hence the false for hasAlpha.
    t->view = PixelView{s.pixels, s.stride, s.width, s.height, false};
  } else if (!View(g.target, &t->view)) {
    return false;
  }
  // The mask goes along with an image target as well as with the back screen.
  if (g.maskExists && g.maskEnabled) {
    t->mask = g.mask.data();
    t->maskWidth = g.maskWidth;
    t->maskHeight = g.maskHeight;
  }
  return true;
}

// Returns a copy of the state, so a draw that waits in the queue keeps the mode and brightness it
// was issued with.
gfx::BlendParams Params(int transFlag, const gfx::Target& t) {
  gfx::BlendParams p = G().blend;
  p.trans = transFlag != 0;
  p.dstAlpha = t.view.hasAlpha;
  return p;
}

gfx::Sampling Sampling(bool wrap) {
  const bool bilinear = G().filterMode != 0;
  if (wrap) return bilinear ? gfx::Sampling::kBilinearWrap : gfx::Sampling::kNearestWrap;
  return bilinear ? gfx::Sampling::kBilinear : gfx::Sampling::kNearest;
}

// Forward map of an image draw: target = M * source + T.
struct Forward {
  double m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0;
};

bool Invert(const Forward& f, gfx::Affine* inv) {
  const double det = f.m00 * f.m11 - f.m01 * f.m10;
  // Written as a negated comparison so that a NaN determinant is refused too. A scale of 0 also
  // ends here.
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
  inv->a = f.m11 / det;
  inv->b = -f.m01 / det;
  inv->d = -f.m10 / det;
  inv->e = f.m00 / det;
  // The inverse of M * s + T is M^-1 * t - M^-1 * T. With scale 2 and tx = 10, a is 0.5 and c is
  // -5, so target 10 maps back to source 0.
  inv->c = -(inv->a * f.tx + inv->b * f.ty);
  inv->f = -(inv->d * f.tx + inv->e * f.ty);
  return std::isfinite(inv->a) && std::isfinite(inv->b) && std::isfinite(inv->c) &&
         std::isfinite(inv->d) && std::isfinite(inv->e) && std::isfinite(inv->f);
}

// Refuses NaN, infinities and sizes above 1e8, which is well inside the int range.
bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v) || std::fabs(v) > 1e8) return false;
  return true;
}

// Draws the source through a forward map; the covered area is the image of the source rectangle.
int DrawForward(const PixelView& src, const Forward& f, int transFlag) {
  gfx::Target t;
  if (!CurrentTarget(&t)) return -1;
  if (!Finite({f.m00, f.m01, f.m10, f.m11, f.tx, f.ty})) return -1;
  const gfx::BlendParams p = Params(transFlag, t);
  // An unscaled, unturned draw at whole-pixel offsets samples every pixel exactly: take it plainly.
  if (f.m00 == 1 && f.m11 == 1 && f.m01 == 0 && f.m10 == 0 && f.tx == std::floor(f.tx) &&
      f.ty == std::floor(f.ty) && std::fabs(f.tx) < 1e7 && std::fabs(f.ty) < 1e7) {
    // The casts are exact: the offsets are whole and below 1e7 in size. This path takes no
    // sampling mode, as no pixel is ever mixed with a neighbour.
    const int dx = static_cast<int>(f.tx), dy = static_cast<int>(f.ty);
    gfx::BandsDrawPlain(t, src, dx, dy, p);
    return 0;
  }
  gfx::Affine inv;
  // A map that flattens the image to a line or a point covers no area, so drawing nothing counts
  // as success.
  if (!Invert(f, &inv)) return 0;
  gfx::Polygon poly;
  poly.n = 4;
  // The corners go round the rectangle in order; a crossed order would describe a bow tie instead
  // of the image's outline.
  const double us[4] = {0, double(src.width), double(src.width), 0};
  const double vs[4] = {0, 0, double(src.height), double(src.height)};
  for (int i = 0; i < 4; ++i) {
    poly.x[i] = f.m00 * us[i] + f.m01 * vs[i] + f.tx;
    poly.y[i] = f.m10 * us[i] + f.m11 * vs[i] + f.ty;
  }
  const gfx::Sampling sampling = Sampling(false);
  gfx::BandsDrawMapped(t, src, poly, inv, sampling, p);
  return 0;
}

// Mirrors the source inside its own rectangle before the map.
Forward Mirror(Forward f, const PixelView& src, int reverseX, int reverseY) {
  // Replaces source x by width - x: the first column is negated and the offset moves by the full
  // width. With width 10, m00 = 1 and tx = 5, source 0 lands on 15 and source 10 on 5, so the
  // covered area stays 5..15. The vertical case below uses the other column, so the two can be
  // combined freely.
  if (reverseX) {
    f.tx += f.m00 * src.width;
    f.ty += f.m10 * src.width;
    f.m00 = -f.m00;
    f.m10 = -f.m10;
  }
  if (reverseY) {
    f.tx += f.m01 * src.height;
    f.ty += f.m11 * src.height;
    f.m01 = -f.m01;
    f.m11 = -f.m11;
  }
  return f;
}

int DrawRotated(double x, double y, double cx, double cy, double sx, double sy, double angle,
                int handle, int transFlag, int reverseX, int reverseY) {
  PixelView src;
  if (!View(handle, &src)) return -1;
  if (!Finite({x, y, cx, cy, sx, sy, angle})) return -1;
  const double c = std::cos(angle), s = std::sin(angle);
  // target = (x, y) + R * S * (source - centre), R turning clockwise on a y-down screen.
  Forward f;
  f.m00 = c * sx;
  f.m01 = -s * sy;
  f.m10 = s * sx;
  f.m11 = c * sy;
  // Chosen so that the source point (cx, cy) lands exactly on (x, y), whatever the scale and
  // angle.
  f.tx = x - (f.m00 * cx + f.m01 * cy);
  f.ty = y - (f.m10 * cx + f.m11 * cy);
  // The mirror turns the image over within its own rectangle, not about (cx, cy), so the covered
  // area is the same with or without it.
  return DrawForward(src, Mirror(f, src, reverseX, reverseY), transFlag);
}

int DrawStretched(double x1, double y1, double x2, double y2, int handle, int transFlag) {
  PixelView src;
  if (!View(handle, &src)) return -1;
  if (!Finite({x1, y1, x2, y2})) return -1;
  // A rectangle without area is a success that draws nothing.
  if (x1 == x2 || y1 == y2) return 0;
  Forward f;
  // Swapped corners give a negative scale and so a mirrored image: x1 = 100, x2 = 0 with a width
  // of 50 gives m00 = -2 and tx = 100.
  f.m00 = (x2 - x1) / src.width;
  f.m11 = (y2 - y1) / src.height;
  f.tx = x1;
  f.ty = y1;
  return DrawForward(src, f, transFlag);
}

// One triangle of a quad: target points p[0..2], matching source points s[0..2].
void DrawTriangleMapped(const gfx::Target& t, const PixelView& src, const double px[3],
                        const double py[3], const double su[3], const double sv[3],
                        const gfx::BlendParams& p) {
  // Source = A * (target - p0) + s0 with A = S * T^-1.
  const double t00 = px[1] - px[0], t01 = px[2] - px[0];
  const double t10 = py[1] - py[0], t11 = py[2] - py[0];
  // The determinant is twice the triangle's signed area. Either sign works, so the corners may run
  // in either direction; a triangle flattened to a line is dropped.
  const double det = t00 * t11 - t01 * t10;
  if (!(std::fabs(det) > 1e-12)) return;
  const double i00 = t11 / det, i01 = -t01 / det, i10 = -t10 / det, i11 = t00 / det;
  const double s00 = su[1] - su[0], s01 = su[2] - su[0];
  const double s10 = sv[1] - sv[0], s11 = sv[2] - sv[0];
  gfx::Affine a;
  a.a = s00 * i00 + s01 * i10;
  a.b = s00 * i01 + s01 * i11;
  a.d = s10 * i00 + s11 * i10;
  a.e = s10 * i01 + s11 * i11;
  // The offset pins p0 to s0. With targets (10,10), (30,10), (10,30) and sources (0,0), (10,0),
  // (0,10), a.a is 0.5 and a.c is -5, so target x = 10 reads source 0.
  a.c = su[0] - (a.a * px[0] + a.b * py[0]);
  a.f = sv[0] - (a.d * px[0] + a.e * py[0]);
  gfx::Polygon poly;
  poly.n = 3;
  for (int i = 0; i < 3; ++i) {
    poly.x[i] = px[i];
    poly.y[i] = py[i];
  }
  const gfx::Sampling sampling = Sampling(false);
  gfx::BandsDrawMapped(t, src, poly, a, sampling, p);
}

// The bounding box of a polygon's corners.
gfx::Box PolygonBox(const gfx::Polygon& poly) {
  // Starts from the first corner, so the polygon needs at least one.
  gfx::Box b{poly.x[0], poly.y[0], poly.x[0], poly.y[0]};
  for (int i = 1; i < poly.n; ++i) {
    b.x0 = std::min(b.x0, poly.x[i]);
    b.y0 = std::min(b.y0, poly.y[i]);
    b.x1 = std::max(b.x1, poly.x[i]);
    b.y1 = std::max(b.y1, poly.y[i]);
  }
  return b;
}

// Drops the top byte of the caller's colour and sets full alpha; the translucency of a shape comes
// from the blend parameter alone.
uint32_t ShapeColor(unsigned int color) { return 0xFF000000u | (color & 0xFFFFFFu); }

uint8_t Luminance(uint32_t p) {
  // Premultiplied colour, i.e. the pixel over black.
  const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  // The weights add up to 256, so white gives (65280 + 128) >> 8 = 255 and the result always fits
  // a byte.
  return static_cast<uint8_t>((r * 77 + g * 151 + b * 28 + 128) >> 8);
}

bool CopyFromTarget(int x1, int y1, int x2, int y2, uint32_t* dst, int dstStride, int dstW, int dstH,
                    bool forceOpaque) {
  gfx::Target t;
  // False means only that there is no usable target. A rectangle that misses the target or the
  // image copies nothing and still returns true.
  if (!CurrentTarget(&t)) return false;
  // The corners may come in either order; the right and bottom ones are exclusive.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The rectangle is clipped to the target and the image once, so that each row is one straight copy
  // (a whole-screen grab may run many times a frame). 64 bits: the corners may be any int.
  const int64_t w = std::min<int64_t>(int64_t{x2} - x1, dstW), h = std::min<int64_t>(int64_t{y2} - y1, dstH);
  // These bounds are offsets within the rectangle. With x1 = -20, x2 = 100, an image 80 wide and a
  // target 640 wide, w is 80 and the offsets run from 20 to 80: each row copies 60 pixels, and
  // columns 0..19 of the image keep what they had.
  const int64_t xFrom = std::max<int64_t>(0, -int64_t{x1}), xTo = std::min<int64_t>(w, int64_t{t.view.width} - x1);
  const int64_t yFrom = std::max<int64_t>(0, -int64_t{y1}), yTo = std::min<int64_t>(h, int64_t{t.view.height} - y1);
  if (xFrom >= xTo || yFrom >= yTo) return true;
  const size_t count = static_cast<size_t>(xTo - xFrom);
  auto fromRow = [&](int64_t y) { return t.view.pixels + (y1 + y) * t.view.stride + (x1 + xFrom); };
  auto toRow = [&](int64_t y) { return dst + y * dstStride + xFrom; };
  // The image may share its pixels with the target (be the target itself, or a region of the same
  // image): the copy then reads every pixel as it was before the copy, whichever way the rectangle
  // overlaps its destination, as a copy between separate images does. Nothing the program does relies
  // on a copy that reads pixels it has already written. Shared pixels have one stride: when the
  // destination lies after the source the rows go from the last one up, and each row is moved whole
  // before an opaque image's alpha is set. Separate images keep the one-pass copy.
  const std::less<const uint32_t*> before;
  // The two spans of memory overlap when each one starts before the other ends. std::less is used
  // because a plain < between pointers into separate arrays has no guaranteed order.
  const bool shared = before(fromRow(yFrom), toRow(yTo - 1) + count) && before(toRow(yFrom), fromRow(yTo - 1) + count);
  // When the destination lies later in memory, going downwards would overwrite source rows before
  // they are read.
  const bool lastRowFirst = shared && before(fromRow(yFrom), toRow(yFrom));
  for (int64_t i = 0; i < yTo - yFrom; ++i) {
    const int64_t y = lastRowFirst ? yTo - 1 - i : yFrom + i;
    const uint32_t* from = fromRow(y);
    uint32_t* to = toRow(y);
    if (!forceOpaque) {
      // Overlap within a single row is possible too, which memcpy would not allow.
      std::memmove(to, from, count * sizeof(uint32_t));
    } else if (!shared) {
      for (size_t x = 0; x < count; ++x) to[x] = from[x] | 0xFF000000u;
    } else {
      std::memmove(to, from, count * sizeof(uint32_t));
      for (size_t x = 0; x < count; ++x) to[x] |= 0xFF000000u;
    }
  }
  return true;
}

}  // namespace

// ---- Images ----------------------------------------------------------------------------------------

int DxImageCreateFromMemory(const void* data, int size, const void*, int, int, int) {
  // The unnamed parameters are accepted and ignored.
  if (data == nullptr || size <= 0) return -1;
  gfx::DecodedImage d;
  if (!gfx::DecodeImage(static_cast<const uint8_t*>(data), static_cast<size_t>(size), &d)) return -1;
  return AddDecoded(std::move(d));
}

int DxImageRecreateFromMemory(const void* data, int size, int handle, int) {
  // Waiting draws still point at the old pixels, which are overwritten or freed below.
  gfx::BandsFlush();
  ImageRecord* r = Find(handle);
  if (r == nullptr || data == nullptr || size <= 0) return -1;
  // Decoding goes into a separate image first, so a failure leaves the old picture as it was.
  gfx::DecodedImage d;
  if (!gfx::DecodeImage(static_cast<const uint8_t*>(data), static_cast<size_t>(size), &d)) return -1;
  if (r->isRegion) {
    // A region takes the new pixels into its own rectangle, cut to fit.
    PixelView v;
    // The region keeps its size and its store. If the new picture is smaller, the pixels beyond it
    // stay.
    if (!View(handle, &v)) return -1;
    for (int y = 0; y < std::min(v.height, d.height); ++y)
      std::copy_n(d.pixels.data() + static_cast<long>(y) * d.width, std::min(v.width, d.width),
                  v.pixels + static_cast<long>(y) * v.stride);
    return 0;
  }
  // The store object itself stays, so regions cut from this image show the new picture at once,
  // limited to its new size by Rect.
  PixelStore& s = *r->store;
  s.pixels = std::move(d.pixels);
  s.width = d.width;
  s.height = d.height;
  s.hasAlpha = d.hasAlpha;
  // Only a store already used as a rule image has luminance values; they are recomputed to match
  // the new pixels.
  if (!s.rule.empty()) {
    s.rule.resize(s.pixels.size());
    for (size_t i = 0; i < s.pixels.size(); ++i) s.rule[i] = Luminance(s.pixels[i]);
  }
  return 0;
}

int DxImageLoad(const char* path, int) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes) || bytes.empty()) return -1;
  // A movie path yields the handle that the movie code returns, and the file's bytes are handed
  // over to it.
  if (KitIsMoviePath(path)) return KitMovieOpen(std::move(bytes));
  return DxImageCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()));
}

int DxImageReload(const char* path, int handle, int) {
  gfx::BandsFlush();
  // Checked before the file is read, so an unknown handle costs no file access.
  if (Find(handle) == nullptr) return -1;
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes) || bytes.empty()) return -1;
  return DxImageRecreateFromMemory(bytes.data(), static_cast<int>(bytes.size()), handle);
}

// The outputs are written in every case, with 0 by 0 for an unknown handle, and either pointer may
// be null. A region left with no visible area returns 0 and a size with a zero in it.
int DxImageGetSize(int handle, int* width, int* height) {
  int w = 0, h = 0, result = -1;
  if (ImageRecord* r = Find(handle)) {
    int x, y;
    Rect(*r, &x, &y, &w, &h);
    w = std::max(w, 0);
    h = std::max(h, 0);
    result = 0;
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return result;
}

// Regions count as images here, since they have records of their own.
int DxImageGetCount() { return static_cast<int>(G().images.size()); }

int DxImageCreateRegion(int x, int y, int width, int height, int source) {
  ImageRecord* r = Find(source);
  if (r == nullptr) return -1;
  int px, py, pw, ph;
  if (!Rect(*r, &px, &py, &pw, &ph)) return -1;
  // The rectangle is relative to the source's visible part and is cut to it: x = -5 with width 20
  // leaves columns 0..14.
  const long x0 = std::max<long>(x, 0), y0 = std::max<long>(y, 0);
  const long x1 = std::min<long>(static_cast<long>(x) + width, pw);
  const long y1 = std::min<long>(static_cast<long>(y) + height, ph);
  if (x0 >= x1 || y0 >= y1) return -1;
  // A region of a region refers directly to the same store: x = 10 inside a region that starts at
  // 100 is stored as 110. Nested regions therefore do not depend on one another's records.
  return AddImage(r->store, true, px + static_cast<int>(x0), py + static_cast<int>(y0),
                  static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

int DxImageMake(int width, int height, int alphaFlag) {
  if (width <= 0 || height <= 0 || width > gfx::kMaxImageSide || height > gfx::kMaxImageSide) return -1;
  auto store = std::make_shared<PixelStore>();
  store->width = width;
  store->height = height;
  store->hasAlpha = alphaFlag != 0;
  // An image with alpha starts fully transparent, one without starts as opaque black. Widening to
  // size_t before multiplying keeps the pixel count from overflowing an int.
  store->pixels.assign(static_cast<size_t>(width) * height, alphaFlag != 0 ? 0u : 0xFF000000u);
  return AddImage(std::move(store), false, 0, 0, 0, 0);
}

// The same as DxImageMake, because the draw target can be set to an ordinary image.
int DxImageMakeScreen(int width, int height, int alphaFlag) {
  return DxImageMake(width, height, alphaFlag);
}

int DxHandleDelete(int handle, int) {
  auto& g = G();
  if (handle >= 1 && handle <= kImageLast) {
    auto it = g.images.find(handle);
    if (it == g.images.end()) return -1;
    // Draws of it may still wait in the queue (a temporary region inside a batch): they keep its
    // pixels until they have run, and the queue goes on.
    gfx::BandsKeep(it->second.store);
    // Done before the erase, which destroys the record the entry points to. The hook runs last,
    // when the handle is already invalid.
    ForgetRecent(handle);
    g.images.erase(it);
    if (g.imageDeleted != nullptr) g.imageDeleted(handle);
    return 0;
  }
  // Other kinds may be read by queued draws (masks) or own what they read (fonts, movies).
  gfx::BandsFlush();
  // Masks and soft images are matched before the registered ranges, so a deleter registered over
  // these numbers is not reached.
  if (handle >= kMaskFirst && handle < kSoftFirst) return DxMaskDelete(handle);
  if (handle >= kSoftFirst && handle <= kGraphicsLast) return DxSoftImageDelete(handle);
  for (const auto& range : g.deleters)
    if (handle >= range.first && handle <= range.last) return range.deleter(handle);
  // The last resort for handles that no range claimed; its result is passed on unchanged.
  if (g.foreignDeleter != nullptr) return g.foreignDeleter(handle);
  return -1;
}

int DxImageDeleteAll() {
  gfx::BandsFlush();
  auto& g = G();
  // nextImage is not reset, so old handles stay invalid instead of naming new images. Masks and
  // soft images are not touched.
  g.images.clear();
  // The table's pointers refer to records that have just been destroyed.
  for (RecentImage& recent : g.recent) recent = RecentImage{};
  g.target = -2;
  // The hook receives -1 in place of a handle to say that all images are gone.
  if (g.imageDeleted != nullptr) g.imageDeleted(-1);
  return 0;
}

// ---- Draw target, screen copies, soft images, saving -----------------------------------------------

int DxScreenSetDrawTarget(int handle) {
  // A region is accepted as well; drawing then stays inside its rectangle. No flush is needed,
  // since each draw is issued with its own target.
  if (handle != -2 && Find(handle) == nullptr) return -1;
  G().target = handle;
  return 0;
}

int DxScreenGetDrawTarget() { return G().target; }

int DxScreenClear() {
  gfx::Target t;
  if (G().target == -2) {
    // Every pixel is written: the back screen need not keep the frame last shown.
    const kit::Surface s = kit::BackScreenForOverwrite();
    t.view = PixelView{s.pixels, s.stride, s.width, s.height, false};
  } else if (!CurrentTarget(&t)) {
    return -1;
  }
  // Clears to transparent for a target with alpha and to opaque black otherwise, the same start
  // values as DxImageMake uses.
  gfx::BandsFill(t, t.view.hasAlpha ? 0u : 0xFF000000u);
  return 0;
}

int DxScreenCopyToImage(int x1, int y1, int x2, int y2, int image, int) {
  gfx::BandsFlush();
  PixelView v;
  if (!View(image, &v)) return -1;
  // Reads from the current draw target, which may be an image and not the screen. An image without
  // alpha gets 255 in its alpha byte, because the target's pixels may be translucent.
  return CopyFromTarget(x1, y1, x2, y2, v.pixels, v.stride, v.width, v.height, !v.hasAlpha) ? 0 : -1;
}

int DxSoftImageMake(int width, int height) {
  auto& g = G();
  if (width <= 0 || height <= 0 || width > gfx::kMaxImageSide || height > gfx::kMaxImageSide) return -1;
  if (g.nextSoft > kGraphicsLast) return -1;
  // The counter only goes up, so a deleted soft image's handle is not given out again.
  const int id = g.nextSoft++;
  SoftImage& s = g.softImages[id];
  s.width = width;
  s.height = height;
  s.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  return id;
}

int DxSoftImageCaptureScreen(int x1, int y1, int x2, int y2, int softImage) {
  gfx::BandsFlush();
  auto it = G().softImages.find(softImage);
  if (it == G().softImages.end()) return -1;
  SoftImage& s = it->second;
  // Soft images are tightly packed, so the width serves as the stride too.
  return CopyFromTarget(x1, y1, x2, y2, s.pixels.data(), s.width, s.width, s.height, true) ? 0 : -1;
}

int DxImageCreateFromSoftImage(int softImage) {
  auto it = G().softImages.find(softImage);
  if (it == G().softImages.end()) return -1;
  // The pixels are copied, so the soft image can be changed or deleted afterwards without
  // affecting the new image.
  return KitImageCreateFromPixels(it->second.width, it->second.height, it->second.pixels.data());
}

int DxSoftImageDelete(int softImage) { return G().softImages.erase(softImage) == 1 ? 0 : -1; }

namespace {

// The setting is the JPEG quality or the PNG compression level, depending on the format. Handle -2
// saves the back screen even while an image is the draw target.
int Save(int handle, const char* path, bool jpeg, int setting) {
  gfx::BandsFlush();
  PixelView v;
  if (handle == -2) {
    kit::Surface s = kit::BackScreenForReading();
    v = PixelView{s.pixels, s.stride, s.width, s.height, false};
  } else if (!View(handle, &v)) {
    return -1;
  }
  const bool ok = jpeg ? gfx::EncodeJpeg(path, v.pixels, v.stride, v.width, v.height, setting)
                       : gfx::EncodePng(path, v.pixels, v.stride, v.width, v.height, v.hasAlpha,
                                        setting);
  return ok ? 0 : -1;
}

}  // namespace

int DxImageSavePng(int handle, const char* path, int compressionLevel) {
  return Save(handle, path, false, compressionLevel);
}

int DxImageSaveJpeg(int handle, const char* path, int quality) {
  return Save(handle, path, true, quality);
}

// ---- Draw state ------------------------------------------------------------------------------------

int DxDrawSetBlendMode(int mode, int param) {
  auto& b = G().blend;
  switch (mode) {
    case 0: case 1: case 2: case 3: case 4: case 10: case 11: b.mode = mode; break;
    default: b.mode = 1; break;
  }
  // Together with an alpha of at most 255, this keeps the blend weight within 0..255.
  b.param = std::clamp(param, 0, 255);
  return 0;
}

void DxDrawGetBlendMode(int* mode, int* param) {
  if (mode != nullptr) *mode = G().blend.mode;
  if (param != nullptr) *param = G().blend.param;
}

// 255 leaves a channel as it is and 0 removes it. Params copies these values for shapes as well as
// images.
int DxDrawSetBright(int red, int green, int blue) {
  auto& b = G().blend;
  b.bright[0] = std::clamp(red, 0, 255);
  b.bright[1] = std::clamp(green, 0, 255);
  b.bright[2] = std::clamp(blue, 0, 255);
  return 0;
}

int DxDrawSetFilterMode(int mode) {
  G().filterMode = mode == 0 ? 0 : 1;
  return 0;
}

int DxDrawGetFilterMode() { return G().filterMode; }

// Clamping keeps a value such as 300 from spilling into the next channel. 255, 128, 0 gives
// 0xFF8000, the layout that ShapeColor reads.
unsigned int DxColorMake(int red, int green, int blue) {
  return (static_cast<unsigned>(std::clamp(red, 0, 255)) << 16) |
         (static_cast<unsigned>(std::clamp(green, 0, 255)) << 8) |
         static_cast<unsigned>(std::clamp(blue, 0, 255));
}

// ---- Drawing ---------------------------------------------------------------------------------------

int DxDrawImage(int x, int y, int handle, int transFlag) {
  PixelView src;
  if (!View(handle, &src)) return -1;
  Forward f;
  // With the default unit matrix and whole offsets, DrawForward takes its plain path for ordinary
  // positions.
  f.tx = x;
  f.ty = y;
  return DrawForward(src, f, transFlag);
}

int DxDrawImagePart(int x, int y, int srcX, int srcY, int width, int height, int handle,
                    int transFlag, int reverseX, int reverseY) {
  PixelView whole;
  if (!View(handle, &whole)) return -1;
  // The part is cut to the image; what lies outside the image is not drawn.
  const long x0 = std::max<long>(srcX, 0), y0 = std::max<long>(srcY, 0);
  // Widened to long before adding, because srcX + width may exceed an int where long is 64 bits.
  const long x1 = std::min<long>(static_cast<long>(srcX) + width, whole.width);
  const long y1 = std::min<long>(static_cast<long>(srcY) + height, whole.height);
  if (x0 >= x1 || y0 >= y1) return 0;
  PixelView part = whole;
  part.pixels = whole.pixels + y0 * whole.stride + x0;
  part.width = static_cast<int>(x1 - x0);
  part.height = static_cast<int>(y1 - y0);
  Forward f;
  // Shifts the cut part to where it would lie in the full one; when mirrored, the shift is what
  // was cut on the opposite side. With srcX = -4 and width = 20 in an image 64 wide, columns 0..15
  // remain: the shift is 4 normally and 0 when reversed, because the gap then falls on the right.
  f.tx = static_cast<double>(x) + (reverseX ? (static_cast<long>(srcX) + width - x1) : (x0 - srcX));
  f.ty = static_cast<double>(y) + (reverseY ? (static_cast<long>(srcY) + height - y1) : (y0 - srcY));
  return DrawForward(part, Mirror(f, part, reverseX, reverseY), transFlag);
}

int DxDrawImageStretched(int x1, int y1, int x2, int y2, int handle, int transFlag) {
  return DrawStretched(x1, y1, x2, y2, handle, transFlag);
}

int DxDrawImageStretchedF(float x1, float y1, float x2, float y2, int handle, int transFlag) {
  return DrawStretched(x1, y1, x2, y2, handle, transFlag);
}

int DxDrawImageRotated(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle,
                       int handle, int transFlag, int reverseX, int reverseY) {
  return DrawRotated(x, y, cx, cy, scaleX, scaleY, angle, handle, transFlag, reverseX, reverseY);
}

int DxDrawImageRotatedF(float x, float y, float cx, float cy, double scaleX, double scaleY,
                        double angle, int handle, int transFlag, int reverseX, int reverseY) {
  return DrawRotated(x, y, cx, cy, scaleX, scaleY, angle, handle, transFlag, reverseX, reverseY);
}

int DxDrawImageRotatedAtF(float x, float y, double scale, double angle, int handle, int transFlag,
                          int reverseX, int reverseY) {
  int w, h;
  if (DxImageGetSize(handle, &w, &h) != 0) return -1;
  // Dividing by 2.0 keeps the half pixel of odd sizes: a width of 5 turns about 2.5.
  return DrawRotated(x, y, w / 2.0, h / 2.0, scale, scale, angle, handle, transFlag, reverseX,
                     reverseY);
}

int DxDrawImageQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                     int handle, int transFlag) {
  PixelView src;
  if (!View(handle, &src)) return -1;
  if (!Finite({x1, y1, x2, y2, x3, y3, x4, y4})) return -1;
  gfx::Target t;
  if (!CurrentTarget(&t)) return -1;
  const gfx::BlendParams p = Params(transFlag, t);
  const double w = src.width, h = src.height;
  // Two triangles split along the top-right to bottom-left diagonal, each mapped affinely.
  const double ax[3] = {x1, x2, x4}, ay[3] = {y1, y2, y4};
  const double au[3] = {0, w, 0}, av[3] = {0, 0, h};
  DrawTriangleMapped(t, src, ax, ay, au, av, p);
  const double bx[3] = {x2, x3, x4}, by[3] = {y2, y3, y4};
  const double bu[3] = {w, w, 0}, bv[3] = {0, h, h};
  DrawTriangleMapped(t, src, bx, by, bu, bv, p);
  return 0;
}

int DxDrawImageTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale,
                     double angle, int handle, int transFlag) {
  PixelView src;
  if (!View(handle, &src)) return -1;
  if (!Finite({scale, angle})) return -1;
  // A scale of 0 or less draws nothing and returns 0; it would otherwise be used as a divisor
  // below.
  if (x1 == x2 || y1 == y2 || !(scale > 0)) return 0;
  gfx::Target t;
  if (!CurrentTarget(&t)) return -1;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // source = R^-1 (target - corner) / scale - offset: the tile grid's origin lies at the corner
  // moved by the offset (in image pixels, turned and scaled with the tiles).
  const double c = std::cos(angle), s = std::sin(angle);
  gfx::Affine a;
  a.a = c / scale;
  a.b = s / scale;
  a.d = -s / scale;
  a.e = c / scale;
  // Example: scale 2, angle 0, x1 = 100 and offsetX = 8 give a.c = -58. Target 100 reads source
  // -8, which wraps, and target 116 reads source 0, so the grid starts 8 image pixels in.
  a.c = -(a.a * x1 + a.b * y1) - offsetX;
  a.f = -(a.d * x1 + a.e * y1) - offsetY;
  gfx::Polygon poly;
  poly.n = 4;
  const double px[4] = {double(x1), double(x2), double(x2), double(x1)};
  const double py[4] = {double(y1), double(y1), double(y2), double(y2)};
  std::copy(px, px + 4, poly.x);
  std::copy(py, py + 4, poly.y);
  // Wrapping lets one mapped polygon repeat the image over the whole rectangle, without a draw per
  // tile.
  const gfx::Sampling sampling = Sampling(true);
  const gfx::BlendParams p = Params(transFlag, t);
  gfx::BandsDrawMapped(t, src, poly, a, sampling, p);
  return 0;
}

int DxBlendImageLoad(const char* path) {
  const int handle = DxImageLoad(path);
  if (handle < 0) return -1;
  PixelStore& s = *Find(handle)->store;
  // Filled right after loading, so the first DxDrawBlendImage that uses the image finds the sizes
  // equal and need not flush the queue.
  s.rule.resize(s.pixels.size());
  for (size_t i = 0; i < s.pixels.size(); ++i) s.rule[i] = Luminance(s.pixels[i]);
  return handle;
}

int DxDrawBlendImage(int x, int y, int handle, int transFlag, int blendImage, int border,
                     int borderRange) {
  PixelView src;
  if (!View(handle, &src)) return -1;
  ImageRecord* ruleRecord = Find(blendImage);
  if (ruleRecord == nullptr) return -1;
  PixelStore& rs = *ruleRecord->store;
  // The sizes differ when the store has no luminance yet. The values cover the whole store, so
  // regions of one rule image share them.
  if (rs.rule.size() != rs.pixels.size()) {
    gfx::BandsFlush();
    // Any image can serve as a rule image: take its luminance on first use.
    rs.rule.resize(rs.pixels.size());
    for (size_t i = 0; i < rs.pixels.size(); ++i) rs.rule[i] = Luminance(rs.pixels[i]);
  }
  int rx, ry, rw, rh;
  if (!Rect(*ruleRecord, &rx, &ry, &rw, &rh)) return -1;
  gfx::Target t;
  if (!CurrentTarget(&t)) return -1;
  gfx::RuleModulation rule;
  // For a region this points at its top-left rule value, while the stride remains that of the
  // whole store.
  rule.rule = rs.rule.data() + static_cast<long>(ry) * rs.width + rx;
  rule.ruleWidth = rw;
  rule.ruleHeight = rh;
  rule.ruleStride = rs.width;
  border = std::clamp(border, 0, 255);
  for (int v = 0; v < 256; ++v)
    rule.opacity[v] = static_cast<uint8_t>(gfx::ReferenceRuleOpacity(v, border, borderRange));
  const gfx::BlendParams p = Params(transFlag, t);
  const gfx::Box touched{double(x), double(y), double(x) + src.width, double(y) + src.height};
  // The captures are copies because the draw may run after this function has returned; &rule
  // inside the lambda is the address of the lambda's own copy, table included.
  gfx::BandsRun(t, &src, touched, [=](const gfx::Target& bt) { gfx::DrawPlain(bt, src, x, y, p, &rule); });
  return 0;
}

int DxDrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fillFlag) {
  gfx::Target t;
  if (!CurrentTarget(&t)) return -1;
  const gfx::BlendParams p = Params(1, t);
  const uint32_t c = ShapeColor(color);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const gfx::Box touched{double(x1), double(y1), double(x2), double(y2)};
  // In 64 bits: a box may run from one end of the int range to the other.
  if (fillFlag || int64_t{x2} - x1 <= 2 || int64_t{y2} - y1 <= 2) {
    // A box at most 2 pixels wide or high has no interior, so filling it equals its border. It
    // also avoids the case of a box 1 pixel wide, where the left and right columns would coincide
    // and blend twice.
    gfx::BandsRun(t, nullptr, touched, [=](const gfx::Target& bt) { gfx::FillRect(bt, x1, y1, x2, y2, c, p); });
    return 0;
  }
  // The border, each pixel once.
  gfx::BandsRun(t, nullptr, touched, [=](const gfx::Target& bt) {
    // The top and bottom rows include the corners and the side columns leave them out, so a
    // translucent colour is not applied twice. A 10 by 10 box takes 10 + 10 + 8 + 8 = 36 pixels.
    gfx::FillRect(bt, x1, y1, x2, y1 + 1, c, p);
    gfx::FillRect(bt, x1, y2 - 1, x2, y2, c, p);
    gfx::FillRect(bt, x1, y1 + 1, x1 + 1, y2 - 1, c, p);
    gfx::FillRect(bt, x2 - 1, y1 + 1, x2, y2 - 1, c, p);
  });
  return 0;
}

int DxDrawLine(int x1, int y1, int x2, int y2, unsigned int color, int thickness) {
  gfx::Target t;
  if (!CurrentTarget(&t)) return -1;
  const gfx::BlendParams p = Params(1, t);
  if (thickness <= 1) {
    const uint32_t c = ShapeColor(color);
    // Both end points belong to a thin line, hence the extra pixel on the right and bottom.
    const gfx::Box touched{double(std::min(x1, x2)), double(std::min(y1, y2)), double(std::max(x1, x2)) + 1,
                           double(std::max(y1, y2)) + 1};
    gfx::BandsRun(t, nullptr, touched, [=](const gfx::Target& bt) { gfx::DrawThinLine(bt, x1, y1, x2, y2, c, p); });
    return 0;
  }
  // A thick line is the rectangle of that width about the line through the pixel centres.
  const double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
  const double len = std::hypot(bx - ax, by - ay);
  // A thick line of zero length has no direction to build a rectangle from and draws nothing.
  if (!(len > 0)) return 0;
  // (nx, ny) is perpendicular to the line and half the thickness long. From (0, 0) to (10, 0) with
  // thickness 4 it is (0, 2), so the rectangle spans y = -1.5 to 2.5 around the centre line at
  // 0.5.
  const double nx = -(by - ay) / len * thickness / 2.0, ny = (bx - ax) / len * thickness / 2.0;
  gfx::Polygon poly;
  poly.n = 4;
  const double px[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
  const double py[4] = {ay + ny, by + ny, by - ny, ay - ny};
  std::copy(px, px + 4, poly.x);
  std::copy(py, py + 4, poly.y);
  const uint32_t c = ShapeColor(color);
  gfx::BandsRun(t, nullptr, PolygonBox(poly), [=](const gfx::Target& bt) { gfx::FillPolygon(bt, poly, c, p); });
  return 0;
}

int DxDrawOval(int x, int y, int radiusX, int radiusY, unsigned int color, int fillFlag,
               int thickness) {
  if (radiusX <= 0 || radiusY <= 0) return 0;
  gfx::Target t;
  if (!CurrentTarget(&t)) return -1;
  // A ring of 0 stands for a filled oval; an outline is at least 1 pixel thick, whatever thickness
  // the caller passes.
  const double ring = fillFlag ? 0.0 : std::max(thickness, 1);
  const uint32_t c = ShapeColor(color);
  const gfx::BlendParams p = Params(1, t);
  const gfx::Box touched{double(x) - radiusX - 1, double(y) - radiusY - 1, double(x) + radiusX + 1,
                         double(y) + radiusY + 2};
  gfx::BandsRun(t, nullptr, touched,
                [=](const gfx::Target& bt) { gfx::FillEllipse(bt, x, y, radiusX, radiusY, ring, c, p); });
  return 0;
}

int DxDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned int color, int fillFlag) {
  if (!fillFlag) {
    DxDrawLine(x1, y1, x2, y2, color);
    DxDrawLine(x2, y2, x3, y3, color);
    DxDrawLine(x3, y3, x1, y1, color);
    return 0;
  }
  gfx::Target t;
  if (!CurrentTarget(&t)) return -1;
  gfx::Polygon poly;
  poly.n = 3;
  // The corners are used as given, without the half-pixel shift that a thick line gets.
  const double px[3] = {double(x1), double(x2), double(x3)};
  const double py[3] = {double(y1), double(y2), double(y3)};
  std::copy(px, px + 3, poly.x);
  std::copy(py, py + 3, poly.y);
  const uint32_t c = ShapeColor(color);
  const gfx::BlendParams p = Params(1, t);
  gfx::BandsRun(t, nullptr, PolygonBox(poly), [=](const gfx::Target& bt) { gfx::FillPolygon(bt, poly, c, p); });
  return 0;
}

// ---- Filters ---------------------------------------------------------------------------------------

int DxImageFilter(int handle, int type, int p1, int p2, int p3, int p4, int p5) {
  // The filters rewrite pixels in place, so waiting draws to or from this image must run first.
  gfx::BandsFlush();
  PixelView v;
  if (!View(handle, &v)) return -1;
  // Parameters that a type does not use are ignored, and an unknown type returns -1 with the
  // pixels unchanged.
  switch (type) {
    case 1: gfx::FilterGaussian(v, p1, p2); return 0;
    case 5: gfx::FilterHsb(v, p1, p2, p3, p4); return 0;
    case 6: gfx::FilterInvert(v); return 0;
    case 7: gfx::FilterLevels(v, p1, p2, p3, p4, p5); return 0;
    default: return -1;
  }
}

// ---- Mask ------------------------------------------------------------------------------------------

int DxMaskScreenCreate() {
  // Waiting draws may hold a pointer to the old mask, and the assign below can move or overwrite
  // its data.
  gfx::BandsFlush();
  auto& g = G();
  kit::Surface s = kit::BackScreenForReading();
  // The mask takes the size of the back screen at this moment and starts with zeros. Creating it
  // does not switch it on; DxMaskScreenEnable does that.
  g.maskWidth = s.width;
  g.maskHeight = s.height;
  g.mask.assign(static_cast<size_t>(s.width) * s.height, 0);
  g.maskExists = true;
  return 0;
}

int DxMaskScreenDelete() {
  gfx::BandsFlush();
  auto& g = G();
  g.maskExists = false;
  g.mask.clear();
  g.maskWidth = g.maskHeight = 0;
  return 0;
}

int DxMaskScreenFill(int value) {
  gfx::BandsFlush();
  auto& g = G();
  if (!g.maskExists) return -1;
  // Values other than 0 are stored as 1, matching what DxMaskLoad produces.
  std::fill(g.mask.begin(), g.mask.end(), value != 0 ? 1 : 0);
  return 0;
}

int DxMaskScreenEnable(int enable) {
  // No flush here: each draw picked up its mask pointer, or none, when it was issued.
  G().maskEnabled = enable != 0;
  return 0;
}

int DxMaskLoad(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes) || bytes.empty()) return -1;
  gfx::DecodedImage d;
  if (!gfx::DecodeImage(bytes.data(), bytes.size(), &d)) return -1;
  auto& g = G();
  if (g.nextMask >= kSoftFirst) return -1;
  const int id = g.nextMask++;
  MaskImage& m = g.masks[id];
  m.width = d.width;
  m.height = d.height;
  m.values.resize(d.pixels.size());
  for (size_t i = 0; i < d.pixels.size(); ++i) {
    const uint32_t p = d.pixels[i];
    const uint32_t a = p >> 24;
    // Brightness is judged on the straight colour, so translucency does not darken it. Grey 200 at
    // alpha 160 is stored as 125, which would fail the test, but comes back as 199 and passes.
    const gfx::StraightPixel s = gfx::Unpremultiply(p);
    const int lum = (s.r * 77 + s.g * 151 + s.b * 28 + 128) >> 8;
    // A pixel counts as 1 only if it is both at least half opaque and at least half bright.
    m.values[i] = (a >= 128 && lum >= 128) ? 1 : 0;
  }
  return id;
}

int DxMaskDraw(int x, int y, int handle, int mode) {
  gfx::BandsFlush();
  auto& g = G();
  auto it = g.masks.find(handle);
  if (it == g.masks.end() || !g.maskExists) return -1;
  const MaskImage& m = it->second;
  for (int j = 0; j < m.height; ++j) {
    const long ty = static_cast<long>(y) + j;
    // Parts that fall outside the mask screen are skipped, so x and y may be negative.
    if (ty < 0 || ty >= g.maskHeight) continue;
    for (int i = 0; i < m.width; ++i) {
      const long tx = static_cast<long>(x) + i;
      if (tx < 0 || tx >= g.maskWidth) continue;
      const uint8_t v = m.values[static_cast<size_t>(j) * m.width + i];
      // Mode 1 only adds ones and leaves the rest of the mask as it was; other modes copy the
      // zeros too, replacing the whole rectangle.
      if (mode == 1 && v == 0) continue;
      g.mask[static_cast<size_t>(ty) * g.maskWidth + tx] = v;
    }
  }
  return 0;
}

int DxMaskGetSize(int* width, int* height, int handle) {
  auto it = G().masks.find(handle);
  const bool ok = it != G().masks.end();
  if (width != nullptr) *width = ok ? it->second.width : 0;
  if (height != nullptr) *height = ok ? it->second.height : 0;
  return ok ? 0 : -1;
}

int DxMaskDelete(int handle) { return G().masks.erase(handle) == 1 ? 0 : -1; }

int DxMaskDeleteAll() {
  gfx::BandsFlush();
  // Removes the loaded mask images only; the mask screen keeps what was drawn into it.
  G().masks.clear();
  return 0;
}

// ---- Services for the rest of the kit --------------------------------------------------------------

void KitDrawCoverageMask(const uint8_t* coverage, int stride, int width, int height, int x, int y,
                         uint32_t rgb) {
  gfx::Target t;
  if (!CurrentTarget(&t)) return;
  if (coverage == nullptr || width <= 0 || height <= 0) return;
  // The coverage belongs to the caller: a queued draw keeps a copy.
  gfx::BandsDrawCoverage(t, coverage, stride, width, height, x, y, rgb, Params(1, t));
}

int KitImageCreateFromPixels(int width, int height, const uint32_t* premultipliedArgb) {
  if (width <= 0 || height <= 0 || width > gfx::kMaxImageSide || height > gfx::kMaxImageSide ||
      premultipliedArgb == nullptr)
    return -1;
  auto store = std::make_shared<PixelStore>();
  store->width = width;
  store->height = height;
  // Copies the caller's pixels, which must be width * height values without padding between rows.
  store->pixels.assign(premultipliedArgb, premultipliedArgb + static_cast<size_t>(width) * height);
  for (uint32_t p : store->pixels) {
    // The alpha flag follows from the content: one pixel below 255 is enough, and a fully opaque
    // picture is treated as having no alpha channel.
    if ((p >> 24) != 255) {
      store->hasAlpha = true;
      break;
    }
  }
  return AddImage(std::move(store), false, 0, 0, 0, 0);
}

kit::Surface KitImageSurface(int handle) {
  gfx::BandsFlush();
  PixelView v;
  if (!View(handle, &v)) return kit::Surface{};
  // The caller gets direct access to the image's memory, valid until the image is recreated or its
  // store freed. Surface lists its size before its stride, unlike PixelView, so the order here
  // matters.
  return kit::Surface{v.pixels, v.width, v.height, v.stride};
}

bool KitImageIsValid(int handle) { return Find(handle) != nullptr; }

// A null reader brings back DefaultReader.
void KitSetImageFileReader(KitFileReader reader) { G().reader = reader; }

void KitRegisterHandleDeleter(int first, int last, KitHandleDeleter deleter) {
  auto& list = G().deleters;
  // A range is identified by its first handle: registering the same one again replaces the old
  // entry, and a null deleter just removes it.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const KitGraphics::DeleterRange& r) { return r.first == first; }),
             list.end());
  if (deleter != nullptr && first <= last) list.push_back({first, last, deleter});
}

void KitSetForeignHandleDeleter(KitHandleDeleter deleter) { G().foreignDeleter = deleter; }

void KitSetImageDeletedHook(KitImageDeletedHook hook) { G().imageDeleted = hook; }

bool KitDecodeImage(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width,
                    int* height) {
  gfx::DecodedImage d;
  // The picture goes straight to the caller without getting a handle, and each output pointer may
  // be null.
  if (!gfx::DecodeImage(data, size, &d)) return false;
  if (pixels != nullptr) *pixels = std::move(d.pixels);
  if (width != nullptr) *width = d.width;
  if (height != nullptr) *height = d.height;
  return true;
}

int KitDrawSetThreadCount(int count) {
  gfx::BandsSetCount(count);
  return 0;
}

int KitDrawGetThreadCount() { return gfx::BandsCount(); }

// Code that holds a surface from KitImageSurface needs this before reading pixels that later draws
// may have changed.
void KitDrawFlush() { gfx::BandsFlush(); }

void KitDrawBatchBegin() { gfx::BandsBatchBegin(); }

void KitDrawBatchEnd() { gfx::BandsBatchEnd(); }
