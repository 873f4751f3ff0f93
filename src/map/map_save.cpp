// The map's part of a save: header, tiles, image names, flags, the character block of every event,
// the zoom block and the extra values.
#include <algorithm>

#include "core/runtime_state.h"
#include "events/store/game_system.h"
#include "data/save_stream.h"
#include "catalogue/message_catalogue.h"
#include "events/interpreter/event_text.h"
#include "map/game_map.h"

namespace {

// The least bytes one character block takes (fixed fields, two empty routes, no names).
constexpr int kMinCharacterBlock = 64;
constexpr int kMaxSide = 10000;

}  // namespace

bool Game_Map::WriteSave() const {
  SaveStream& s = saveStream;
  s.WriteInt32(mapId);
  s.WriteInt32(scrollX);
  s.WriteInt32(scrollY);
  s.WriteInt32(mapFile.width);
  s.WriteInt32(mapFile.height);
  if ((s.live != nullptr ? s.live->saveWithoutTiles : gameSystem.saveWithoutTiles) == 1) {
    s.WriteInt32(-1);
  } else {
    const int W = std::max(0, mapFile.width), H = std::max(0, mapFile.height);
    for (int layer = 0; layer < 3; ++layer)
      for (int cx = 0; cx < W; ++cx)
        for (int cy = 0; cy < H; ++cy) {
          // Layers shorter than the header (no map yet) are written as the empty tile.
          const auto& cols = mapFile.layers[static_cast<size_t>(layer)];
          int id = 100000;
          if (cx < static_cast<int>(cols.size()) && cy < static_cast<int>(cols[static_cast<size_t>(cx)].size()))
            id = cols[static_cast<size_t>(cx)][static_cast<size_t>(cy)];
          s.WriteInt32(id);
        }
  }
  s.WriteString(baseImageName);
  for (int k = 0; k < 31; ++k)
    s.WriteString(k < static_cast<int>(autotileImageNames.size()) ? autotileImageNames[static_cast<size_t>(k)] : std::string());
  s.WriteInt32(static_cast<int32_t>(tileFlags.size()));
  for (int32_t f : tileFlags) s.WriteInt32(f);
  s.WriteInt32(static_cast<int32_t>(events.size()));
  for (const Game_Event& e : events) e.WriteSave();
  for (int v : {zoomTargetX, zoomStartX, zoomTargetY, zoomStartY, zoomTargetPercent, zoomStartPercent, zoomTotalFrames,
                zoomRestFrames, zoomCentreX, zoomCentreY, zoomPercent})
    s.WriteInt32(v);
  s.WriteInt32(static_cast<int32_t>(extraValues.size()));
  for (int32_t v : extraValues) s.WriteInt32(v);
  return true;
}

bool Game_Map::ReadSave(bool intoGame) {
  SaveStream& s = saveStream;
  const int v = s.saveVersion;
  int32_t id = 0;
  if (!s.ReadInt32(id)) return false;
  mapId = id;
  if (intoGame) Setup(id);
  int32_t sx = 0, sy = 0;
  if (!s.ReadInt32(sx) || !s.ReadInt32(sy)) return false;
  scrollX = sx;
  scrollY = sy;
  tilesMissing = false;
  if (v >= 105) {
    int32_t W = 0, H = 0;
    if (!s.ReadInt32(W) || !s.ReadInt32(H)) return false;
    if (W < 0 || H < 0 || W > kMaxSide || H > kMaxSide) {
      s.overflow = true;
      return false;
    }
    if (!s.Has(4)) return false;
    int32_t peek = 0;
    const int at = s.position;
    s.ReadInt32(peek);
    if (peek == -1) {
      // A save without tiles: the layers stay empty until the next frame rereads the file (their
      // cells have no flag index meanwhile).
      for (auto& layer : mapFile.layers) layer.clear();
      tilesMissing = true;
      if (intoGame) runtimeState.tileReloadRequest = true;
    } else {
      s.position = at;
      const int64_t bytes = static_cast<int64_t>(W) * H * 3 * 4;
      if (bytes > s.Remaining()) {
        s.overflow = true;
        return false;
      }
      for (auto& layer : mapFile.layers) {
        layer.assign(static_cast<size_t>(W), std::vector<int32_t>(static_cast<size_t>(H), 0));
        for (auto& column : layer)
          for (auto& cell : column) s.ReadInt32(cell);
      }
      if (intoGame) runtimeState.tileReloadRequest = false;
    }
    mapFile.width = W;
    mapFile.height = H;
  }
  if (!s.ReadString(baseImageName)) return false;
  const int names = v < 115 ? 7 : (v < 138 ? 15 : 31);
  if (autotileImageNames.size() < 31) autotileImageNames.resize(31);
  for (int k = 0; k < names; ++k)
    if (!s.ReadString(autotileImageNames[static_cast<size_t>(k)])) return false;
  int32_t flagCount = 0;
  if (!s.ReadCount(flagCount, v < 100 ? 1 : 4)) return false;
  tileFlags.assign(static_cast<size_t>(flagCount), 0);
  for (auto& f : tileFlags) {
    if (v < 100) {
      uint8_t b = 0;
      if (!s.ReadByte(b)) return false;
      f = b;
    } else if (!s.ReadInt32(f)) {
      return false;
    }
  }
  // Older saves had 16 autotile slots: the 16 new ones come in as empty flags.
  if (flagCount >= 17 && v < 138) tileFlags.insert(tileFlags.begin() + 16, 16, 0);
  int32_t eventCount = 0;
  if (!s.ReadCount(eventCount, kMinCharacterBlock)) return false;
  savedEventCount = eventCount;
  if (static_cast<int>(events.size()) < eventCount) {
    // Growing may move the events; an update on the stack keeps the old list alive.
    if (updating_) retiredEvents_.push_back(events);
    events.resize(static_cast<size_t>(eventCount));
    ++eventsGeneration;
    if (intoGame)
      EventErrorReport(MessageTranslate("【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
                       MessageTranslate("安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
                       MessageTranslate("このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
  }
  savedVersion = v;
  savedUtf8 = s.textIsUtf8;
  savedBlocks.assign(static_cast<size_t>(eventCount), {});
  EventIdsChanged();  // also when a block below is cut short: the ids read so far stay
  for (int k = 0; k < eventCount; ++k) {
    const int start = s.position;
    if (!events[static_cast<size_t>(k)].ReadSave(intoGame)) return false;
    savedBlocks[static_cast<size_t>(k)].assign(s.buffer.begin() + start, s.buffer.begin() + s.position);
  }
  EventIdsChanged();
  if (v >= 114) {
    int* zoom[11] = {&zoomTargetX,       &zoomStartX,       &zoomTargetY,     &zoomStartY,
                     &zoomTargetPercent, &zoomStartPercent, &zoomTotalFrames, &zoomRestFrames,
                     &zoomCentreX,       &zoomCentreY,      &zoomPercent};
    for (int* field : zoom) {
      int32_t value = 0;
      if (!s.ReadInt32(value)) return false;
      *field = value;
    }
  }
  int32_t extraCount = 0;
  if (!s.ReadCount(extraCount, 4)) return false;
  extraValues.assign(static_cast<size_t>(extraCount), 0);
  for (auto& e : extraValues)
    if (!s.ReadInt32(e)) return false;
  if (v < 115) {
    const int n = mapFile.tilesetId;
    if (!tilesetList.empty()) {
      tileset = tilesetList[static_cast<size_t>(n >= 0 && n < static_cast<int>(tilesetList.size()) ? n : 0)];
      tileFlags = tileset.flags;
    }
  }
  return true;
}
