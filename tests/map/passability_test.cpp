/*
 * Checks where a character can stand or step on a small map whose chips each carry one kind of
 * flag. Positions are in half tiles, so tile (2, 2) covers columns and rows 4 and 5, and a
 * character at (x, y) has its feet in cells (x, y + 1) and (x + 1, y + 1). Tests load a blank map
 * with the fixture flags, place chips with SetTile and query gameMap; the last ones use empty or
 * inconsistent maps and a tileset number outside the list.
 */
#include <gtest/gtest.h>

#include "map_world.h"

using namespace mapworld;

namespace {

class Passability : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
};

// Chips of the fixture tileset, by number.
enum { kFree = 0, kSolid = 1, kBelow = 2, kBottomClosed = 3, kTopLeftQuarter = 4, kOver = 5, kCounter = 6,
       kTagged = 7, kWallAbove = 8 };

std::vector<int32_t> FixtureFlags() {
  // The order must follow the enum, since chip c takes entry c here and flag index 32 + c in the
  // map. Low bits close edges (0x01 the bottom, 0x0F every side), but together with 0x20 they
  // stand for quarters, 0x08 being the top left. 0x200 passes the decision to the layer below.
  return ChipFlags({0, 0x0F, 0x200, 0x01, 0x20 | 0x08, 0x10, 0x80, 0, 0x10 | 0x200});
}

// With the feet one row under y, y = 3 puts them in row 4, the top half of tile (2, 2), and y = 4
// in row 5, its bottom half. That is why the closed bottom edge blocks half-tile steps at y = 4
// and not at y = 3, while a step of 2 is blocked at y = 3 as well.
TEST_F(Passability, OneTableOfCells) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 4>> tiles;  // layer, tile x, tile y, id
    int x, y, dir, step;
    bool expected;
  } cases[] = {
      {"fresh map: every cell passes", {}, 4, 4, 2, 1, true},
      {"layer 2 decides over a solid chip on layer 0", {{0, 2, 2, kSolid}, {2, 2, 2, kFree}}, 4, 3, 2, 1, true},
      {"0x200 on layer 2 looks below at the solid chip", {{0, 2, 2, kSolid}, {2, 2, 2, kBelow}}, 4, 3, 2, 1, false},
      {"the empty autotile on layer 2 looks below", {{1, 2, 2, kSolid}, {2, 2, 2, kEmpty}}, 4, 3, 2, 1, false},
      {"bottom edge closed, feet in the bottom half", {{0, 2, 2, kBottomClosed}}, 4, 4, 2, 1, false},
      {"bottom edge closed, feet in the top half", {{0, 2, 2, kBottomClosed}}, 4, 3, 2, 1, true},
      {"bottom edge closed, whole-tile steps", {{0, 2, 2, kBottomClosed}}, 4, 3, 2, 2, false},
      {"quarter mode: left foot on the blocked quarter", {{0, 2, 2, kTopLeftQuarter}}, 4, 3, 4, 1, false},
      {"quarter mode: feet in the bottom quarters", {{0, 2, 2, kTopLeftQuarter}}, 4, 4, 4, 1, true},
      {"quarter mode: any quarter bit blocks whole-tile steps", {{0, 2, 2, kTopLeftQuarter}}, 4, 4, 4, 2, false},
      {"a flag index past the list is impassable", {{0, 2, 2, 500}}, 4, 3, 2, 1, false},
      {"the last column is outside the map", {}, 39, 4, 2, 1, false},
      {"above the top row is outside", {}, 4, -1, 2, 1, false},
  };
  for (const auto& c : cases) {
    // A fresh map for every case, because SetTile writes into the loaded layers and the chips
    // would pile up.
    Load(Blank(20, 15), FixtureFlags());
    for (const auto& t : c.tiles) SetTile(t[0], t[1], t[2], t[3]);
    EXPECT_EQ(gameMap.IsPassable(c.x, c.y, c.dir, c.step, false), c.expected) << c.what;
  }
}

TEST_F(Passability, LoopingBoundsAndTallCharacters) {
  Load(Blank(20, 15), FixtureFlags());
  // The map has columns 0 to 39, and a character at 39 also needs column 40. Once the map loops,
  // column 40 is column 0 again.
  EXPECT_FALSE(gameMap.IsInMap(39, 4, false));
  EXPECT_FALSE(gameMap.IsInMap(4, -1, false));
  EXPECT_TRUE(gameMap.IsInMap(4, -1, true)) << "a tall character's head may stand above the map";
  gameMap.loopX = true;
  EXPECT_TRUE(gameMap.IsInMap(39, 4, false));
  EXPECT_TRUE(gameMap.IsInMap(-7, 4, false));
  EXPECT_TRUE(gameMap.IsPassable(-1, 4, 2, 1, false)) << "the columns wrap";
}

TEST_F(Passability, CellQueriesOnOneFixture) {
  Load(Blank(20, 15), FixtureFlags(), [] {
    std::vector<uint8_t> tags(64, 0);
    // Tags use the same index as flags, 32 + chip, so the first 32 entries belong to the
    // autotiles.
    tags[32 + kTagged] = 7;
    tags[32 + kSolid] = 3;
    return tags;
  }());
  SetTile(0, 1, 1, kSolid);
  SetTile(2, 3, 1, kOver);
  SetTile(0, 3, 1, kFree);
  SetTile(0, 5, 1, kTopLeftQuarter);
  SetTile(0, 7, 2, kCounter);
  SetTile(0, 9, 1, kTagged);
  SetTile(2, 9, 1, kWallAbove);
  EXPECT_FALSE(gameMap.IsCellWalkable(2, 2)) << "solid";
  EXPECT_TRUE(gameMap.IsCellWalkable(6, 2)) << "a priority chip is looked through";
  EXPECT_FALSE(gameMap.IsCellWalkable(10, 2)) << "the blocked quarter";
  EXPECT_TRUE(gameMap.IsCellWalkable(11, 3)) << "a free quarter";
  EXPECT_FALSE(gameMap.IsCellWalkable(-1, 2)) << "outside";
  EXPECT_TRUE(gameMap.HasCounterNear(14, 3)) << "the counter is in the cell row below";
  EXPECT_FALSE(gameMap.HasCounterNear(20, 3));
  // The feet are in cells (18, 2) and (19, 2), both in tile (9, 1). Layer 2 holds a 0x200 chip
  // with tag 0 there, so the 7 has to come from layer 0.
  EXPECT_EQ(gameMap.GetTileTag(18, 1), 7) << "the tag below a 0x200 chip";
  // The feet cells (1, 2) and (2, 2) lie in tiles 0 and 1. The first has tag 0 and the second
  // holds the solid chip with tag 3.
  EXPECT_EQ(gameMap.GetTileTag(1, 1), 3) << "the larger tag of the two feet cells";
  EXPECT_EQ(gameMap.GetTileTag(4, 4), 0);
}

TEST_F(Passability, EmptyAndDegenerateMaps) {
  // No map: -1 everywhere, no division by a width of 0.
  EXPECT_EQ(gameMap.GetTileFlagIndex(3, 3, 0), -1);
  EXPECT_FALSE(gameMap.IsPassable(0, 0, 2, 1, false));
  Load(Blank(0, 5), FixtureFlags());
  EXPECT_EQ(gameMap.GetTileFlagIndex(0, 0, 0), -1);
  // Looping wraps columns by the map width, which is 0 here, so the width has to be tested before
  // the wrap.
  gameMap.loopX = true;
  EXPECT_FALSE(gameMap.IsPassable(0, 0, 2, 1, false));
  EXPECT_FALSE(gameMap.IsCellWalkable(0, 0));
  EXPECT_FALSE(gameMap.HasCounterNear(0, 0));
  // Layers shorter than the header (a save without tiles before its reload).
  Load(Blank(20, 15), FixtureFlags());
  // The header now says 30 columns while the layers hold 20. Cell 50 is tile 25, inside the
  // header's range but without a column to read.
  gameMap.mapFile.width = 30;
  EXPECT_EQ(gameMap.GetTileFlagIndex(50, 2, 0), -1);
  gameMap.tileFlags.clear();
  EXPECT_FALSE(gameMap.IsBushCell(2, 2)) << "no flags, no bush";
}

TEST_F(Passability, TilesetNumberOutsideTheListTakesTheFirst) {
  testPlay = 1;
  MapFileRecord r = Blank(5, 5);
  gameMap.tilesetList = {TilesetRecord()};
  gameMap.tilesetList[0].flags = ChipFlags({0x0F});
  r.tilesetId = 99;
  // Calls SetupFromRecord directly because Load() would put the tileset number back to 0. The 33
  // flags expected are the 32 autotile entries plus the one chip of tileset 0, and the report has
  // to name both the tileset, 99, and the map, 4.
  gameMap.SetupFromRecord(4, r);
  EXPECT_EQ(gameMap.tileFlags.size(), 33u);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0][0].find("99"), std::string::npos);
  EXPECT_NE(reports[0][0].find("4"), std::string::npos);
}

}  // namespace
