#pragma once

#include <string>
#include <vector>

#include "data/event_command.h"

class Game_Character;

// What the interpreter needs of the current map and its characters, in one small place. Until the
// map subsystem exists this is a stand-in: a map id and a list of map events with pages, positions
// and a few character fields, which tests and the title point fill. The map subsystem replaces the
// bodies of these functions with its own `Game_Map`, `Game_Event` and `Game_Player`.
struct MapLinkCharacter {
  int x = 0, y = 0;  // half tiles
  int height = 0;
  int shadow = 0;
  int direction = 2;
  int shiftX = 0, shiftY = 0;
  bool eightDirections = false;
  bool routeRunning = false;
  std::string graphic;
};

struct MapLinkEvent {
  int id = 0;
  std::vector<std::vector<EventCommand>> pages;  // command lists by page
  int activePage = 0;                            // -1 no page holds
  int trigger = 0;                               // 0 confirm key, 1 auto, 2 parallel, 3, 4 touch
  bool startRequest = false;
  bool erasing = false;
  int eraseFade = -1;  // fade of the last temporary erase, -1 none
  int directionBeforeTalk = -1;
  MapLinkCharacter character;
};

struct MapLinkState {
  int mapId = -1;  // -1 none
  std::vector<MapLinkEvent> events;  // index = event id
  MapLinkCharacter player;
  std::vector<MapLinkCharacter> followers;  // up to five
  bool pageRefreshRequest = false;
};

extern MapLinkState mapLink;

int MapLinkCurrentMapId();
MapLinkEvent* MapLinkFindEvent(int eventId);
// who: 0 and up a map event, -2 the player, -3 to -7 the followers 0 to 4.
MapLinkCharacter* MapLinkFindCharacter(int who);
Game_Character* MapLinkCharacterObject(int who);  // none until the map subsystem exists
void MapLinkRefreshAllPages();
bool MapLinkAnyRouteRunning();
void MapLinkStopAllRoutes();
