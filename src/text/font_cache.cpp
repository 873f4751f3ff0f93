/*
 * Creates kit fonts on demand and keeps their handles, so that a font asked for again is not
 * created again. SelectDefaultFont and FontSlotSet choose the families in the shared fontCache and
 * then clear it, because a stored handle keeps the family it was created with. GetHandle turns a
 * request into a list index and a size, and creates a font only where the stored value is 0. Slots
 * 0 to 3 have their family names in the cache; fonts created for slot 4 use the default family,
 * and its own name goes to the game link.
 */
#include "text/font_cache.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "platform/fonts/kit_font.h"
#include "text/text_link.h"

FontCache fontCache;

namespace {

// GetHandle tests the count before it creates, so 101 fonts can be counted; the next request then
// clears them, even when its own font is among them.
constexpr int kCreatedLimit = 100;
constexpr int kPreparedSizes = 200;
constexpr int kUtf8CharSet = 7;

// Candidate families by the game's character set (the byte modulo 100); the last one is taken
// without asking whether it exists.
const std::vector<const char*>* DefaultFamilies(int remainder) {
  static const std::vector<const char*> japanese = {"Yu Gothic UI", "Meiryo", "MS Gothic"};
  static const std::vector<const char*> korean = {"Malgun Gothic", "Batang", "Gulim", "Malgun Gothic"};
  static const std::vector<const char*> traditional = {"Microsoft JhengHei", "微軟正黑體", "PMingLiu",
                                                       "新細明體", "Microsoft JhengHei"};
  static const std::vector<const char*> simplified = {
      "Microsoft YaHei", "黑体",        "SimHei",   "KaiTi",          "楷体",
      "SimSun",          "宋体",        "SimSun-ExtB", "中易宋体",    "Microsoft YaHei"};
  static const std::vector<const char*> western5 = {"Tahoma", "Segoe UI", "Times New Roman", "MS Serif",
                                                    "System", "Arial"};
  static const std::vector<const char*> western67 = {"Segoe UI", "Times New Roman", "MS Serif", "Arial"};
  if (remainder <= 1) return &japanese;
  if (remainder == 2) return &korean;
  if (remainder == 3) return &traditional;
  if (remainder == 4) return &simplified;
  if (remainder == 5) return &western5;
  if (remainder == 6 || remainder == 7) return &western67;
  return nullptr;
}

}  // namespace

// The lists start empty and no kit call is made here, which matters because fontCache is a global
// and is built before main runs.
FontCache::FontCache() : handleLists(kLists), slotNames(4), createFont(DxFontCreate) {}

int FontCache::StoredHandle(int slot, int edgeWidth, int group, int size) const {
  // Unlike in GetHandle, a key out of range is refused rather than moved to the nearest one, and
  // nothing is created.
  if (slot < 0 || slot > 4 || edgeWidth < 0 || edgeWidth > 9 || group < 0 || group > 1 || size < 0)
    return 0;
  const std::vector<int>& list = handleLists[static_cast<size_t>(slot * 20 + edgeWidth * 2 + group)];
  return size < static_cast<int>(list.size()) ? list[static_cast<size_t>(size)] : 0;
}

int FontCache::GetHandle(int slot, int size, int thickness, int edgeWidth, int mode) {
  DxFontSetCacheOption(170);
  // Keys outside the lists would index past them: the renderer never asks for them, other callers
  // get the nearest key.
  slot = std::clamp(slot, 0, 4);
  edgeWidth = std::clamp(edgeWidth, 0, 9);
  size = std::clamp(size, 1, 400);
  int plain = plainType, edged = edgeType, group = smoothingGroup;
  if (mode == 0) {
    plain = 0, edged = 1, group = 0;
  } else if (mode == 1) {
    plain = 34, edged = 35, group = 1;
  }
  group = std::clamp(group, 0, 1);
  // Clearing comes before the references below are taken, since the assign in Clear invalidates a
  // reference to a list element.
  if (createdCount > kCreatedLimit) Clear();
  // Slot 2, edge width 3 and group 1 give list 2 x 20 + 3 x 2 + 1 = 47; the largest key (4, 9, 1)
  // gives 99, the last list.
  std::vector<int>& list = handleLists[static_cast<size_t>(slot * 20 + edgeWidth * 2 + group)];
  if (static_cast<int>(list.size()) <= size) list.resize(static_cast<size_t>(size) + 1, 0);
  int& entry = list[static_cast<size_t>(size)];
  // Thickness is not part of the key: the request that creates the font fixes it for this entry
  // until the next Clear.
  if (entry != 0) return entry;
  const int type = edgeWidth == 0 ? plain : edged;
  const int charSet = slot < 4 ? slotCharSet[slot] : kUtf8CharSet;
  // The name is read anew at each call and returned as a copy, which lives until the createFont
  // call that uses its c_str has ended.
  auto slotName = [&]() { return slot < 4 ? slotNames[static_cast<size_t>(slot)] : defaultFontName; };
  int handle = createFont(slotName().c_str(), size, thickness, type, charSet, edgeWidth, 0, -1);
  if (handle <= 0) {
    // The kit may have run out of fonts: start from an empty cache and try once more.
    Clear();
    handle = createFont(slotName().c_str(), size, thickness, type, charSet, edgeWidth, 0, -1);
  }
  if (handle <= 0) {
    EventErrorReport(slotName(), "This font was not generable.", "");
    // The slot itself changes to the default family, so its other sizes do not repeat the failure;
    // it keeps that name until SelectDefaultFont or FontSlotSet sets another.
    if (slot < 4) slotNames[static_cast<size_t>(slot)] = defaultFontName;
    handle = createFont(defaultFontName.c_str(), size, thickness, type, charSet, edgeWidth, 0, -1);
  }
  // Clear may have replaced the list, so the entry is looked up again.
  handleLists[static_cast<size_t>(slot * 20 + edgeWidth * 2 + group)][static_cast<size_t>(size)] = handle;
  ++createdCount;
  return handle;
}

void FontCache::Clear() {
  // Only the cache's own handles die: other holders (the debug window) keep their fonts.
  for (std::vector<int>& list : handleLists) {
    // Zero marks a key without a font and a negative value a failed creation, so neither is passed
    // to the kit.
    for (int handle : list)
      if (handle > 0) DxFontDelete(handle);
    list.assign(kPreparedSizes, 0);
  }
  createdCount = 0;
}

void SelectDefaultFont() {
  TextGameLink& game = TextGame();
  FontCache& cache = fontCache;
  cache.slotNames.assign(4, std::string());
  for (int i = 0; i < 4; ++i) cache.slotNames[static_cast<size_t>(i)] = game.GameFontName(i);
  DxFontSetDefaultSize(10);
  DxFontSetDefaultThickness(5);
  // The remainder keeps the sign of the byte, so -3 chooses the Japanese list as 0 does.
  const int remainder = static_cast<signed char>(game.SettingByte(17)) % 100;
  // Byte 102 leaves remainder 2 and picks the Korean list. A remainder of 8 or more has no list,
  // and the default family stays as it was.
  if (const std::vector<const char*>* families = DefaultFamilies(remainder)) {
    // With no Korean family installed the walk ends at index 3 and takes that last name anyway.
    size_t i = 0;
    while (i + 1 < families->size() && !DxFontNameExists((*families)[i], -1)) ++i;
    cache.defaultFontName = (*families)[i];
  }
  cache.textCodePage = 65001;
  game.StoreKeyboardFontName(cache.defaultFontName);
  DxFontSetDefaultName(cache.defaultFontName.c_str(), kUtf8CharSet);
  // This has to follow the choice of the default family, which fills each slot the game names no
  // font for.
  for (int i = 0; i < 4; ++i) {
    if (cache.slotNames[static_cast<size_t>(i)].empty()) cache.slotNames[static_cast<size_t>(i)] = cache.defaultFontName;
    cache.slotCharSet[i] = kUtf8CharSet;
  }
  cache.Clear();
  cache.textScalePercent = 100;
  switch (game.SettingByte(14)) {
    case 0:
      cache.plainType = 34, cache.edgeType = 35, cache.smoothingGroup = 1;
      break;
    case 1:
      cache.plainType = 0, cache.edgeType = 1, cache.smoothingGroup = 0;
      break;
    case 2:
      cache.plainType = 0, cache.edgeType = 1, cache.textScalePercent = 200;
      break;
    default:
      break;
  }
}

bool FontSlotSet(int slot, std::string name) {
  if (slot < 0 || slot > 4) return true;
  TextGameLink& game = TextGame();
  FontCache& cache = fontCache;
  // The outcome passed on with the name: 1 for an installed family, 0 for an empty name, -1 for
  // one that is not installed.
  int mark;
  if (!name.empty() && DxFontNameExists(name.c_str(), kUtf8CharSet)) {
    mark = 1;
    if (slot < 4)
      cache.slotNames[static_cast<size_t>(slot)] = name;
    else
      game.StoreKeyboardFontName(name);
  } else {
    mark = name.empty() ? 0 : -1;
    if (slot < 4) {
      std::string own = game.GameFontName(slot);
      cache.slotNames[static_cast<size_t>(slot)] = own.empty() ? cache.defaultFontName : own;
    } else {
      game.StoreKeyboardFontName(cache.defaultFontName);
    }
  }
  // The name is stored as it was asked for, even when the slot fell back to another family.
  game.StoreFontSlot(slot, name, mark);
  cache.Clear();
  return true;
}

std::string FontSlotFamily(int slot, const std::string& keyboardName) {
  if (slot >= 0 && slot < 4) return fontCache.slotNames[static_cast<size_t>(slot)];
  return slot == 4 ? keyboardName : std::string();
}
