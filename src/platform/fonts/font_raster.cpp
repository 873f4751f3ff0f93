#include "platform/fonts/font_raster.h"
#include "platform/text/kit_text_util.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace kit::font {
namespace {

// The cache is dropped whole when it grows past this many bytes of masks. A screen of text in a few
// sizes needs well under a megabyte; the limit only guards against games that cycle through many
// sizes and edges.
constexpr size_t kCacheByteLimit = 48u << 20;

struct Face {
  FT_Face ft = nullptr;
  std::shared_ptr<const std::vector<unsigned char>> bytes;  // keeps memory faces alive
  int ascent = 0;   // font units, both positive
  int descent = 0;
  FT_F26Dot6 currentEm = -1;
};

struct Library {
  FT_Library ft = nullptr;
  std::vector<Face> faces;
  std::map<std::pair<std::string, int>, int> byKey;
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
  }
  ~Library() {
    for (Face& f : faces) FT_Done_Face(f.ft);
    if (ft) FT_Done_FreeType(ft);
  }
};

Library& Lib() {
  static Library lib;
  return lib;
}

struct KeyHash {
  size_t operator()(const GlyphKey& k) const {
    size_t h = static_cast<size_t>(k.code);
    h = h * 1000003u ^ static_cast<size_t>(k.face);
    h = h * 1000003u ^ static_cast<size_t>(k.size);
    h = h * 1000003u ^ static_cast<size_t>(k.thickness * 2 + (k.antialias ? 1 : 0));
    h = h * 1000003u ^ static_cast<size_t>(k.edge * 2 + k.metrics);
    return h;
  }
};

struct Cache {
  std::unordered_map<GlyphKey, std::unique_ptr<Glyph>, KeyHash> glyphs;
  size_t bytes = 0;
  size_t rastered = 0;
};

Cache& GlyphStore() {
  static Cache cache;
  return cache;
}

int AddFace(FT_Face ft, std::shared_ptr<const std::vector<unsigned char>> bytes) {
  if (!FT_IS_SCALABLE(ft)) {
    FT_Done_Face(ft);
    return -1;
  }
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
  Face face;
  face.ft = ft;
  face.bytes = std::move(bytes);
  // The cell is the Windows one: the OS/2 table's win ascent and descent when the font has them,
  // else the horizontal header's.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    face.ascent = os2->usWinAscent;
    face.descent = os2->usWinDescent;
  } else {
    face.ascent = std::abs(ft->ascender);
    face.descent = std::abs(ft->descender);
  }
  if (face.ascent + face.descent <= 0) {
    face.ascent = ft->units_per_EM * 4 / 5;
    face.descent = ft->units_per_EM - face.ascent;
  }
  Lib().faces.push_back(std::move(face));
  return static_cast<int>(Lib().faces.size()) - 1;
}

Face* FaceAt(int id) {
  if (id < 0 || id >= static_cast<int>(Lib().faces.size())) return nullptr;
  return &Lib().faces[static_cast<size_t>(id)];
}

// Ascent and descent of the cell in font units.
void CellOf(const Face& face, int metrics, double* ascent, double* descent) {
  if (metrics == kSquareCell) {
    *ascent = 0.859 * face.ft->units_per_EM;
    *descent = 0.141 * face.ft->units_per_EM;
  } else {
    *ascent = face.ascent;
    *descent = face.descent;
  }
}

bool SetSize(Face& face, int size, int metrics) {
  // The em that makes ascent + descent exactly the cell height.
  double ascent = 0, descent = 0;
  CellOf(face, metrics, &ascent, &descent);
  double em = static_cast<double>(size) * face.ft->units_per_EM / (ascent + descent);
  auto em64 = static_cast<FT_F26Dot6>(std::lround(em * 64.0));
  if (em64 < 1) em64 = 1;
  if (face.currentEm == em64) return true;
  if (FT_Set_Char_Size(face.ft, 0, em64, 72, 72) != 0) return false;
  face.currentEm = em64;
  return true;
}

std::string Utf16BeToUtf8(const FT_Byte* p, FT_UInt length) {
  std::string out;
  for (FT_UInt i = 0; i + 1 < length; i += 2) {
    char32_t c = static_cast<char32_t>((p[i] << 8) | p[i + 1]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < length) {
      char32_t lo = static_cast<char32_t>((p[i + 2] << 8) | p[i + 3]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    KitUtf8Append(out, c);
  }
  return out;
}

std::unique_ptr<Glyph> Rasterise(const GlyphKey& key) {
  auto glyph = std::make_unique<Glyph>();
  Face* face = FaceAt(key.face);
  if (!face || key.size < 1 || !SetSize(*face, key.size, key.metrics)) return glyph;
  FT_UInt index = FT_Get_Char_Index(face->ft, key.code);
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (key.antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  if (FT_Load_Glyph(face->ft, index, flags) != 0) return glyph;
  FT_GlyphSlot slot = face->ft->glyph;
  // Advances come from the unhinted width, so that they are the same for every type and thickness.
  glyph->advance = static_cast<int>((slot->linearHoriAdvance + 0x8000) >> 16);
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;
  if (key.thickness != 5) {
    // Thickness steps: each step above 5 widens strokes by size/64 pixels, each step below thins them
    // by size/128 (thinning goes slower, so that thickness 1 keeps thin strokes visible).
    FT_Pos perStep = key.thickness > 5 ? key.size : key.size / 2;
    FT_Pos strength = (key.thickness - 5) * perStep;
    FT_Outline_EmboldenXY(&slot->outline, strength, strength);
  }
  if (FT_Render_Glyph(slot, key.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return glyph;
  const FT_Bitmap& bm = slot->bitmap;
  int w = static_cast<int>(bm.width);
  int h = static_cast<int>(bm.rows);
  std::vector<uint8_t> fill(static_cast<size_t>(w) * static_cast<size_t>(h));
  bool ink = false;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < w; ++x) {
      uint8_t v;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else {
        v = row[x];
      }
      fill[static_cast<size_t>(y * w + x)] = v;
      ink = ink || v != 0;
    }
  }
  if (!ink) return glyph;
  int baseline = FaceBaseline(key.face, key.size, key.metrics);
  glyph->blank = false;
  glyph->left = slot->bitmap_left;
  glyph->top = baseline - slot->bitmap_top;
  glyph->width = w;
  glyph->height = h;
  if (key.edge <= 0) {
    glyph->fill = std::move(fill);
    return glyph;
  }
  // With an edge the fill moves right by e and the rectangle grows by e on every side: its left stays
  // where the fill's was, its top goes up by e.
  int e = key.edge;
  glyph->edge = DilateMask(fill, w, h, e);
  glyph->width = w + 2 * e;
  glyph->height = h + 2 * e;
  glyph->top -= e;
  glyph->advance += 2 * e;
  glyph->fill.assign(glyph->edge.size(), 0);
  for (int y = 0; y < h; ++y) {
    std::copy_n(&fill[static_cast<size_t>(y * w)], w,
                &glyph->fill[static_cast<size_t>((y + e) * glyph->width + e)]);
  }
  glyph->ring.resize(glyph->edge.size());
  for (size_t i = 0; i < glyph->ring.size(); ++i) {
    glyph->ring[i] = static_cast<uint8_t>((glyph->edge[i] * (255 - glyph->fill[i]) + 127) / 255);
  }
  return glyph;
}

}  // namespace

int FaceOpenFile(const std::string& path, int index) {
  Library& lib = Lib();
  auto found = lib.byKey.find({path, index});
  if (found != lib.byKey.end()) return found->second;
  int id = -1;
  FT_Face ft = nullptr;
  if (lib.ft && FT_New_Face(lib.ft, path.c_str(), index, &ft) == 0) id = AddFace(ft, nullptr);
  lib.byKey[{path, index}] = id;
  return id;
}

int FaceOpenMemory(const std::string& key, std::shared_ptr<const std::vector<unsigned char>> bytes, int index) {
  Library& lib = Lib();
  auto found = lib.byKey.find({key, index});
  if (found != lib.byKey.end()) return found->second;
  int id = -1;
  FT_Face ft = nullptr;
  if (lib.ft && bytes && !bytes->empty() &&
      FT_New_Memory_Face(lib.ft, bytes->data(), static_cast<FT_Long>(bytes->size()), index, &ft) == 0) {
    id = AddFace(ft, std::move(bytes));
  }
  lib.byKey[{key, index}] = id;
  return id;
}

int FaceCountInMemory(const std::vector<unsigned char>& bytes) {
  FT_Face ft = nullptr;
  if (!Lib().ft || bytes.empty() ||
      FT_New_Memory_Face(Lib().ft, bytes.data(), static_cast<FT_Long>(bytes.size()), -1, &ft) != 0) {
    return 0;
  }
  int count = static_cast<int>(ft->num_faces);
  FT_Done_Face(ft);
  return count;
}

std::vector<std::string> FaceFamilyNames(int id) {
  std::vector<std::string> names;
  Face* face = FaceAt(id);
  if (!face) return names;
  if (face->ft->family_name) names.emplace_back(face->ft->family_name);
  // A font's name table may hold tens of thousands of records: each name is kept once, in the order
  // first met, without a search of those kept so far.
  std::unordered_set<std::string> kept(names.begin(), names.end());
  FT_UInt count = FT_Get_Sfnt_Name_Count(face->ft);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face->ft, i, &name) != 0) continue;
    if (name.name_id != TT_NAME_ID_FONT_FAMILY && name.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY) continue;
    std::string text;
    if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
      text = Utf16BeToUtf8(name.string, name.string_len);
    } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
      for (FT_UInt k = 0; k < name.string_len; ++k) {
        if (name.string[k] < 0x80) text += static_cast<char>(name.string[k]);
      }
    }
    if (!text.empty() && kept.insert(text).second) names.push_back(text);
  }
  return names;
}

bool FaceHasChar(int id, char32_t code) {
  Face* face = FaceAt(id);
  return face && FT_Get_Char_Index(face->ft, code) != 0;
}

int FaceBaseline(int id, int size, int metrics) {
  Face* face = FaceAt(id);
  if (!face) return size * 4 / 5;
  double ascent = 0, descent = 0;
  CellOf(*face, metrics, &ascent, &descent);
  return static_cast<int>(std::lround(size * ascent / (ascent + descent)));
}

const Glyph* GlyphGet(const GlyphKey& key) {
  Cache& cache = GlyphStore();
  auto found = cache.glyphs.find(key);
  if (found != cache.glyphs.end()) return found->second.get();
  std::unique_ptr<Glyph> glyph = Rasterise(key);
  ++cache.rastered;
  cache.bytes += sizeof(Glyph) + glyph->fill.size() + glyph->edge.size() + glyph->ring.size();
  const Glyph* result = glyph.get();
  cache.glyphs.emplace(key, std::move(glyph));
  return result;
}

void GlyphCacheTrim() {
  if (GlyphStore().bytes > kCacheByteLimit) GlyphCacheClear();
}

void GlyphCacheClear() {
  GlyphStore().glyphs.clear();
  GlyphStore().bytes = 0;
}

size_t GlyphCacheCount() { return GlyphStore().glyphs.size(); }

size_t GlyphRasterCount() { return GlyphStore().rastered; }

std::vector<uint8_t> DilateMask(const std::vector<uint8_t>& mask, int width, int height, int radius) {
  int ow = width + 2 * radius;
  int oh = height + 2 * radius;
  std::vector<uint8_t> out(static_cast<size_t>(ow) * static_cast<size_t>(oh), 0);
  if (radius <= 0) {
    for (int y = 0; y < height; ++y) {
      std::copy_n(&mask[static_cast<size_t>(y * width)], width, &out[static_cast<size_t>(y * ow)]);
    }
    return out;
  }
  // For each row offset dy the disc spans dx in [-reach[dy], reach[dy]].
  std::vector<int> reach(static_cast<size_t>(radius + 1));
  int limit = radius * radius + radius;
  for (int dy = 0; dy <= radius; ++dy) {
    int r = 0;
    while ((r + 1) * (r + 1) + dy * dy <= limit) ++r;
    reach[static_cast<size_t>(dy)] = r;
  }
  // Horizontal pass per radius: rowMax[r] holds, for each input row, the max over x +- r.
  std::vector<std::vector<uint8_t>> rowMax(static_cast<size_t>(radius + 1));
  for (int r = 0; r <= radius; ++r) {
    bool used = false;
    for (int v : reach) used = used || v == r;
    if (!used) continue;
    auto& rm = rowMax[static_cast<size_t>(r)];
    rm.assign(static_cast<size_t>(ow) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = &mask[static_cast<size_t>(y * width)];
      uint8_t* dst = &rm[static_cast<size_t>(y * ow)];
      for (int x = 0; x < width; ++x) {
        uint8_t v = src[x];
        if (v == 0) continue;
        // Output column of input x is x + radius; it reaches output columns x + radius - r .. x + radius + r.
        for (int ox = x + radius - r; ox <= x + radius + r; ++ox) dst[ox] = std::max(dst[ox], v);
      }
    }
  }
  for (int oy = 0; oy < oh; ++oy) {
    uint8_t* dst = &out[static_cast<size_t>(oy * ow)];
    for (int dy = -radius; dy <= radius; ++dy) {
      int iy = oy - radius + dy;
      if (iy < 0 || iy >= height) continue;
      const auto& rm = rowMax[static_cast<size_t>(reach[static_cast<size_t>(std::abs(dy))])];
      const uint8_t* src = &rm[static_cast<size_t>(iy * ow)];
      for (int x = 0; x < ow; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
  return out;
}

}  // namespace kit::font
