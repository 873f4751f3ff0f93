/*
 * Finds an event's live index by way of its definition's position, falling back to a scan.
 */
#include "support/reference_event_lookup.h"

#include "map/game_map.h"

int ReferenceFindEventIndex(const Game_Map& map, int eventId) {
  int index = -1;
  for (int i = 0; i < static_cast<int>(map.mapFile.events.size()); ++i)
    if (map.mapFile.events[static_cast<size_t>(i)].id == eventId) index = i;
  // The live list may be shorter or ordered differently, so the position counts only if the id
  // matches.
  if (index >= 0 && index < static_cast<int>(map.events.size()) && map.events[static_cast<size_t>(index)].id == eventId)
    return index;
  for (int i = 0; i < static_cast<int>(map.events.size()); ++i)
    if (map.events[static_cast<size_t>(i)].id == eventId) return i;
  return -1;
}
