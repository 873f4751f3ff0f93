#pragma once

// Installs the map's functions into the frame and title-point hook tables and the system values'
// view of the map.
void MapInstall();

// The map's steps of the rebuild after a loaded save: the tiles of a save without tiles are read
// again; the map updates once with the after-load mark set (pages keep their saved look).
void MapReloadTilesAfterLoad();
void MapUpdateAfterLoad();

// The test-play reload of the common events, the databases, the tilesets and the current map: the
// map is set up again from its file and keeps its scroll.
void ReloadCommonEventsAndMap();
