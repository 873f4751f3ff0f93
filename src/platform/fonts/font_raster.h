#pragma once

// FreeType faces and the glyph cache behind the kit's fonts. Internal to the kit (and its tests).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit::font {

// Faces are opened once and kept for the whole run; a face id is an index into the face table.
// Returns -1 when the file or the bytes hold no usable scalable face at that index.
int FaceOpenFile(const std::string& path, int index);
int FaceOpenMemory(const std::string& key, std::shared_ptr<const std::vector<unsigned char>> bytes, int index);
// Number of faces in a font file or in font bytes (1 for a plain ".ttf", more for a collection), 0
// when FreeType cannot read it.
int FaceCountInMemory(const std::vector<unsigned char>& bytes);
// Every family name the face carries (all languages of its name table, UTF-8, and FreeType's own).
std::vector<std::string> FaceFamilyNames(int face);
bool FaceHasChar(int face, char32_t code);

// How a face's em is fitted into the cell. kOwnCell: the face's own Windows ascent and descent fill
// the cell. kSquareCell: the cell is one em with the baseline at 0.859 em, as in the Windows Japanese
// fonts with square cells (MS Gothic, MS Mincho); a stand-in face then gets their advances.
enum CellMetrics { kOwnCell = 0, kSquareCell = 1 };

// Where the baseline of a cell of the given height lies, from the cell's top.
int FaceBaseline(int face, int size, int metrics = kOwnCell);

struct GlyphKey {
  int face = -1;
  int size = 0;       // cell height in pixels
  int thickness = 5;  // 1..10, 5 normal
  bool antialias = false;
  int edge = 0;       // edge width 0..9
  char32_t code = 0;
  int metrics = kOwnCell;
  bool operator==(const GlyphKey& o) const {
    return face == o.face && size == o.size && thickness == o.thickness && antialias == o.antialias &&
           edge == o.edge && code == o.code && metrics == o.metrics;
  }
};

// One rasterised character. The masks share one rectangle, placed relative to the pen: the pen's x and
// the top of the cell. For a font with an edge the rectangle is the fill's grown by the edge width on
// every side, and the fill is already moved right by the edge width (see kit_font.h).
struct Glyph {
  int advance = 0;  // whole pixels
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool blank = true;           // no ink at all
  std::vector<uint8_t> fill;   // width x height coverage, 0..255
  std::vector<uint8_t> edge;   // the fill grown by the edge width (empty without an edge)
  std::vector<uint8_t> ring;   // the part of the edge not under the fill: edge x (255 - fill) / 255
};

// The cached glyph, rasterised on first use. Never null: a face that cannot render the character gives
// a blank glyph. The pointer stays valid until GlyphCacheTrim or GlyphCacheClear.
const Glyph* GlyphGet(const GlyphKey& key);

// Drops every cached glyph when the cache holds more than its limit. Called between text operations,
// never while a caller holds glyph pointers.
void GlyphCacheTrim();
void GlyphCacheClear();
size_t GlyphCacheCount();
// How many glyphs were rasterised since the start (for tests of the cache).
size_t GlyphRasterCount();

// Grows a coverage mask by radius pixels: each output pixel is the largest coverage within the round
// neighbourhood of that radius (offsets dx, dy with dx*dx + dy*dy <= radius*radius + radius). The output
// is (width + 2 radius) x (height + 2 radius), the input sitting at (radius, radius).
std::vector<uint8_t> DilateMask(const std::vector<uint8_t>& mask, int width, int height, int radius);

}  // namespace kit::font
