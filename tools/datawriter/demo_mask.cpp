#include "datawriter/demo_mask.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "datawriter/demo_events.h"
#include "datawriter/demo_png.h"

namespace {

constexpr int kPicture = 20;
constexpr int kSpotSize = 200;

int Effect(int target, int type) { return target | type << 4; }

// The mask: white (blocks drawing) with a black disc (lets it through) in the middle.
std::vector<uint32_t> Spot() {
  std::vector<uint32_t> px(static_cast<size_t>(kSpotSize) * kSpotSize, 0xFFFFFFFFu);
  const double c = (kSpotSize - 1) / 2.0;
  for (int y = 0; y < kSpotSize; ++y)
    for (int x = 0; x < kSpotSize; ++x)
      if (std::hypot(x - c, y - c) < 90) px[static_cast<size_t>(y) * kSpotSize + x] = 0xFF000000u;
  return px;
}

// A night sky: deep blue getting lighter towards the horizon, scattered stars and a moon.
std::vector<uint32_t> Night(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  uint32_t seed = 11;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int r = 10 + 30 * y / h, g = 14 + 40 * y / h, b = 50 + 70 * y / h;
      uint32_t p = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
      if ((seed >> 8) % 350 == 0) p = 0xFFF0F0FFu;
      if (std::hypot(x - 470.0, y - 130.0) < 46 && std::hypot(x - 490.0, y - 118.0) >= 40) p = 0xFFFFF0C0u;
      px[static_cast<size_t>(y) * w + x] = p;
    }
  return px;
}

}  // namespace

bool DemoMaskAdd(const std::string& dataFolder, MapFileRecord& map, std::string* error) {
  if (!DemoSavePng(dataFolder + "Picture/spot_mask.png", kSpotSize, kSpotSize, Spot(), error)) return false;
  if (!DemoSavePng(dataFolder + "Picture/night.png", 640, 480, Night(640, 480), error)) return false;

  MapEventDef seer = DemoPerson(map, "Seer", 3, 8, "CharaChip/villager.png", 2);
  std::vector<EventCommand>& list = seer.pages[0].commands;
  list.push_back(DemoCommand({101}, {"Look through my lamp at the night sky."}));
  list.push_back(DemoCommand({150, 0, kPicture, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {"Picture/night.png"}));
  list.push_back(DemoCommand({290, Effect(3, 1), 0, kPicture, kPicture}));  // the sky only through the mask
  list.push_back(DemoCommand({290, Effect(2, 11), 120, 0, 0, 180, 0, 0}));  // the map's hue half a turn
  for (int k = 0; k <= 72; ++k) {
    const double a = k * 2 * 3.14159265358979 / 72;
    const int x = 320 + static_cast<int>(std::lround(200 * std::cos(a))), y = 240 + static_cast<int>(std::lround(120 * std::sin(a)));
    list.push_back(DemoCommand({290, Effect(3, 4)}));  // fill 1: everything masked
    list.push_back(DemoCommand({290, Effect(3, 5), 0, 0, 0, x, y, 1}, {"Picture/spot_mask.png"}));  // the spot, centred
    list.push_back(DemoCommand({180, 2}));
  }
  list.push_back(DemoCommand({290, Effect(2, 11), 60, 0, 0, 0, 0, 0}));  // the hue back
  list.push_back(DemoCommand({180, 60}));
  list.push_back(DemoCommand({290, Effect(2, 10)}));  // filters off
  list.push_back(DemoCommand({150, 2, kPicture, 0}));  // erase the sky
  list.push_back(DemoCommand({290, Effect(3, 0)}));    // every picture unmasked, the mask cleared
  list.push_back(DemoCommand({-1}));
  map.events.push_back(seer);
  return true;
}
