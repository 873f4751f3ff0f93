#pragma once

class Game_Map;

// Registers the map as the owner of its part of every game-state set.
void MapSavePartRegister();

// Loads a detached map part into the running game: the map is set up from its file, then the saved
// scroll, tiles, names, flags, character blocks, zoom and extra values are put back; more saved events
// than the map now has grow the list with a warning.
void MapApplyLoaded(const Game_Map& saved);
