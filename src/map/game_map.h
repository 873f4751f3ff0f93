#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/map_file.h"
#include "data/tileset.h"
#include "events/interpreter/parallel_common_event.h"
#include "map/event_columns.h"
#include "map/game_event.h"
#include "map/map_math.h"

// The one current map of a play: the map file with its three tile layers, the tileset's flags and
// tags, the live map events, the parallel common events, scroll, looping, shake and zoom.
// Positions of characters are in half tiles, scroll in quarter pixels, shake offsets in pixels.
class Game_Map {
 public:
  Game_Map();
  Game_Map(const Game_Map& other);
  Game_Map& operator=(const Game_Map& other);
  void Assign(const Game_Map& other) { *this = other; }

  void Clear();
  // Loads the map file of mapId (string item 0 of system-database type 0) and builds its events. A map
  // file that cannot be read ends the program (game state -1).
  void Setup(int mapId);
  // The same from a map record already read (tests and the loaders).
  void SetupFromRecord(int mapId, MapFileRecord record);
  void ReloadTiles(int mapId);
  void StartMapSounds();

  bool WriteSave() const;
  // intoGame false reads into this object only: no set-up, no report, no file or kit call.
  bool ReadSave(bool intoGame);

  int GetWidth() const { return mapFile.width; }
  int GetHeight() const { return mapFile.height; }
  int GetTileFlagIndex(int x, int y, int layer) const;
  bool IsInMap(int x, int y, bool tall) const;
  bool IsPassable(int x, int y, int dir, int stepSize, bool tall) const;
  bool IsCellWalkable(int x, int y) const;
  bool IsBushCell(int x, int y) const;
  bool HasCounterNear(int x, int y) const;
  uint8_t GetTileTag(int x, int y) const;
  bool IsScrolling() const { return scrollRestX > 0 || scrollRestY > 0; }

  void StartScroll(int dx, int dy, int speed);
  void ScrollLeft(int n);
  void ScrollRight(int n);
  void ScrollUp(int n);
  void ScrollDown(int n);
  void StartZoom(int centreX, int centreY, int percent, int frames);
  void UpdateShake();
  void RefreshAllPages();
  void Update();

  // The live event of an id; null when the map has none.
  Game_Event* FindEvent(int eventId);
  const Game_Event* FindEvent(int eventId) const;
  int FindEventIndex(int eventId) const;
  // The index of the first definition in mapFile with the id, -1 none (MapFileRecord::FindEventIndex
  // without its scan: every blocked step of an event asks it).
  int FindDefinitionIndex(int eventId) const;
  // To be called after event ids were rewritten in place (a save's character blocks read into the live
  // events): the lookup by id follows the list's address, size and eventsGeneration by itself.
  void EventIdsChanged() { liveIndex_.built = false; }

  TilesetRecord tileset;
  MapFileRecord mapFile;
  int mapId = -1;
  int scrollX = 0, scrollY = 0;
  int scrollDirX = 0, scrollDirY = 0;
  int scrollRestX = 0, scrollRestY = 0;
  int scrollSpeedX = 4, scrollSpeedY = 4;
  std::string baseImageName;
  std::vector<std::string> autotileImageNames = std::vector<std::string>(31);
  bool pageRefreshRequest = false;
  std::vector<uint8_t> tileTags;
  std::vector<int32_t> tileFlags;
  std::vector<int32_t> loadedTileFlags;
  std::vector<Game_Event> events;
  std::vector<ParallelCommonEvent> parallelCommonEvents;
  int frameCounter = 0;
  bool loopX = false, loopY = false;
  int shakeOffsetX = 0, shakeOffsetY = 0;
  int shakeStrengthX = 0, shakeSpeedX = 0, shakeStrengthY = 0, shakeSpeedY = 0;
  int shakeFramesX = 0, shakeFramesY = 0;
  int64_t shakeSwingX = 0, shakeSwingY = 0;
  int shakeDirX = 0, shakeDirY = 0;
  std::vector<int32_t> extraValues;
  std::vector<TilesetRecord> tilesetList;
  int zoomTargetX = 0, zoomStartX = 0, zoomTargetY = 0, zoomStartY = 0;
  int zoomTargetPercent = 100, zoomStartPercent = 100;
  int zoomTotalFrames = 0, zoomRestFrames = 0;
  int zoomCentreX = 0, zoomCentreY = 0;
  int zoomPercent = 100;
  std::map<std::string, int> eventNameIndex;

  // The map's BGM and BGS volume factors (percent) of its last sound start.
  int bgmFactor = 100, bgsFactor = 100;

  // What the last ReadSave found: a save without tiles (the layers wait for their reload) and the
  // number of character blocks it held.
  bool tilesMissing = false;
  int savedEventCount = 0;
  // The save's version and text form, and the bytes of each character block it held: applying a
  // detached read to the running game reads the blocks again into the live events, under the rules of
  // that version (fields an old save lacks keep the live values).
  int savedVersion = 0;
  bool savedUtf8 = true;
  std::vector<std::vector<uint8_t>> savedBlocks;

  // Counts every replacement or growth of the live event list: whatever points at events (the
  // sprites) is rebuilt when it changes.
  int eventsGeneration = 0;

  // Set while the first map update after a loaded save runs: pages keep their saved look.
  bool afterLoad = false;

  // Which events stand in which column, for the blocking checks of moves (kept by the global map).
  mutable EventColumns eventColumns;

 private:
  void BuildFromRecord(int mapId);
  void RebuildEventIndex();
  void RetireEvents();
  int TileAt(int layer, int cx, int cy) const;
  int FlagAt(int h) const;

  std::vector<int> eventIndexById_;        // id -> index for small ids, -1 none
  std::map<int, int> eventIndexByLargeId_;  // ids too large for the table
  std::unordered_map<int, int> firstDefinitionById_;  // built with the two above, from mapFile
  // The first index of each id in the live list, for the ids the index above does not answer (missing
  // ids, a save's extra events): built on the first such lookup after the list changed, so that a
  // lookup never scans the list. Current while the list's address, size and eventsGeneration are those
  // recorded and no id was rewritten since (EventIdsChanged).
  // A copy starts unbuilt: the recorded address is the source's.
  int FirstLiveIndex(int eventId) const;
  struct LiveIdIndex {
    std::unordered_map<int, int> first;
    bool built = false;
    const Game_Event* data = nullptr;
    size_t count = 0;
    int generation = 0;
    LiveIdIndex() = default;
    LiveIdIndex(const LiveIdIndex&) {}
    LiveIdIndex& operator=(const LiveIdIndex&) {
      built = false;
      return *this;
    }
  };
  mutable LiveIdIndex liveIndex_;
  // Event lists replaced while the map updated (a load from a parallel page): kept until Update ends,
  // because the page runner of one of their events may still be on the stack.
  std::vector<std::vector<Game_Event>> retiredEvents_;
  int updating_ = 0;
};

extern Game_Map gameMap;

// The character of an id: 0 and up a map event of the current map, -2 the player, -3 to -7 the
// followers; null for any other id or a missing event.
Game_Character* MapCharacter(int who);
// Forced routes (command routes) of the player, the followers and the map events.
bool AnyCharacterRouteRunning();
void StopAllCharacterRoutes();

// The drawing side answers what needs sprites and tile graphics (command 124): the sprite queries 18
// to 20 of a character (0 while it has no sprite) and the autotile piece queries. Null until the map
// is drawn: no sprite, no graphics.
extern int (*characterSpriteQuery)(Game_Character& character, int sub);
extern int (*tilePieceQuery)(int kind, int flagIndex, int x, int y, int layer, bool precise);

// Converts flag indexes of data made before the 32-autotile layout (direction +1 old to new, -1 new
// to old); data of editor version 2.30 and later in UTF-8 keep their values.
int ChipIndexUpgrade(int value, int direction);

// The map shake of the shake command: strength 2^strengthExp, speed 2^speedExp; axis 0 vertical,
// 1 horizontal; frames of 100,000 and more never run out. ClearAxisMotion lets the swings run out.
void SetAxisMotion(int strengthExp, int speedExp, int axis, int frames);
void ClearAxisMotion();

// The calls of the sound manager that a map's sounds need. The sound subsystem installs them; without
// them the map starts no sound.
struct MapSoundCalls {
  void (*play)(int kind, int number, int frames, int start, int extra) = nullptr;
  // Plays a sound named by file (kind 0 BGM, 1 BGS): its entry number, or -10 after "INITIALIZE";
  // *percentLeft receives the volume percent in effect.
  int (*playFile)(int kind, int frames, int start, int volume, int frequency, int extra, const std::string& text,
                  int* percentLeft) = nullptr;
  // The map's volume change of a kind: previous := current, fade of 1 frame, current := the system's
  // volume × factor / 100.
  void (*startVolume)(int kind, int factor) = nullptr;
  // Releases the loaded sounds that are not playing: a transfer to another map does it before the
  // new map is set up, so the sounds of the map left behind do not pile up.
  void (*releaseIdle)() = nullptr;
};
extern MapSoundCalls mapSoundCalls;
