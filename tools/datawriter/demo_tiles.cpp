#include "datawriter/demo_tiles.h"

#include <cstdint>
#include <vector>

#include "datawriter/demo_png.h"
#include "events/commands/map_commands.h"

namespace demo_tiles {
namespace {

constexpr int T = 32;

uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// A small repeatable grain so that the flat colours don't look flat.
int Grain(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ static_cast<uint32_t>(seed) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h % 17) - 8;
}

uint32_t Grainy(int r, int g, int b, int x, int y, int seed) {
  const int d = Grain(x, y, seed);
  auto c = [d](int v) { return v + d < 0 ? 0 : v + d > 255 ? 255 : v + d; };
  return Rgb(c(r), c(g), c(b));
}

uint32_t Bricks(int x, int y, int r, int g, int b) {
  const int row = y / 8;
  const int shifted = (x + (row % 2) * 8) % 16;
  if (y % 8 == 7 || shifted == 15) return Rgb(200, 190, 170);
  return Grainy(r, g, b, x, y, 3);
}

// The colour of pixel (x, y) of chip c; 0 is transparent.
uint32_t ChipPixel(int c, int x, int y) {
  switch (c) {
    case kGrass: return (Grain(x, y, 1) > 6) ? Rgb(40, 110, 40) : Grainy(60, 140, 60, x, y, 2);
    case kStone: {
      const bool mortar = y % 16 == 15 || (x + (y / 16) * 8) % 16 == 15;
      return mortar ? Rgb(70, 70, 80) : Grainy(130, 130, 140, x, y, 4);
    }
    case kWall: return Bricks(x, y, 170, 70, 50);
    case kTable: {
      if (y >= 6 && y < 22 && x >= 2 && x < 30) return y == 6 ? Rgb(200, 150, 90) : Grainy(150, 95, 45, x, y, 5);
      if (y >= 22 && y < 30 && ((x >= 4 && x < 7) || (x >= 25 && x < 28))) return Rgb(90, 55, 25);
      return 0;
    }
    case kCounter: {
      if (y >= 8 && y < 12) return Rgb(210, 210, 220);
      if (y >= 12 && y < 28) return Grainy(120, 110, 130, x, y, 6);
      return 0;
    }
    case kFloor: return y % 8 == 7 ? Rgb(110, 75, 40) : Grainy(170, 125, 75, x, y, 7);
    case kSand: return Grainy(215, 195, 140, x, y, 8);
    case kFlowers: {
      const int centres[4][2] = {{7, 8}, {22, 6}, {12, 22}, {26, 24}};
      const uint32_t colours[4] = {Rgb(230, 60, 60), Rgb(250, 220, 60), Rgb(250, 250, 250), Rgb(200, 90, 220)};
      for (int k = 0; k < 4; ++k) {
        const int dx = x - centres[k][0], dy = y - centres[k][1];
        if (dx * dx + dy * dy <= 5) return dx == 0 && dy == 0 ? Rgb(250, 200, 40) : colours[k];
      }
      return 0;
    }
    case kWallFoot: return y < 3 ? Rgb(60, 30, 20) : Bricks(x, y, 120, 50, 35);
    default: return Grainy(60, 140, 60, x, y, 9);
  }
}

// A block of the water autotile: pattern p (0 to 4, top to bottom), frame f (left to right). Each
// quarter shows a sand shore on its outer sides as the pattern digit says: 0 both outer sides (a
// corner), 1 the outer left or right side (water above or below), 2 the outer top or bottom side,
// 3 only the outer corner (water on both sides but not across the diagonal), 4 none.
uint32_t WaterPixel(int p, int f, int x, int y) {
  const int qx = x >= T / 2, qy = y >= T / 2;
  const int dx = qx ? T - 1 - x : x, dy = qy ? T - 1 - y : y;
  constexpr int band = 3;
  bool shore = false;
  switch (p) {
    case 0: shore = dx < band || dy < band; break;
    case 1: shore = dx < band; break;
    case 2: shore = dy < band; break;
    case 3: shore = dx < band && dy < band; break;
    default: break;
  }
  if (shore) return Grainy(215, 195, 140, x, y, 10);
  // Waves drift to the right a third of a tile per frame; the same across every block, so edges join.
  const bool crest = (y % 8 == 2) && ((x + f * 11 + (y / 8) * 5) % 16 < 5);
  return crest ? Rgb(150, 190, 240) : Rgb(40, 90 + (y % 8) * 3, 180);
}

void Put(MapFileRecord& map, int layer, int x, int y, int id) {
  auto& cols = map.layers[static_cast<size_t>(layer)];
  if (x < 0 || x >= static_cast<int>(cols.size()) || y < 0 || y >= static_cast<int>(cols[static_cast<size_t>(x)].size())) return;
  cols[static_cast<size_t>(x)][static_cast<size_t>(y)] = id;
}

// Water on the marked cells of layer 0, each with the pattern its neighbours give (cells outside the
// map count as water, so a pond may run off the edge without a shore).
void Water(MapFileRecord& map, const std::vector<std::pair<int, int>>& cells) {
  const int W = map.width, H = map.height;
  std::vector<std::vector<bool>> wet(static_cast<size_t>(W), std::vector<bool>(static_cast<size_t>(H), false));
  for (auto [x, y] : cells)
    if (x >= 0 && x < W && y >= 0 && y < H) wet[static_cast<size_t>(x)][static_cast<size_t>(y)] = true;
  for (auto [x, y] : cells) {
    bool marks[9];
    for (int k = 0; k < 9; ++k) {
      const int nx = x + k % 3 - 1, ny = y + k / 3 - 1;
      marks[k] = nx < 0 || nx >= W || ny < 0 || ny >= H || wet[static_cast<size_t>(nx)][static_cast<size_t>(ny)];
    }
    Put(map, 0, x, y, kWater * 100000 + AutotilePattern(marks));
  }
}

}  // namespace

bool WriteGraphics(const std::string& dataFolder, std::string* error) {
  return DemoSaveImage(dataFolder + "MapChip/demo_base.png", 8 * T, 2 * T,
                       [](int x, int y) { return ChipPixel(y / T * 8 + x / T, x % T, y % T); }, error) &&
         DemoSaveImage(dataFolder + "MapChip/demo_water.png", 3 * T, 5 * T,
                       [](int x, int y) { return WaterPixel(y / T, x / T, x % T, y % T); }, error);
}

TilesetRecord Tileset() {
  TilesetRecord tileset;
  tileset.name = "Demo";
  tileset.imageNames[0] = "MapChip/demo_base.png";
  tileset.imageNames[1] = "MapChip/demo_water.png";
  const int flagCount = 32 + 16;  // the autotiles, then one per chip of the 8 x 2 base image
  tileset.tags.assign(flagCount, 0);
  tileset.flags.assign(flagCount, 0);
  tileset.flags[kWater - 1] = 0x0F;
  tileset.flags[32 + kStone] = 0x0F;
  // A wall stands upright: nobody walks into its row, and it is drawn by rows like the table, so
  // that whoever stands in front of it (the music box, the hero below it) is drawn over it and whoever
  // stands behind it is drawn under it. Drawn above everyone instead, it would hide a person in its
  // row or just behind it.
  tileset.flags[32 + kWall] = 0x100 | 0x0F;
  tileset.flags[32 + kTable] = 0x100 | 0x0F;
  tileset.flags[32 + kCounter] = 0x100 | 0x80 | 0x0F;
  tileset.flags[32 + kWallFoot] = 0x0F;
  return tileset;
}

void DecorateFirst(MapFileRecord& map) {
  // The path from the start to the door, and sand around the pond.
  for (int x = 1; x <= 18; ++x) Put(map, 0, x, 7, kSand);
  std::vector<std::pair<int, int>> pond;
  for (int x = 14; x <= 18; ++x)
    for (int y = 10; y <= 12; ++y) pond.emplace_back(x, y);
  for (int x = 15; x <= 17; ++x) pond.emplace_back(x, 9);
  pond.emplace_back(13, 11);
  Water(map, pond);
  // A brick wall across the way north, with its foot at both ends; the way north goes around it.
  for (int x = 10; x <= 13; ++x) {
    Put(map, 0, x, 5, kFloor);
    Put(map, 2, x, 5, kWall);
  }
  Put(map, 0, 9, 5, kWallFoot);
  Put(map, 0, 14, 5, kWallFoot);
  // A table row and a counter among the characters.
  for (int x = 7; x <= 10; ++x) Put(map, 1, x, 11, kTable);
  for (int x = 2; x <= 5; ++x) {
    Put(map, 0, x, 2, kFloor);
    Put(map, 1, x, 2, kCounter);
  }
  for (auto [x, y] : {std::pair{2, 12}, {3, 12}, {12, 12}, {16, 3}, {17, 3}, {18, 4}}) Put(map, 1, x, y, kFlowers);
}

void DecorateSecond(MapFileRecord& map) {
  for (int x = 1; x < map.width - 1; ++x)
    for (int y = 0; y < map.height; ++y) Put(map, 0, x, y, (x + y) % 7 == 0 ? kSand : kFloor);
  for (int x = 6; x <= 13; ++x) {
    Put(map, 1, x, 3, kTable);
    Put(map, 1, x, 11, kTable);
  }
  std::vector<std::pair<int, int>> pool;
  for (int x = 14; x <= 16; ++x)
    for (int y = 5; y <= 8; ++y)
      if (y != 7) pool.emplace_back(x, y);
  Water(map, pool);
  for (int y = 0; y < map.height; y += 3) Put(map, 1, 1, y, kFlowers);
}

}  // namespace demo_tiles
