/*
 * Walks picture ranges, delayed commands and the image cache one element at a time, inserting and
 * erasing in place. The range walks need the picture list in ascending order of number, since they
 * move a position and a number forward together, and they rebuild the list's index once positions
 * have shifted. The cache functions work on the cache passed in but look for users of an image in
 * the global pictureList.
 */
#include "support/reference_pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "media/pictures/picture_image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/base/kit_numbers.h"

namespace {

void RangeWarning(int64_t first, int64_t last) {
  EventErrorReport(MessageTranslate("[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                   std::to_string(first) + " - " + std::to_string(last), ErrorLocationText());
}

// Gives the picture with this number at p, inserting it there if another stands in its place. A
// full list gives null and warns once per walk. The pointer holds only until the next insertion
// moves the elements.
Game_Picture* PictureForShow(Game_PictureList& list, bool& fullWarned, int& p, int number) {
  std::vector<Game_Picture>& pictures = list.pictures;
  if (p < static_cast<int>(pictures.size()) && pictures[static_cast<size_t>(p)].number == number)
    return &pictures[static_cast<size_t>(p)];
  if (pictures.size() >= static_cast<size_t>(Game_PictureList::kMaxPictures)) {
    if (!fullWarned) RangeWarning(number, number);
    fullWarned = true;
    return nullptr;
  }
  pictures.insert(pictures.begin() + p, Game_Picture());
  pictures[static_cast<size_t>(p)].number = number;
  return &pictures[static_cast<size_t>(p)];
}

// A missing value reads as 0, so an empty delayed command counts as due.
int At(const std::vector<int>& r, size_t i) { return i < r.size() ? r[i] : 0; }

}  // namespace

void ReferenceShowWalk(Game_PictureList& list, int first, int last, const std::function<void(Game_Picture&)>& op) {
  std::vector<Game_Picture>& pictures = list.pictures;
  // Both ends count: 1 to 10000 is 10000 pictures and warns. The 64-bit arithmetic keeps far-apart
  // ends from overflowing.
  if (std::llabs(int64_t{first} - last) + 1 >= 10000) RangeWarning(first, last);
  bool fullWarned = false;
  int p = list.FindIndex(first);
  // A 64-bit counter can pass last even when last is the largest int.
  for (int64_t number = first; number <= last; ++number) {
    Game_Picture* picture = PictureForShow(list, fullWarned, p, static_cast<int>(number));
    if (picture == nullptr) {
      if (p >= static_cast<int>(pictures.size()) || pictures[static_cast<size_t>(p)].number > last) break;
      // With the list full, only pictures already there can be shown, so the walk jumps to the
      // next one: if that is 9, number becomes 8 and the loop raises it to 9.
      number = pictures[static_cast<size_t>(p)].number - 1;
      continue;
    }
    op(*picture);
    StampShown(*picture);
    ++p;
  }
  list.RebuildIndex();
}

void ReferenceCopyRange(Game_PictureList& list, int first, int last, int source, bool move) {
  std::vector<Game_Picture>& pictures = list.pictures;
  if (pictures.empty()) return;
  if (source == first && source == last) return;
  if (last < first) std::swap(first, last);
  // The place found for a missing source may be past the end, so it is held to the last element
  // and the number checked below.
  int at = std::min(list.FindIndex(source), static_cast<int>(pictures.size()) - 1);
  list.RebuildIndex();
  if (pictures[static_cast<size_t>(at)].number != source) return;
  // A copy, because the erase and the inserts move elements and the range may overwrite the source
  // itself.
  const Game_Picture saved = pictures[static_cast<size_t>(at)];
  if (move) {
    pictures[static_cast<size_t>(at)].FreeImage();
    pictures.erase(pictures.begin() + at);
  }
  int64_t n = int64_t{last} - first + 1;
  // Starts one place early; the loop steps over a picture numbered below first.
  int p = std::max(list.FindIndex(first) - 1, 0);
  list.RebuildIndex();
  int64_t k = 0;
  auto place = [&](Game_Picture& slot) {
    slot = saved;
    slot.number = static_cast<int>(first + k);
    // The slot must not share the source's own image, which each picture frees for itself. It goes
    // back to the shared handles, and the filters are applied again one by one, each listed before
    // it is applied.
    if (slot.ownImageHandle != -1) {
      slot.imageHandle = slot.sharedImageHandle;
      slot.cellHandles = slot.sharedCellHandles;
      slot.ownImageHandle = -1;
      const std::vector<std::vector<int>> filters = slot.filters;
      slot.filters.clear();
      for (const std::vector<int>& f : filters) {
        slot.filters.push_back(f);
        slot.ApplyFilters(f);
      }
    }
    StampShown(slot);
    ++k;
    --n;
  };
  // p may equal the size, which lets the rest of the range be appended at the end.
  while (n > 0 && p <= static_cast<int>(pictures.size())) {
    const bool inside = p < static_cast<int>(pictures.size());
    if (inside && pictures[static_cast<size_t>(p)].number == first + k) {
      Game_Picture& old = pictures[static_cast<size_t>(p)];
      // The old image and its registered name are dealt with first, as place overwrites both.
      old.FreeImage();
      pictureImageCache.MarkUsed(1, -1, old.registeredName);
      place(old);
    } else if (inside && pictures[static_cast<size_t>(p)].number < first) {
      // before the range: leave it
    } else {
      // A full list ends the copy here, even if later numbers of the range exist.
      if (pictures.size() >= static_cast<size_t>(Game_PictureList::kMaxPictures)) break;
      pictures.insert(pictures.begin() + p, Game_Picture());
      place(pictures[static_cast<size_t>(p)]);
    }
    ++p;
  }
  list.RebuildIndex();
}

void ReferenceRunDueDelayedCommands(
    std::vector<std::vector<int>>& commands, std::vector<std::vector<std::string>>& texts, int step,
    const std::function<void(const std::vector<int>&, const std::vector<std::string>&)>& run) {
  for (size_t i = 0; i < commands.size();) {
    std::vector<int>& entry = commands[i];
    // The first value is the time left: 5 with a step of 3 goes to 2, then to -1, and the command
    // runs on the third call.
    if (At(entry, 0) >= 1) {
      entry[0] = SaturateInt(int64_t{entry[0]} - step);
      ++i;
      continue;
    }
    // Copied and erased before running, so run may change the queue itself. As i stays put, the
    // next entry is looked at in the same call.
    const std::vector<int> r = entry;
    const std::vector<std::string> t = i < texts.size() ? texts[i] : std::vector<std::string>{};
    commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < texts.size()) texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(i));
    run(r, t);
  }
}

void ReferenceSweep(PictureImageCache& cache) {
  for (const auto& [name, unused] : cache.releasedNames) {
    (void)unused;
    auto by = cache.releasedBy.find(name);
    bool used = false;
    for (const Game_Picture& p : pictureList.pictures) {
      if (p.sourceName != name) continue;
      // The picture that released the name doesn't count as a user once it is erased.
      if (by != cache.releasedBy.end() && p.number == by->second && p.erased) continue;
      used = true;
      break;
    }
    if (used) continue;
    for (int i = 0; i < cache.Count();) {
      if (cache.cacheNames[static_cast<size_t>(i)] == name) {
        cache.Remove(i);
      } else {
        ++i;
      }
    }
  }
  // Names still in use are forgotten too, so they are looked at again only after another release.
  cache.releasedNames.clear();
  cache.releasedBy.clear();
}

void ReferenceReloadByName(PictureImageCache& cache, const std::string& name) {
  // Keys are compared instead of names, so different spellings with the same key are reloaded
  // together.
  const std::string key = PictureNameKey(name);
  for (int i = 0; i < cache.Count();) {
    if (PictureNameKey(cache.cacheNames[static_cast<size_t>(i)]) == key) {
      cache.Remove(i);
    } else {
      ++i;
    }
  }
  for (Game_Picture& p : pictureList.pictures) {
    if (p.sourceName.empty() || PictureNameKey(p.sourceName) != key) continue;
    // Remembered now, because the handle is reset only after the load and the filters must then be
    // applied again.
    const bool ownImage = p.ownImageHandle != -1;
    if (ownImage) {
      for (int h : p.cellHandles) DxHandleDelete(h, 0);
      DxHandleDelete(p.ownImageHandle, 0);
      p.cellHandles.clear();
    }
    if (p.isWindow) {
      // A window is loaded as 3 by 3 cells whatever its split values say, so those are put back
      // afterwards.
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
      // The loop runs over a copy, so a change to p.filters during ApplyFilters can't disturb it.
      const std::vector<std::vector<int>> filters = p.filters;
      for (const std::vector<int>& f : filters) p.ApplyFilters(f);
    }
  }
}

int ReferenceFind(const PictureImageCache& cache, const std::string& name, int splitX, int splitY) {
  for (int i = 0; i < cache.Count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    if (cache.cacheNames[k] == name && cache.cacheSplitX[k] == splitX && cache.cacheSplitY[k] == splitY) return i;
  }
  return -1;
}
