/*
 * Holds the images and cut cells that several pictures share, one entry per source name and split
 * counts, spread over parallel lists that must keep the same length and order. Append adds an
 * entry, and Find looks it up through a hash index that is rebuilt on demand after a removal.
 * Pictures report names through MarkUsed, and Sweep later frees the entries whose released name no
 * picture shows any longer. The two reload routines refresh images from their sources and then
 * make the affected pictures load again and replay their filters.
 */
#include "media/pictures/picture_image_cache.h"

#include "core/globals.h"
#include "media/pictures/game_picture_list.h"
#include "media/images/media_files.h"
#include "media/screen/screen_capture.h"
#include "media/screen/screen_mask.h"
#include "platform/graphics/kit_graphics.h"

PictureImageCache pictureImageCache;

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

// Strips every leading "../" before the data folder, so the order matters. With a data folder
// "Data/", "..\Data\pic\a.png" becomes "../DATA/PIC/A.PNG", then "DATA/PIC/A.PNG", then
// "PIC/A.PNG".
std::string PictureNameKey(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '\\') c = '/';
  s = Upper(s);
  std::string folder = dataFolder;
  for (char& c : folder)
    if (c == '\\') c = '/';
  folder = Upper(folder);
  while (s.starts_with("../")) s.erase(0, 3);
  if (!folder.empty() && s.starts_with(folder)) s.erase(0, folder.size());
  return s;
}

void PictureImageCache::MarkUsed(int mode, int value, const std::string& name) {
  if (name.empty()) return;
  if (mode == -1) {
    // Claiming takes the name out of the set that Sweep examines, so a release and a claim before
    // the same sweep keep the image.
    releasedNames.erase(name);
    return;
  }
  releasedNames[name] = 1;
  // The recorded number lets Sweep discount the picture that gave the name up; a later mode 0
  // release of the same name overwrites it.
  if (mode == 0) releasedBy[name] = value;
}

void PictureImageCache::Sweep() {
  // One walk of the pictures finds which released names are still in use, one walk of the entries
  // finds theirs; the handles go in the order of the names, each name's entries from the first.
  std::map<std::string, bool> used;
  for (const auto& [name, unused] : releasedNames) {
    (void)unused;
    used.emplace(name, false);
  }
  for (const Game_Picture& p : pictureList.pictures) {
    auto u = used.find(p.sourceName);
    if (u == used.end() || u->second) continue;
    auto by = releasedBy.find(p.sourceName);
    // An erased picture can still carry its source name, so the recorded releaser does not count
    // as a user. If picture 5 released "a.png" and is erased, only another picture with that name
    // keeps the image.
    if (by != releasedBy.end() && p.number == by->second && p.erased) continue;
    u->second = true;
  }
  std::map<std::string, std::vector<size_t>> entries;
  for (const auto& [name, inUse] : used)
    if (!inUse) entries.emplace(name, std::vector<size_t>());
  if (!entries.empty()) {
    std::vector<char> drop(cacheNames.size(), 0);
    bool any = false;
    for (size_t i = 0; i < cacheNames.size(); ++i) {
      auto e = entries.find(cacheNames[i]);
      if (e == entries.end()) continue;
      e->second.push_back(i);
      drop[i] = 1;
      any = true;
    }
    if (any) {
      // The indices refer to the lists before compaction, so all handles have to be deleted first.
      for (const auto& [name, list] : entries)
        for (size_t i : list) DeleteHandles(i);
      // The handles are gone: the lists lose the entries without deleting anything again.
      CompactMarked(drop);
    }
  }
  // Names still in use are forgotten too; they are examined again only after another release.
  releasedNames.clear();
  releasedBy.clear();
}

bool PictureImageCache::ReloadByName(const std::string& name) {
  const std::string key = PictureNameKey(name);
  std::vector<char> drop(cacheNames.size(), 0);
  for (size_t i = 0; i < cacheNames.size(); ++i) drop[i] = PictureNameKey(cacheNames[i]) == key ? 1 : 0;
  // The old entries go before any picture loads, so Find cannot return one of them during the
  // loads below.
  RemoveMarked(drop);
  for (Game_Picture& p : pictureList.pictures) {
    if (p.sourceName.empty() || PictureNameKey(p.sourceName) != key) continue;
    // A picture with its own image also owns its cells, so both are deleted here; otherwise the
    // handles are shared and left alone.
    const bool ownImage = p.ownImageHandle != -1;
    if (ownImage) {
      for (int h : p.cellHandles) DxHandleDelete(h, 0);
      DxHandleDelete(p.ownImageHandle, 0);
      p.cellHandles.clear();
    }
    if (p.isWindow) {
      // For a window the split fields hold its size, while the image is cut 3 x 3, so the size is
      // put back after the load.
      const int keepX = p.splitX, keepY = p.splitY;
      p.LoadImage(3, 3, p.sourceName);
      p.splitX = keepX;
      p.splitY = keepY;
    } else {
      p.LoadImage(p.splitX, p.splitY, p.sourceName);
    }
    if (ownImage) {
      p.ownImageHandle = -1;
      p.sharedImageHandle = -1;
      p.sharedCellHandles.clear();
      // The loop runs over a copy, so it stays valid even if ApplyFilters changes p.filters.
      const std::vector<std::vector<int>> filters = p.filters;
      for (const std::vector<int>& f : filters) p.ApplyFilters(f);
    }
  }
  return true;
}

size_t PictureImageCache::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<std::string>()(k.name);
  h ^= std::hash<int>()(k.splitX) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<int>()(k.splitY) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

int PictureImageCache::Find(const std::string& name, int splitX, int splitY) const {
  // A count that differs from the indexed one means the index is stale; removals force this with
  // -1.
  if (indexedEntries_ != Count()) {
    index_.clear();
    for (int i = 0; i < Count(); ++i) {
      const size_t k = static_cast<size_t>(i);
      // emplace keeps an existing key, so among duplicates the lowest index wins.
      index_.emplace(Key{cacheNames[k], cacheSplitX[k], cacheSplitY[k]}, i);
    }
    indexedEntries_ = Count();
  }
  auto it = index_.find(Key{name, splitX, splitY});
  return it == index_.end() ? -1 : it->second;
}

int PictureImageCache::Append(const std::string& name, int splitX, int splitY, int image, int flags, int width,
                              int height) {
  cacheNames.push_back(name);
  cacheSplitX.push_back(splitX);
  cacheSplitY.push_back(splitY);
  cacheImages.push_back(image);
  cacheCells.emplace_back();
  cacheFlags.push_back(flags);
  cacheImageWidth.push_back(width);
  cacheImageHeight.push_back(height);
  cacheCellWidth.push_back(0);
  cacheCellHeight.push_back(0);
  cacheCutX.push_back(1);
  cacheCutY.push_back(1);
  // The index is extended only if it covered every earlier entry. With 4 indexed and 5 now
  // present, 4 == 5 - 1 holds and index 4 is added; after a removal the value is -1 and the
  // rebuild is left to Find.
  if (indexedEntries_ == Count() - 1) {
    index_.emplace(Key{name, splitX, splitY}, Count() - 1);
    indexedEntries_ = Count();
  }
  return Count() - 1;
}

// The stored handle numbers stay in the lists, so the caller must take the entry out afterwards.
// Cells are deleted even for capture entries.
void PictureImageCache::DeleteHandles(size_t k) {
  for (int h : cacheCells[k]) DxHandleDelete(h, 0);
  // Capture images belong to the system state, not to the cache.
  if (cacheNames[k] != "<SCREENSHOT>" && cacheNames[k] != "<MAP_SCREENSHOT>") DxHandleDelete(cacheImages[k], 0);
}

void PictureImageCache::Remove(int i) {
  const size_t k = static_cast<size_t>(i);
  DeleteHandles(k);
  auto erase = [k](auto& v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(k)); };
  erase(cacheNames);
  erase(cacheSplitX);
  erase(cacheSplitY);
  erase(cacheImages);
  erase(cacheCells);
  erase(cacheFlags);
  erase(cacheImageWidth);
  erase(cacheImageHeight);
  erase(cacheCellWidth);
  erase(cacheCellHeight);
  erase(cacheCutX);
  erase(cacheCutY);
  // Later entries have moved down by one, so the indexed positions no longer hold.
  indexedEntries_ = -1;
}

void PictureImageCache::RemoveMarked(const std::vector<char>& drop) {
  bool any = false;
  for (size_t i = 0; i < drop.size() && i < cacheNames.size(); ++i) {
    if (drop[i] == 0) continue;
    DeleteHandles(i);
    any = true;
  }
  if (any) CompactMarked(drop);
}

void PictureImageCache::CompactMarked(const std::vector<char>& drop) {
  auto compact = [&drop](auto& v) {
    size_t to = 0;
    for (size_t from = 0; from < v.size(); ++from) {
      if (from < drop.size() && drop[from] != 0) continue;
      // Kept values slide forward in order: marks 0, 1, 0 turn a, b, c into a, c. The test avoids
      // moving a string or vector onto itself, which could lose its content.
      if (to != from) v[to] = std::move(v[from]);
      ++to;
    }
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(to), v.end());
  };
  compact(cacheNames);
  compact(cacheSplitX);
  compact(cacheSplitY);
  compact(cacheImages);
  compact(cacheCells);
  compact(cacheFlags);
  compact(cacheImageWidth);
  compact(cacheImageHeight);
  compact(cacheCellWidth);
  compact(cacheCellHeight);
  compact(cacheCutX);
  compact(cacheCutY);
  indexedEntries_ = -1;
}

void PictureImageCache::Clear() {
  while (Count() > 0) Remove(Count() - 1);
}

// Mode 0 reloads into the existing handles, so the pictures' copies stay valid. Other modes
// replace the handles, and mode 1 also makes the pictures load again.
void Game_PictureList::ReloadImages(int mode) {
  PictureImageCache& cache = pictureImageCache;
  for (int i = 0; i < cache.Count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    const std::string& name = cache.cacheNames[k];
    const bool capture = name == "<SCREENSHOT>" || name == "<MAP_SCREENSHOT>";
    const std::string path = dataPath + name;
    if (mode == 0) {
      if (!capture) DxImageReload(path.c_str(), cache.cacheImages[k], 0);
      continue;
    }
    for (int h : cache.cacheCells[k]) DxHandleDelete(h, 0);
    cache.cacheCells[k].clear();
    // Capture images belong to the system state; their entries take the capture made anew below.
    if (capture) {
      cache.cacheImages[k] = -1;
      continue;
    }
    DxHandleDelete(cache.cacheImages[k], 0);
    cache.cacheImages[k] = DxImageLoad(path.c_str(), 0);
    int w = 0, h = 0;
    DxImageGetSize(cache.cacheImages[k], &w, &h);
    // The cells are cut again with the counts used before, limited to the new image size, because
    // the image may have changed.
    const int sx = ClampSplit(cache.cacheCutX[k], w), sy = ClampSplit(cache.cacheCutY[k], h);
    if (w > 0 && h > 0) CutCells(cache.cacheImages[k], w, h, sx, sy, cache.cacheCells[k]);
  }
  for (Game_Picture& p : pictures)
    if (p.moviePosition >= 0) p.movieRestorePending = 1;
  CaptureScreen(99);
  screenMask.Redraw();
  if (mode != 1) return;
  // Capture entries are made again from the new captures.
  std::vector<char> drop(cache.cacheNames.size(), 0);
  for (size_t i = 0; i < drop.size(); ++i) {
    const std::string& name = cache.cacheNames[i];
    drop[i] = name == "<SCREENSHOT>" || name == "<MAP_SCREENSHOT>" ? 1 : 0;
  }
  // The cells of these entries were already deleted and cleared in the first loop, so no handle is
  // deleted twice.
  cache.RemoveMarked(drop);
  for (Game_Picture& p : pictures) {
    // Names beginning with "<" are not files to load; pictures with a screenshot kind cut their
    // cells anew below.
    if (!p.sourceName.empty() && p.sourceName[0] != '<') {
      if (p.isWindow) {
        const int keepX = p.splitX, keepY = p.splitY;
        p.LoadImage(3, 3, p.sourceName);
        p.splitX = keepX;
        p.splitY = keepY;
      } else {
        p.LoadImage(p.splitX, p.splitY, p.sourceName);
      }
    }
    if (p.screenshotKind >= 1) p.SplitCells();
    if (!p.filters.empty()) {
      p.ownImageHandle = -1;
      p.sharedImageHandle = -1;
      const std::vector<std::vector<int>> filters = p.filters;
      for (const std::vector<int>& f : filters) p.ApplyFilters(f);
    }
  }
}
