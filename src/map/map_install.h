#pragma once

// Installs the map's functions into the frame and title-point hook tables and the system values'
// view of the map.
void MapInstall();

// Fresh sprites for the player, the followers and the map events of the current list (and the
// panorama and fog reset with them).
void MapRebuildSprites();

// The map's steps of the rebuild after a loaded save: the tiles of a save without tiles are read
// again; the map updates once with the after-load mark set (pages keep their saved look).
void MapReloadTilesAfterLoad();
void MapUpdateAfterLoad();

// The test-play reload of the common events, the databases, the tilesets and the current map: the
// map is set up again from its file and keeps its scroll.
void ReloadCommonEventsAndMap();
