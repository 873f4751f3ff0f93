// The draw order of the map scene: bucket rows per tile size, the codes of the walk for a small
// fixture, wrapped tile rows on a looping map and a zoom centre far off the screen.
#include <gtest/gtest.h>

#include <vector>

#include "map/draw_order_buckets.h"
#include "core/runtime_state.h"
#include "map/tileset_graphics.h"
#include "map_world.h"

using namespace mapworld;

namespace {

class Buckets : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    tileSize = 16;
    screenWidth = 64;
    screenHeight = 48;
    gameSystem.zoomSpanMode = 0;
  }
  std::vector<int> Walk(int scrollY) {
    DrawOrderBuckets b;
    tilesetGraphics.InvalidateSpan();
    b.Fill();
    std::vector<int> codes;
    for (int guard = 0; guard < 100000; ++guard) {
      const int code = b.Next(scrollY);
      codes.push_back(code);
      if (code == DrawOrderBuckets::kEnd) break;
    }
    return codes;
  }
};

TEST_F(Buckets, RowUnitsPerTileSize) {
  struct Case {
    int tile, unit;
  } cases[] = {{16, 2}, {32, 4}, {40, 5}, {48, 4}};
  for (const Case& c : cases) EXPECT_EQ(DrawOrderBuckets::RowUnit(c.tile), c.unit) << c.tile;
}

// A 4 x 3 map on a screen of 4 x 3 tiles: event 0 normal on row 1, event 1 pass-through on row 2,
// event 2 always on top on row 0, event 3 normal on row 0; the player and its followers on row 2.
TEST_F(Buckets, CodesOfTheWalk) {
  Load(Blank(4, 3), ChipFlags({}), {},
       {MakeEvent(0, 1, 1), MakeEvent(1, 2, 2, "", 0x03 | 0x08), MakeEvent(2, 0, 0, "", 0x03 | 0x10), MakeEvent(3, 3, 0)});
  gamePlayer.PlaceAt(0, 2, false);
  gamePlayer.ResetFollowers();
  // Pass-through first; then the normal set with a tile row after the characters whose base line
  // lies on or above each row's bottom edge (the map is not taller than the screen, so two more
  // rows follow); then the event always on top.
  const std::vector<int> expected = {1,   -998, 3,   -1000, 0,     -1001, -15,   -14,   -13, -12,
                                     -11, -10,  -1002, -1003, -1004, -1005, 2, DrawOrderBuckets::kEnd};
  EXPECT_EQ(Walk(0), expected);
  // The party always on top moves to the last set, after the events there.
  gamePlayer.alwaysOnTop = 1;
  const std::vector<int> onTop = Walk(0);
  ASSERT_GE(onTop.size(), 8u);
  EXPECT_EQ(std::vector<int>(onTop.end() - 8, onTop.end()),
            (std::vector<int>{2, -15, -14, -13, -12, -11, -10, DrawOrderBuckets::kEnd}));
}

// On a vertically looping map the tile rows above the map wrap to its last rows; on a flat map
// they are dropped (-2, nothing drawn).
TEST_F(Buckets, TileRowsAboveTheMap) {
  Load(Blank(4, 6));
  gamePlayer.PlaceAt(0, 5, false);
  gamePlayer.ResetFollowers();
  auto tileRows = [&](int scrollY) {
    std::vector<int> rows;
    for (int code : Walk(scrollY))
      if (DrawOrderBuckets::IsTileRow(code)) rows.push_back(DrawOrderBuckets::TileRowOf(code));
    return rows;
  };
  const std::vector<int> flat = tileRows(0);
  ASSERT_FALSE(flat.empty());
  EXPECT_EQ(flat.front(), -2);
  EXPECT_EQ(flat[1], 0);
  gameMap.loopY = 1;
  const std::vector<int> looping = tileRows(0);
  EXPECT_EQ(looping.front(), 5) << "row -1 wraps to the last row";
  EXPECT_EQ(looping[1], 0);
}

// The zoom centre comes unbounded from the effect command: the buckets keep only the rows the walk
// can reach, and the walk ends; so it does at a zoom of 0.
TEST_F(Buckets, FarZoomCentre) {
  Load(Blank(4, 3), ChipFlags({}), {}, {MakeEvent(0, 1, 1)});
  gameSystem.zoomSpanMode = 1;
  for (int zoom : {10, 50, 150}) {
    gameMap.zoomPercent = zoom;
    gameMap.zoomCentreX = 2000000000;
    gameMap.zoomCentreY = 2000000000;
    EXPECT_EQ(Walk(0).back(), DrawOrderBuckets::kEnd) << zoom;
    gameMap.zoomCentreY = -2000000000;
    EXPECT_EQ(Walk(0).back(), DrawOrderBuckets::kEnd) << zoom;
  }
  // The image-list mode divides by the zoom: a zoom of 0 (which draws no tiles) is taken as 1.
  gameSystem.mapDrawMode = 1;
  gameMap.zoomPercent = 0;
  gameMap.zoomCentreX = gameMap.zoomCentreY = 32;
  EXPECT_EQ(Walk(0).back(), DrawOrderBuckets::kEnd);
  gameSystem.mapDrawMode = 0;
}

// Zoomed out on a vertically looping map the span starts rows above the screen: a character just
// above the screen's top stays there instead of wrapping to the bottom.
TEST_F(Buckets, CharactersWrapAgainstTheFirstRowOfTheSpan) {
  Load(Blank(4, 4));
  gameMap.loopY = 1;
  gameSystem.zoomSpanMode = 1;
  gameMap.zoomPercent = 50;
  gameMap.zoomCentreX = 32;
  gameMap.zoomCentreY = 24;
  gameMap.scrollY = 26 * 4;
  Game_Character c;
  c.PlaceAt(1, 0, false);
  EXPECT_EQ(c.GetDrawY(true), -10 + 64) << "before any span: wrapped below the top";
  tilesetGraphics.InvalidateSpan();
  EXPECT_EQ(tilesetGraphics.VisibleSpan().firstRow, -3);
  EXPECT_EQ(runtimeState.visibleFirstRow, -3);
  EXPECT_EQ(c.GetDrawY(true), -10);
}

}  // namespace
