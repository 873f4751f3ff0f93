#include "media/pictures/game_picture_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "core/globals.h"
#include "core/text_encoding.h"
#include "data/save_stream.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "media/pictures/picture_image_cache.h"
#include "media/pictures/picture_map_view.h"

Game_PictureList pictureList;

namespace {

// The smallest picture record of any save version: the fixed head, an empty text and the groups
// every version has.
constexpr int kMinRecordBytes = 12 + 72;

void RangeWarning(int64_t first, int64_t last) {
  EventErrorReport(MessageTranslate("[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                   std::to_string(first) + " - " + std::to_string(last), ErrorLocationText());
}

}  // namespace

void StampShown(Game_Picture& p) {
  p.shownMapId = PictureMapId();
  p.shownMapEventId = currentMapEventId;
  p.shownCommonEventId = currentCommonEventId;
  p.shownLine = currentCommandIndex;
}

void StampMoved(Game_Picture& p) {
  p.movedMapId = PictureMapId();
  p.movedMapEventId = currentMapEventId;
  p.movedCommonEventId = currentCommonEventId;
  p.movedLine = currentCommandIndex;
}

void Game_PictureList::Reset(bool freeImages) {
  pictures.clear();
  indexedCount = 0;
  std::fill(std::begin(bucketKeys), std::end(bucketKeys), 0);
  if (freeImages) pictureImageCache.Clear();
}

int Game_PictureList::FindIndex(int number) const {
  const int count = static_cast<int>(pictures.size());
  int p = 0;
  for (int i = 0; i < 31; ++i) {
    if (bucketKeys[i] >= number) break;
    p = (i + 1) * indexedCount / 32;
  }
  p = std::min(p, count);
  while (p < count && pictures[static_cast<size_t>(p)].number < number) ++p;
  return p;
}

void Game_PictureList::RebuildIndex() {
  indexedCount = static_cast<int>(pictures.size());
  if (indexedCount <= 0) return;
  for (int i = 0; i < 31; ++i)
    bucketKeys[i] = pictures[static_cast<size_t>(indexedCount * (i + 1) / 32)].number;
}

void Game_PictureList::Update() {
  for (Game_Picture& p : pictures) p.Update();
  std::erase_if(pictures, [](const Game_Picture& p) { return p.erased && p.delayedCommands.empty(); });
  RebuildIndex();
  pictureImageCache.Sweep();
}

bool Game_PictureList::Save() const {
  // The list never holds more than the 16-bit count can say.
  const size_t count = std::min(pictures.size(), static_cast<size_t>(kMaxPictures));
  saveStream.WriteInt16(static_cast<int16_t>(count));
  for (size_t i = 0; i < count; ++i) pictures[i].Save();
  return true;
}

bool Game_PictureList::Load(bool loadImages) {
  SaveStream& s = saveStream;
  if (s.Remaining() < 2) {
    s.overflow = true;
    return false;
  }
  int16_t count = 0;
  s.ReadInt16(count);
  // A negative count, or more records than the bytes left can hold, is a damaged save.
  if (count < 0 || int64_t{count} * kMinRecordBytes > s.Remaining()) {
    s.overflow = true;
    return false;
  }
  const size_t start = pictures.size();
  pictures.resize(start + static_cast<size_t>(count));
  bool complete = true;
  for (size_t i = start; i < pictures.size(); ++i) {
    if (!pictures[i].Load(loadImages)) {
      // The record read in part and those after it are left out; the stream's overflow flag tells
      // the save reader.
      pictures.resize(i);
      complete = false;
      break;
    }
  }
  std::erase_if(pictures, [](const Game_Picture& p) { return p.erased; });
  // A save edited by hand may hold its pictures out of order or twice: keep the list sorted with
  // unique numbers (the first of a number wins).
  std::stable_sort(pictures.begin(), pictures.end(),
                   [](const Game_Picture& a, const Game_Picture& b) { return a.number < b.number; });
  pictures.erase(std::unique(pictures.begin(), pictures.end(),
                             [](const Game_Picture& a, const Game_Picture& b) { return a.number == b.number; }),
                 pictures.end());
  RebuildIndex();
  return complete;
}

std::string Game_PictureList::GetText(int number) const {
  const int p = FindIndex(number);
  if (p >= static_cast<int>(pictures.size()) || pictures[static_cast<size_t>(p)].number != number)
    return "<<NotFound>>";
  const Game_Picture& picture = pictures[static_cast<size_t>(p)];
  return picture.isString ? picture.textObject.sourceText : picture.sourceName;
}

int64_t Game_PictureList::OpenRange(int at, int first, int last, int64_t* blocked, std::vector<char>* fresh) {
  // Which numbers get a picture is known before any is touched: walking the numbers up from first
  // beside the pictures from `at` (the first one numbered first or above), each number without a
  // picture takes one place of the room left, and the first one that finds no room ends the walk.
  const size_t size = pictures.size();
  const int64_t room = std::max<int64_t>(int64_t{kMaxPictures} - static_cast<int64_t>(size), 0);
  size_t next = static_cast<size_t>(at);
  int64_t number = first;
  int64_t made = 0;
  *blocked = int64_t{last} + 1;
  while (number <= last) {
    if (next < size && pictures[next].number == number) {
      ++next;
    } else if (made == room) {
      *blocked = number;
      break;
    } else {
      ++made;
    }
    ++number;
  }
  const int64_t count = number - first;
  if (fresh != nullptr) fresh->assign(static_cast<size_t>(count), 0);
  if (made == 0) return count;

  // One move of the pictures above the opened numbers, then the opened stretch filled from its top:
  // the pictures found there move up to their places and each gap takes a new picture.
  pictures.resize(size + static_cast<size_t>(made));
  std::move_backward(pictures.begin() + static_cast<std::ptrdiff_t>(next),
                     pictures.begin() + static_cast<std::ptrdiff_t>(size), pictures.end());
  std::ptrdiff_t from = static_cast<std::ptrdiff_t>(next) - 1;
  std::ptrdiff_t to = static_cast<std::ptrdiff_t>(next) + static_cast<std::ptrdiff_t>(made) - 1;
  for (int64_t n = number - 1; to > from; --n, --to) {
    if (from >= at && pictures[static_cast<size_t>(from)].number == n) {
      pictures[static_cast<size_t>(to)] = std::move(pictures[static_cast<size_t>(from)]);
      --from;
    } else {
      pictures[static_cast<size_t>(to)] = Game_Picture();
      pictures[static_cast<size_t>(to)].number = static_cast<int>(n);
      if (fresh != nullptr) (*fresh)[static_cast<size_t>(to - at)] = 1;
    }
  }
  return count;
}

template <typename F>
void Game_PictureList::ShowWalk(int first, int last, F&& op) {
  // A range of 10,000 numbers or more (10 to 10009 warns, 10 to 10008 does not).
  if (std::llabs(int64_t{first} - last) + 1 >= 10000) RangeWarning(first, last);
  fullWarned_ = false;
  const int at = FindIndex(first);
  if (first <= last) {
    int64_t blocked = 0;
    const int64_t count = OpenRange(at, first, last, &blocked, nullptr);
    const size_t end = static_cast<size_t>(at + count);
    for (size_t p = static_cast<size_t>(at); p < end; ++p) {
      op(pictures[p]);
      StampShown(pictures[p]);
    }
    if (blocked <= last) {
      // The list is full: only pictures that exist can still be shown.
      RangeWarning(blocked, blocked);
      fullWarned_ = true;
      for (size_t p = end; p < pictures.size() && pictures[p].number <= last; ++p) {
        op(pictures[p]);
        StampShown(pictures[p]);
      }
    }
  }
  RebuildIndex();
}

void Game_PictureList::ShowRangeFromText(int first, int last, const std::string& text, int splitX, int splitY,
                                         int x, int y, int pattern, int opacity, int options, int frames,
                                         int zoomX, int zoomY, int angle, int anchor, int colour, int delay,
                                         bool relative, bool asWindow) {
  ShowWalk(first, last, [&](Game_Picture& picture) {
    picture.ShowFromText(splitX, splitY, x, y, pattern, opacity, options, frames, zoomX, zoomY, angle, anchor,
                         colour, delay, relative, asWindow ? 4 : 0, text);
  });
}

void Game_PictureList::ShowRangeFromFile(int first, int last, const std::string& name, int splitX, int splitY,
                                         int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                         int pattern, int opacity, int options, int frames, int zoomX, int zoomY,
                                         int angle, int anchor, int colour, int delay, bool relative) {
  ShowWalk(first, last, [&](Game_Picture& picture) {
    picture.ShowFromFile(splitX, splitY, x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, options, frames, zoomX,
                         zoomY, angle, anchor, colour, delay, relative, 5, name);
  });
}

void Game_PictureList::ShowRangeString(int first, int last, const std::string& text, int x, int y, int pattern,
                                       int opacity, int options, int frames, int zoomX, int zoomY, int angle,
                                       int anchor, int colour, int delay, bool relative) {
  ShowWalk(first, last, [&](Game_Picture& picture) {
    picture.ShowString(x, y, pattern, opacity, options, frames, zoomX, zoomY, angle, anchor, colour, delay,
                       relative, text);
  });
}

int Game_PictureList::GetInfo(int number, int info) {
  const int p = FindIndex(number);
  if (p >= static_cast<int>(pictures.size()) || pictures[static_cast<size_t>(p)].number != number)
    return info == 9 ? 0 : -1;
  return pictures[static_cast<size_t>(p)].GetInfo(info);
}

void Game_PictureList::CopyRange(int first, int last, int source, bool move) {
  if (pictures.empty()) return;
  if (source == first && source == last) return;
  // A reversed range copies as if it were given in order.
  if (last < first) std::swap(first, last);
  int at = std::min(FindIndex(source), static_cast<int>(pictures.size()) - 1);
  RebuildIndex();
  if (pictures[static_cast<size_t>(at)].number != source) return;
  const Game_Picture saved = pictures[static_cast<size_t>(at)];
  if (move) {
    pictures[static_cast<size_t>(at)].FreeImage();
    pictures.erase(pictures.begin() + at);
  }
  // The index is rebuilt after the removal, so the lookup of first is exact.
  RebuildIndex();
  const int start = FindIndex(first);
  int64_t blocked = 0;
  std::vector<char> fresh;
  // The copy stops for good at the first number that finds the list full.
  const int64_t count = OpenRange(start, first, last, &blocked, &fresh);
  for (int64_t k = 0; k < count; ++k) {
    Game_Picture& slot = pictures[static_cast<size_t>(start + k)];
    if (fresh[static_cast<size_t>(k)] == 0) {
      slot.FreeImage();
      // The replaced picture's image is released, so it is swept when no picture uses it.
      pictureImageCache.MarkUsed(1, -1, slot.registeredName);
    }
    slot = saved;
    slot.number = static_cast<int>(first + k);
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
  }
  RebuildIndex();
}
