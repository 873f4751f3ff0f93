/*
 * Answers what pictures ask about the map through the function installed for each question,
 * falling back to gameMap's id, the frame hook's scroll or zero, no looping and size 0.
 */
#include "media/pictures/picture_map_view.h"

#include "core/frame_hooks.h"
#include "map/game_map.h"

PictureMapView pictureMapView;

int PictureMapId() { return pictureMapView.mapId ? pictureMapView.mapId() : gameMap.mapId; }

void PictureMapScroll(int* x, int* y) {
  *x = 0;
  *y = 0;
  if (pictureMapView.scroll) {
    pictureMapView.scroll(x, y);
  } else if (frameCalls.mapScroll) {
    frameCalls.mapScroll(x, y);
  }
}

bool PictureMapLoops(int axis) { return pictureMapView.loops ? pictureMapView.loops(axis) : false; }

int PictureMapSize(int axis) { return pictureMapView.sizeTiles ? pictureMapView.sizeTiles(axis) : 0; }
