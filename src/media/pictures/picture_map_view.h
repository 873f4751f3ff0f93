#pragma once

// What pictures need of the current map: its id, scroll (quarter pixels), looping and size (tiles).
// Until the map subsystem installs its own, the id comes from the map stand-in, the scroll from the
// frame's scroll hook, and the map neither loops nor has a size.
struct PictureMapView {
  int (*mapId)() = nullptr;
  void (*scroll)(int* x, int* y) = nullptr;
  bool (*loops)(int axis) = nullptr;   // axis 0 horizontal, 1 vertical
  int (*sizeTiles)(int axis) = nullptr;
};
extern PictureMapView pictureMapView;

int PictureMapId();
void PictureMapScroll(int* x, int* y);
bool PictureMapLoops(int axis);
int PictureMapSize(int axis);
