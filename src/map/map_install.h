#pragma once

// Installs the map's functions into the frame and title-point hook tables and the system values'
// view of the map.
void MapInstall();

// The map's part of the rebuild after a loaded save: the tiles of a save without tiles are read
// again, the main runner restarts and the map updates once with the after-load mark set.
void MapRebuildAfterLoad();
