/*
 * Builds the running map from a map record and moves it forward one update at a time. Setup reads
 * the record, and BuildFromRecord derives from it the tileset, events, parallel common events,
 * panorama and looping, which the tile queries and Update then work on. The queries share one
 * path: half-tile coordinates become a flag index through GetTileFlagIndex, and that index reads
 * tileFlags or tileTags. Update settles pages first, then scroll, shake and zoom, then the events.
 * Because an event's update may replace the event list it stands in, replaced lists are parked
 * until the outermost Update ends.
 */
#include "map/game_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "catalogue/message_format.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "data/save_stream.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "map/game_player.h"
#include "map/map_math.h"

// The free functions for shakes, characters and routes act on this object, not on whichever
// Game_Map a caller may hold.
Game_Map gameMap;
MapSoundCalls mapSoundCalls;
int (*mapFirstDrawnRowHook)() = nullptr;
int (*characterSpriteQuery)(Game_Character&, int) = nullptr;
int (*tilePieceQuery)(int, int, int, int, int, bool) = nullptr;

namespace {

// Sides above this are refused when a save states them: the layers would not fit in memory.
constexpr int kMaxSide = 10000;

// Layers are stored by column, so cx picks the column and cy the cell in it. A cell outside the
// stored data gives -1. The layer itself is not checked here; GetTileFlagIndex limits it to 0 to 2
// before calling.
int CellId(const MapFileRecord& file, int layer, int cx, int cy) {
  const auto& columns = file.layers[static_cast<size_t>(layer)];
  if (cx < 0 || cx >= static_cast<int>(columns.size())) return -1;
  const auto& column = columns[static_cast<size_t>(cx)];
  if (cy < 0 || cy >= static_cast<int>(column.size())) return -1;
  return column[static_cast<size_t>(cy)];
}

}  // namespace

// tilesetList gets one entry at once because entry 0 is the fallback of BuildFromRecord for a
// tileset number outside the list.
Game_Map::Game_Map() {
  tilesetList.resize(1);
  mapFile.layers = {};
  Clear();
}

Game_Map::Game_Map(const Game_Map& other) { *this = other; }

// Copies the map's state but leaves updating_ and retiredEvents_ alone: they describe an Update
// running on this object, not on the source. The event columns are invalidated first, since they
// describe the list about to be replaced.
Game_Map& Game_Map::operator=(const Game_Map& other) {
  if (this == &other) return *this;
  eventColumns.Invalidate();
  tileset = other.tileset;
  mapFile = other.mapFile;
  mapId = other.mapId;
  scrollX = other.scrollX;
  scrollY = other.scrollY;
  scrollDirX = other.scrollDirX;
  scrollDirY = other.scrollDirY;
  scrollRestX = other.scrollRestX;
  scrollRestY = other.scrollRestY;
  scrollSpeedX = other.scrollSpeedX;
  scrollSpeedY = other.scrollSpeedY;
  baseImageName = other.baseImageName;
  autotileImageNames = other.autotileImageNames;
  pageRefreshRequest = other.pageRefreshRequest;
  tileTags = other.tileTags;
  tileFlags = other.tileFlags;
  loadedTileFlags = other.loadedTileFlags;
  // Moving the vector keeps its elements at their addresses, so an event whose Update led to this
  // assignment stays alive. Assigning straight over the list would destroy or overwrite it while
  // its code is on the stack.
  if (updating_) retiredEvents_.push_back(std::move(events));
  events = other.events;
  // Counted up, not copied from the source, so that holders of the old number notice the change.
  ++eventsGeneration;
  parallelCommonEvents = other.parallelCommonEvents;
  frameCounter = other.frameCounter;
  loopX = other.loopX;
  loopY = other.loopY;
  shakeOffsetX = other.shakeOffsetX;
  shakeOffsetY = other.shakeOffsetY;
  shakeStrengthX = other.shakeStrengthX;
  shakeSpeedX = other.shakeSpeedX;
  shakeStrengthY = other.shakeStrengthY;
  shakeSpeedY = other.shakeSpeedY;
  shakeFramesX = other.shakeFramesX;
  shakeFramesY = other.shakeFramesY;
  shakeSwingX = other.shakeSwingX;
  shakeSwingY = other.shakeSwingY;
  shakeDirX = other.shakeDirX;
  shakeDirY = other.shakeDirY;
  extraValues = other.extraValues;
  tilesetList = other.tilesetList;
  zoomTargetX = other.zoomTargetX;
  zoomStartX = other.zoomStartX;
  zoomTargetY = other.zoomTargetY;
  zoomStartY = other.zoomStartY;
  zoomTargetPercent = other.zoomTargetPercent;
  zoomStartPercent = other.zoomStartPercent;
  zoomTotalFrames = other.zoomTotalFrames;
  zoomRestFrames = other.zoomRestFrames;
  zoomCentreX = other.zoomCentreX;
  zoomCentreY = other.zoomCentreY;
  zoomPercent = other.zoomPercent;
  eventNameIndex = other.eventNameIndex;
  bgmFactor = other.bgmFactor;
  bgsFactor = other.bgsFactor;
  afterLoad = other.afterLoad;
  // These tables hold ids and indexes only and stay valid in a copy. The live index also records
  // the address of its list, so it has to be built anew.
  eventIndexById_ = other.eventIndexById_;
  eventIndexByLargeId_ = other.eventIndexByLargeId_;
  firstDefinitionById_ = other.firstDefinitionById_;
  liveIndex_.built = false;
  return *this;
}

// Returns to the state without a map. mapFile, the tileset and tilesetList stay as they are, so
// the id tables rebuilt at the end still list the old definitions; FindEventIndex checks against
// the empty live list and finds nothing. The mapId of -1 makes the bush, counter and tag queries
// answer no or 0.
void Game_Map::Clear() {
  mapId = -1;
  scrollX = scrollY = 0;
  zoomTargetX = zoomStartX = zoomTargetY = zoomStartY = 0;
  zoomTargetPercent = zoomStartPercent = zoomPercent = 100;
  zoomTotalFrames = zoomRestFrames = 0;
  zoomCentreX = zoomCentreY = 0;
  pageRefreshRequest = false;
  frameCounter = 0;
  shakeStrengthX = shakeSpeedX = shakeStrengthY = shakeSpeedY = 0;
  shakeFramesX = shakeFramesY = 0;
  shakeSwingX = shakeSwingY = 0;
  shakeDirX = shakeDirY = 0;
  RetireEvents();
  events.clear();
  parallelCommonEvents.clear();
  extraValues.clear();
  RebuildEventIndex();
}

// Empties the live list and marks the change. Outside an Update the events are destroyed at once;
// during one the whole list is moved to retiredEvents_ instead.
void Game_Map::RetireEvents() {
  if (updating_ && !events.empty()) retiredEvents_.push_back(std::move(events));
  events.clear();
  ++eventsGeneration;
}

// ---- loading ----

void Game_Map::Setup(int id) {
  // Set before the file is read, so after a failed read mapId already names the new map while
  // mapFile and the events are still the previous ones.
  mapId = id;
  const std::string fileName = systemDatabase.GetString(0, id, 0);
  MapFileRecord record;
  if (!MapFileLoad(record, fileName)) {
    runtimeState.gameState = -1;
    return;
  }
  SetupFromRecord(id, std::move(record));
}

void Game_Map::SetupFromRecord(int id, MapFileRecord record) {
  mapId = id;
  mapFile = std::move(record);
  BuildFromRecord(id);
}

void Game_Map::BuildFromRecord(int id) {
  // 3. The tileset; a number outside the list takes entry 0 (reported in test play).
  int number = mapFile.tilesetId;
  // Guarantees that entry 0 exists before the fallback below may choose it.
  if (tilesetList.empty()) tilesetList.resize(1);
  if (number < 0 || number >= static_cast<int>(tilesetList.size())) {
    // Not one of the runtime's catalogue texts: both languages are here.
    if (testPlay)
      EventErrorReport(MessageFormatArgs(uiLanguage == 1 ? "Map %d uses tileset number %d, which does not exist"
                                                         : "マップ%dのタイルセット番号%dは存在しません",
                                         {id, number}),
                       "", "");
    // Only the local number changes; mapFile.tilesetId keeps what the map file states.
    number = 0;
  }
  tileset = tilesetList[static_cast<size_t>(number)];
  baseImageName = tileset.imageNames.empty() ? std::string() : tileset.imageNames[0];
  // Image 0 of the tileset is the base image, and images 1 to 31 become autotile names 0 to 30.
  // Names the tileset lacks are set empty, so that none of the previous map's names stay behind.
  for (int k = 0; k < 31; ++k) {
    const size_t i = static_cast<size_t>(k + 1);
    autotileImageNames[static_cast<size_t>(k)] = i < tileset.imageNames.size() ? tileset.imageNames[i] : std::string();
  }
  // 4. Flags and tags.
  tileFlags = tileset.flags;
  // The queries read tileFlags; this second copy holds the flags as the tileset gave them at
  // set-up.
  loadedTileFlags = tileFlags;
  tileTags = tileset.tags;
  // 5.
  scrollX = scrollY = 0;
  pageRefreshRequest = false;
  // 6. Fresh events; the old list lives on while an update runs (one of its page runners may be on
  // the stack).
  RetireEvents();
  // Needs only the definitions in mapFile, so it can run before the events exist. The indexes fit
  // the live list because the loop below adds one event for each definition in the same order.
  RebuildEventIndex();
  events.reserve(mapFile.events.size());
  for (const MapEventDef& def : mapFile.events) events.emplace_back(id, def);
  // 7. The parallel common events survive transfers.
  if (parallelCommonEvents.empty()) {
    // Filled only when the list is empty, so runners already at work keep their place across a map
    // change. The low four bits of startByte decide: 0x13 and 0x03 both give kind 3 and are taken.
    for (int i = 0; i < static_cast<int>(commonEventList.size()); ++i) {
      const int kind = commonEventList[static_cast<size_t>(i)].startByte & 15;
      if (kind == 2 || kind == 3) parallelCommonEvents.emplace_back(i);
    }
  }
  // 8. Pending scroll.
  scrollDirX = scrollDirY = 0;
  scrollRestX = scrollRestY = 0;
  scrollSpeedX = scrollSpeedY = 4;
  // 9. Panorama of the map.
  Game_Database& sys = systemDatabase;
  const int items = sys.GetTypeCount() > 0 ? sys.GetItemCount(0) : 0;
  // The type count is tested first, so that type 0 is not asked about in a database without types.
  // The item counts tested below likewise keep older, shorter rows from being read past their end.
  const bool hasRow = sys.GetTypeCount() > 0 && id >= 0 && id < sys.GetDataCount(0);
  if (hasRow && items >= 5) {
    // A value of -1 or more is the panorama number itself. With -3 the panorama is described by
    // text item 7, one value a line: "sky.png", "2", "0", "1" gives that file, speeds 2 and 0, and
    // factor 1. Other values leave the current panorama as it is.
    const int p = sys.GetNumber(0, id, 4);
    if (p >= -1) {
      gameSystem.panoramaNumber = p;
    } else if (p == -3 && items >= 8) {
      std::string text = sys.GetString(0, id, 7);
      // Carriage returns go first; with Windows line ends one would otherwise stay at the end of
      // the file name.
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
      gameSystem.panoramaNumber = -2;
      std::vector<std::string> fields;
      size_t start = 0;
      for (;;) {
        const size_t nl = text.find('\n', start);
        fields.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      const std::string file = text.empty() ? std::string() : fields[0];
      gameSystem.panoramaFile = file;
      // A missing line counts as 0, and so does one that does not begin with a number, because
      // atoi returns 0 for it.
      auto field = [&](size_t k) { return k < fields.size() ? std::atoi(fields[k].c_str()) : 0; };
      gameSystem.panoramaSpeedX = text.empty() ? 0 : field(1);
      gameSystem.panoramaSpeedY = text.empty() ? 0 : field(2);
      gameSystem.panoramaFactor = text.empty() ? 0 : field(3);
      // Without a file name there is nothing to reload, and the -2 set above is replaced by -1.
      if (file.empty()) {
        runtimeState.panoramaReload = false;
        gameSystem.panoramaNumber = -1;
      } else {
        runtimeState.panoramaReload = true;
      }
    }
  }
  // 10. Looping.
  const int loop = hasRow && items >= 4 ? sys.GetNumber(0, id, 3) : 0;
  loopX = loop == 1 || loop == 3;
  loopY = loop == 2 || loop == 3;
  // 11. Names.
  eventNameIndex.clear();
  // When several events share a name, the last one in the file wins.
  for (const MapEventDef& def : mapFile.events) eventNameIndex[def.name] = def.id;
}

// Derives the lookups from mapFile.events alone. Events with ids 1, 2 and 5 give a table of six
// entries: -1, 0, 1, -1, -1, 2. It has to run whenever the definitions change, before anything
// looks up an event.
void Game_Map::RebuildEventIndex() {
  liveIndex_.built = false;
  eventIndexById_.clear();
  eventIndexByLargeId_.clear();
  firstDefinitionById_.clear();
  const int count = static_cast<int>(mapFile.events.size());
  // Ids need not be 0 .. n - 1: small ids get a table, the rest an ordered map. The table follows
  // the live list, which is built from the definitions in file order.
  constexpr int kTableLimit = 1 << 20;
  for (int i = 0; i < count; ++i) {
    const int id = mapFile.events[static_cast<size_t>(i)].id;
    if (id >= 0 && id < kTableLimit) {
      if (id >= static_cast<int>(eventIndexById_.size())) eventIndexById_.resize(static_cast<size_t>(id) + 1, -1);
      // For a repeated id the later definition overwrites the earlier one here, whereas
      // firstDefinitionById_ below keeps the earlier one.
      eventIndexById_[static_cast<size_t>(id)] = i;
    } else {
      eventIndexByLargeId_[id] = i;
    }
    firstDefinitionById_.emplace(id, i);  // keeps the first
  }
}

// Tries the table built from the definitions first and accepts its answer only if the live event
// at that index really has the id. The second way, through FirstLiveIndex, covers lists that no
// longer match the definitions.
int Game_Map::FindEventIndex(int eventId) const {
  int index = -1;
  if (eventId >= 0 && eventId < static_cast<int>(eventIndexById_.size())) {
    index = eventIndexById_[static_cast<size_t>(eventId)];
  } else {
    const auto it = eventIndexByLargeId_.find(eventId);
    if (it != eventIndexByLargeId_.end()) index = it->second;
  }
  // The live list may be longer (a save's extra events) or its entries reassigned: confirm the id.
  if (index >= 0 && index < static_cast<int>(events.size()) && events[static_cast<size_t>(index)].id == eventId)
    return index;
  // Otherwise the first live event with that id.
  return FirstLiveIndex(eventId);
}

int Game_Map::FindDefinitionIndex(int eventId) const {
  const auto it = firstDefinitionById_.find(eventId);
  return it == firstDefinitionById_.end() ? -1 : it->second;
}

// Works in a const method because the index is mutable. One pass over the list rebuilds it when it
// is out of date, and after that each lookup is a single hash access.
int Game_Map::FirstLiveIndex(int eventId) const {
  LiveIdIndex& live = liveIndex_;
  if (!live.built || live.data != events.data() || live.count != events.size() || live.generation != eventsGeneration) {
    live.first.clear();
    for (size_t i = 0; i < events.size(); ++i) live.first.emplace(events[i].id, static_cast<int>(i));  // keeps the first
    live.built = true;
    live.data = events.data();
    live.count = events.size();
    live.generation = eventsGeneration;
  }
  const auto it = live.first.find(eventId);
  return it == live.first.end() ? -1 : it->second;
}

// The pointer leads into the events vector, so it must not be kept across anything that replaces
// or grows the list.
Game_Event* Game_Map::FindEvent(int eventId) {
  const int i = FindEventIndex(eventId);
  return i < 0 ? nullptr : &events[static_cast<size_t>(i)];
}

const Game_Event* Game_Map::FindEvent(int eventId) const {
  const int i = FindEventIndex(eventId);
  return i < 0 ? nullptr : &events[static_cast<size_t>(i)];
}

// Fetches the layers again and leaves the live events, scroll and tileset untouched. When the file
// cannot be read, the old layers stay and the game state becomes -1.
void Game_Map::ReloadTiles(int id) {
  mapId = id;
  const std::string fileName = systemDatabase.GetString(0, id, 0);
  MapFileRecord record;
  if (!MapFileLoad(record, fileName)) {
    runtimeState.gameState = -1;
    return;
  }
  // The file's size comes with its layers: a save's stored size never describes other layers.
  mapFile.layers = std::move(record.layers);
  mapFile.width = record.width;
  mapFile.height = record.height;
}

void Game_Map::StartMapSounds() {
  Game_Database& sys = systemDatabase;
  if (mapId < 0 || sys.GetTypeCount() == 0 || mapId >= sys.GetDataCount(0)) return;
  const int items = sys.GetItemCount(0);
  // Handles one kind of sound: numberItem holds a sound number, or -3 when the sound is named by
  // the text in stringItem. A number of -1 or more is played directly and leaves factor as it was.
  auto start = [&](int kind, int numberItem, int stringItem, int& factor) {
    if (items <= numberItem) return;
    const int b = sys.GetNumber(0, mapId, numberItem);
    if (b == -3 && items > stringItem) {
      if (mapSoundCalls.playFile) {
        int percent = factor;
        const int entry =
            mapSoundCalls.playFile(kind, 5, 0, 100, 100, -1, sys.GetString(0, mapId, stringItem), &percent);
        // An entry of -10 is not played as a BGM at all. As a BGS it is held back only while the
        // system's BGS number is -3.
        const bool skip = kind == 0 ? entry == -10 : (entry == -10 && gameSystem.bgsNumber == -3);
        if (!skip && mapSoundCalls.play) mapSoundCalls.play(kind, entry, 5, 0, -1);
        factor = percent;
      }
    } else if (b >= -1) {
      if (mapSoundCalls.play) mapSoundCalls.play(kind, b, 5, 0, -1);
    }
    // Comes after the playing because playFile may just have changed factor. It also runs when no
    // sound was started, so the volume is set in either case.
    if (mapSoundCalls.startVolume) mapSoundCalls.startVolume(kind, factor);
  };
  start(0, 1, 5, bgmFactor);
  start(1, 2, 6, bgsFactor);
}

// ---- tile queries ----

int Game_Map::GetTileFlagIndex(int x, int y, int layer) const {
  // Coordinates are half tiles, so the map is twice its width and height in them. They wrap
  // whether or not the map loops: with width 20, x -1 becomes 39 and lies in column 19. Callers
  // that care about the border have to test it themselves.
  const int64_t W2 = 2LL * mapFile.width, H2 = 2LL * mapFile.height;
  // A map 0 cells wide or high (or a save's layers before their reload) has no cell: -1.
  if (W2 <= 0 || H2 <= 0 || layer < 0 || layer > 2) return -1;
  const int cx = static_cast<int>(FloorMod(x, W2)), cy = static_cast<int>(FloorMod(y, H2));
  const int id = CellId(mapFile, layer, cx / 2, cy / 2);
  if (id < 0) return -1;
  // Ids from 100000 belong to autotiles and take the indexes below 32: 300012 gives 2. Plain tiles
  // follow after those 32, so id 5 gives 37.
  return id >= 100000 ? id / 100000 - 1 : id + 32;
}

// A character covers two half tiles each way, so its last position is one short of the edge: on a
// map 20 wide, x may be 0 to 38. A tall one may also stand at y -1, where its lower row is still
// on the map.
bool Game_Map::IsInMap(int x, int y, bool tall) const {
  const int64_t W2 = 2LL * mapFile.width, H2 = 2LL * mapFile.height;
  const bool okX = loopX || (x >= 0 && x < W2 - 1);
  const bool okY = loopY || ((tall ? y >= -1 : y >= 0) && y < H2 - 1);
  return okX && okY;
}

// Does no range check; callers must have turned away -1 and indexes beyond the list.
int Game_Map::FlagAt(int h) const { return tileFlags[static_cast<size_t>(h)]; }

// Tests the two half cells in the lower row of the position, at x and x + 1, and both have to let
// the move through. In each the search goes from layer 2 down to the first tile whose index is not
// 0, and that tile decides unless its flag 0x200 also calls in the layer below.
bool Game_Map::IsPassable(int x, int y, int dir, int stepSize, bool tall) const {
  if (!IsInMap(x, y, tall)) return false;
  // The edge a direction closes; an odd code takes the bit of the even code below it (callers pass
  // only 2, 4, 6 and 8).
  int bit = 0;
  switch (dir) {
    case 2: case 3: bit = 0x1; break;
    case 4: case 5: bit = 0x2; break;
    case 6: case 7: bit = 0x4; break;
    case 8: case 9: bit = 0x8; break;
    default: bit = 0; break;
  }
  const int64_t cy64 = static_cast<int64_t>(y) + 1;
  const int cy = SaturateInt(cy64);
  const int flagCount = static_cast<int>(tileFlags.size());
  for (int i = 0; i < 2; ++i) {
    const int cx = SaturateInt(static_cast<int64_t>(x) + i);
    int L = 2;
    for (;;) {
      int h = GetTileFlagIndex(cx, cy, L);
      while (h == 0 && L > 0) h = GetTileFlagIndex(cx, cy, --L);
      // No cell, or a tile without a flag entry, blocks.
      if (h == -1 || h >= flagCount) return false;
      const int f = FlagAt(h);
      // With 0x20 the low four bits close quarters of the tile instead of edges: 0x8 upper left,
      // 0x4 upper right, 0x2 lower left, 0x1 lower right. Odd and even coordinates tell which
      // quarter the half cell is. A step of a whole tile is refused as soon as one quarter is
      // closed.
      if (f & 0x20) {
        if (stepSize == 2 && (f & 0xF)) return false;
        const bool cxEven = (cx & 1) == 0, cyOdd = (cy & 1) != 0;
        if (cxEven) {
          if ((cyOdd && (f & 0x2)) || (!cyOdd && (f & 0x8))) return false;
        } else if (cx > 0) {
          // A negative odd column matches neither case.
          if ((!cyOdd && (f & 0x4)) || (cyOdd && (f & 0x1))) return false;
        }
      } else {
        // At an odd x the two columns lie in different tiles: the first is the right half of one,
        // the second the left half of the next. So the right edge is asked of the first and the
        // left edge of the second.
        const bool xOdd = (x & 1) != 0;
        if (dir == 6 && i == 0 && (f & 0x4) && xOdd) return false;
        if (dir == 4 && i == 1 && (f & 0x2) && xOdd) return false;
        if (bit && (f & bit)) {
          // A half step is stopped only by an edge it meets. At an even x both columns are in the
          // same tile, so asking the first is enough. At an even y the tested row is the lower
          // half of its tile, next to the bottom edge; at an odd y it is the upper half, next to
          // the top edge.
          if (stepSize == 1) {
            if (dir == 6 && i == 0 && !xOdd) return false;
            if (dir == 4 && i == 0 && !xOdd) return false;
            if (dir == 2 && (y & 1) == 0) return false;
            if (dir == 8 && (y & 1) != 0) return false;
          } else if (stepSize == 2) {
            if (dir == 2 || dir == 4 || dir == 6 || dir == 8) return false;
          }
        }
        // A tile closed on all four sides blocks in every direction, also when dir gave no bit.
        if ((f & 0xF) == 0xF) return false;
      }
      if (!(f & 0x200)) break;
      if (--L < 0) break;
    }
  }
  return true;
}

// Judges a single half cell without a direction, so closed edges count only when all four are set.
// The border test allows the last half cell, which IsInMap refuses. Unlike IsPassable, it also
// looks through tiles with flag 0x10 to the layer below.
bool Game_Map::IsCellWalkable(int x, int y) const {
  const int64_t W2 = 2LL * mapFile.width, H2 = 2LL * mapFile.height;
  if (!loopX && (x < 0 || x >= W2)) return false;
  if (!loopY && (y < 0 || y >= H2)) return false;
  const int flagCount = static_cast<int>(tileFlags.size());
  int L = 2;
  for (;;) {
    int h = GetTileFlagIndex(x, y, L);
    while (h == 0 && L > 0) h = GetTileFlagIndex(x, y, --L);
    if (h == -1 || h >= flagCount) return false;
    const int f = FlagAt(h);
    if ((f & 0xF) == 0xF) return false;
    if (f & 0x200) {
      // Layer 0 was looked through as well and nothing blocked.
      if (--L < 0) return true;
      continue;
    }
    if (f & 0x20) {
      const bool xEven = (x & 1) == 0, yOdd = (y & 1) != 0;
      if (xEven) return !((yOdd && (f & 0x2)) || (!yOdd && (f & 0x8)));
      if (x > 0) return !((!yOdd && (f & 0x4)) || (yOdd && (f & 0x1)));
      return true;
    }
    if (f & 0x10) {
      if (--L < 0) return true;
      continue;
    }
    return true;
  }
}

// Both half cells under the character must have flag 0x40 on the same layer; the left one on layer
// 1 and the right one on layer 2 do not add up to a bush. An index outside the flag list takes the
// flags of the last entry.
bool Game_Map::IsBushCell(int x, int y) const {
  // An empty flag list has no last entry to take: no bush.
  if (mapId == -1 || tileFlags.empty()) return false;
  const int flagCount = static_cast<int>(tileFlags.size());
  auto flagOf = [&](int cx, int cy, int L) {
    const int h = GetTileFlagIndex(cx, cy, L);
    return (h < 0 || h >= flagCount) ? tileFlags.back() : FlagAt(h);
  };
  const int cy = SaturateInt(static_cast<int64_t>(y) + 1), cx2 = SaturateInt(static_cast<int64_t>(x) + 1);
  for (int L = 2; L >= 0; --L)
    if ((flagOf(x, cy, L) & 0x40) && (flagOf(cx2, cy, L) & 0x40)) return true;
  return false;
}

bool Game_Map::HasCounterNear(int x, int y) const {
  if (mapId == -1) return false;
  const int flagCount = static_cast<int>(tileFlags.size());
  auto flagOf = [&](int h) { return (h < 0 || h >= flagCount) ? 0 : FlagAt(h); };
  // With this setting on, only the half cell asked for is tested. Otherwise the test covers a
  // block three wide and two high, from x - 1 to x + 1 and from y to y + 1.
  if (gameBasicInfo.GetSettingByte(8) != 0) {
    for (int L = 0; L <= 2; ++L)
      if (flagOf(GetTileFlagIndex(x, y, L)) & 0x80) return true;
    return false;
  }
  const int64_t cells[6][2] = {{x, y}, {x - 1LL, y}, {x + 1LL, y}, {x, y + 1LL}, {x - 1LL, y + 1LL}, {x + 1LL, y + 1LL}};
  for (int L = 2; L >= 0; --L) {
    int h[6];
    bool complete = true;
    for (int k = 0; k < 6; ++k) {
      h[k] = GetTileFlagIndex(SaturateInt(cells[k][0]), SaturateInt(cells[k][1]), L);
      if (h[k] == -1) complete = false;
    }
    // A layer lacking one of the six cells is left out as a whole. Coordinates wrap, so the map's
    // border alone does not cause this.
    if (!complete) continue;
    for (int k = 0; k < 6; ++k)
      if (flagOf(h[k]) & 0x80) return true;
  }
  return false;
}

// Goes from the top layer down and stops at the first with a tag under either half. Tags 3 and 7
// on layer 2 give 7, even if layer 1 holds a 9.
uint8_t Game_Map::GetTileTag(int x, int y) const {
  if (mapId == -1) return 0;
  const int tagCount = static_cast<int>(tileTags.size());
  auto tagOf = [&](int cx, int cy, int L) {
    const int h = GetTileFlagIndex(cx, cy, L);
    return (h < 0 || h >= tagCount) ? 0 : tileTags[static_cast<size_t>(h)];
  };
  const int cy = SaturateInt(static_cast<int64_t>(y) + 1), cx2 = SaturateInt(static_cast<int64_t>(x) + 1);
  for (int L = 2; L >= 0; --L) {
    const int a = tagOf(x, cy, L), b = tagOf(cx2, cy, L);
    if (a || b) return static_cast<uint8_t>(std::max(a, b));
  }
  return 0;
}

// ---- scrolling, shake and zoom ----

namespace {
// The visible size in unscaled pixels; a scale of 0 or less counts as 1, so there is no division
// by zero.
int ViewWidth() { return screenWidth / std::max(1, screenScale); }
int ViewHeight() { return screenHeight / std::max(1, screenScale); }
}  // namespace

// The span is the map's width in quarter pixels: 20 tiles of 32 pixels make 2560. From 100, a
// scroll of 160 lands on 2500 in a looping map and stops at 0 otherwise.
void Game_Map::ScrollLeft(int n) {
  const int64_t span = static_cast<int64_t>(mapFile.width) * tileSize * 4;
  if (loopX && span > 0) scrollX = static_cast<int>(FloorMod(span - n + static_cast<int64_t>(scrollX), span));
  else scrollX = SaturateInt(std::max<int64_t>(0, static_cast<int64_t>(scrollX) - n));
}

void Game_Map::ScrollUp(int n) {
  const int64_t span = static_cast<int64_t>(mapFile.height) * tileSize * 4;
  if (loopY && span > 0) scrollY = static_cast<int>(FloorMod(span - n + static_cast<int64_t>(scrollY), span));
  else scrollY = SaturateInt(std::max<int64_t>(0, static_cast<int64_t>(scrollY) - n));
}

void Game_Map::ScrollRight(int n) {
  if (loopX) {
    // Readers reduce it modulo the map width; kept in range of an int.
    scrollX = SaturateInt(static_cast<int64_t>(scrollX) + n);
    return;
  }
  // The furthest scroll still fills the view: a map of 640 pixels in a view of 320 stops at 1280
  // quarter pixels. For a map narrower than the view the limit is negative, and the lower bound
  // holds the scroll at 0.
  const int64_t limit = (static_cast<int64_t>(mapFile.width) * tileSize - ViewWidth()) * 4;
  const int64_t v = std::min(static_cast<int64_t>(scrollX) + n, limit);
  scrollX = SaturateInt(std::max<int64_t>(0, v));
}

void Game_Map::ScrollDown(int n) {
  if (loopY) {
    scrollY = SaturateInt(static_cast<int64_t>(scrollY) + n);
    return;
  }
  const int64_t limit = (static_cast<int64_t>(mapFile.height) * tileSize - ViewHeight()) * 4;
  const int64_t v = std::min(static_cast<int64_t>(scrollY) + n, limit);
  scrollY = SaturateInt(std::max<int64_t>(0, v));
}

// Only records the scroll; Update carries it out. A distance of 0 still gets a direction, but
// Update ignores an axis with nothing left to go.
void Game_Map::StartScroll(int dx, int dy, int speed) {
  scrollDirX = dx > 0 ? 6 : 4;
  scrollDirY = dy > 0 ? 2 : 8;
  const int64_t ax = std::llabs(static_cast<int64_t>(dx)), ay = std::llabs(static_cast<int64_t>(dy));
  scrollRestX = SaturateInt(ax);
  scrollRestY = SaturateInt(ay);
  const double d = std::sqrt(static_cast<double>(ax) * ax + static_cast<double>(ay) * ay);
  const int T = tileSize;
  // Splits the speed by each axis's share of the straight distance, so both finish at about the
  // same time. For 300 by 400 at speed 3 the base is 16 and the distance 500: 9 and 12 a frame, 34
  // frames each.
  auto axisSpeed = [&](int64_t a) -> int {
    double g = 0;
    if (speed == 8) {
      // The distance is capped so that the product stays within 2,000,000,000.
      g = 2.0 * T * static_cast<double>(std::min<int64_t>(a, 2000000000LL / std::max(1, 2 * T)));
    } else if (speed >= 0 && speed <= 7) {
      g = std::ldexp(1.0, speed + 1);
    } else if (speed >= 9) {
      g = std::ldexp(1.0, std::min(speed, 40));
    } else {
      g = 1.0;
    }
    // No distance at all: the speed is 1 (there is nothing to divide by).
    if (d <= 0) return 1;
    // Speed 8 takes each axis at once through its own base (2T times its distance); along the line
    // that is g·|axis| / d like every speed, so a short axis beside a long one takes a few frames.
    const double v = g * static_cast<double>(a) / d;
    // At least 1, because an axis with distance left and speed 0 would never finish and
    // IsScrolling would stay true.
    if (!(v >= 1)) return 1;
    return v > 2e9 ? 2000000000 : static_cast<int>(v);
  };
  scrollSpeedX = axisSpeed(ax);
  scrollSpeedY = axisSpeed(ay);
}

void SetAxisMotion(int a, int b, int axis, int frames) {
  Game_Map& m = gameMap;
  // Exponents of the command are small; keep them so, the products are taken in 64 bits anyway.
  const int strength = 1 << std::clamp(a, 0, 30), speed = 1 << std::clamp(b, 0, 30);
  // One more than asked, because ShakeAxis swings freely only while the counter is above 1: 10
  // frames become 11 and give ten free steps. The present swing is kept, so a new shake goes on
  // from where the old one stands.
  const int total = SaturateInt(static_cast<int64_t>(frames) + 1);
  if (axis == 0) {
    m.shakeStrengthY = strength;
    m.shakeSpeedY = speed;
    m.shakeFramesY = total;
    m.shakeDirY = 1;
  } else if (axis == 1) {
    m.shakeStrengthX = strength;
    m.shakeSpeedX = speed;
    m.shakeFramesX = total;
    m.shakeDirX = 1;
  }
}

void ClearAxisMotion() { gameMap.shakeFramesX = gameMap.shakeFramesY = 0; }

namespace {
// Moves one axis's swing back and forth between plus and minus 128 times the strength. Strength 2
// and speed 4 at frame step 1 add 51 a call; the sixth call reaches 306, past the limit of 256,
// and the direction turns.
void ShakeAxis(int strength, int speed, int& frames, int64_t& swing, int& dir) {
  if (frames <= 0 && swing == 0) return;
  const int step = frameStep > 0 ? frameStep : 1;
  // speed × strength × dir × 64 runs past 32 bits for large exponents: 64 bits, saturated.
  const int64_t raw = static_cast<int64_t>(speed) * strength;
  const int64_t product = std::clamp<int64_t>(raw, -(INT64_MAX / 128), INT64_MAX / 128) * dir * 64;
  const int64_t d = product / step / 10;
  // The swing and the speed may both be large: compare the signs rather than multiply.
  const int64_t next = swing + d;
  // Once the time is up the swing keeps moving until it would reach or cross 0, and stops exactly
  // there. Cutting it off at once would make the picture jump.
  if (frames > 1 || (swing > 0 && next > 0) || (swing < 0 && next < 0)) swing = next;
  else swing = 0;
  const int64_t limit = static_cast<int64_t>(strength) * 128;
  if (swing > limit) dir = -1;
  else if (swing < -limit) dir = 1;
  // A counter above 99999 is not counted down, so such a shake goes on until the counter is
  // changed from outside.
  if (frames >= 1 && frames <= 99999) --frames;
}
}  // namespace

void Game_Map::UpdateShake() {
  ShakeAxis(shakeStrengthX, shakeSpeedX, shakeFramesX, shakeSwingX, shakeDirX);
  ShakeAxis(shakeStrengthY, shakeSpeedY, shakeFramesY, shakeSwingY, shakeDirY);
}

// A zoom may begin while another runs, so the values reached now become the new start. From 100 to
// 200 over 20 frames with 5 left, that is 200 - 5 * 100 / 20 = 175. The starts must be worked out
// before the targets are overwritten.
void Game_Map::StartZoom(int centreX, int centreY, int percent, int frames) {
  const int64_t total = std::max(1, zoomTotalFrames);
  const int64_t rest = zoomRestFrames;
  const int64_t current = zoomTargetPercent - rest * (static_cast<int64_t>(zoomTargetPercent) - zoomStartPercent) / total;
  zoomStartPercent = SaturateInt(current);
  // At 100 percent the centre starts at the new place directly instead of gliding over from the
  // old one.
  if (current == 100) {
    zoomStartX = centreX;
    zoomStartY = centreY;
  } else {
    zoomStartX = SaturateInt(zoomTargetX - rest * (static_cast<int64_t>(zoomTargetX) - zoomStartX) / total);
    zoomStartY = SaturateInt(zoomTargetY - rest * (static_cast<int64_t>(zoomTargetY) - zoomStartY) / total);
  }
  zoomTargetX = centreX;
  zoomTargetY = centreY;
  zoomTargetPercent = percent;
  zoomRestFrames = zoomTotalFrames = frames;
}

void Game_Map::RefreshAllPages() {
  if (mapId >= 0)
    for (size_t i = 0; i < events.size(); ++i) events[i].RefreshPage(false);
  // Decision: the parallel common events are re-decided also before the first map is set up (no map
  // has events then); the common events run from the title point on and their conditions must hold.
  for (size_t i = 0; i < parallelCommonEvents.size(); ++i) parallelCommonEvents[i].Update();
  pageRefreshRequest = false;
}

void Game_Map::Update() {
  // A counter rather than a flag, so that an Update inside another does not release the parked
  // events too early.
  ++updating_;
  runtimeState.stepCounter = 0;
  // Done before the events move, so that they act on pages that fit the current conditions.
  if (pageRefreshRequest) RefreshAllPages();
  // Pending scroll.
  if (scrollRestX > 0) {
    // The last step is cut to the distance left: with 5 to go at speed 8 the map moves 5 and the
    // rest becomes 0.
    const int stepX = std::clamp(scrollSpeedX, -scrollRestX, scrollRestX);
    if (scrollDirX == 4) ScrollLeft(stepX);
    else if (scrollDirX == 6) ScrollRight(stepX);
    scrollRestX = SaturateInt(std::max<int64_t>(0, static_cast<int64_t>(scrollRestX) - scrollSpeedX));
  }
  if (scrollRestY > 0) {
    const int stepY = std::clamp(scrollSpeedY, -scrollRestY, scrollRestY);
    if (scrollDirY == 2) ScrollDown(stepY);
    else if (scrollDirY == 8) ScrollUp(stepY);
    scrollRestY = SaturateInt(std::max<int64_t>(0, static_cast<int64_t>(scrollRestY) - scrollSpeedY));
  }
  UpdateShake();
  const int64_t tile = static_cast<int8_t>(gameBasicInfo.GetSettingByte(0));
  // A saved shake may swing far past any pixel: held where the offset saturates anyway.
  constexpr int64_t kFar = INT64_MAX / 128;
  // Turns the swing into pixels: a swing of 306 with a tile size of 32 gives 4.
  shakeOffsetX = SaturateInt(tile * std::clamp(shakeSwingX, -kFar, kFar) / 2048);
  shakeOffsetY = SaturateInt(tile * std::clamp(shakeSwingY, -kFar, kFar) / 2048);
  // Zoom.
  if (zoomRestFrames <= 0) {
    zoomCentreX = zoomTargetX;
    zoomCentreY = zoomTargetY;
    zoomPercent = zoomTargetPercent;
  } else {
    const int old = zoomRestFrames;
    const int64_t r = old - 1;
    // Counted down before the values are computed, so the last frame has r 0 and lands exactly on
    // the target. From 100 to 200 in 4 frames the percent runs 125, 150, 175, 200.
    zoomRestFrames = static_cast<int>(r);
    if (old == 1 || r < 0) zoomStartPercent = zoomTargetPercent;
    const int64_t total = std::max(1, zoomTotalFrames);
    zoomCentreX = SaturateInt(zoomTargetX - r * (static_cast<int64_t>(zoomTargetX) - zoomStartX) / total);
    zoomCentreY = SaturateInt(zoomTargetY - r * (static_cast<int64_t>(zoomTargetY) - zoomStartY) / total);
    zoomPercent = SaturateInt(zoomTargetPercent - r * (static_cast<int64_t>(zoomTargetPercent) - zoomStartPercent) / total);
  }
  // Events, by index: an event's update may load a save or set up a map and replace the list.
  bool ended = false;
  for (size_t i = 0; i < events.size(); ++i) {
    events[i].Update();
    // After a load the remaining events are not updated in this pass, and the frame counter is not
    // advanced.
    if (loadedThisFrame) {
      ended = true;
      break;
    }
  }
  if (!ended) frameCounter = (frameCounter + 1) % 2400000;
  // Only the outermost Update frees the parked lists, when its event loop is over.
  if (--updating_ == 0) retiredEvents_.clear();
}

// ---- characters by id ----

Game_Character* MapCharacter(int who) {
  if (who >= 0) return gameMap.FindEvent(who);
  return PlayerOrFollower(who);
}

bool AnyCharacterRouteRunning() {
  if (gamePlayer.routeRunning) return true;
  for (const auto& f : gamePlayer.followers)
    if (f.routeRunning) return true;
  for (const auto& e : gameMap.events)
    if (e.routeRunning) return true;
  return false;
}

// Clears just the running flags that AnyCharacterRouteRunning reads.
void StopAllCharacterRoutes() {
  gamePlayer.routeRunning = 0;
  for (auto& f : gamePlayer.followers) f.routeRunning = 0;
  for (auto& e : gameMap.events) e.routeRunning = 0;
}

int ChipIndexUpgrade(int value, int direction) {
  if (dataVersion >= 230 && gameBasicInfo.IsUtf8() == 1) return value;
  // Room is made for 16 more autotiles: old 15 stays 15, and old 16 becomes 32.
  if (direction == 1) return value < 16 ? value : SaturateInt(static_cast<int64_t>(value) + 16);
  if (direction == -1) {
    // New indexes 16 to 31 have no old counterpart and give -1; from 32 on they move back, 40 to
    // 24.
    if (value >= 16 && value <= 31) return -1;
    return value >= 32 ? value - 16 : value;
  }
  return value;
}
