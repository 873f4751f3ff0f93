#include "map/panorama_fog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "media/images/image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "text/encoded_text.h"

namespace {

constexpr int kBackdropType = 13;  // the system database's type of numbered panoramas and fogs

// A decimal line of the file form; text that is no number gives 0, values past an int are clamped.
int32_t ParseLine(const std::string& line) {
  const long long v = std::strtoll(line.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -2000000000, 2000000000)); }

// A whole-image handle of a cache entry, -1 when there is none.
int WholeImage(int entry) {
  if (entry < 0 || entry >= static_cast<int>(imageCache.cellLists.size())) return -1;
  const auto& cells = imageCache.cellLists[static_cast<size_t>(entry)];
  return cells.empty() ? -1 : cells[0];
}

// Loads `file` as one cell; the entry, or -1 after the cache's own report.
int LoadWhole(const std::string& file, int& width, int& height) {
  if (!imageCache.LoadDivided(1, 1, 0, file)) return -1;
  const auto it = imageCache.indexByName.find(file);
  if (it == imageCache.indexByName.end()) return -1;
  int w = 0, h = 0;
  DxImageGetSize(WholeImage(it->second), &w, &h);
  if (w <= 0 || h <= 0) return -1;
  width = w;
  height = h;
  return it->second;
}

}  // namespace

ScrollingBackdrop::Settings ScrollingBackdrop::Bound() const {
  Game_System& s = gameSystem;
  if (fog_) return {s.fogNumber, s.fogSpeedX, s.fogSpeedY, s.fogFactor, s.fogFile, runtimeState.fogReload};
  return {s.panoramaNumber, s.panoramaSpeedX, s.panoramaSpeedY, s.panoramaFactor, s.panoramaFile,
          runtimeState.panoramaReload};
}

void ScrollingBackdrop::Reset() {
  number = -1;
  image = -1;
  width = height = 0;
  offsetX = offsetY = driftX = driftY = 0;
}

void ScrollingBackdrop::Change() {
  Settings s = Bound();
  cacheGeneration_ = imageCache.generation;
  driftX = driftY = offsetX = offsetY = 0;
  image = -1;
  width = height = 2;
  std::string file;
  bool missingRow = false;
  if (s.number == -1) {
    s.file.clear();
  } else if (s.number == -2) {
    // The file form may still hold its speed lines (set but not yet applied): only its first line
    // names the file, so that a pending form is not taken for a missing file and dropped.
    std::string text = s.file.substr(0, s.file.find('\n'));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    file = EncodedToTextCodes(text);
  } else if (s.number >= 0) {
    Game_Database& db = systemDatabase;
    // Decision: a number past the type's data is reported like a missing image, without raising the
    // database access flag of the running event.
    if (kBackdropType < db.GetTypeCount() && s.number < db.GetDataCount(kBackdropType)) {
      const int items = db.GetItemCount(kBackdropType);
      if (items > 0) file = db.GetString(kBackdropType, s.number, 0);
      if (items > 1) s.speedX = db.GetNumber(kBackdropType, s.number, 1);
      if (items > 2) s.speedY = db.GetNumber(kBackdropType, s.number, 2);
      if (items > 3) s.factor = db.GetNumber(kBackdropType, s.number, 3);
    } else {
      missingRow = true;
    }
  }
  if (!file.empty() || missingRow) {
    image = file.empty() ? -1 : LoadWhole(file, width, height);
    if (image < 0) {
      EventErrorReport(TranslateFormat(fog_ ? "フォグ画像%d番に変更されましたが、画像がありません！"
                                            : "遠景画像%d番に変更されましたが、画像がありません！",
                                       {s.number}),
                       "", "");
      s.file.clear();
      number = s.number;
      return;
    }
    s.file = file;
  }
  number = s.number;
  Update();
}

void ScrollingBackdrop::ApplyFileForm() {
  Settings s = Bound();
  cacheGeneration_ = imageCache.generation;
  s.reload = false;
  std::string file;
  if (s.file.find('\n') == std::string::npos) {
    file = EncodedToTextCodes(s.file);
  } else {
    std::string text = s.file;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
      const size_t nl = text.find('\n', start);
      lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    file = EncodedToTextCodes(lines[0]);
    s.file = file;
    if (lines.size() > 1) s.speedX = ParseLine(lines[1]);
    if (lines.size() > 2) s.speedY = ParseLine(lines[2]);
    if (lines.size() > 3) s.factor = std::clamp(ParseLine(lines[3]), -999, 999);
  }
  if (file.empty()) {
    s.number = -1;
    return;
  }
  int w = 0, h = 0;
  image = LoadWhole(file, w, h);
  if (image < 0) {
    EventErrorReport(MessageTranslate(fog_ ? "フォグ画像が変更されましたが、以下の画像はありません！"
                                           : "遠景画像が変更されましたが、以下の画像はありません！"),
                     file, "");
  } else {
    width = w;
    height = h;
    const int scale = std::max(1, screenScale);
    const int needW = screenWidth / scale, needH = screenHeight / scale;
    if (w < needW || h < needH)
      EventErrorReport(
          TranslateFormat(fog_ ? "変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"
                               : "変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)",
                          {w, h, needW, needH}),
          MessageTranslate("このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"), "");
  }
  offsetX = offsetY = driftX = driftY = 0;
  s.number = -2;
  number = -2;
}

void ScrollingBackdrop::Update() {
  Settings s = Bound();
  if (s.number == -1 || image < 0 || width <= 0 || height <= 0) return;
  const int64_t W8 = 8LL * width, H8 = 8LL * height;
  const int64_t step = std::max(1, frameStep);
  // The panorama advances by the frame step, the fog divides by it.
  if (fog_) {
    driftX += s.speedX / step + W8;
    driftY += s.speedY / step + H8;
  } else {
    driftX += step * s.speedX + W8;
    driftY += step * s.speedY + H8;
  }
  const Game_Map& map = gameMap;
  const int64_t d = s.factor;
  // Quarter pixels times 2 are eighths.
  const int64_t px = d != 0 ? (-2LL * map.scrollX) / d : 0;
  const int64_t py = d != 0 ? (-2LL * map.scrollY) / d : 0;
  // The shake's pixels go in unscaled: a shake of s pixels moves the image by s / 8 pixels.
  const int64_t ox = driftX + px + map.shakeOffsetX;
  // Offsets are taken modulo the size and never negative, however far scroll, divisor and speed
  // drive them below zero.
  if (ox > 0) driftX = driftX - (ox + W8) + FloorMod(ox + W8, W8);
  offsetX = FloorMod(ox + W8, W8);
  const int64_t oy = driftY + py + H8 + map.shakeOffsetY;
  if (oy > H8) driftY = driftY - oy + FloorMod(oy, H8);
  offsetY = FloorMod(oy, H8);
}

void ScrollingBackdrop::Draw() {
  Settings s = Bound();
  // A cleared image cache leaves `image` naming nothing: the image is applied again.
  if (image >= 0 && cacheGeneration_ != imageCache.generation) number = -99;
  if (number != s.number) Change();
  if (s.reload) ApplyFileForm();
  if (s.number == -1 || image < 0) return;
  const int handle = WholeImage(image);
  if (handle < 0) return;
  const int soft = softMode ? 1 : 0;
  if (fog_) {
    const int blend = gameSystem.fogBlend;
    const int mode = blend <= 0 ? 1 : blend == 1 ? 2 : blend == 2 ? 3 : 4;
    DxDrawSetBlendMode(mode, std::max(0, std::min<int>(gameSystem.fogOpacity, 255 - soft)));
  } else {
    DxDrawSetBlendMode(soft ? 1 : 0, 255 - soft);
  }
  const int trans = fog_ ? 1 : 0;
  const Game_Map& map = gameMap;
  const int scale = std::max(1, screenScale);
  const int64_t zoom = map.zoomPercent;
  const bool stretched = zoom * scale != 100;
  int64_t ofsX = offsetX, ofsY = offsetY;
  // Decision: zoomed or scaled, split offsets of 4 to 7 eighths (under one pixel, above a half)
  // are raised to one whole pixel; other offsets are truncated to whole pixels as usual.
  if (stretched) {
    if (ofsX >= 4 && ofsX < 8) ofsX = 8;
    if (ofsY >= 4 && ofsY < 8) ofsY = 8;
  }
  const int W = width, H = height;
  const int x = static_cast<int>(std::min<int64_t>(ofsX / 8, W)), y = static_cast<int>(std::min<int64_t>(ofsY / 8, H));
  struct Part {
    int dx, dy, sx, sy, w, h;
  } parts[4] = {{x, y, 0, 0, W - x, H - y}, {0, 0, W - x, H - y, x, y}, {0, y, W - x, 0, x, H - y}, {x, 0, 0, H - y, W - x, y}};
  auto corner = [&](int64_t v, int64_t c) { return ClampInt(v * scale + (v - c) * (zoom - 100) * scale / 100); };
  for (const Part& p : parts) {
    if (p.w <= 0 || p.h <= 0) continue;
    if (!stretched) {
      DxDrawImagePart(p.dx, p.dy, p.sx, p.sy, p.w, p.h, handle, trans);
      continue;
    }
    // Each part is cut as a region of its own for the stretched draw and let go at once.
    const int region = DxImageCreateRegion(p.sx, p.sy, p.w, p.h, handle);
    if (region < 0) continue;
    DxDrawImageStretched(corner(p.dx, map.zoomCentreX), corner(p.dy, map.zoomCentreY), corner(p.dx + p.w, map.zoomCentreX),
                         corner(p.dy + p.h, map.zoomCentreY), region, trans);
    DxHandleDelete(region);
  }
  DxDrawSetBlendMode(0, 255);
}

MapBackdrops::MapBackdrops() { gameSystem.fogFactor = 0; }

MapBackdrops& MapSceneBackdrops() {
  static MapBackdrops backdrops;
  return backdrops;
}

void MapBackdropsLink() {
  MapBackdrops& b = MapSceneBackdrops();
  runtimeState.panorama = &b.panorama;
  runtimeState.fog = &b.fog;
}

void MapBackdropsReset() {
  MapBackdrops& b = MapSceneBackdrops();
  b.panorama.Reset();
  b.fog.Reset();
  MapBackdropsLink();
}

void MapBackdropsUpdate() {
  MapBackdrops& b = MapSceneBackdrops();
  b.panorama.Update();
  b.fog.Update();
}
