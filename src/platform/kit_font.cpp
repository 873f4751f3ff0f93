/*
 * Hands out numbered font handles and estimates text widths from the font size alone. Creating a
 * font stores its clamped size in one shared state; the width calls look that size up, or take the
 * default size, and walk the string one UTF-8 character at a time. The text calls only check their
 * arguments.
 */
#include "platform/kit_font.h"

#include <cstring>
#include <map>
#include <string>

// First version: handles and metrics without rasterising; nothing is drawn yet.
namespace {

struct FontHandle {
  int size = 16;
  int edgeWidth = 0;
};

struct FontState {
  std::string defaultName;
  int defaultSize = 16;
  int defaultThickness = 5;
  int defaultType = 0;
  // Only ever counts up, even across DxFontDeleteAll, so the number of a deleted font is not given
  // out again.
  int nextHandle = 1;
  std::map<int, FontHandle> handles;
};

FontState& State() {
  static FontState state;
  return state;
}

// Malformed input counts as one byte, so a caller that walks a string moves on. The check stops at
// the first byte that is no continuation byte, which includes the terminating zero: E3 81 82 gives
// 3, E3 81 00 gives 1.
int Utf8Length(const unsigned char* p) {
  unsigned char b = p[0];
  int need = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
  } else {
    return 1;
  }
  for (int i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;
  }
  return need + 1;
}

// One-byte characters count half the size, longer ones the full size: at size 16, "a" followed by
// a two-byte character is 8 + 16 = 24. A negative byteLength measures the whole string.
int StubWidth(const char* text, int byteLength, int size) {
  if (text == nullptr) return -1;
  size_t length = std::strlen(text);
  if (byteLength >= 0 && static_cast<size_t>(byteLength) < length) length = static_cast<size_t>(byteLength);
  int width = 0;
  size_t i = 0;
  while (i < length) {
    int n = Utf8Length(reinterpret_cast<const unsigned char*>(text + i));
    width += n == 1 ? size / 2 : size;
    i += static_cast<size_t>(n);
  }
  return width;
}

}  // namespace

int DxFontSetDefaultName(const char* name, int) {
  State().defaultName = name ? name : "";
  return 0;
}

int DxFontSetDefaultSize(int size) {
  if (size < 1 || size > 400) return -1;
  State().defaultSize = size;
  return 0;
}

int DxFontSetDefaultThickness(int thickness) {
  if (thickness < 1 || thickness > 10) return -1;
  State().defaultThickness = thickness;
  return 0;
}

int DxFontSetDefaultType(int type) {
  if (type < 0) return -1;
  State().defaultType = type;
  return 0;
}

int DxFontNameExists(const char*, int) { return 0; }

int DxFontSetCacheOption(int) { return 0; }

int DxFontCreate(const char*, int size, int, int, int, int edgeWidth, int, int) {
  FontState& s = State();
  FontHandle h;
  // A size below 1 takes the default of this moment; later changes of the default leave the handle
  // alone. 500 becomes 400.
  h.size = size < 1 ? s.defaultSize : (size > 400 ? 400 : size);
  h.edgeWidth = edgeWidth < 0 ? 0 : (edgeWidth > 9 ? 9 : edgeWidth);
  int id = s.nextHandle++;
  s.handles[id] = h;
  return id;
}

int DxFontDelete(int handle) { return State().handles.erase(handle) ? 0 : -1; }

int DxFontDeleteAll() {
  State().handles.clear();
  return 0;
}

int DxFontIsValid(int handle) { return State().handles.count(handle) ? 1 : 0; }

int DxFontGetDrawFlag(int handle) { return DxFontIsValid(handle); }

int DxCharGetBytes(int codePage, const char* p) {
  // 65001 is the UTF-8 code page; for others each character counts as one byte.
  if (p == nullptr || codePage != 65001) return 1;
  return Utf8Length(reinterpret_cast<const unsigned char*>(p));
}

int DxTextGetWidthWithFont(const char* text, int byteLength, int handle, int) {
  auto it = State().handles.find(handle);
  if (it == State().handles.end()) return -1;
  return StubWidth(text, byteLength, it->second.size);
}

int DxTextDrawWithFont(int, int, const char* text, uint32_t, int handle, uint32_t, int) {
  return text && DxFontIsValid(handle) ? 0 : -1;
}

int DxTextDrawScaledF(float, float, double, double, const char* text, uint32_t, int handle, uint32_t, int) {
  return text && DxFontIsValid(handle) ? 0 : -1;
}

int DxTextDrawRotatedF(float, float, double, double, double, double, double, uint32_t, int handle, uint32_t,
                       int, const char* text) {
  return text && DxFontIsValid(handle) ? 0 : -1;
}

int DxTextDraw(int, int, const char* text, uint32_t, uint32_t) { return text ? 0 : -1; }

int DxTextGetWidth(const char* text, int byteLength) { return StubWidth(text, byteLength, State().defaultSize); }

bool KitFontRegisterPrivateFile(const char*) { return false; }
bool KitFontRegisterPrivateMemory(const char*, const void*, size_t) { return false; }
bool KitFontRemovePrivate(const char*) { return false; }
void KitFontRemovePrivateAll() {}
