#include "datawriter/demo_backdrops.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "datawriter/demo_png.h"

namespace demo_backdrops {
namespace {

constexpr const char* kHero = "CharaChip/demo_hero.png";
constexpr const char* kFriend = "CharaChip/demo_friend.png";
constexpr const char* kShadow = "CharaChip/demo_shadow.png";
constexpr const char* kSky = "Picture/demo_sky.png";
constexpr const char* kFog = "Picture/demo_fog.png";

uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Premultiplied colour of (r, g, b) at alpha a.
uint32_t Premultiplied(int r, int g, int b, int a) {
  a = a < 0 ? 0 : a > 255 ? 255 : a;
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r * a / 255) << 16 |
         static_cast<uint32_t>(g * a / 255) << 8 | static_cast<uint32_t>(b * a / 255);
}

// A person in a 32 x 32 cell: column = pattern (0 left foot, 1 standing, 2 right foot), row =
// direction (down, left, right, up). Eyes show the facing; the feet swing with the pattern.
uint32_t PersonPixel(int col, int row, int x, int y, uint32_t coat, uint32_t hair) {
  const uint32_t skin = Rgb(240, 200, 160), dark = Rgb(40, 30, 30);
  const int cx = x - 16;
  // Feet.
  const int swing = (col - 1) * 3;
  if (y >= 27 && y < 31) {
    const bool left = x >= 10 - swing && x < 14 - swing, right = x >= 18 + swing && x < 22 + swing;
    if (left || right) return dark;
  }
  // Body.
  if (y >= 15 && y < 28 && cx * cx < (y < 18 ? 36 : 64)) return (y == 15 || cx * cx >= 49) ? dark : coat;
  // Head.
  const int hy = y - 9;
  const int r2 = cx * cx + hy * hy;
  if (r2 < 49) {
    if (r2 >= 36) return dark;
    const bool back = row == 3;
    if (back || hy < -2) return hair;
    const int eyeY = 0;
    if (hy == eyeY) {
      if (row == 0 && (cx == -2 || cx == 2)) return dark;
      if (row == 1 && (cx == -4 || cx == -1)) return dark;
      if (row == 2 && (cx == 1 || cx == 4)) return dark;
    }
    return skin;
  }
  return 0;
}

bool WritePerson(const std::string& path, uint32_t coat, uint32_t hair, std::string* error) {
  return DemoSaveImage(
      path, 96, 128, [&](int x, int y) { return PersonPixel(x / 32, y / 32, x % 32, y % 32, coat, hair); }, error);
}

// A soft oval, darkest in the middle.
uint32_t ShadowPixel(int x, int y) {
  const double dx = (x - 15.5) / 13.0, dy = (y - 5.5) / 5.0;
  const double d = dx * dx + dy * dy;
  return d >= 1.0 ? 0u : Premultiplied(0, 0, 0, static_cast<int>(120 * (1.0 - d * d)));
}

// An evening sky: a gradient, a sun, clouds and far hills, repeating without a seam across its
// width (every shape is periodic in x).
uint32_t SkyPixel(int x, int y) {
  constexpr double kTau = 6.283185307179586;
  const double u = x / 640.0;
  const double hills = 380 + 28 * std::sin(kTau * 2 * u) + 14 * std::sin(kTau * 5 * u + 1.3);
  const double near = 430 + 18 * std::sin(kTau * 3 * u + 0.4) + 9 * std::sin(kTau * 7 * u);
  if (y > near) return Rgb(40, 60, 70);
  if (y > hills) return Rgb(80, 90, 120);
  const double t = y / 400.0;
  int r = static_cast<int>(60 + 170 * t), g = static_cast<int>(80 + 100 * t), b = static_cast<int>(160 + 40 * t);
  const double sx = x - 470.0, sy = y - 370.0;
  const double sun = sx * sx + sy * sy;
  if (sun < 900) return Rgb(255, 230, 160);
  if (sun < 3600) {
    const double k = 1.0 - (sun - 900) / 2700.0;
    r += static_cast<int>(60 * k);
    g += static_cast<int>(40 * k);
  }
  const double cloud = std::sin(kTau * 3 * u) * std::sin(y / 23.0) + 0.6 * std::sin(kTau * 5 * u + y / 31.0);
  if (y < 260 && cloud > 0.9) {
    const double k = std::min(1.0, (cloud - 0.9) * 4);
    r += static_cast<int>((250 - r) * k);
    g += static_cast<int>((240 - g) * k);
    b += static_cast<int>((245 - b) * k);
  }
  return Rgb(r, g, b);
}

// Drifting mist: banks of soft white whose alpha varies smoothly and repeats in both directions.
uint32_t FogPixel(int x, int y) {
  constexpr double kTau = 6.283185307179586;
  const double u = x / 640.0, v = y / 480.0;
  const double m = std::sin(kTau * (2 * u + v)) + 0.7 * std::sin(kTau * (3 * v - u) + 1.1) +
                   0.5 * std::sin(kTau * (5 * u + 2 * v) + 2.3);
  const double k = (m + 2.2) / 4.4;
  return Premultiplied(225, 232, 245, static_cast<int>(200 * k * k));
}

EventCommand Command(std::vector<int> args, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  return c;
}

bool WriteGraphics(const std::string& dataFolder, std::string* error) {
  return WritePerson(dataFolder + kHero, Rgb(200, 60, 50), Rgb(90, 50, 20), error) &&
         WritePerson(dataFolder + kFriend, Rgb(60, 150, 90), Rgb(230, 200, 90), error) &&
         DemoSaveImage(dataFolder + kShadow, 96, 48, [](int x, int y) { return ShadowPixel(x % 32, y % 12); }, error) &&
         // The horizon at the top, where the first map's opening shows it.
         DemoSaveImage(dataFolder + kSky, 640, 480, [](int x, int y) { return SkyPixel(x, (y + 330) % 480); }, error) && DemoSaveImage(dataFolder + kFog, 640, 480, FogPixel, error);
}

}  // namespace

void AddToStart(Game_CommonEvent& start) {
  const std::vector<EventCommand> first = {
      Command({270, 2, 1}, {kHero}),         // party member 1 (the hero) takes its graphic
      Command({270, 2, 2}, {kFriend}),       // and member 2 follows it
      Command({121, 9000065, 110, 0, 0}),    // fog opacity
      Command({121, 9000061, 1, 0, 0}),      // fog number 1 of the backdrop type
  };
  start.commands.insert(start.commands.begin(), first.begin(), first.end());
}

bool AddToDatabase(Game_Database& sys, const std::string& dataFolder, std::string* error) {
  if (!WriteGraphics(dataFolder, error)) return false;
  // Type 9, data 0: the shadow every character with shadow number 0 stands on.
  sys.types[9].rows[0].strings[0] = kShadow;
  // Type 13: file, speed x, speed y, divisor. The sky drifts slowly and follows half the map's
  // scroll; the fog drifts the other way and moves with the map.
  DbTypeContent& t = sys.types[13];
  t.itemCodes = {2000, 1000, 1001, 1002};
  DbDataRow sky, fog;
  sky.strings = {kSky};
  sky.numbers = {3, 0, 2};
  fog.strings = {kFog};
  fog.numbers = {-5, 2, 1};
  t.rows = {sky, fog};
  DbTypeDef& def = sys.definitions[13];
  def.typeName = "Panoramas and fogs";
  def.itemNames = {"File", "Speed X", "Speed Y", "Divisor"};
  def.itemDefaults.assign(4, 0);
  def.itemTexts.assign(4, std::string());
  def.itemTextLists.assign(4, {});
  def.itemNumberLists.assign(4, {});
  def.dataNames = {"Evening sky", "Mist"};
  // Item 4 of the map type is the map's panorama number.
  for (DbDataRow& row : sys.types[0].rows)
    if (row.numbers.size() >= 4) row.numbers[3] = 0;
  return true;
}

TilesetRecord WithSky(TilesetRecord tileset) {
  // Flag index 0 is consulted only where all three layers are empty.
  if (tileset.flags.empty()) tileset.flags.assign(32, 0);
  tileset.flags[0] = 0x0F;
  return tileset;
}

void OpenSky(MapFileRecord& first) {
  // A gap in the north wall, two rows deep in the middle, where the land ends and the sky shows.
  auto open = [&first](int x, int y) {
    for (auto& layer : first.layers)
      if (x >= 0 && x < static_cast<int>(layer.size()) && y >= 0 && y < static_cast<int>(layer[static_cast<size_t>(x)].size()))
        layer[static_cast<size_t>(x)][static_cast<size_t>(y)] = 100000;
  };
  for (int x = 6; x <= 13; ++x) open(x, 0);
  for (int x = 7; x <= 12; ++x) open(x, 1);
}

}  // namespace demo_backdrops
