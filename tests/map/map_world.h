#pragma once

// A small current map for the map tests: blank layers of a given size, a one-entry tileset list whose
// flags and tags the test chooses, and map events built from short descriptions.

#include <string>
#include <vector>

#include "events/event_world.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/game_player.h"

namespace mapworld {

using namespace world;

// Chip c of the base tileset as a tile id; its flag index is c + 32.
constexpr int Chip(int c) { return c; }
constexpr int kEmpty = 100000;

inline MapFileRecord Blank(int W, int H) {
  MapFileRecord r;
  r.width = W;
  r.height = H;
  for (auto& layer : r.layers) layer.assign(static_cast<size_t>(W), std::vector<int32_t>(static_cast<size_t>(H), kEmpty));
  return r;
}

// Flags for chips 0 .. chips.size() - 1 (flag indexes 32 and up); autotile slots 0 .. 31 are free.
inline std::vector<int32_t> ChipFlags(std::vector<int32_t> chips) {
  std::vector<int32_t> flags(32, 0);
  flags.insert(flags.end(), chips.begin(), chips.end());
  return flags;
}

// A map event at tile (x, y) with one page: graphic, route option flags (step and walk animation by
// default), move type, trigger and commands (an end mark is added).
inline MapEventDef MakeEvent(int id, int x, int y, const std::string& graphic = "", uint8_t options = 0x03,
                             uint8_t moveType = 0, int trigger = 0, std::vector<EventCommand> commands = {}) {
  MapEventDef def;
  def.id = id;
  def.x = x;
  def.y = y;
  EventPage& page = def.pages[0];
  page.graphicFile = graphic;
  page.route.optionFlags = options;
  page.route.moveType = moveType;
  page.conditions.trigger = static_cast<uint8_t>(trigger);
  page.commands = std::move(commands);
  if (page.commands.empty() || page.commands.back().GetCode() != -1) {
    EventCommand end;
    end.args = {-1};
    page.commands.push_back(end);
  }
  return def;
}

// Resets the world (variables, system state, player) and sets up map 1 from the record.
inline void Load(MapFileRecord record, std::vector<int32_t> flags = ChipFlags({}), std::vector<uint8_t> tags = {},
                 std::vector<MapEventDef> events = {}) {
  TilesetRecord tileset;
  tileset.flags = std::move(flags);
  tileset.tags = tags.empty() ? std::vector<uint8_t>(tileset.flags.size(), 0) : std::move(tags);
  gameMap.tilesetList = {tileset};
  record.tilesetId = 0;
  record.events = std::move(events);
  gameMap.SetupFromRecord(1, std::move(record));
}

inline void Fresh() {
  Reset();
  tileSize = 32;
  screenWidth = 640;
  screenHeight = 480;
  screenScale = 1;
  gameBasicInfo = Game_BasicInfo();
  gameMap = Game_Map();
  gamePlayer = Game_Player();
  gamePlayer.SetGraphic("hero.png");
}

inline void SetTile(int layer, int tx, int ty, int id) {
  gameMap.mapFile.layers[static_cast<size_t>(layer)][static_cast<size_t>(tx)][static_cast<size_t>(ty)] = id;
}

// Runs one command 124 (character and position queries) on map event `eventId`'s page and returns
// V0: the character in a, the sub-query in b.
inline int CharacterQuery(int eventId, int kind, int a, int b, int sub = 0, bool precise = false) {
  Program p;
  p.Op({124, V + 0, kind << 12 | sub << 16 | (precise ? 32 : 0), a, b}).End();
  Game_EventRunner runner;
  runner.Init(false);
  runner.ownList = p.list;
  runner.Start(&runner.ownList, eventId, -1);
  runner.Update();
  return Var(0);
}

}  // namespace mapworld
