/*
 * Keeps the one shared map state and answers lookups in it. Event ids index the event list
 * directly, and the pointers handed out lead into its vectors, so resizing a vector leaves them
 * stale.
 */
#include "events/map_link.h"

#include "events/parallel_common_event.h"

MapLinkState mapLink;

int MapLinkCurrentMapId() { return mapLink.mapId; }

MapLinkEvent* MapLinkFindEvent(int eventId) {
  if (eventId < 0 || eventId >= static_cast<int>(mapLink.events.size())) return nullptr;
  return &mapLink.events[eventId];
}

MapLinkCharacter* MapLinkFindCharacter(int who) {
  if (who >= 0) {
    MapLinkEvent* e = MapLinkFindEvent(who);
    return e ? &e->character : nullptr;
  }
  if (who == -2) return &mapLink.player;
  // Followers count down from -3: -3 gives 0 and -7 gives 4, while -1 gives -2 and ends in null.
  const int k = -3 - who;
  if (k >= 0 && k < static_cast<int>(mapLink.followers.size()) && k < 5) return &mapLink.followers[k];
  return nullptr;
}

Game_Character* MapLinkCharacterObject(int) { return nullptr; }

void MapLinkRefreshAllPages() {
  // Cleared before the update, so a request raised during it survives.
  mapLink.pageRefreshRequest = false;
  ParallelCommonEventsUpdateAll();
}

bool MapLinkAnyRouteRunning() {
  if (mapLink.player.routeRunning) return true;
  for (const auto& f : mapLink.followers)
    if (f.routeRunning) return true;
  for (const auto& e : mapLink.events)
    if (e.character.routeRunning) return true;
  return false;
}

void MapLinkStopAllRoutes() {
  mapLink.player.routeRunning = false;
  for (auto& f : mapLink.followers) f.routeRunning = false;
  for (auto& e : mapLink.events) e.character.routeRunning = false;
}
