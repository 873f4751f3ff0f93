#pragma once

#include <string>
#include <vector>

// Every font handle the text renderer draws with, one per font slot (0 to 4), edge width (0 to 9),
// smoothing group (0 plain, 1 anti-aliased) and size, created on first use; the default family of
// the game's language and the families of the four font slots; the icon list.
class FontCache {
 public:
  static constexpr int kLists = 100;  // slot x 20 + edge width x 2 + group

  FontCache();

  // Makes sure the handle of (slot, edge width, group, size) exists and returns it. Mode 0 asks for the
  // plain types and group 0, 1 for the anti-aliased types and group 1, anything else for the
  // configured types and group. A request may clear the cache (more than 100 handles created, a failed
  // creation), so a handle is good only until the next request.
  int GetHandle(int slot, int size, int thickness, int edgeWidth, int mode);
  // The handle stored for a key, 0 when it was not created.
  int StoredHandle(int slot, int edgeWidth, int group, int size) const;
  // Deletes the cache's own font handles (never another holder's) and empties the lists.
  void Clear();

  std::vector<std::vector<int>> handleLists;
  int plainType = 0;
  int edgeType = 0;
  int createdCount = 0;
  int slotCharSet[4] = {0, 0, 0, 0};
  int smoothingGroup = 0;
  std::string defaultFontName;
  std::vector<std::string> slotNames;
  std::vector<int> iconHandles, iconWidths, iconHeights;
  int textScalePercent = 0;
  int textCodePage = 0;

  // Creates a kit font; tests put a failing creator here.
  using CreateFunction = int (*)(const char* name, int size, int thickness, int type, int charSet,
                                 int edgeWidth, int italic, int reuseHandle);
  CreateFunction createFont;
};

extern FontCache fontCache;

// The default family of the game's character set, the four slots' families, the rendering types;
// clears the cache. Called at the title point and when a save is loaded into the running game.
void SelectDefaultFont();
// Sets the family of a slot (0 to 4): a name that is not installed falls back to the game's font of
// the slot or the default family and is marked not found. Clears the cache. Always true.
bool FontSlotSet(int slot, std::string name);
// The family a slot draws with now: slots 0 to 3 from the cache, slot 4 the keyboard-input family
// (kept in the system state, given here as keyboardName).
std::string FontSlotFamily(int slot, const std::string& keyboardName);

// Rebuilds the icon list: clears the font cache, deletes the old icon images, then loads every
// "icon???.png" and "icon????.png" (from 1000) of "BasicData/", or the names listed in
// "BasicData/EncodedIconList.xxxxx" when that file exists (inside archives).
void IconListLoad();
