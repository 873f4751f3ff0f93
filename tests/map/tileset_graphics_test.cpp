// The tile renderer: priority passes, autotile quarters, frames and spans, on a 64 x 48 screen with
// 16-pixel tiles whose chips and autotile blocks each have a colour of their own.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "core/frame_hooks.h"
#include "data/data_notice.h"
#include "events/store/system_values.h"
#include "map/map_install.h"
#include "map/tileset_graphics.h"
#include "map_draw_fixture.h"
#include "media/images/image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"

using namespace mapworld;

namespace {

constexpr int T = 16;

// Chips differ only in red, from 5 for chip 0 to 155 for chip 15, so the value stays within its
// byte and chip 2 reads back as red 25.
uint32_t ChipColour(int c) { return 0xFF000000u | static_cast<uint32_t>(c * 10 + 5) << 16; }
// Green tells the animation frame (20, 80, 140) and blue the pattern block (10 to 170). Red stays
// 0, so a block can't be mistaken for a chip, whose red is at least 5.
uint32_t BlockColour(int frame, int pattern) { return 0xFF000000u | static_cast<uint32_t>(frame * 60 + 20) << 8 | static_cast<uint32_t>(pattern * 40 + 10); }

// Thrown by the exit hook so that control leaves the drawing code and returns to the test, instead
// of the process ending.
struct ExitCalled : std::runtime_error {
  ExitCalled() : std::runtime_error("exit") {}
};

class TileRenderer : public MapDrawTest {
 protected:
  void SetUp() override {
    StartWorld(T, 64, 48);
    // Base image: 8 x 2 chips.
    WriteImage("Tiles/base.png", 8 * T, 2 * T, [](int x, int y) { return ChipColour(y / T * 8 + x / T); });
    // Water: 3 frames of 5 pattern blocks.
    WriteImage("Tiles/water.png", 3 * T, 5 * T, [](int x, int y) { return BlockColour(x / T, y / T); });
    MapFileRecord record = Blank(4, 3);
    gameMap.tilesetList = {TilesetRecord()};
    gameMap.tilesetList[0].imageNames[0] = "Tiles/base.png";
    gameMap.tilesetList[0].imageNames[1] = "Tiles/water.png";
    gameMap.tilesetList[0].flags = ChipFlags({0, 0x100, 0, 0x10});  // chip 1 priority 1, chip 3 priority 2
    Load(record, gameMap.tilesetList[0].flags);
    gameMap.tilesetList[0].imageNames[0] = "Tiles/base.png";
    // Reload takes its names from these map fields. Slot 0 of the autotile names answers to cell
    // values from 200000, slot 1 to those from 300000.
    gameMap.baseImageName = "Tiles/base.png";
    gameMap.autotileImageNames[0] = "Tiles/water.png";
    gameSystem.zoomSpanMode = 0;
    graphics = TilesetGraphics();
    graphics.Reload();
    // Made with an alpha channel: a pixel that nothing was drawn on reads as 0 after the clear,
    // not as opaque black.
    target = DxImageMakeScreen(64, 48, 1);
    DxScreenSetDrawTarget(target);
    DxScreenClear();
  }
  void TearDown() override {
    // The target must stop being the current one before its handle is deleted.
    DxScreenSetDrawTarget(-2);
    DxHandleDelete(target);
    EndWorld();
    // The hook is global; left set, it would throw into whichever later test ends the program.
    dataProgramExitHook = nullptr;
  }
  uint32_t Pixel(int x, int y) { return PixelOf(target, x, y); }
  // Layer reached so far on a tile. The table is row-major with kTable entries to a row, and the
  // span's offsets turn a tile position into a table position, so it is read with the span of the
  // latest draw.
  int Drawn(int col, int row) {
    const auto& s = graphics.VisibleSpan();
    return graphics.drawnLayer[static_cast<size_t>((row + s.rowOffset) * TilesetGraphics::kTable + col + s.colOffset)];
  }

  TilesetGraphics graphics;
  int target = -1;
};

TEST_F(TileRenderer, PriorityPassesDrawEachLayerOnceInOrder) {
  SetTile(0, 1, 1, Chip(0));
  SetTile(1, 1, 1, Chip(1));  // priority 1
  // By its own priority this chip could go in pass 0, but the priority-1 chip below would then be
  // painted over it. The cell therefore stops at layer 0, and pass 1 draws layers 1 and 2 in
  // order.
  SetTile(2, 1, 1, Chip(2));  // priority 0 above it
  SetTile(0, 2, 1, Chip(4));
  SetTile(2, 2, 1, Chip(3));  // priority 2
  graphics.InvalidateSpan();
  graphics.DrawLayer(0, 0);
  EXPECT_EQ(Drawn(1, 1), 0) << "pass 0 stops below the priority-1 chip";
  EXPECT_EQ(Drawn(2, 1), 0);
  graphics.DrawLayer(1, 1);
  EXPECT_EQ(Drawn(1, 1), 2) << "pass 1 draws layers 1 and 2 of its row";
  EXPECT_EQ(Drawn(2, 1), 0) << "the priority-2 chip waits for pass 2";
  EXPECT_EQ(Pixel(T + 3, T + 3), ChipColour(2));
  // The second argument is not simply the tile row: the priority-1 chip on row 1 came with (1, 1),
  // the priority-2 chip on the same row comes with (2, 0).
  graphics.DrawLayer(2, 0);
  EXPECT_EQ(Drawn(2, 1), 2);
  EXPECT_EQ(Pixel(2 * T + 3, T + 3), ChipColour(3));
  EXPECT_TRUE(reports.empty());
}

// A shake offset at the int range's ends (a saved shake) moves the tiles off the screen, not around.
TEST_F(TileRenderer, AShakeAtTheIntRangesEndsShowsNoTiles) {
  SetTile(0, 1, 1, Chip(2));
  for (int shake : {INT_MAX, INT_MIN}) {
    gameMap.shakeOffsetX = gameMap.shakeOffsetY = shake;
    // The scroll has the opposite sign to the shake, so that shake minus scroll passes the int
    // range at either end: INT_MAX + 5 or INT_MIN - 5.
    graphics.drawScrollX = shake > 0 ? -5 : 5;
    graphics.drawScrollY = 0;
    graphics.InvalidateSpan();
    DxScreenClear();
    graphics.DrawLayer(0, 0);
    EXPECT_NE(Pixel(T + 3, T + 3), ChipColour(2)) << shake;
  }
  gameMap.shakeOffsetX = gameMap.shakeOffsetY = 0;
}

TEST_F(TileRenderer, ACacheClearedUnderTheSameTilesetIsLoadedAgain) {
  // The title point, the reset key and a loaded save empty the cache while the tileset stays.
  SetTile(0, 1, 1, Chip(2));
  SetTile(0, 0, 0, 2 * 100000 + 4444);
  DrawTilePasses(graphics);
  imageCache.Clear();
  // Without this clear, the pixels of the first drawing would satisfy the checks even if nothing
  // were loaded again.
  DxScreenClear();
  DrawTilePasses(graphics);
  EXPECT_EQ(Pixel(T + 3, T + 3), ChipColour(2));
  EXPECT_EQ(Pixel(2, 2), BlockColour(0, 4));
}

TEST_F(TileRenderer, AutotileQuartersTakeTheBlocksOfTheirPatterns) {
  // Autotile 2 (the water), digits 0 1 2 4.
  SetTile(0, 0, 0, 2 * 100000 + 124);
  gameMap.frameCounter = 20;  // frame 1
  DrawTilePasses(graphics);
  EXPECT_EQ(Pixel(2, 2), BlockColour(1, 0)) << "top-left: pattern 0";
  EXPECT_EQ(Pixel(T / 2 + 2, 2), BlockColour(1, 1)) << "top-right: pattern 1";
  EXPECT_EQ(Pixel(2, T / 2 + 2), BlockColour(1, 2));
  EXPECT_EQ(Pixel(T / 2 + 2, T / 2 + 2), BlockColour(1, 4)) << "bottom-right: the fifth block";
  gameMap.frameCounter = 60;  // 60 / 20 = 3, 3 mod 3 frames = frame 0
  DrawTilePasses(graphics);
  EXPECT_EQ(Pixel(2, 2), BlockColour(0, 0));
  // The frame is 0 here. Kind 0 adds 1 to each digit: 0124 gives 1235, and the bottom-right
  // quarter alone gives 4 + 1 = 5. Kind 1 is the frame counted from 1, kind 2 the number of
  // frames. Kind 3 numbers half-tile cells, six to a row: pattern 4, lower half, is row 9, so 9 *
  // 6 + 1 + 1 = 56; the whole tile, with its mixed patterns, gives -1.
  struct Case {
    int kind, x, y;
    bool quarters;
    int expected;
  } cases[] = {{0, 0, 0, false, 124 + 1111}, {0, 1, 1, true, 5}, {1, 0, 0, false, 1}, {2, 0, 0, false, 3},
               {3, 1, 1, true, (2 * 4 + 1) * 6 + 1 + 1}, {3, 0, 0, false, -1}, {4, 0, 0, false, 60}, {5, 0, 0, false, 1}};
  for (const auto& c : cases) EXPECT_EQ(graphics.GetTilePiece(c.kind, 1, c.x, c.y, 0, c.quarters), c.expected) << c.kind;
}

TEST_F(TileRenderer, BadImagesAreReportedAndDrawingGoesOn) {
  // Half a tile wide, so it holds no whole frame; a frame number taken modulo its frame count
  // would divide by zero.
  WriteImage("Tiles/narrow.png", T / 2, 5 * T, [](int, int) { return 0xFFFFFFFFu; });
  WriteImage("Tiles/wide.png", 5 * T, T, [](int, int) { return 0xFF00FF00u; });
  gameMap.baseImageName = "Tiles/wide.png";
  gameMap.autotileImageNames[1] = "Tiles/narrow.png";
  graphics.Reload();
  EXPECT_EQ(reports.size(), 2u) << "the base width and the small autotile";
  SetTile(0, 0, 0, 3 * 100000);
  DrawTilePasses(graphics);
  EXPECT_EQ(Pixel(2, 2), 0u) << "an autotile without frames draws nothing";
}

TEST_F(TileRenderer, SpansUnderZoomStayInsideTheTable) {
  gameSystem.zoomSpanMode = 1;
  gameMap.zoomPercent = 50;
  gameMap.zoomCentreX = 32;
  gameMap.zoomCentreY = 24;
  graphics.InvalidateSpan();
  const auto span = graphics.VisibleSpan();
  EXPECT_LE(span.endCol - span.firstCol, 150);
  // At 10 percent the view covers ten times the tiles each way, and centres this near the int
  // limit of 2147483647 overflow if scaled up in plain int.
  gameMap.zoomPercent = 10;
  gameMap.zoomCentreX = 2000000000;
  gameMap.zoomCentreY = -2000000000;
  DrawTilePasses(graphics);  // no crash, nothing drawn outside the table
  const auto wide = graphics.VisibleSpan();
  EXPECT_LE(wide.endCol - wide.firstCol, 150);
}

TEST_F(TileRenderer, ANegativeTileIdOnScreenEndsTheProgram) {
  // The hook has to throw: if it returned, control would go back to the code that had just given
  // up on the tile. The report is made before the exit, so it can still be checked afterwards.
  dataProgramExitHook = [](int code) {
    EXPECT_EQ(code, 1);
    throw ExitCalled();
  };
  SetTile(1, 2, 2, -5);
  EXPECT_THROW(DrawTilePasses(graphics), ExitCalled);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0][2].find("-5"), std::string::npos);
}

// Command 124: the tile-piece sub-queries (11 to 16) of the water at tile (1, 1), at the tile and at
// its bottom-right quarter (half-tile position 3, 3), and the sprite sub-queries (18 to 20) of the
// running event, whose sheet has 3 x 4 cells.
TEST_F(TileRenderer, QueriesOfTheSecondVariableCommand) {
  frameCalls = FrameCalls();
  tilePieceQuery = nullptr;
  characterSpriteQuery = nullptr;
  MapInstall();
  gameBasicInfo.settingBytes[1] = 4;
  gameBasicInfo.settingBytes[7] = 3;
  WriteImage("Chara/a.png", 3 * 16, 4 * 24, [](int, int) { return 0xFF808080u; });
  // Frame 1 is shown here, so sub-query 12 gives 2, and the bottom-right quarter moves two
  // half-tiles right of its frame 0 cell: 9 * 6 + 2 + 1 + 1 = 58.
  struct Case {
    int sub;
    bool precise;
    int x, y, expected;
  } cases[] = {
      {11, false, 1, 1, 124 + 1111}, {11, true, 3, 3, 4 + 1}, {12, false, 1, 1, 2},  {13, false, 1, 1, 3},
      {14, false, 1, 1, -1},         {14, true, 3, 3, (2 * 4 + 1) * 6 + 2 * 1 + 1 + 1},     {15, false, 1, 1, 60},
      {16, false, 1, 1, 1},          {11, false, 0, 0, -1},  // no autotile there
  };
  Program p;
  int n = 1;
  // Each query writes to the next variable from 1 up, and the checks below read them back in the
  // same order. Tile queries pack the sub-query from bit 16 and the precise flag as 32; sprite
  // queries pass it as the last argument, after -1 for the running event.
  for (const Case& c : cases) p.Op({124, V + n++, 2 << 12 | (c.precise ? 32 : 0) | c.sub << 16, c.x, c.y});
  for (int sub = 18; sub <= 20; ++sub) p.Op({124, V + n++, 1 << 12, -1, sub});
  p.End();
  MapFileRecord record = Blank(4, 3);
  record.layers[0][1][1] = 2 * 100000 + 124;
  Load(record, gameMap.tilesetList[0].flags, {}, {MakeEvent(0, 2, 2, "Chara/a.png", 0x03, 0, 0, p.list)});
  gameMap.baseImageName = "Tiles/base.png";
  gameMap.autotileImageNames[0] = "Tiles/water.png";
  // The installed queries answer from this global renderer, not from the fixture's own, so it is
  // the one that must be reset and drawn.
  tilesetGraphics = TilesetGraphics();
  gamePlayer.SetGraphic("");
  // Sub-queries 18 to 20 read the event's sprite, so sprites are made after Load has replaced the
  // event list and before the event runs.
  MapRebuildSprites();
  gameMap.frameCounter = 20;  // frame 1 of 3
  tilesetGraphics.InvalidateSpan();
  tilesetGraphics.DrawLayer(0, 0);
  gameMap.events[0].startRequest = 1;
  gameSystem.mainRunner.Init(true);
  RunUntilIdle();
  n = 1;
  for (const Case& c : cases) EXPECT_EQ(Var(n++), c.expected) << c.sub << (c.precise ? " precise" : "");
  EXPECT_EQ(Var(n++), 3) << "cells per row";
  EXPECT_EQ(Var(n++), 4) << "rows";
  EXPECT_EQ(Var(n++), 1) << "the cell shown: row 0 (facing down), the page's pattern 0";
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0][0] + " / " + reports[0][1] + " / " + reports[0][2]);
  frameCalls = FrameCalls();
  tilePieceQuery = nullptr;
  characterSpriteQuery = nullptr;
  // The map is emptied before the rebuild, so that no sprite stays tied to this test's event.
  gameMap = Game_Map();
  MapRebuildSprites();
}

}  // namespace
