// The map scene as drawn, compared with small golden frames (T = 16): autotile quarters and frames,
// the three tile passes with the characters between them, zoom with and without the seam fix, maps
// that loop with characters across the seam, and the image-list mode; and where the pictures below
// the map fall. Run with PYREL_UPDATE_GOLDEN=1 to write the goldens anew (then look at them).
#include <gtest/gtest.h>

#include <functional>

#include "core/frame_hooks.h"
#include "core/runtime_state.h"
#include "map/character_sprite.h"
#include "map/map_install.h"
#include "map/panorama_fog.h"
#include "map/tileset_graphics.h"
#include "map_draw_fixture.h"
#include "media/images/image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "support/golden.h"

using namespace mapworld;

namespace {

constexpr int T = 16;

// Chips of the base image (8 x 2).
enum : int { kGround = 0, kStone = 1, kTable = 2, kWall = 3, kFlowers = 4, kSand = 5, kBlue = 6, kRed = 7 };

uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b); }

// Each chip a colour of its own with a darker right and bottom edge, so that tile borders show;
// the flowers are yellow dots on a clear ground (an overlay).
uint32_t ChipPixel(int chip, int x, int y) {
  if (chip == kFlowers) return (x % 6 == 2 && y % 6 == 2) || (x % 6 == 3 && y % 6 == 2) ? Rgb(240, 220, 40) : 0u;
  static const int colours[16][3] = {{110, 150, 90}, {130, 130, 140}, {150, 100, 50}, {170, 50, 40},
                                     {0, 0, 0},      {210, 190, 130}, {60, 90, 200}, {200, 60, 120},
                                     {90, 170, 170}, {160, 120, 200}, {220, 140, 60}, {80, 80, 80},
                                     {200, 200, 60}, {40, 120, 60},   {120, 40, 80},  {240, 240, 240}};
  const int* c = colours[chip % 16];
  const int k = (x == T - 1 || y == T - 1) ? 60 : 0;
  // The table shows a lighter top so that its rows read as a table.
  const int top = chip == kTable && y < 4 ? 40 : 0;
  return Rgb(std::max(0, c[0] - k + top), std::max(0, c[1] - k + top), std::max(0, c[2] - k + top));
}

// Autotile block (frame f, pattern p): a colour per pattern, darker with each frame, and a white
// dot at the outer corner of each of its quarters, so that a quarter taken from the wrong place of
// its block shows the dot in the wrong corner.
uint32_t AutotilePixel(int f, int p, int x, int y) {
  static const int colours[5][3] = {{40, 110, 220}, {40, 190, 200}, {90, 200, 90}, {220, 200, 60}, {220, 90, 60}};
  const int h = T / 2;
  const int qx = x / h, qy = y / h, ix = x % h, iy = y % h;
  const bool dotX = qx == 0 ? ix < 3 : ix >= h - 3;
  const bool dotY = qy == 0 ? iy < 3 : iy >= h - 3;
  if (dotX && dotY) return Rgb(250, 250, 250);
  const int* c = colours[p];
  const int dim = 50 * f;
  return Rgb(std::max(0, c[0] - dim), std::max(0, c[1] - dim), std::max(0, c[2] - dim));
}

class MapSceneGolden : public MapDrawTest {
 protected:
  void SetUp() override {
    StartWorld(T, 640, 480);  // Screen() sets the size of each frame
    // Four directions of three patterns: sheets of 3 x 4 cells.
    gameBasicInfo.settingBytes[1] = 4;
    gameBasicInfo.settingBytes[7] = 3;
    gamePlayer = Game_Player();
    WriteImage("MapChip/base.png", 8 * T, 2 * T, [](int x, int y) { return ChipPixel(y / T * 8 + x / T, x % T, y % T); });
    WriteImage("MapChip/water.png", 3 * T, 5 * T, [](int x, int y) { return AutotilePixel(x / T, y / T, x % T, y % T); });
    // Character sheets of 3 x 4 cells of 16 x 24: a body of one colour with a dark outline and
    // a lighter head, filling all but the top row of the cell.
    auto sheet = [](uint32_t body) {
      return [body](int x, int y) -> uint32_t {
        const int cx = x % 16, cy = y % 24;
        if (cx < 2 || cx >= 14 || cy < 1) return 0u;
        if (cx == 2 || cx == 13 || cy == 1 || cy == 23) return Rgb(20, 20, 20);
        return cy < 8 ? Rgb(240, 210, 180) : body;
      };
    };
    WriteImage("Chara/pass.png", 48, 96, sheet(Rgb(230, 230, 230)));
    WriteImage("Chara/normal.png", 48, 96, sheet(Rgb(40, 60, 220)));
    WriteImage("Chara/hero.png", 48, 96, sheet(Rgb(240, 160, 20)));
    WriteImage("Pictures/fog.png", 128, 96, [](int x, int y) { return ((x + 2 * y) / 8) % 2 ? 0xFFFFFFFFu : 0u; });
    frameCalls = FrameCalls();
    characterSpriteQuery = nullptr;
    tilePieceQuery = nullptr;
    MapInstall();
  }
  void TearDown() override {
    frameCalls = FrameCalls();
    characterSpriteQuery = nullptr;
    tilePieceQuery = nullptr;
    DxScreenSetDrawTarget(-2);
    for (int image : images) DxHandleDelete(image);
    gameMap = Game_Map();
    MapRebuildSprites();
    EndWorld();
  }
  // A map of W x H tiles on the test tileset: chip 3 (the wall) has priority 2, the table priority 1.
  void Map(int W, int H, std::vector<MapEventDef> events = {}) {
    std::vector<int32_t> flags = ChipFlags({0, 0, 0x100, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Load(Blank(W, H), flags, {}, std::move(events));
    gameMap.baseImageName = "MapChip/base.png";
    gameMap.autotileImageNames.assign(31, "");
    gameMap.autotileImageNames[0] = "MapChip/water.png";
    tilesetGraphics = TilesetGraphics();
  }
  int Screen(int w, int h) {
    screenWidth = w;
    screenHeight = h;
    const int image = DxImageMakeScreen(w, h, 0);
    images.push_back(image);
    DxScreenSetDrawTarget(image);
    DxScreenClear();
    return image;
  }
  // Fills layer 0 with a chip.
  static void Floor(int chip) {
    for (int x = 0; x < gameMap.GetWidth(); ++x)
      for (int y = 0; y < gameMap.GetHeight(); ++y) SetTile(0, x, y, Chip(chip));
  }
  static void Hero(int tx, int ty) {
    gamePlayer.SetGraphic("Chara/hero.png");
    gamePlayer.PlaceAt(tx, ty, false);
  }
  // One frame of the map scene with the scroll given in pixels.
  static void DrawFrame(int scrollX = 0, int scrollY = 0) {
    gameMap.scrollX = scrollX * 4;
    gameMap.scrollY = scrollY * 4;
    frameCalls.drawMap();
  }

  std::vector<int> images;
};

// Rows at map frames 0, 20, 40 and 60 (frames 0, 1, 2 and 0 again); in each row the cells 0000,
// 1111, 2222, 3333, 4444 (every digit in every quarter), 0124 (digit 4 bottom-right) and 4310.
TEST_F(MapSceneGolden, AutotileShapes) {
  Map(7, 4);
  const int target = Screen(7 * T, 4 * T);
  const int patterns[] = {0, 1111, 2222, 3333, 4444, 124, 4310};
  TilesetGraphics& g = tilesetGraphics;
  g.Reload();
  for (int row = 0; row < 4; ++row) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 7; ++x) SetTile(0, x, y, y == row ? 2 * 100000 + patterns[x] : kEmpty);
    gameMap.frameCounter = row * 20;
    g.drawScrollX = g.drawScrollY = 0;
    g.InvalidateSpan();
    g.DrawLayer(0, 0);
  }
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0][0] + " / " + reports[0][1]);
  // Digit 4 in the bottom-right quarter of 0124: the fifth block's bottom-right quarter, its dot in
  // the cell's bottom-right corner.
  kit::Surface s = KitImageSurface(target);
  auto pixel = [&](int x, int y) { return s.pixels[y * s.stride + x]; };
  EXPECT_EQ(pixel(5 * T + T - 1, T - 1), Rgb(250, 250, 250));
  EXPECT_EQ(pixel(5 * T + T - 5, T - 5), AutotilePixel(0, 4, T - 5, 4 * T + T - 5 - 4 * T));
  EXPECT_EQ(pixel(5 * T + 4, 3 * T + 4), pixel(5 * T + 4, 4)) << "frame 60 shows frame 0 again";
  pyrel_test::ExpectGolden(target, "map/golden/autotile_shapes");
}

// Row 2 holds tables (priority 1). A pass-through event stands on it at column 1, under the table
// and under flowers (priority 0) on layer 2 over that table; a normal event one row lower at column
// 2 is drawn over the table row. The hero (orange), always on top, stands at column 4 over a normal
// event one row below it, under wall chips (priority 2) and under the fog.
TEST_F(MapSceneGolden, ThreePasses) {
  Map(6, 5, {MakeEvent(0, 1, 2, "Chara/pass.png", 0x03 | 0x08), MakeEvent(1, 2, 3, "Chara/normal.png"),
             MakeEvent(2, 4, 4, "Chara/normal.png")});
  const int target = Screen(6 * T, 5 * T);
  Floor(kGround);
  for (int x = 0; x < 6; ++x) SetTile(1, x, 2, Chip(kTable));
  SetTile(2, 1, 2, Chip(kFlowers));
  SetTile(2, 4, 2, Chip(kWall));
  SetTile(2, 5, 2, Chip(kWall));
  Hero(4, 3);
  gamePlayer.alwaysOnTop = 1;
  gamePlayer.ResetFollowers();
  gameMap.Update();
  gameSystem.fogFile = "Pictures/fog.png";
  gameSystem.fogOpacity = 60;
  runtimeState.fogReload = true;
  DrawFrame();
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0][0] + " / " + reports[0][1]);
  // Pairs of points 16 or 32 pixels apart see the same part of the fog's stripes.
  kit::Surface s = KitImageSurface(target);
  auto pixel = [&](int x, int y) { return s.pixels[y * s.stride + x]; };
  EXPECT_EQ(pixel(T + 5, 2 * T + 12), pixel(3 * T + 5, 2 * T + 12)) << "the pass-through event under the table";
  EXPECT_NE(pixel(2 * T + 8, 2 * T + 12), pixel(8, 2 * T + 12)) << "the normal event below over the table";
  EXPECT_EQ(pixel(4 * T + 8, 2 * T + 12), pixel(5 * T + 8, 2 * T + 12)) << "the hero under the wall";
  EXPECT_EQ(pixel(4 * T + 8, 3 * T + 14), pixel(4 * T + 8, 3 * T + 6)) << "the hero over the event below it";
  pyrel_test::ExpectGolden(target, "map/golden/three_passes");
}

// Panels of 64 x 48 over a 6 x 5 map of chips with a pond: zoom 50 and 150 about the screen's
// centre, each with seamFix 0 (top) and 1 (bottom), and a character in the middle.
TEST_F(MapSceneGolden, ZoomAndSeamFix) {
  Map(6, 5, {MakeEvent(0, 2, 2, "Chara/normal.png")});
  const int sheet = DxImageMakeScreen(2 * 64, 2 * 48, 0);
  images.push_back(sheet);
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y) SetTile(0, x, y, Chip((x + y) % 2 ? kSand : kGround));
  for (int x = 3; x <= 4; ++x)
    for (int y = 1; y <= 2; ++y) SetTile(0, x, y, 2 * 100000 + (x == 3 ? 3 : 0) * 1000 + (x == 4 ? 1 : 0) * 100);
  SetTile(1, 1, 3, Chip(kTable));
  gameSystem.zoomSpanMode = 1;
  gamePlayer.PlaceAt(0, 4, false);
  gameMap.Update();
  for (int seam = 0; seam <= 1; ++seam)
    for (int z = 0; z < 2; ++z) {
      gameSystem.seamFix = seam;
      gameMap.zoomPercent = z == 0 ? 50 : 150;
      gameMap.zoomCentreX = 32;
      gameMap.zoomCentreY = 24;
      const int panel = Screen(64, 48);
      DrawFrame();
      DxScreenSetDrawTarget(sheet);
      DxDrawImage(z * 64, seam * 48, panel, 0);
    }
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0][0] + " / " + reports[0][1]);
  pyrel_test::ExpectGolden(sheet, "map/golden/zoom_seam_fix");
}

// A map as tall as the screen (so always scrolled to its top) during a vertical shake of 3 pixels:
// every pass puts its rows 3 pixels down, so the table (priority 1, drawn among the characters), the
// wall (priority 2, over them) and the wall over a table sit on the shifted ground like the rest,
// and the top 3 rows of the screen stay empty. The passes agree as well on a looping map scrolled
// down by less than the offset.
TEST_F(MapSceneGolden, VerticalShakeMovesEveryPassAlike) {
  Map(20, 15);
  const int target = Screen(20 * T, 15 * T);
  Floor(kGround);
  SetTile(1, 4, 6, Chip(kTable));
  SetTile(2, 5, 6, Chip(kWall));
  SetTile(1, 8, 6, Chip(kTable));
  SetTile(2, 8, 6, Chip(kWall));
  SetTile(1, 2, 0, Chip(kTable));
  SetTile(2, 3, 0, Chip(kWall));
  gamePlayer.SetGraphic("");
  gameMap.shakeOffsetY = 3;
  DrawFrame(0, 0);
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0][0] + " / " + reports[0][1]);
  kit::Surface s = KitImageSurface(target);
  auto pixel = [&](int x, int y) { return s.pixels[y * s.stride + x]; };
  struct Cell {
    const char* what;
    int col, row, chip;
  };
  const Cell cells[] = {{"ground", 0, 6, kGround}, {"table", 4, 6, kTable}, {"wall", 5, 6, kWall},
                        {"wall over a table", 8, 6, kWall}, {"table on the top row", 2, 0, kTable},
                        {"wall on the top row", 3, 0, kWall}};
  for (const Cell& c : cells) {
    EXPECT_EQ(pixel(c.col * T + 5, c.row * T + 3), ChipPixel(c.chip, 5, 0)) << c.what << ": its first row 3 down";
    EXPECT_EQ(pixel(c.col * T + 5, c.row * T + 3 + T - 1), ChipPixel(c.chip, 5, T - 1)) << c.what << ": its last row";
  }
  EXPECT_EQ(pixel(4 * T + 5, 6 * T + 2), ChipPixel(kGround, 5, T - 1)) << "the ground's last row above the table";
  for (int x : {0, 2 * T + 5, 3 * T + 5})
    EXPECT_EQ(pixel(x, 2), 0xFF000000u) << "the cleared strip the shake uncovers, x " << x;
  pyrel_test::ExpectGolden(target, "map/golden/vertical_shake");

  // The same on a map that loops vertically, scrolled down by less than the offset: 2 pixels down.
  gameMap.loopY = 1;
  DxScreenClear();
  DrawFrame(0, 1);
  for (const Cell& c : cells)
    EXPECT_EQ(pixel(c.col * T + 5, c.row * T + 2), ChipPixel(c.chip, 5, 0)) << c.what << " on the looping map";
}

// Left: a 5 x 4 map looping horizontally, scrolled so that its seam (after column 4, marked by a
// blue column 0) runs through the screen, with a character half way across it. Right: a 5 x 4 map
// looping vertically, the seam (after row 3, red row 0) through the screen, a character standing
// on row 0 whose head reaches over the seam, and one half way down across it.
TEST_F(MapSceneGolden, LoopingMaps) {
  const int sheet = DxImageMakeScreen(2 * 64 + 4, 48, 0);
  images.push_back(sheet);
  for (int axis = 0; axis < 2; ++axis) {
    std::vector<MapEventDef> events;
    if (axis == 0) {
      events = {MakeEvent(0, 4, 1, "Chara/normal.png"), MakeEvent(1, 0, 2, "Chara/pass.png")};
    } else {
      events = {MakeEvent(0, 1, 0, "Chara/normal.png"), MakeEvent(1, 3, 3, "Chara/pass.png")};
    }
    Map(5, 4, events);
    Floor(kGround);
    for (int k = 0; k < 5; ++k) SetTile(0, axis == 0 ? 0 : k, axis == 0 ? k % 4 : 0, Chip(axis == 0 ? kBlue : kRed));
    SetTile(0, 2, 2, Chip(kSand));
    gameMap.loopX = axis == 0 ? 1 : 0;
    gameMap.loopY = axis == 1 ? 1 : 0;
    gamePlayer.SetGraphic("");
    gamePlayer.PlaceAt(2, 2, false);
    gameMap.Update();
    // Half a tile further across the seam: right on the horizontal map, down on the vertical one.
    Game_Event& moving = gameMap.events[axis == 0 ? 0 : 1];
    if (axis == 0) {
      moving.realX += T / 2 * 4;
    } else {
      moving.realY += T / 2 * 4;
    }
    const int panel = Screen(64, 48);
    if (axis == 0) {
      DrawFrame(3 * T + 8, 0);
    } else {
      DrawFrame(0, 2 * T + 8);
    }
    DxScreenSetDrawTarget(sheet);
    DxDrawImage(axis * (64 + 4), 0, panel, 0);
  }
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0][0] + " / " + reports[0][1]);
  pyrel_test::ExpectGolden(sheet, "map/golden/looping_maps");
}

// The image-list mode: tiles drawn from images of the map-setting lists (chip c from entry c + 33,
// autotile n from entry n) with their frames, waits and offsets. A 5 x 3 map at map frame 10: grass
// (two frames, wait 10: its second frame) on layer 0, water (three frames, wait 5: the third) at
// the left of row 1, a tree 32 pixels tall drawn 16 pixels up from its cell at (3, 1), and row 2
// empty but for a red chip at its right end whose list entry asks for 0 frames and wait 0 (taken as
// 1). A tile written later is drawn once the tile cache is marked invalid.
TEST_F(MapSceneGolden, ImageListMode) {
  Load(Blank(5, 3));
  const int target = Screen(5 * T, 3 * T);
  WriteImage("List/grass.png", 2 * T, T, [](int x, int y) {
    return (x + y) % 5 == 0 ? Rgb(30, 90, 30) : (x < T ? Rgb(90, 170, 80) : Rgb(150, 190, 70));
  });
  WriteImage("List/water.png", 3 * T, T, [](int x, int y) { return Rgb(40, 80 + 50 * (x / T), 200 - (y % 4 == 0 ? 40 : 0)); });
  WriteImage("List/tree.png", T, 2 * T, [](int x, int y) {
    if (y >= T) return x >= 6 && x < 10 ? Rgb(110, 70, 30) : 0u;
    const int dx = x - 8, dy = y - 9;
    return dx * dx + dy * dy < 56 ? Rgb(30, 120, 50) : 0u;
  });
  WriteImage("List/red.png", T, T, [](int, int) { return Rgb(210, 40, 40); });
  Game_System& s = gameSystem;
  const size_t n = 40;
  s.mapSettingNames.assign(n, "");
  s.mapSettingOffsetsX.assign(n, 0);
  s.mapSettingOffsetsY.assign(n, 0);
  s.mapSettingFrameCounts.assign(n, 1);
  s.mapSettingFrameWaits.assign(n, 1);
  auto entry = [&](size_t i, const char* name, int frames, int wait, int oy) {
    s.mapSettingNames[i] = name;
    s.mapSettingFrameCounts[i] = frames;
    s.mapSettingFrameWaits[i] = wait;
    s.mapSettingOffsetsY[i] = oy;
  };
  entry(33 + kGround, "List/grass.png", 2, 10, 0);
  entry(33 + kStone, "List/tree.png", 1, 1, -T);
  entry(33 + kTable, "List/red.png", 0, 0, 0);
  entry(2, "List/water.png", 3, 5, 0);
  s.mapDrawMode = 1;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 2; ++y) SetTile(0, x, y, x < 2 && y == 1 ? 2 * 100000 : Chip(kGround));
  SetTile(1, 3, 1, Chip(kStone));
  SetTile(2, 4, 2, Chip(kTable));
  gameMap.frameCounter = 10;
  DrawFrame();
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0][0] + " / " + reports[0][1]);
  EXPECT_EQ(s.tileGraphicsListA[33 + kStone], T * 10000 + 2 * T) << "the packed size of the image";
  pyrel_test::ExpectGolden(target, "map/golden/image_list");
  auto pixel = [&](int x, int y) {
    kit::Surface surface = KitImageSurface(target);
    return surface.pixels[y * surface.stride + x];
  };
  EXPECT_EQ(pixel(8, 2 * T + 8), 0xFF000000u) << "the empty run stays empty";
  // A tile written into the empty run: drawn once the cache is marked invalid.
  SetTile(0, 1, 2, Chip(kTable));
  DxScreenSetDrawTarget(target);
  DxScreenClear();
  DrawFrame();
  EXPECT_EQ(pixel(T + 8, 2 * T + 8), 0xFF000000u) << "the runs are kept while nothing marks them";
  runtimeState.tileCacheInvalid = true;
  DrawFrame();
  EXPECT_EQ(pixel(T + 8, 2 * T + 8), Rgb(210, 40, 40));
  EXPECT_FALSE(runtimeState.tileCacheInvalid);
  s.mapDrawMode = 0;
}

std::vector<int> picturesDrawn;

// Pictures below the map: level -2 under the tiles (seen only where a cell has no tile), level -1
// over the tiles of pass 0 and under the characters.
TEST_F(MapSceneGolden, PicturesBelowTheMapTakeTheirPlaces) {
  Map(4, 3, {MakeEvent(0, 1, 1, "Chara/normal.png")});
  const int target = Screen(4 * T, 3 * T);
  Floor(kGround);
  SetTile(0, 3, 2, kEmpty);
  gameMap.Update();
  picturesDrawn.clear();
  frameCalls.drawPictures = [](int level) {
    picturesDrawn.push_back(level);
    DxDrawSetBlendMode(0, 255);
    if (level == -2) DxDrawBox(0, 0, 4 * T, 3 * T, DxColorMake(0, 0, 255), 1);
    if (level == -1) DxDrawBox(T, 0, 2 * T, 3 * T, DxColorMake(255, 0, 0), 1);
  };
  DrawFrame();
  EXPECT_EQ(picturesDrawn, (std::vector<int>{-2, -1}));
  auto pixel = [&](int x, int y) {
    kit::Surface s = KitImageSurface(target);
    return s.pixels[y * s.stride + x];
  };
  EXPECT_EQ(pixel(3 * T + 8, 2 * T + 8), Rgb(0, 0, 255)) << "level -2 where no tile covers it";
  EXPECT_EQ(pixel(8, 8), ChipPixel(kGround, 8, 8)) << "the tiles over level -2";
  EXPECT_EQ(pixel(T + 8, 4), Rgb(255, 0, 0)) << "level -1 over the tiles";
  EXPECT_EQ(pixel(T + 8, 2 * T - 4), Rgb(40, 60, 220)) << "the character over level -1";
}

}  // namespace
