/*
 * Keeps images by file name as lists of kit handles, the whole image first and its cells after it.
 * LoadDivided reads a file into memory, decodes it, settles the split counts and adds the result;
 * the index stored in the map selects the same slot in cellLists, cellCountsX and cellCountsY, so
 * the three vectors must grow and empty together. ReloadAll refills the lists in place and so
 * keeps the indices, while Clear drops them and moves the generation on. ImageLoadFile goes
 * through the same reading, decoding and cutting but leaves the result with its caller.
 */
#include "media/images/image_cache.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "media/images/media_files.h"
#include "platform/graphics/kit_graphics.h"
#include "text/text_object.h"
#include "core/globals.h"

ImageCache imageCache;

namespace {

// Only the last four characters count and only ASCII letters are folded, so "intro.Mp4" matches.
// The answer merely picks the error text after a failed decode.
bool EndsWithVideoExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return tail == ".MP4" || tail == ".OGV" || tail == ".MPG" || tail == ".AVI";
}

}  // namespace

// The pointer leads into cellLists: a later LoadDivided may move the lists and Clear destroys
// them, so use it before either is called.
const std::vector<int>* ImageCache::Find(const std::string& name) const {
  auto it = indexByName.find(name);
  if (it == indexByName.end()) return nullptr;
  return &cellLists[static_cast<size_t>(it->second)];
}

bool ImageCache::LoadDivided(int countX, int countY, int byCellSize, const std::string& name) {
  // The split is not compared: a name first cached as 4 x 4 stays 4 x 4 when it is asked for as 2
  // x 2.
  if (name.empty() || indexByName.count(name) != 0) return true;
  std::vector<unsigned char> bytes;
  if (!MediaReadFile(dataPath + name, bytes)) {
    EventErrorReport(MessageTranslate("■LoadGraphic error:以下のファイルが見つかりません"),
                     MessageFormat(MessageTranslate("■エラー:「%s」が見つかりません\n"), name),
                     MessageTranslate("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    return false;
  }
  const int image = DxImageCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()));
  if (image == -1) {
    if (EndsWithVideoExtension(name)) {
      EventErrorReport(MessageTranslate("■LoadGraphic error:動画ファイルは読み込めません"), name, "");
    } else {
      EventErrorReport(MessageTranslate("【アクセスエラー】ファイルにアクセスできませんでした。 "),
                       MessageTranslate("WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                       name);
    }
    return false;
  }
  int w = 0, h = 0;
  DxImageGetSize(image, &w, &h);
  // Turns a cell size into counts: a 320 x 192 image with cells of 32 x 48 gives 10 x 4.
  if (byCellSize == 1) {
    const int cellW = std::max(countX, 1), cellH = std::max(countY, 1);
    countX = w / cellW;
    countY = h / cellH;
    // A cell larger than the image would give no cell at all: the image becomes one cell, and the
    // game is told with the system's text for a split the image cannot hold (the cell size asked
    // and the image size).
    if (countX < 1 || countY < 1)
      EventErrorReport(TranslateFormat("分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d", {cellW, cellH, w, h}),
                       name, "");
  }
  countX = ClampSplit(countX, w);
  countY = ClampSplit(countY, h);
  // The size before the push is the slot the new entry will get. Nothing is recorded until here,
  // so the failures above leave no half-made entry behind.
  indexByName[name] = static_cast<int>(cellLists.size());
  cellCountsX.push_back(countX);
  cellCountsY.push_back(countY);
  std::vector<int> entry{image};
  CutCells(image, w, h, countX, countY, entry);
  cellLists.push_back(std::move(entry));
  return true;
}

// Goes through the names in map order. When a file cannot be read, the entries before it are
// already rebuilt and those after it keep their old handles.
bool ImageCache::ReloadAll(int mode) {
  for (const auto& [name, index] : indexByName) {
    if (name.empty()) continue;
    std::vector<unsigned char> bytes;
    const std::string path = dataPath + name;
    if (!MediaReadFile(path, bytes)) {
      EventErrorReport(MessageFormat(MessageTranslate("■ReLoadGraphic error:ファイル %s が見つかりません\n%s"), path, name),
                       MessageTranslate("ファイル読み込みエラー"), "");
      return false;
    }
    std::vector<int>& entry = cellLists[static_cast<size_t>(index)];
    if (mode == 0) {
      if (!entry.empty()) DxImageRecreateFromMemory(bytes.data(), static_cast<int>(bytes.size()), entry[0]);
    } else if (mode == 1) {
      // The old cells and image go first, then the same list is refilled. Its index stays good,
      // but handle values copied out of it earlier are dead.
      for (int handle : entry) DxHandleDelete(handle);
      entry.clear();
      const int image = DxImageCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()));
      entry.push_back(image);
      int w = 0, h = 0;
      DxImageGetSize(image, &w, &h);
      // The recorded counts were clamped to the first image; a smaller new file clamps again.
      const int countX = ClampSplit(cellCountsX[static_cast<size_t>(index)], w);
      const int countY = ClampSplit(cellCountsY[static_cast<size_t>(index)], h);
      // The clamped counts are not written back. With 8 columns recorded, a file 4 pixels wide is
      // cut into 4, and a wider one at the next reload gets its 8 again.
      CutCells(image, w, h, countX, countY, entry);
    }
  }
  return true;
}

bool ImageCache::Clear() {
  // The handles must be deleted while the lists still name them.
  for (const std::vector<int>& entry : cellLists)
    for (int handle : entry) DxHandleDelete(handle);
  cellLists.clear();
  indexByName.clear();
  cellCountsX.clear();
  cellCountsY.clear();
  // Indices start again at 0 after a clear, so a kept index could silently mean another image; the
  // changed generation tells its holder.
  ++generation;
  // An author who adds a missing file sees it after the next clear.
  ForgetMissingInlineImages();
  return true;
}

int ImageLoadFile(int splitX, int splitY, std::vector<int>* cells, bool quiet, const std::string& name) {
  if (name.empty()) return -1;
  const std::string path = dataPath + name;
  std::vector<unsigned char> bytes;
  if (!MediaReadFile(path, bytes)) {
    if (!quiet) {
      EventErrorReport(MessageFormat(MessageTranslate("■ファイル %s (分割 %d,%d)が見つかりません\n"), path, splitX, splitY),
                       MessageTranslate("ファイル読み込みエラー"), "");
    }
    return -1;
  }
  // Loading from memory and by path decode alike here; reading once serves both.
  const int image = DxImageCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()));
  if (image == -1) {
    EventErrorReport(MessageFormat(MessageTranslate("【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), name), "",
                     ErrorLocationText());
    return -1;
  }
  // For a 1 x 1 split the caller's list is left exactly as it was. Otherwise its old contents are
  // dropped without deleting the handles in them.
  if (cells != nullptr && (splitX > 1 || splitY > 1)) {
    int w = 0, h = 0;
    DxImageGetSize(image, &w, &h);
    cells->clear();
    cells->push_back(image);
    CutCells(image, w, h, ClampSplit(splitX, w), ClampSplit(splitY, h), *cells);
  }
  return image;
}
