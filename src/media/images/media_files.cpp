/*
 * Reads files whole into memory and cuts decoded images into region handles. Callers pass their
 * counts through ClampSplit or a check of their own before CutCells, which divides by them.
 */
#include "media/images/media_files.h"

#include <algorithm>
#include <cstdint>

#include "platform/files/kit_file.h"
#include "platform/graphics/kit_graphics.h"

bool MediaReadFile(const std::string& path, std::vector<unsigned char>& bytes) {
  bytes.clear();
  const int file = DxFileOpen(path.c_str(), 0);
  if (file == 0) return false;
  unsigned char chunk[65536];
  for (;;) {
    // The file ends at a read of 0 bytes; a negative result discards what was gathered so far.
    const int64_t got = DxFileRead(chunk, sizeof chunk, file);
    if (got < 0) {
      DxFileClose(file);
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  DxFileClose(file);
  return true;
}

// The inner max keeps the upper bound at 1 for a size of 0, since std::clamp needs its bounds in
// order.
int ClampSplit(int count, int size) { return std::clamp(count, 1, std::max(size, 1)); }

void CutCells(int image, int w, int h, int countX, int countY, std::vector<int>& out) {
  const int cw = w / countX, ch = h / countY;
  out.reserve(out.size() + static_cast<size_t>(countX) * static_cast<size_t>(countY));
  for (int y = 0; y < countY; ++y)
    for (int x = 0; x < countX; ++x) out.push_back(DxImageCreateRegion(x * cw, y * ch, cw, ch, image));
}
