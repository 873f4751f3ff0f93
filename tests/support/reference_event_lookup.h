#pragma once

class Game_Map;

// Game_Map::FindEventIndex as it was before misses stopped scanning: the index of the last definition
// with the id when the live event there still has it, else a scan of the live list for the first event
// with the id, else -1. The tests compare the map's lookup with it.
int ReferenceFindEventIndex(const Game_Map& map, int eventId);
