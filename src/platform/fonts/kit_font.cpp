/*
 * Keeps the live font handles and the default font, and measures or lays out UTF-8 text with them.
 * A font is created by resolving its family name to a face and storing a FontSpec; LayoutText then
 * decodes the text, picks a face for each character, takes the glyph from the cache and moves the
 * pen by its advance. The width of a single character goes through a table of advances per handle
 * instead. One FontState is shared by all of this, and changing a default both marks the default
 * spec for rebuilding and outdates the stored advances.
 */
#include "platform/fonts/kit_font.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/fonts/font_lookup.h"
#include "platform/fonts/font_raster.h"
#include "platform/fonts/font_text.h"
#include "platform/files/kit_file.h"
#include "platform/graphics/kit_graphics_internal.h"

namespace kit::font {
namespace {

// The default size setter refuses anything larger, while MakeSpec clamps, so DxFontCreate with
// size 1000 gives a 400 pixel font.
constexpr int kMaxSize = 400;

// Advances of single characters by handle: the text renderer measures one character at a time, so
// its width query skips the layout. Valid while the fonts a character can come from are the same
// (the generation of the private fonts and of the default font).
struct AdvanceCache {
  long long generation = -1;
  // Entries mean nothing until FastAdvance sees a new generation and fills them with -1, its mark
  // for a character not yet measured.
  std::array<int, 128> ascii;
  std::unordered_map<char32_t, int> other;
};

struct FontState {
  std::string defaultName;
  int defaultChanges = 0;
  std::map<int, AdvanceCache> advances;
  // The three last* fields remember the handle measured most recently. The pointers lead into the
  // two maps, whose nodes stay put when other handles come or go, so they go stale only when their
  // own entry is erased.
  int lastHandle = 0;
  const FontSpec* lastSpec = nullptr;
  AdvanceCache* lastAdvances = nullptr;
  int defaultSize = 16;
  int defaultThickness = 5;
  int defaultType = 0;
  // Only counts up, so the number of a deleted font is not given out again and an old handle fails
  // its lookup.
  int nextHandle = kFirstFontHandle;
  std::map<int, FontSpec> handles;
  // The default font, rebuilt when a default or the set of fonts changes.
  FontSpec defaultSpec;
  bool defaultDirty = true;
  int defaultGeneration = -1;
};

int DeleteFontHandle(int handle);

FontState& State() {
  static FontState state;
  // DxHandleDelete reaches font handles through the graphics kit's handle routing.
  static const bool registered = [] {
    KitRegisterHandleDeleter(kFirstFontHandle, kLastFontHandle, DeleteFontHandle);
    return true;
  }();
  (void)registered;
  return state;
}

// Must accompany any erasure of the remembered handle from either map. Zero lies outside the font
// handle range, so it matches no font.
void ForgetLast() {
  State().lastHandle = 0;
  State().lastSpec = nullptr;
  State().lastAdvances = nullptr;
}

int DeleteFontHandle(int handle) {
  State().advances.erase(handle);
  if (handle == State().lastHandle) ForgetLast();
  return State().handles.erase(handle) ? 0 : -1;
}

// Folds both counters into one number that changes when either does: private generation 2 with 3
// default changes gives 2000000017. Default changes count because a character missing from a font
// may be drawn with the default font's face.
long long AdvanceGeneration() {
  return static_cast<long long>(PrivateGeneration()) * 1000000007LL + State().defaultChanges;
}

// The advance of the one character at text (n bytes, n of 1 to 4), or -1 when the text is not one
// character or the handle is not live.
int FastAdvance(const char* text, int n, int handle) {
  FontState& s = State();
  // Repeated queries for the same handle skip both map lookups.
  if (handle != s.lastHandle || s.lastSpec == nullptr) {
    auto it = s.handles.find(handle);
    if (it == s.handles.end()) return -1;
    s.lastHandle = handle;
    s.lastSpec = &it->second;
    s.lastAdvances = &s.advances[handle];
  }
  int length = 1;
  const char32_t code = DecodeUtf8(reinterpret_cast<const unsigned char*>(text), static_cast<size_t>(n), &length);
  // Two ASCII letters with n = 2 decode to length 1 and are refused here; the caller then runs the
  // full layout.
  if (length != n || code == 0) return -1;
  AdvanceCache& cache = *s.lastAdvances;
  const long long generation = AdvanceGeneration();
  if (cache.generation != generation) {
    cache.generation = generation;
    cache.ascii.fill(-1);
    cache.other.clear();
  }
  if (code < 128) {
    int& slot = cache.ascii[code];
    // A control character stores 0, which counts as measured.
    if (slot < 0) {
      GlyphCacheTrim();
      slot = LayoutText(*s.lastSpec, text, n, nullptr);
    }
    return slot;
  }
  auto found = cache.other.find(code);
  if (found != cache.other.end()) return found->second;
  GlyphCacheTrim();
  const int w = LayoutText(*s.lastSpec, text, n, nullptr);
  cache.other.emplace(code, w);
  return w;
}

bool TypeHasEdge(int type) { return (type & 1) != 0; }
// Any bit other than the lowest turns antialiasing on: type 1 is edge only, 2 antialiased only, 3
// both.
bool TypeIsAntialiased(int type) { return (type & ~1) != 0; }

FontSpec MakeSpec(const std::string& name, int size, int thickness, int type, int edgeWidth) {
  FontSpec spec;
  spec.face = ResolveFace(name);
  spec.metrics = FamilyMetrics(name);
  spec.size = std::clamp(size, 1, kMaxSize);
  spec.thickness = std::clamp(thickness, 1, 10);
  spec.antialias = TypeIsAntialiased(type);
  // An edged type gets an edge of at least one pixel even when the width passed is 0; without the
  // edge bit the width is ignored.
  spec.edge = TypeHasEdge(type) ? std::clamp(edgeWidth, 1, 9) : 0;
  spec.language = FamilyLanguage(name);
  // A family outside the alias table has no language, so the default font's decides which fallback
  // fonts are preferred.
  if (spec.language.empty()) spec.language = FamilyLanguage(State().defaultName);
  return spec;
}

// The face that draws a character: the font's own, then the default font's, then an installed font of
// the font's language; a character no font has is drawn with the font's own face (its missing-glyph
// box).
int FaceFor(const FontSpec& spec, char32_t code) {
  if (FaceHasChar(spec.face, code)) return spec.face;
  const FontSpec& fallback = DefaultSpec();
  // The address comparison avoids asking the same face twice when the default font itself is being
  // laid out.
  if (&fallback != &spec && FaceHasChar(fallback.face, code)) return fallback.face;
  int face = FallbackFace(code, spec.language);
  if (face < 0 && !spec.language.empty()) face = FallbackFace(code, "");
  return face >= 0 ? face : spec.face;
}

}  // namespace

const FontSpec* HandleSpec(int handle) {
  auto it = State().handles.find(handle);
  return it == State().handles.end() ? nullptr : &it->second;
}

// Rebuilt lazily: setters only mark it dirty, so several changes in a row cost one face lookup.
const FontSpec& DefaultSpec() {
  FontState& s = State();
  if (s.defaultDirty || s.defaultGeneration != PrivateGeneration()) {
    s.defaultDirty = false;
    s.defaultGeneration = PrivateGeneration();
    s.defaultSpec = MakeSpec(s.defaultName, s.defaultSize, s.defaultThickness, s.defaultType, 1);
  }
  return s.defaultSpec;
}

// Every failure leaves the length at 1, so the caller resumes at the very next byte.
char32_t DecodeUtf8(const unsigned char* p, size_t left, int* length) {
  *length = 1;
  if (left == 0) return 0;
  unsigned char b = p[0];
  if (b < 0x80) return b;
  int need;
  char32_t code;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    code = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    code = b & 0x07;
  } else {
    return 0xFFFD;
  }
  // The count left includes the lead byte: a three-byte character with two bytes left has need 2
  // >= 2 and is cut off.
  if (static_cast<size_t>(need) >= left) return 0xFFFD;
  for (int i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six bits: E3 81 82 goes from 3 to 0xC1 to 0x3042.
    code = (code << 6) | (p[i] & 0x3F);
  }
  *length = need + 1;
  return code;
}

int LayoutText(const FontSpec& spec, const char* text, int byteLength, std::vector<PlacedGlyph>* placed) {
  if (placed) placed->clear();
  if (text == nullptr) return 0;
  size_t length = byteLength < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(byteLength));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int pen = 0;
  int lineTop = 0;
  int widest = 0;
  size_t i = 0;
  while (i < length) {
    int n = 1;
    char32_t code = DecodeUtf8(bytes + i, length - i, &n);
    i += static_cast<size_t>(n);
    if (code == '\n') {
      widest = std::max(widest, pen);
      pen = 0;
      lineTop += spec.size;
      continue;
    }
    if (code < 0x20 || code == 0x7F) continue;
    GlyphKey key;
    key.face = FaceFor(spec, code);
    key.size = spec.size;
    key.thickness = spec.thickness;
    key.antialias = spec.antialias;
    key.edge = spec.edge;
    key.code = code;
    int shift = lineTop;
    if (key.face == spec.face) {
      key.metrics = spec.metrics;
    } else {
      // A character from another face is fitted to the cell by that face's metrics and then moved
      // onto this font's baseline.
      const FontSpec& fallback = DefaultSpec();
      key.metrics = key.face == fallback.face ? fallback.metrics : kOwnCell;
      // Positive shifts move down: if this font's baseline is at 14 and the other face's at 12,
      // the glyph drops 2 pixels.
      shift += FaceBaseline(spec.face, spec.size, spec.metrics) - FaceBaseline(key.face, spec.size, key.metrics);
    }
    const Glyph* glyph = GlyphGet(key);
    if (placed && !glyph->blank) placed->push_back({glyph, pen, shift});
    pen += glyph->advance;
  }
  // The last line has no line feed to record its width, so the pen is compared once more.
  return std::max(widest, pen);
}

}  // namespace kit::font

using namespace kit::font;

int DxFontSetDefaultName(const char* name, int) {
  State().defaultName = name ? name : "";
  State().defaultDirty = true;
  ++State().defaultChanges;
  return 0;
}

int KitFontGetDefaultSize() { return State().defaultSize; }

KitFontDefaults KitFontGetDefaults() {
  const FontState& s = State();
  return {s.defaultName, s.defaultSize, s.defaultThickness, s.defaultType};
}

int DxFontSetDefaultSize(int size) {
  if (size < 1 || size > kMaxSize) return -1;
  State().defaultSize = size;
  State().defaultDirty = true;
  ++State().defaultChanges;
  return 0;
}

int DxFontSetDefaultThickness(int thickness) {
  if (thickness < 1 || thickness > 10) return -1;
  State().defaultThickness = thickness;
  State().defaultDirty = true;
  ++State().defaultChanges;
  return 0;
}

int DxFontSetDefaultType(int type) {
  if (type < 0) return -1;
  State().defaultType = type;
  State().defaultDirty = true;
  ++State().defaultChanges;
  return 0;
}

int DxFontNameExists(const char* name, int) { return name && FamilyExists(name) ? 1 : 0; }

int DxFontSetCacheOption(int) { return 0; }

// Negative size, thickness or type means the current default, taken now and unaffected by later
// default changes. Size 0 is refused, whereas thickness 0 is clamped to 1.
int DxFontCreate(const char* name, int size, int thickness, int type, int, int edgeWidth, int, int) {
  FontState& s = State();
  if (s.nextHandle > kLastFontHandle) return -1;
  std::string family = name && *name ? name : s.defaultName;
  if (size < 0) size = s.defaultSize;
  if (thickness < 0) thickness = s.defaultThickness;
  if (type < 0) type = s.defaultType;
  if (size == 0) return -1;
  FontSpec spec = MakeSpec(family, size, thickness, type, edgeWidth);
  if (spec.face < 0) return -1;
  GlyphCacheTrim();
  int handle = s.nextHandle++;
  s.handles[handle] = std::move(spec);
  return handle;
}

int DxFontDelete(int handle) { return DeleteFontHandle(handle); }

// The handle counter is not reset, so handles from before stay invalid.
int DxFontDeleteAll() {
  State().handles.clear();
  State().advances.clear();
  ForgetLast();
  return 0;
}

int DxFontIsValid(int handle) { return HandleSpec(handle) ? 1 : 0; }

int DxFontGetDrawFlag(int handle) {
  const FontSpec* spec = HandleSpec(handle);
  return spec && spec->face >= 0 ? 1 : 0;
}

int DxCharGetBytes(int codePage, const char* p) {
  // 65001 is the UTF-8 code page; any other is treated as one byte per character.
  if (p == nullptr || codePage != 65001 || *p == 0) return 1;
  int n = 1;
  // At most four bytes are looked at, and never past a NUL (a continuation byte is never 0).
  DecodeUtf8(reinterpret_cast<const unsigned char*>(p), 4, &n);
  return n;
}

int DxTextGetWidthWithFont(const char* text, int byteLength, int handle, int vertical) {
  // Four bytes is the longest UTF-8 character. A result of -1 falls through to the full path,
  // which also reports a handle that is not live.
  if (text != nullptr && vertical == 0 && byteLength >= 1 && byteLength <= 4) {
    const int w = FastAdvance(text, byteLength, handle);
    if (w >= 0) return w;
  }
  const FontSpec* spec = HandleSpec(handle);
  if (!spec || !text || vertical != 0) return -1;
  GlyphCacheTrim();
  return LayoutText(*spec, text, byteLength, nullptr);
}

int DxTextGetWidth(const char* text, int byteLength) {
  if (!text) return -1;
  GlyphCacheTrim();
  return LayoutText(DefaultSpec(), text, byteLength, nullptr);
}

bool KitFontRegisterPrivateFile(const char* path) {
  if (path == nullptr || *path == 0) return false;
  // Read through the file layer, so that a font file inside the game's archives is found too.
  auto bytes = std::make_shared<std::vector<unsigned char>>();
  if (!KitFileReadAll(path, bytes.get())) return false;
  // The path serves as the registered name, so removal needs the same string.
  return RegisterPrivate(path, std::move(bytes));
}

bool KitFontRegisterPrivateMemory(const char* name, const void* data, size_t size) {
  if (name == nullptr || data == nullptr || size == 0) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  // The bytes are copied, so the caller's buffer need not outlive this call.
  auto bytes = std::make_shared<std::vector<unsigned char>>(p, p + size);
  return RegisterPrivate(name, std::move(bytes));
}

bool KitFontRemovePrivate(const char* nameOrPath) { return nameOrPath && RemovePrivate(nameOrPath); }

void KitFontRemovePrivateAll() { RemovePrivateAll(); }
