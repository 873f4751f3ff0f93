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
    releasedNames.erase(name);
    return;
  }
  releasedNames[name] = 1;
  if (mode == 0) releasedBy[name] = value;
}

void PictureImageCache::Sweep() {
  for (const auto& [name, unused] : releasedNames) {
    (void)unused;
    auto by = releasedBy.find(name);
    bool used = false;
    for (const Game_Picture& p : pictureList.pictures) {
      if (p.sourceName != name) continue;
      if (by != releasedBy.end() && p.number == by->second && p.erased) continue;
      used = true;
      break;
    }
    if (used) continue;
    for (int i = 0; i < Count();) {
      if (cacheNames[static_cast<size_t>(i)] == name) {
        Remove(i);
      } else {
        ++i;
      }
    }
  }
  releasedNames.clear();
  releasedBy.clear();
}

bool PictureImageCache::ReloadByName(const std::string& name) {
  const std::string key = PictureNameKey(name);
  for (int i = 0; i < Count();) {
    if (PictureNameKey(cacheNames[static_cast<size_t>(i)]) == key) {
      Remove(i);
    } else {
      ++i;
    }
  }
  for (Game_Picture& p : pictureList.pictures) {
    if (p.sourceName.empty() || PictureNameKey(p.sourceName) != key) continue;
    const bool ownImage = p.ownImageHandle != -1;
    if (ownImage) {
      for (int h : p.cellHandles) DxHandleDelete(h, 0);
      DxHandleDelete(p.ownImageHandle, 0);
      p.cellHandles.clear();
    }
    if (p.isWindow) {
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
      const std::vector<std::vector<int>> filters = p.filters;
      for (const std::vector<int>& f : filters) p.ApplyFilters(f);
    }
  }
  return true;
}

int PictureImageCache::Find(const std::string& name, int splitX, int splitY) const {
  for (int i = 0; i < Count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    if (cacheNames[k] == name && cacheSplitX[k] == splitX && cacheSplitY[k] == splitY) return i;
  }
  return -1;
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
  return Count() - 1;
}

void PictureImageCache::Remove(int i) {
  const size_t k = static_cast<size_t>(i);
  for (int h : cacheCells[k]) DxHandleDelete(h, 0);
  // Capture images belong to the system state, not to the cache.
  if (cacheNames[k] != "<SCREENSHOT>" && cacheNames[k] != "<MAP_SCREENSHOT>") DxHandleDelete(cacheImages[k], 0);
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
}

void PictureImageCache::Clear() {
  while (Count() > 0) Remove(Count() - 1);
}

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
    const int sx = ClampSplit(cache.cacheCutX[k], w), sy = ClampSplit(cache.cacheCutY[k], h);
    if (w > 0 && h > 0) CutCells(cache.cacheImages[k], w, h, sx, sy, cache.cacheCells[k]);
  }
  for (Game_Picture& p : pictures)
    if (p.moviePosition >= 0) p.movieRestorePending = 1;
  CaptureScreen(99);
  screenMask.Redraw();
  if (mode != 1) return;
  // Capture entries are made again from the new captures.
  for (int i = 0; i < cache.Count();) {
    const std::string& name = cache.cacheNames[static_cast<size_t>(i)];
    if (name == "<SCREENSHOT>" || name == "<MAP_SCREENSHOT>") {
      cache.Remove(i);
    } else {
      ++i;
    }
  }
  for (Game_Picture& p : pictures) {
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
