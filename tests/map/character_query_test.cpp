// Command 124's character and position queries on a real map.
#include <gtest/gtest.h>

#include "map_world.h"

using namespace mapworld;

namespace {

// Each test starts from a fresh 10 x 8 map with event 4 at (3, 5), event 6 at (8, 1) and the
// player at (1, 1). The expected values in the tables below follow from these places, so moving
// anything here changes them.
class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    gameBasicInfo.utf8 = 1;  // flag indexes of current data are not converted
    std::vector<uint8_t> tags(40, 0);
    // Chip n answers as tile 32 + n in the position queries (33 for chip 1), so entry 34 is the
    // tag of chip 2, which sub 9 reads back at (5, 5).
    tags[32 + 2] = 9;
    MapEventDef walker = MakeEvent(4, 3, 5, "npc.png");
    // The three options come back through different subs: 7 as sub 8, 2 as sub 14 and 3 as sub 15.
    walker.pages[0].pageOptions = {7, 2, 3};
    walker.pages[0].conditions.trigger = 3;
    // Chip 1 blocks with 0x0F. Chip 2 has 0x10 and 0x40 set, which sub 18 answers as 1 + 8.
    Load(Blank(10, 8), ChipFlags({0, 0x0F, 0x10 | 0x40}), tags, {walker, MakeEvent(6, 8, 1)});
    SetTile(0, 2, 2, Chip(1));
    SetTile(1, 5, 5, Chip(2));
    gamePlayer.PlaceAt(1, 1, false);
  }
  // The asking event is fixed at 4, which is why a character of -1 gives the same tile, (3, 5), as
  // event 4.
  static int Query(int kind, int a, int b, int sub = 0, bool precise = false) {
    return CharacterQuery(4, kind, a, b, sub, precise);
  }
};

TEST_F(Queries, CharacterTable) {
  struct Case {
    int who, sub, expected;
    const char* what;
  } cases[] = {
      {-1, 0, 3, "x in tiles of this event"},      {-1, 1, 5, "y in tiles"},
      {4, 2, 6, "x in half tiles"},                {4, 3, 10, "y in half tiles"},
      {4, 5, 2, "direction"},                      {4, 8, 7, "shadow from the page options"},
      {4, 10, 4, "id"},                            {4, 11, 1, "on screen"},
      {4, 12, 1, "applied page + 1"},              {4, 13, 3, "trigger"},
      {4, 14, 2, "horizontal range"},              {4, 15, 3, "vertical range"},
      {4, 16, 1, "pattern shown"},                 {4, 17, 0, "not moving"},
      {4, 18, 0, "no sprite yet"},                 {4, 23, 0, "past the table"},
      {-2, 0, 1, "the player"},                    {-2, 12, 0, "the player has no page"},
      {-3, 10, -3, "follower 1"},                  {99, 0, -1, "no such event"},
      {-8, 0, -1, "no such follower"},
  };
  for (const auto& c : cases) EXPECT_EQ(Query(1, c.who, c.sub), c.expected) << c.what;
  // The step starts a glide, so sub 17 turns from the 0 of the table to 1.
  gameMap.events[0].StepRight(true);
  EXPECT_EQ(Query(1, 4, 17), 1) << "moving";
  // An erased map event answers only its id from version 321 on.
  gameMap.events[1].erased = 1;
  dataVersion = 321;
  EXPECT_EQ(Query(1, 6, 10), 6);
  EXPECT_EQ(Query(1, 6, 0), -1);
  // One version earlier the erased event still gives its column, 8.
  dataVersion = 320;
  EXPECT_EQ(Query(1, 6, 0), 8);
}

// Only (2, 2) on layer 0 and (5, 5) on layer 1 hold a chip. Tile (3, 5) is bare, so the 1 that sub
// 3 gives there comes from the event standing on it.
TEST_F(Queries, PositionTable) {
  struct Case {
    int x, y, sub;
    bool precise;
    int expected;
    const char* what;
  } cases[] = {
      {3, 5, 1, false, 4, "the event standing there"},
      {6, 10, 1, true, 4, "the same in half tiles"},
      {4, 4, 1, false, -1, "nobody"},
      {2, 2, 2, false, 1, "solid"},
      {3, 3, 2, false, 0, "free"},
      {3, 5, 3, false, 1, "free but occupied"},
      {2, 2, 4, false, 33, "top non-empty layer: chip 1"},
      {5, 5, 4, false, 34, "chip 2 on layer 1"},
      {5, 5, 6, false, 34, "layer 1"},
      {5, 5, 5, false, 0, "layer 0: the empty tile"},
      {5, 5, 7, false, 0, "layer 2 empty"},
      {5, 5, 9, false, 9, "tag of layer 1"},
      {5, 5, 18, false, 1 + 8, "flags of layer 1: priority chip and bush"},
      {5, 5, 11, false, -1, "no autotile"},
      {5, 5, 20, false, 0, "past the table"},
  };
  for (const auto& c : cases) EXPECT_EQ(Query(2, c.x, c.y, c.sub, c.precise), c.expected) << c.what;
  // The table must leave no report behind, or the count after the two queries below would not be
  // theirs alone.
  EXPECT_TRUE(reports.empty());
  testPlay = 1;
  // Column 100 is past the map's 10 columns. The query runs twice because a repeated report would
  // make the count 2.
  Query(2, 100, 2, 2);
  Query(2, 100, 2, 2);
  EXPECT_EQ(reports.size(), 1u) << "an outside position is reported once";
}

TEST_F(Queries, SystemQueriesOfTheMap) {
  EXPECT_EQ(Query(3, 0, 0), 1) << "map id";
  // Items 15 and 16 are the width and height given to Blank in SetUp.
  EXPECT_EQ(Query(3, 15, 0), 10);
  EXPECT_EQ(Query(3, 16, 0), 8);
  EXPECT_EQ(Query(3, 25, 0), 0) << "tileset number";
  EXPECT_EQ(Query(3, 26, 0), 2) << "live events";
}

}  // namespace
