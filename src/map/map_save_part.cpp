// The map's part of a game-state set: read into a detached map, applied to the running game.
#include "map/map_save_part.h"

#include <memory>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/runtime_state.h"
#include "data/save_stream.h"
#include "events/interpreter/event_text.h"
#include "events/saves/game_state_set.h"
#include "map/game_map.h"

namespace {

// Keeps a full Game_Map apart from the running one and offers it to the game-state set through six
// callbacks. Its content comes either from the shared save stream (Read) or from the running map
// (Capture). Apply passes it to MapApplyLoaded, which sets the map up from its file first and then
// lays the saved values over it.
struct MapPart : SavePartState {
  Game_Map map;
};

std::unique_ptr<SavePartState> Create() { return std::make_unique<MapPart>(); }

std::unique_ptr<SavePartState> Clone(const SavePartState& from) {
  auto copy = std::make_unique<MapPart>();
  copy->map = static_cast<const MapPart&>(from).map;
  return copy;
}

void Write(const SavePartState& state) { static_cast<const MapPart&>(state).map.WriteSave(); }

// With false, ReadSave skips Setup, the warning and the tile reload request; tilesMissing carries
// that request until MapApplyLoaded.
bool Read(SavePartState& state) { return static_cast<MapPart&>(state).map.ReadSave(false); }

void Capture(SavePartState& state) {
  Game_Map& map = static_cast<MapPart&>(state).map;
  map = gameMap;
  // A captured map writes what the running map holds; no blocks of an earlier read are kept.
  map.savedBlocks.clear();
  // MapApplyLoaded takes its event count and its version branches from these two fields, so a
  // capture has to fill them as a read would.
  map.savedEventCount = static_cast<int>(map.events.size());
  map.savedVersion = kSaveVersion;
}

void Apply(const SavePartState& state) { MapApplyLoaded(static_cast<const MapPart&>(state).map); }

}  // namespace

void MapApplyLoaded(const Game_Map& saved) {
  Game_Map& map = gameMap;
  map.Setup(saved.mapId);
  // Setup failed, so nothing saved is laid over the map.
  if (runtimeState.gameState == -1) return;
  map.scrollX = saved.scrollX;
  map.scrollY = saved.scrollY;
  const int v = saved.savedVersion;
  if (v >= 105) {
    map.mapFile.width = saved.mapFile.width;
    map.mapFile.height = saved.mapFile.height;
    map.mapFile.layers = saved.mapFile.layers;
    runtimeState.tileReloadRequest = saved.tilesMissing;
  }
  map.baseImageName = saved.baseImageName;
  // Must match the counts in ReadSave, which pads the list to 31 with empty names. At version 120,
  // 15 names are copied and slots 15 to 30 keep what Setup gave them.
  const int names = v < 115 ? 7 : (v < 138 ? 15 : 31);
  for (int k = 0; k < names && k < static_cast<int>(saved.autotileImageNames.size()); ++k)
    map.autotileImageNames[static_cast<size_t>(k)] = saved.autotileImageNames[static_cast<size_t>(k)];
  map.tileFlags = saved.tileFlags;
  const int count = saved.savedEventCount;
  if (static_cast<int>(map.events.size()) < count) {
    map.events.resize(static_cast<size_t>(count));
    ++map.eventsGeneration;
    EventErrorReport(
        MessageTranslate("【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
        MessageTranslate("安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
        MessageTranslate("このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
  }
  // The character blocks again, into the live events, under the save's own version.
  SaveStream keep = std::move(saveStream);
  // A fresh stream per block keeps one block's position and overflow mark out of the next. The
  // caller's stream is set aside meanwhile and put back after the loop.
  for (int k = 0; k < count && k < static_cast<int>(saved.savedBlocks.size()); ++k) {
    saveStream = SaveStream();
    saveStream.BeginRead(saved.savedBlocks[static_cast<size_t>(k)], static_cast<int16_t>(v), saved.savedUtf8);
    map.events[static_cast<size_t>(k)].ReadSave(true);
  }
  saveStream = std::move(keep);
  // Only the Game_Character base is copied; whatever Game_Event adds stays as Setup made it.
  if (saved.savedBlocks.empty()) {
    // A captured set (not read from a file) carries whole characters.
    for (int k = 0; k < count && k < static_cast<int>(saved.events.size()); ++k)
      static_cast<Game_Character&>(map.events[static_cast<size_t>(k)]) =
          static_cast<const Game_Character&>(saved.events[static_cast<size_t>(k)]);
  }
  map.EventIdsChanged();
  if (v >= 114) {
    map.zoomTargetX = saved.zoomTargetX;
    map.zoomStartX = saved.zoomStartX;
    map.zoomTargetY = saved.zoomTargetY;
    map.zoomStartY = saved.zoomStartY;
    map.zoomTargetPercent = saved.zoomTargetPercent;
    map.zoomStartPercent = saved.zoomStartPercent;
    map.zoomTotalFrames = saved.zoomTotalFrames;
    map.zoomRestFrames = saved.zoomRestFrames;
    map.zoomCentreX = saved.zoomCentreX;
    map.zoomCentreY = saved.zoomCentreY;
    map.zoomPercent = saved.zoomPercent;
  }
  map.extraValues = saved.extraValues;
  // Replaces the flags copied above: the detached map ran no Setup, so its tileset choice need not
  // match this map's.
  if (v < 115) map.tileFlags = map.tileset.flags;
}

void MapSavePartRegister() {
  SavePartHooks hooks;
  hooks.create = &Create;
  hooks.clone = &Clone;
  hooks.write = &Write;
  hooks.read = &Read;
  hooks.capture = &Capture;
  hooks.apply = &Apply;
  SavePartRegister(kSavePartMap, hooks);
}
