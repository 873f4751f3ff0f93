/*
 * Loads the tileset's images and draws the map's tile layers around the characters, from base and
 * autotile images or, when mapDrawMode is 1, from a list of images. Pass 0 has to come first: it
 * takes the shake off the scroll and clears the table of drawn layers. Every pass resumes each
 * cell after its last drawn layer and stops at a layer whose priority is above the pass, so layers
 * keep their order. The passes share one span, which stays as computed until InvalidateSpan, and
 * its offsets turn screen cells into table indexes.
 */
#include "map/tileset_graphics.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/data_notice.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "media/images/image_cache.h"
#include "media/screen/screen_mask.h"
#include "platform/graphics/kit_graphics.h"

TilesetGraphics tilesetGraphics;

namespace {

// The view in unscaled pixels: a screen 1280 wide at scale 2 gives 640.
int ViewWidth() { return screenWidth / std::max(1, screenScale); }
int ViewHeight() { return screenHeight / std::max(1, screenScale); }

// The default span of one axis: one cell before the screen and enough after it.
void DefaultAxis(int size, int T, int& first, int& end, int& offset, int minOffset) {
  first = -1;
  offset = minOffset;
  // The end is exclusive. Size 320 with T 16 gives 21, which ends less than 32 pixels past the
  // screen (320 - 336 + 32 = 16), so the next line makes it 22. With T 32 it is 11 and stays (320
  // - 352 + 32 = 0).
  end = size / T + (size % T > 0 ? 1 : 0) + 1;
  if (size - end * T + 32 >= 1) ++end;
}

// The zoom-aware span of one axis (64 bits: the centre comes unbounded from the effect command).
void ZoomAxis(int size, int T, int64_t z, int64_t c, int& first, int& end, int& offset, int minOffset) {
  // z must be at least 1, which both kinds of caller ensure. The margins grow as the zoom shrinks:
  // k is 1 and m is 3 from zoom 100 up, but 2 and 6 at zoom 50.
  const int64_t zc = std::min<int64_t>(z, 100), k = 100 / zc, m = 300 / zc;
  // The screen edges are taken back through the zoom to map cells. Size 320, T 16, z 50, c 160: f
  // = -10 - 2 = -12 and e = 30 + 6 = 36, which the check below raises to 39.
  int64_t f = ((z - 100) * c / T) / z - k;
  int64_t e = ((size - c) * 100 / z + c) / T + m;
  if (size - T * z * e / 100 + 32 >= 1) e += k + 1;
  // A wide span is cut around its middle to fit the table: -100 to 100 becomes -75 to 75, and the
  // limit on e below makes the end 74.
  if (e - f >= 150) {
    const int64_t mid = (e + f) / 2;
    f = mid - 75;
    e = mid + 75;
  }
  // A negative first cell lands on table index 0: f = -12 gives offset 12. A positive one keeps
  // the minimum offset.
  offset = static_cast<int>(std::max<int64_t>(minOffset, -f));
  e = std::min(e, f + 149);
  first = SaturateInt(f);
  end = SaturateInt(e);
}

}  // namespace

TilesetGraphics::TilesetGraphics() {
  priorities.assign(gameMap.tileFlags.size(), 0);
}

void TilesetGraphics::Reload() {
  // This comes first because loading the base image may lengthen tileFlags, which sizes the
  // priorities below.
  LoadImages();
  if (priorities.size() < gameMap.tileFlags.size()) priorities.resize(gameMap.tileFlags.size(), 0);
  for (size_t h = 0; h < gameMap.tileFlags.size(); ++h) {
    const int f = gameMap.tileFlags[h];
    // The priority is the earliest pass that may draw the tile. 0x10 wins over 0x100, so 0x110
    // gives 2.
    priorities[h] = static_cast<uint8_t>((f & 0x10) ? 2 : ((f & 0x100) ? 1 : 0));
  }
}

void TilesetGraphics::LoadImages() {
  loadedMode_ = gameSystem.mapDrawMode;
  if (loadedMode_ == 1) {
    LoadListImages();
    return;
  }
  const int T = tileSize;
  baseImageName = gameMap.baseImageName;
  autotileImageNames = gameMap.autotileImageNames;
  // The loop below and the tables beside this list run over exactly 31 images, whatever number the
  // map names.
  autotileImageNames.resize(31);
  baseEntry = -1;
  cacheGeneration = imageCache.generation;
  auto entryOf = [](const std::string& name) {
    const auto it = imageCache.indexByName.find(name);
    return it == imageCache.indexByName.end() ? -1 : it->second;
  };
  // Element 0 of a cell list is the whole image and the cut pieces start at 1, so this measures
  // the full image.
  auto sizeOf = [](int entry, int& w, int& h) {
    w = h = 0;
    if (entry >= 0 && !imageCache.cellLists[static_cast<size_t>(entry)].empty())
      DxImageGetSize(imageCache.cellLists[static_cast<size_t>(entry)][0], &w, &h);
  };
  auto tail = [] {
    return std::pair<std::string, std::string>(MessageTranslate("「タイルセット設定」で適切なタイル用ファイルを選択してください"),
                                               MessageTranslate("このままでは強制終了の可能性があります。"));
  };
  if (!baseImageName.empty() && imageCache.LoadDivided(T, T, 1, baseImageName)) {
    baseEntry = entryOf(baseImageName);
    int w = 0, h = 0;
    sizeOf(baseEntry, w, h);
    if (w != 8 * T) {
      const auto [l2, l3] = tail();
      EventErrorReport(TranslateFormat("基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル", {8 * T, w}), l2, l3);
    }
    // Every chip of the image gets a flag.
    const size_t wanted = static_cast<size_t>(8 * (h / std::max(1, T)) + 32);
    // Chip id uses flag id + 32, the flags before that belonging to the autotiles. T 16 and a
    // height of 160 need 8 * 10 + 32 = 112. The list grows here but is not shortened.
    if (gameMap.tileFlags.size() < wanted) gameMap.tileFlags.resize(wanted, 0);
  }
  for (int k = 0; k < 31; ++k) {
    const std::string& name = autotileImageNames[static_cast<size_t>(k)];
    // Reset before the name is looked at, so that an image dropped from the map leaves no old
    // entry behind.
    autotileEntries[static_cast<size_t>(k)] = -1;
    autotileFrames[static_cast<size_t>(k)] = 0;
    autotileLoaded[static_cast<size_t>(k)] = 0;
    if (name.empty()) continue;
    // Set before the load is tried: an image that fails keeps entry -1, for which
    // AutotileQuarterCell returns 0.
    autotileLoaded[static_cast<size_t>(k)] = 1;
    // Autotiles are cut into quarter tiles, since each quarter of a map cell picks its own
    // pattern.
    if (!imageCache.LoadDivided(std::max(1, T / 2), std::max(1, T / 2), 1, name)) continue;
    const int entry = entryOf(name);
    autotileEntries[static_cast<size_t>(k)] = entry;
    int w = 0, h = 0;
    sizeOf(entry, w, h);
    // Animation frames lie side by side, one tile wide: 48 pixels with T 16 make 3 frames.
    autotileFrames[static_cast<size_t>(k)] = w / std::max(1, T);
    // The pattern digit picks a tile row of the image, so digits 0 to 4 need five rows.
    if (w < T || h < 5 * T) {
      const auto [l2, l3] = tail();
      EventErrorReport(TranslateFormat("オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)",
                                       {name, w, h, T, 5 * T}),
                       l2, l3);
    }
  }
}

int TilesetGraphics::Priority(int flagIndex) const {
  // An index past the list counts as priority 0.
  if (flagIndex < 0 || flagIndex >= static_cast<int>(priorities.size())) return 0;
  return priorities[static_cast<size_t>(flagIndex)];
}

// Returns -1 for an entry or cell that does not exist, and DrawPiece ignores such a handle. Cell 0
// is refused because it is the whole image.
int TilesetGraphics::CellHandle(int entry, int cell) const {
  if (entry < 0 || entry >= static_cast<int>(imageCache.cellLists.size())) return -1;
  const auto& cells = imageCache.cellLists[static_cast<size_t>(entry)];
  if (cell < 1 || cell >= static_cast<int>(cells.size())) return -1;
  return cells[static_cast<size_t>(cell)];
}

int TilesetGraphics::AutotileQuarterCell(int k, int digit, int qx, int qy) const {
  if (k < 0 || k > 30 || !autotileLoaded[static_cast<size_t>(k)]) return 0;
  // An image narrower than a tile has no frame: it draws nothing (no remainder by 0).
  const int64_t m = autotileFrames[static_cast<size_t>(k)];
  if (m < 1) return 0;
  const int64_t f = animStep % m;
  // A row of the image holds 2 * m quarters. With m 3, step 4 (frame 1), digit 2, qx 1 and qy 0
  // the cell is 4 * 6 + 3 + 1 = 28.
  const int64_t cell = (2LL * digit + qy) * 2 * m + (2 * f + qx) + 1;
  const int entry = autotileEntries[static_cast<size_t>(k)];
  if (entry < 0) return 0;
  // One less than the list's size, as element 0 is not a piece. An image too short for the digit
  // gives 0.
  const int64_t cells = static_cast<int64_t>(imageCache.cellLists[static_cast<size_t>(entry)].size()) - 1;
  return cell >= 1 && cell <= cells ? static_cast<int>(cell) : 0;
}

const TilesetGraphics::Span& TilesetGraphics::VisibleSpan() {
  // -99999 marks a span not yet computed. A change of zoom, tile size or view size takes effect
  // after InvalidateSpan, not before.
  if (span_.firstCol != -99999) return span_;
  const int T = std::max(1, tileSize);
  const Game_Map& map = gameMap;
  if (gameSystem.mapDrawMode == 1) {
    // The image-list mode: always zoom-aware, ten more rows above for images taller than a tile.
    // Decision: the table's row offset covers those rows too (the table has room for them), so
    // that they are drawn rather than ending the pass at its first row.
    const int zoom = std::max(1, map.zoomPercent);
    ZoomAxis(ViewWidth(), T, zoom, map.zoomCentreX, span_.firstCol, span_.endCol, span_.colOffset, 1);
    ZoomAxis(ViewHeight(), T, zoom, map.zoomCentreY, span_.firstRow, span_.endRow, span_.rowOffset, 2);
    // Widened to 64 bits because ZoomAxis may already have saturated the row to the smallest int.
    span_.firstRow = static_cast<int>(std::max<int64_t>(INT32_MIN, static_cast<int64_t>(span_.firstRow) - 10));
    // Recomputed after the move: a first row of -1 became -11, and offset 11 puts it on table row
    // 0.
    span_.rowOffset = static_cast<int>(std::max<int64_t>(2, -static_cast<int64_t>(span_.firstRow)));
  } else if (gameSystem.zoomSpanMode >= 1 && map.zoomPercent > 0) {
    ZoomAxis(ViewWidth(), T, map.zoomPercent, map.zoomCentreX, span_.firstCol, span_.endCol, span_.colOffset, 1);
    ZoomAxis(ViewHeight(), T, map.zoomPercent, map.zoomCentreY, span_.firstRow, span_.endRow, span_.rowOffset, 2);
  } else {
    DefaultAxis(ViewWidth(), T, span_.firstCol, span_.endCol, span_.colOffset, 1);
    DefaultAxis(ViewHeight(), T, span_.firstRow, span_.endRow, span_.rowOffset, 2);
  }
  // Characters on a vertically looping map wrap against it (Game_Character::GetDrawY).
  runtimeState.visibleFirstRow = span_.firstRow;
  return span_;
}

int TilesetGraphics::LowerFirstRow() {
  // The span must exist first, or the marker check would let a later call compute it anew and lose
  // the lowered row.
  VisibleSpan();
  // rowOffset needs no change: it is at least 2, so row -1 still falls inside the table, on row 1
  // or later.
  span_.firstRow = std::min(span_.firstRow, -1);
  runtimeState.visibleFirstRow = span_.firstRow;
  return span_.firstRow;
}

void TilesetGraphics::DrawPiece(int handle, int x, int y, int w, int h) {
  if (handle < 0) return;
  const int zoom = gameMap.zoomPercent;
  const int scale = std::max(1, screenScale);
  // Without scale or zoom the piece is drawn at its own size, and w and h are not used.
  if (scale == 1 && zoom == 100) {
    DxDrawImage(x, y, handle, 1);
    return;
  }
  // Moves a screen coordinate away from the zoom centre, which itself stays put. At scale 1, zoom
  // 200 and centre 160, 170 becomes 180. Each edge is mapped by itself, so neighbouring pieces
  // share the same edge value.
  auto map = [&](double v, int centre) { return v + (v - static_cast<double>(centre) * scale) * (zoom - 100) / 100.0; };
  const double x1 = map(static_cast<double>(x) * scale, gameMap.zoomCentreX);
  const double y1 = map(static_cast<double>(y) * scale, gameMap.zoomCentreY);
  const double x2 = map(static_cast<double>(x + w) * scale, gameMap.zoomCentreX);
  const double y2 = map(static_cast<double>(y + h) * scale, gameMap.zoomCentreY);
  // Here the bottom edge is pushed down by half a zoomed map pixel, so that a row overlaps the one
  // below it.
  if (gameSystem.seamFix == 1) {
    DxDrawImageStretchedF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                          static_cast<float>(y2 + scale * zoom / 100.0 * 0.5), handle, 1);
  } else {
    // Converting a double outside the range of int is undefined, and a far zoom centre can produce
    // one.
    auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -2e9, 2e9)); };
    DxDrawImageStretched(clampInt(x1), clampInt(y1), clampInt(x2), clampInt(y2), handle, 1);
  }
}

void TilesetGraphics::DrawLayer(int pass, int mapRow) {
  screenMask.SetEnabled(gameSystem.mapMaskMode);
  if (gameSystem.mapDrawMode == 1) {
    DrawLayerImageList(pass, mapRow);
    return;
  }
  Game_Map& map = gameMap;
  // The entries are indexes into the image cache: a cleared cache (title point, reset, a loaded save)
  // leaves them pointing at nothing, so the images are loaded again; so does a change of mode.
  if (baseImageName != map.baseImageName || cacheGeneration != imageCache.generation || loadedMode_ == 1) Reload();
  // Leaves before pass 0 alters the scroll or the table. ZoomAxis could not divide by a zoom of 0
  // either.
  if (map.zoomPercent <= 0) return;
  const int T = std::max(1, tileSize);
  const int W = map.GetWidth(), H = map.GetHeight();
  if (W <= 0 || H <= 0) return;
  const int64_t HT = static_cast<int64_t>(H) * T;
  if (pass == 0) {
    // Wrapped before the shake is taken off, so the result may be negative: on a map 320 pixels
    // high, scroll 330 becomes 10, and a shake of 14 leaves -4.
    drawScrollY = static_cast<int>(FloorMod(drawScrollY, HT));
    // The shifted scroll is stored back for the later passes, which do not subtract again. The
    // caller must set the scroll anew before each pass 0, or the shakes add up.
    drawScrollX = SaturateInt(int64_t{drawScrollX} - map.shakeOffsetX);  // a saved shake may be any size
    drawScrollY = SaturateInt(int64_t{drawScrollY} - map.shakeOffsetY);
    std::fill(drawnLayer.begin(), drawnLayer.end(), -1);
  } else {
    // A remainder that keeps its sign: pass 0 left the scroll less the shake offset, which is
    // negative near the top of the map while the offset is positive, and the later passes must put a
    // row where pass 0 put it, not a whole map height lower.
    drawScrollY = static_cast<int>(drawScrollY % HT);
  }
  animStep = map.frameCounter / 20;
  DxDrawSetBlendMode(0, 255);
  const Span& s = VisibleSpan();
  if (s.firstRow >= s.endRow) return;
  // Floor division keeps the offsets between 0 and T - 1 for a negative scroll too. Scroll -4 with
  // T 16 gives base row -1 and offset 12, so map row 0 is screen row 1, drawn at y = 16 - 12 = 4.
  const int64_t baseCol = FloorDiv(drawScrollX, T), baseRow = FloorDiv(drawScrollY, T);
  const int offX = static_cast<int>(FloorMod(drawScrollX, T)), offY = static_cast<int>(FloorMod(drawScrollY, T));
  int rowFrom = s.firstRow, rowTo = s.endRow;
  if (pass == 1) {
    int64_t t = drawScrollY;
    // Adding the shake back tells a scroll made negative by the shake alone, which keeps its sign
    // and so matches the row positions of pass 0.
    if (t < 0 && t + map.shakeOffsetY < 0) t += HT;
    const int64_t row = mapRow - FloorDiv(t, T);
    if (row >= s.endRow) return;
    if (!map.loopY && (mapRow < 0 || mapRow >= H)) return;
    rowFrom = static_cast<int>(row);
    rowTo = rowFrom + 1;
  }
  for (int row = rowFrom; row < rowTo; ++row) {
    const int64_t rawY = baseRow + row;
    // Pass 1 has already tested its map row above.
    if (pass != 1 && !map.loopY && (rawY < 0 || rawY >= H)) continue;
    const int tableRow = row + s.rowOffset;
    if (tableRow < 0 || tableRow >= kTable) return;
    const int my = static_cast<int>(FloorMod(rawY, H));
    for (int col = s.firstCol; col < s.endCol; ++col) {
      const int64_t rawX = baseCol + col;
      if (!map.loopX && (rawX < 0 || rawX >= W)) continue;
      // Columns whose table index falls outside the table are skipped, as rows end the pass.
      const int tableCol = col + s.colOffset;
      if (tableCol < 0 || tableCol >= kTable) continue;
      const int mx = static_cast<int>(FloorMod(rawX, W));
      // A reference into the table: what one pass stores here is where the next pass resumes this
      // cell.
      int& drawn = drawnLayer[static_cast<size_t>(tableRow * kTable + tableCol)];
      const int x0 = col * T - offX, y0 = row * T - offY;
      for (int L = drawn + 1; L <= 2; ++L) {
        int id = 0;
        if (!LayerTile(map, L, mx, my, id)) continue;
        if (id < 100000) {
          const int handle = CellHandle(baseEntry, id + 1);
          if (handle < 0) continue;
          // Ends the cell rather than skipping the layer, so that no higher layer slips beneath a
          // waiting one. With priorities 0, 2, 0 pass 0 draws layer 0, and pass 2 draws layers 1
          // and 2.
          if (Priority(id + 32) > pass) break;
          drawn = L;
          DrawPiece(handle, x0, y0, T, T);
          continue;
        }
        // Id 304012 is autotile 3: image index 1, flag index 2 and pattern digits 4, 0, 1, 2.
        const int n = id / 100000;
        if (Priority(n - 1) > pass) break;
        // Autotile 1 has no image and draws nothing. The range tests must stand before the array
        // access, which takes indexes 0 to 30.
        if (n == 1 || n > 32 || !autotileLoaded[static_cast<size_t>(n - 2)]) continue;
        drawn = L;
        // From the thousands down: top left, top right, bottom left, bottom right, matching qx and
        // qy below.
        const int digits[4] = {(id / 1000) % 10, (id / 100) % 10, (id / 10) % 10, id % 10};
        for (int q = 0; q < 4; ++q) {
          const int qx = q & 1, qy = q >> 1;
          const int cell = AutotileQuarterCell(n - 2, digits[q], qx, qy);
          if (cell > 0)
            DrawPiece(CellHandle(autotileEntries[static_cast<size_t>(n - 2)], cell), x0 + qx * (T / 2), y0 + qy * (T / 2),
                      T / 2, T / 2);
        }
      }
    }
  }
}

bool TilesetGraphics::LayerTile(const Game_Map& map, int layer, int mx, int my, int& id) {
  // Layers shorter than the map's header (a save without tiles until its reload) have no cell here.
  const auto& cols = map.mapFile.layers[static_cast<size_t>(layer)];
  if (mx >= static_cast<int>(cols.size()) || my >= static_cast<int>(cols[static_cast<size_t>(mx)].size())) return false;
  id = cols[static_cast<size_t>(mx)][static_cast<size_t>(my)];
  if (id < 0) ReportNegativeTile(id, layer, mx, my);
  return true;
}

// The message counts layers from 1 but gives cell coordinates from 0, as stored.
void TilesetGraphics::ReportNegativeTile(int id, int layer, int mx, int my) {
  EventErrorReport(MessageTranslate("【エラー】"),
                   MessageTranslate("存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                   TranslateFormat("　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)", {id, layer + 1, mx, my}));
  DataProgramExit(1);
}

void TilesetGraphics::LoadListImages() {
  Game_System& s = gameSystem;
  baseImageName = gameMap.baseImageName;
  cacheGeneration = imageCache.generation;
  const size_t n = s.mapSettingNames.size();
  // Starting from fresh entries leaves image at -1 for each name that is empty or fails, and
  // drawing skips it.
  listEntries.assign(n, ListEntry());
  s.tileGraphicsListA.assign(n, 0);
  // The setting lists may be shorter than the list of names; a missing value reads as 0.
  auto at = [](const std::vector<int32_t>& v, size_t i) { return i < v.size() ? v[i] : 0; };
  for (size_t i = 0; i < n; ++i) {
    ListEntry& e = listEntries[i];
    // A frame count or wait below 1 (the lists are the game's to fill) counts as 1.
    e.frames = std::max(1, at(s.mapSettingFrameCounts, i));
    e.wait = std::max(1, at(s.mapSettingFrameWaits, i));
    e.offsetX = at(s.mapSettingOffsetsX, i);
    e.offsetY = at(s.mapSettingOffsetsY, i);
    const std::string& name = s.mapSettingNames[i];
    // Cut by number, frames across and one down, where LoadImages cuts by pixel size.
    if (name.empty() || !imageCache.LoadDivided(e.frames, 1, 0, name)) continue;
    const auto it = imageCache.indexByName.find(name);
    if (it == imageCache.indexByName.end()) continue;
    e.image = it->second;
    const auto& cells = imageCache.cellLists[static_cast<size_t>(e.image)];
    int w = 0, h = 0;
    if (!cells.empty()) DxImageGetSize(cells[0], &w, &h);
    // The cache may have cut fewer frames than asked (an image narrower than its frame count).
    e.frames = std::max(1, std::min(e.frames, static_cast<int>(cells.size()) - 1));
    if (cells.size() > 1) DxImageGetSize(cells[1], &e.width, &e.height);
    // Packs the size of the whole image, not of one frame: 640 by 480 gives 6400480. Images that
    // did not load keep 0.
    s.tileGraphicsListA[i] = w * 10000 + h;
  }
  if (priorities.size() < gameMap.tileFlags.size()) priorities.resize(gameMap.tileFlags.size(), 0);
}

// Reads span_ directly, so VisibleSpan must have run. The scroll must already have the shake taken
// off, since it decides which map cells are looked at.
void TilesetGraphics::BuildEmptyRuns(int firstCol, int colCount, int firstRow, int rowCount) {
  const Game_Map& map = gameMap;
  const int T = std::max(1, tileSize);
  const int W = map.GetWidth(), H = map.GetHeight();
  const RunsKey key{map.mapId, W, H, static_cast<int>(FloorDiv(drawScrollX, T)) + firstCol,
                    static_cast<int>(FloorDiv(drawScrollY, T)) + firstRow, firstCol, colCount, firstRow, rowCount};
  // The key covers the view and the map's size but not the tiles, so code that changes a tile must
  // set tileCacheInvalid.
  if (!runtimeState.tileCacheInvalid && key == runsKey_) return;
  runtimeState.tileCacheInvalid = false;
  runsKey_ = key;
  std::fill(emptyRuns.begin(), emptyRuns.end(), kTable);
  const Span& s = span_;
  auto tileAt = [&](int L, int mx, int my) {
    const auto& cols = map.mapFile.layers[static_cast<size_t>(L)];
    // A layer without this cell counts as empty.
    if (mx >= static_cast<int>(cols.size()) || my >= static_cast<int>(cols[static_cast<size_t>(mx)].size())) return 100000;
    return cols[static_cast<size_t>(mx)][static_cast<size_t>(my)];
  };
  for (int row = firstRow; row < firstRow + rowCount; ++row) {
    const int tableRow = row + s.rowOffset;
    if (tableRow < 0 || tableRow >= kTable) continue;
    const int64_t rawY = key.mapY - firstRow + row;
    const bool rowInside = map.loopY || (rawY >= 0 && rawY < H);
    int next = kTable;
    // Walking from right to left lets each cell take over the nearest filled column seen so far.
    // With tiles at table columns 5 and 8, columns 3 and 4 store 5, columns 6 and 7 store 8, and
    // those after 8 store kTable.
    for (int col = firstCol + colCount - 1; col >= firstCol; --col) {
      const int tableCol = col + s.colOffset;
      if (tableCol < 0 || tableCol >= kTable) continue;
      const int64_t rawX = key.mapX - firstCol + col;
      bool filled = false;
      if (rowInside && (map.loopX || (rawX >= 0 && rawX < W))) {
        const int mx = static_cast<int>(FloorMod(rawX, W)), my = static_cast<int>(FloorMod(rawY, H));
        for (int L = 0; L <= 2 && !filled; ++L) {
          const int id = tileAt(L, mx, my);
          // Ids 100000 to 199999 are autotile 1 and count as empty. A negative id counts as
          // filled, so that the drawing loop stops there and LayerTile reports it.
          filled = id < 100000 || id > 199999;
        }
      }
      if (filled) next = tableCol;
      emptyRuns[static_cast<size_t>(tableRow * kTable + tableCol)] = next;
    }
  }
}

void TilesetGraphics::DrawLayerImageList(int pass, int mapRow) {
  Game_Map& map = gameMap;
  if (loadedMode_ != 1 || cacheGeneration != imageCache.generation) Reload();
  if (map.zoomPercent <= 0) return;
  const int T = std::max(1, tileSize);
  const int W = map.GetWidth(), H = map.GetHeight();
  if (W <= 0 || H <= 0) return;
  if (pass == 0) {
    drawScrollX = SaturateInt(int64_t{drawScrollX} - map.shakeOffsetX);  // a saved shake may be any size
    drawScrollY = SaturateInt(int64_t{drawScrollY} - map.shakeOffsetY);
    std::fill(listDrawnLayer.begin(), listDrawnLayer.end(), -1);
  }
  animStep = map.frameCounter / 20;
  DxDrawSetBlendMode(0, 255);
  const Span& s = VisibleSpan();
  if (s.firstRow >= s.endRow) return;
  const int64_t baseCol = FloorDiv(drawScrollX, T), baseRow = FloorDiv(drawScrollY, T);
  const int offX = static_cast<int>(FloorMod(drawScrollX, T)), offY = static_cast<int>(FloorMod(drawScrollY, T));
  // Built once the shake is in the scroll; passes 1 and 2 reuse the runs.
  if (pass == 0) BuildEmptyRuns(s.firstCol, s.endCol - s.firstCol, s.firstRow, s.endRow - s.firstRow);
  int rowFrom = s.firstRow, rowTo = s.endRow;
  if (pass == 1) {
    if (!map.loopY && (mapRow < 0 || mapRow >= H)) return;
    int64_t row = mapRow - baseRow;
    // Decision: this mode keeps its scroll unwrapped; on a looping map the row of the walk is taken
    // to its copy inside the span.
    if (map.loopY) row = s.firstRow + FloorMod(row - s.firstRow, H);
    // With first row -11 and a looping map of 20 rows, row 25 has become -11 + 36 mod 20 = 5 by
    // now.
    if (row < s.firstRow || row >= s.endRow) return;
    rowFrom = static_cast<int>(row);
    rowTo = rowFrom + 1;
  }
  const int64_t frame = map.frameCounter;
  for (int row = rowFrom; row < rowTo; ++row) {
    const int64_t rawY = baseRow + row;
    if (!map.loopY && (rawY < 0 || rawY >= H)) continue;
    const int tableRow = row + s.rowOffset;
    if (tableRow < 0 || tableRow >= kTable) return;
    const int my = static_cast<int>(FloorMod(rawY, H));
    for (int col = s.firstCol; col < s.endCol; ++col) {
      const int tableCol = col + s.colOffset;
      if (tableCol < 0 || tableCol >= kTable) continue;
      // Over the empty run to the next cell with a tile.
      const int next = emptyRuns[static_cast<size_t>(tableRow * kTable + tableCol)];
      // No tile is left in this row.
      if (next >= kTable) break;
      if (next > tableCol) {
        // One short of the target, because the loop adds the last step: from table column 3 to 5,
        // col grows by 1 here and by 1 there.
        col += next - tableCol - 1;
        continue;
      }
      const int64_t rawX = baseCol + col;
      if (!map.loopX && (rawX < 0 || rawX >= W)) continue;
      const int mx = static_cast<int>(FloorMod(rawX, W));
      int& drawn = listDrawnLayer[static_cast<size_t>(tableRow * kTable + tableCol)];
      const int x0 = col * T - offX, y0 = row * T - offY;
      for (int L = drawn + 1; L <= 2; ++L) {
        int id = 0;
        if (!LayerTile(map, L, mx, my, id)) continue;
        if (id == 100000 || id == 104444) continue;
        const int64_t key = id >= 100000 ? id / 100000 : static_cast<int64_t>(id) + 33;
        if (key < 0 || key >= static_cast<int64_t>(listEntries.size())) continue;
        const ListEntry& e = listEntries[static_cast<size_t>(key)];
        // No image means no drawn mark, and the layers above are still tried.
        if (e.image < 0) continue;
        // Two entries past the flag index that passability uses, as the lists are numbered.
        if (Priority(static_cast<int>(key) + 1) > pass) break;
        drawn = L;
        // Each frame lasts e.wait ticks: at tick 50 with wait 10 and 4 frames, 5 mod 4 = 1, which
        // is cell 2.
        const int f = static_cast<int>(FloorMod(FloorDiv(frame, e.wait), e.frames));
        DrawPiece(CellHandle(e.image, f + 1), x0 + e.offsetX, y0 + e.offsetY, e.width, e.height);
      }
    }
  }
}

// x and y count half tiles, and a picks the image apart from the tile at that place. Outside the
// layers the id is 100000, whose digits are all 0.
int TilesetGraphics::GetTilePiece(int kind, int a, int x, int y, int layer, bool quarters) const {
  const int k = a - 1;  // the autotile image of flag index a
  const int m = k >= 0 && k <= 30 ? autotileFrames[static_cast<size_t>(k)] : 0;
  int id = 100000;
  if (layer >= 0 && layer <= 2) {
    const auto& cols = gameMap.mapFile.layers[static_cast<size_t>(layer)];
    const int cx = x / 2, cy = y / 2;
    if (cx >= 0 && cx < static_cast<int>(cols.size()) && cy >= 0 && cy < static_cast<int>(cols[static_cast<size_t>(cx)].size()))
      id = cols[static_cast<size_t>(cx)][static_cast<size_t>(cy)];
  }
  // Numbered as in DrawLayer: x 5, y 3 is cell (2, 1), quarter 3, the units digit.
  const int quarter = (x & 1) + 2 * (y & 1);
  const int digits[4] = {(id / 1000) % 10, (id / 100) % 10, (id / 10) % 10, id % 10};
  switch (kind) {
    // Pattern digits are reported one higher than stored: id 304012 gives 4012 + 1111 = 5123 for
    // the whole tile.
    case 0: return quarters ? digits[quarter] + 1 : id % 10000 + 1111;
    case 1: return animStep % std::max(1, m) + 1;
    case 2: return m;
    case 3: return quarters ? AutotileQuarterCell(k, digits[quarter], quarter & 1, quarter >> 1) : -1;
    // An animation step lasts 20 ticks of the frame counter, so this is the length of a full
    // cycle.
    case 4: return m * 20;
    case 5: return a;
    default: return 0;
  }
}
