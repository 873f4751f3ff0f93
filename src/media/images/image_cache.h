#pragma once

#include <map>
#include <string>
#include <vector>

// The images the map scene and the text renderer draw from, each loaded once by file name and cut
// into cells. Entries are only ever added, and emptied all at once by Clear (map change, title
// point, reset key, loading a save into the running game). The cache owns every handle it holds.
class ImageCache {
 public:
  // One entry per image: [whole image, then the cells row by row, left to right].
  std::vector<std::vector<int>> cellLists;
  // The name exactly as the caller passes it (relative to the data folder) -> entry index.
  std::map<std::string, int> indexByName;
  std::vector<int> cellCountsX, cellCountsY;
  // Counts the clears: users that keep entry indexes load again when it moved.
  int generation = 0;

  // Makes sure `name` is cached, cut into countX x countY cells (byCellSize 1: countX and countY are
  // the cell size in pixels). True when already cached, for an empty name, or after a load; false
  // after a reported error, with nothing cached. Counts (or the counts a cell size gives) below 1
  // are taken as 1, counts above the image's size as its size, so that every cell is at least one
  // pixel and nothing divides by zero.
  bool LoadDivided(int countX, int countY, int byCellSize, const std::string& name);
  // Rebuilds every image from its file: mode 0 into the existing whole-image handle (cells stay
  // valid), mode 1 with new handles (users look them up again). False at the first missing file.
  bool ReloadAll(int mode);
  // Deletes every handle and empties the cache. Always true.
  bool Clear();

  // The entry of a cached name, or null (convenience for users of indexByName).
  const std::vector<int>* Find(const std::string& name) const;
};

extern ImageCache imageCache;

// Loads one image that is not cached; the caller owns the handle (and the cells) and frees them with
// DxHandleDelete. -1 for an empty name or a failure (reported unless quiet, for a missing file).
// When `cells` is given and splitX or splitY is above 1 it is filled with the image handle followed
// by the splitX x splitY cells row by row (split counts clamped as in ImageCache::LoadDivided).
int ImageLoadFile(int splitX, int splitY, std::vector<int>* cells, bool quiet, const std::string& name);
