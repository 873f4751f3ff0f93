#pragma once

#include <cstdint>
#include <string>

// The far backdrop behind the map's tiles (Panorama) and the overlay above its characters (Fog).
// Each is one image repeated in both directions that drifts at a constant speed and follows the
// map's scroll by 1 / divisor. The settings (number, speeds, divisor, file form, and the fog's blend
// and opacity) live in the system state and are saved; these objects hold only the loaded image
// and the scroll state, in eighths of a pixel.
class ScrollingBackdrop {
 public:
  // Number and image -1, sizes, offsets and drift 0. The system state's settings are left alone.
  void Reset();
  // Applies the number of the system state: -1 none, -2 the file form, 0 and up a data of the
  // system database's backdrop type (whose speeds and divisor come with it).
  void Change();
  // Applies the file form: the file, then optionally speed x, speed y and divisor on further lines.
  void ApplyFileForm();
  // Once per frame: the drift and the split offsets.
  void Update();
  // Once per drawn frame in the map's draw order.
  void Draw();

  int number = -1;  // the number applied
  int image = -1;   // image-cache entry, -1 none
  int width = 0, height = 0;
  int64_t offsetX = 0, offsetY = 0;  // where the image is split, 0 .. 8 * size - 1
  int64_t driftX = 0, driftY = 0;    // the accumulated constant scroll

 protected:
  explicit ScrollingBackdrop(bool fog) : fog_(fog) {}

 private:
  int cacheGeneration_ = -1;  // the image cache's generation when `image` was taken
  struct Settings {
    int32_t& number;
    int32_t& speedX;
    int32_t& speedY;
    int32_t& factor;
    std::string& file;
    bool& reload;
  };
  Settings Bound() const;
  bool fog_;
};

class Panorama : public ScrollingBackdrop {
 public:
  Panorama() : ScrollingBackdrop(false) {}
};

class Fog : public ScrollingBackdrop {
 public:
  Fog() : ScrollingBackdrop(true) {}
};

// The map scene's panorama and fog. The first call builds them, once per run, and with them sets the
// fog's divisor of the system state to 0; later resets (every sprite rebuild) clear only the
// objects' own fields, so the saved settings survive saving and loading.
struct MapBackdrops {
  MapBackdrops();
  Panorama panorama;
  Fog fog;
};
MapBackdrops& MapSceneBackdrops();

// Resets both objects and points the runtime state's links at them.
void MapBackdropsReset();
// Points the runtime state's links at the scene's panorama and fog (a fresh runtime state has none).
void MapBackdropsLink();
// The panorama, then the fog: once per frame.
void MapBackdropsUpdate();
