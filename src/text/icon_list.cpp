#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "platform/files/kit_file.h"
#include "platform/graphics/kit_graphics.h"
#include "text/font_cache.h"
#include "text/text_link.h"

namespace {

constexpr int kIconCount = 10000;
constexpr const char* kListFile = "EncodedIconList.xxxxx";

// The number in the four characters after "icon", read as the C library reads a leading integer.
int IconNumber(const std::string& name) {
  if (name.size() <= 4) return -1;
  return std::atoi(name.substr(4, 4).c_str());
}

// (file name relative to the data folder, icon number) from the list file; false when there is none.
bool ReadListFile(std::vector<std::pair<std::string, int>>* pairs) {
  std::vector<unsigned char> bytes;
  const std::string path = dataPath + "BasicData/" + kListFile;
  const int handle = DxFileOpen(path.c_str(), 0);
  if (handle == 0) return false;
  DxFileClose(handle);
  if (!KitFileReadAll(path, &bytes)) return true;
  std::string text(bytes.begin(), bytes.end());
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A line too short to hold "icon" and a digit names no icon; a name that would leave the data
    // folder is never opened.
    if (line.size() < 4 || !IsSafeRelativePath(0, line)) continue;
    pairs->emplace_back("BasicData/" + line, IconNumber(line));
  }
  return true;
}

// The names matching a pattern in "BasicData/", sorted so that a duplicate number resolves alike on
// every file system.
std::vector<std::string> FindIcons(const char* pattern) {
  std::vector<std::string> names;
  const std::string path = dataPath + "BasicData/" + pattern;
  DxFileFindInfo info;
  const int find = DxFileFindFirst(path.c_str(), &info);
  if (find < 0) return names;
  do {
    if (!info.isFolder) names.push_back(info.name);
  } while (DxFileFindNext(find, &info) == 0);
  DxFileFindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void IconListLoad() {
  FontCache& cache = fontCache;
  cache.Clear();
  for (int handle : cache.iconHandles)
    if (handle > 0) DxHandleDelete(handle, 0);
  cache.iconHandles.clear();
  cache.iconWidths.assign(kIconCount, 0);
  cache.iconHeights.assign(kIconCount, 0);

  std::vector<std::pair<std::string, int>> pairs;
  if (!ReadListFile(&pairs)) {
    // The search keeps the current folder: it names the folder in its pattern instead.
    for (const std::string& name : FindIcons("icon???.png")) pairs.emplace_back("BasicData/" + name, IconNumber(name));
    for (const std::string& name : FindIcons("icon????.png")) {
      const int number = IconNumber(name);
      if (number >= 1000) pairs.emplace_back("BasicData/" + name, number);
    }
  }
  for (const auto& [name, number] : pairs) {
    if (number < 0 || number >= kIconCount) continue;
    const int handle = TextGame().LoadImageFile(1, 1, nullptr, true, name);
    if (handle == -1) continue;
    if (number >= static_cast<int>(cache.iconHandles.size())) cache.iconHandles.resize(static_cast<size_t>(number) + 1, 0);
    int& slot = cache.iconHandles[static_cast<size_t>(number)];
    // A later file of the same number replaces the earlier one, whose image is no longer reachable.
    if (slot > 0) DxHandleDelete(slot, 0);
    slot = handle;
    int w = 0, h = 0;
    DxImageGetSize(handle, &w, &h);
    cache.iconWidths[static_cast<size_t>(number)] = w;
    cache.iconHeights[static_cast<size_t>(number)] = h;
  }
}
