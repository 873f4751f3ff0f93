#pragma once

// Font handles and the layout of a text into placed glyphs, shared by the kit's measuring and drawing
// code. Internal to the kit (and its tests).

#include <string>
#include <vector>

#include "platform/fonts/font_raster.h"

namespace kit::font {

// Font handles live in their own range so that DxHandleDelete can tell them from graphics handles.
constexpr int kFirstFontHandle = 0x7A000001;
constexpr int kLastFontHandle = 0x7AFFFFFF;

struct FontSpec {
  int face = -1;          // primary face
  int size = 16;          // cell height in pixels
  int thickness = 5;
  bool antialias = false;
  int edge = 0;           // edge width, 0 without edge
  int metrics = kOwnCell; // how the face's em fits the cell
  std::string language;   // language of the fallback fonts for characters the face lacks
};

// The font settings of a live handle, or null.
const FontSpec* HandleSpec(int handle);
// The font settings of the default font, built from the current defaults.
const FontSpec& DefaultSpec();

struct PlacedGlyph {
  const Glyph* glyph = nullptr;
  int penX = 0;  // pen position of the character, pixels from the text's start
  int shiftY = 0; // the line's offset, and the move of a character from another face onto the font's
                  // baseline
};

// Decodes the UTF-8 character at p (length bytes are left), giving its code and byte length (at least
// 1). A malformed byte decodes as U+FFFD with length 1.
char32_t DecodeUtf8(const unsigned char* p, size_t left, int* length);

// Lays out the first byteLength bytes of text (-1: up to the NUL; a NUL always ends it): the placed
// glyphs that have ink (blank ones only advance) and the width, the advance of the widest line. A line
// feed starts a new line one cell (the font's size) lower; other control characters (below 0x20 and
// 0x7F) neither draw nor advance.
int LayoutText(const FontSpec& spec, const char* text, int byteLength, std::vector<PlacedGlyph>* placed);

}  // namespace kit::font
