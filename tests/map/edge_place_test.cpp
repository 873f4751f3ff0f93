// Characters placed at the map's edges and off it (tile -1, the last half column and row, far
// negative places): every reader of a place takes them without reading outside a table — frames
// with the character moving and touched, drawing, the position queries and a save's round trip —
// and answers by the place as it is on an axis that does not loop: a character off the map blocks
// nothing at the other edge. Run under the sanitizer build, where a read outside a layer or a list
// fails the test.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/frame_hooks.h"
#include "core/input.h"
#include "data/save_stream.h"
#include "map/event_columns.h"
#include "map/character_sprite.h"
#include "map/map_install.h"
#include "map_draw_fixture.h"
#include "platform/graphics/kit_graphics.h"
#include "support/save_bytes.h"

using namespace mapworld;

namespace {

constexpr int T = 16, W = 10, H = 8;

class EdgePlace : public MapDrawTest {
 protected:
  void SetUp() override {
    StartWorld(T, W * T, H * T);
    gameBasicInfo.settingBytes[1] = 4;
    gameBasicInfo.settingBytes[7] = 3;
    gamePlayer = Game_Player();
    WriteImage("Chara/c.png", 48, 96, 0xFF20A040u);
    frameCalls = FrameCalls();
    characterSpriteQuery = nullptr;
    tilePieceQuery = nullptr;
    MapInstall();
    screen = DxImageMakeScreen(W * T, H * T, 0);
    DxScreenSetDrawTarget(screen);
  }
  void TearDown() override {
    frameCalls = FrameCalls();
    characterSpriteQuery = nullptr;
    tilePieceQuery = nullptr;
    DxScreenSetDrawTarget(-2);
    DxHandleDelete(screen);
    gameMap = Game_Map();
    MapRebuildSprites();
    EndWorld();
  }
  static int Query(int kind, int a, int b, int sub = 0, bool precise = false) {
    return CharacterQuery(2, kind, a, b, sub, precise);
  }
  void Draw() {
    DxScreenClear();
    frameCalls.drawMap();
  }
  int LitPixels() const {
    kit::Surface s = KitImageSurface(screen);
    int n = 0;
    for (int y = 0; y < H * T; ++y)
      for (int x = 0; x < W * T; ++x) n += (s.pixels[y * s.stride + x] & 0xFFFFFFu) != 0;
    return n;
  }

  int screen = -1;
};

TEST_F(EdgePlace, EveryReaderTakesThePlace) {
  struct Case {
    int x, y;
    bool half;
  } cases[] = {
      {-1, -1, false}, {-1, -1, true}, {2 * W - 1, 2 * H - 1, true}, {-2 * W - 1, -1, false},
      {INT_MIN, INT_MIN, false}, {INT_MIN, INT_MIN, true}, {W, H, false},  // the last one: past the edge, clamped
  };
  for (const bool loop : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << k.x << "," << k.y << (k.half ? " half" : " tiles") << (loop ? " looping" : ""));
      Load(Blank(W, H), ChipFlags({0, 0x0F, 0x40 | 0x80}), {},
           {MakeEvent(1, 4, 4, "Chara/c.png", 0x03, 0, 3), MakeEvent(2, 6, 6)});
      // Bush and counter chips along the edges, so that the flag readers look at real entries.
      for (int i = 0; i < W; ++i) SetTile(0, i, H - 1, Chip(2));
      for (int j = 0; j < H; ++j) SetTile(1, W - 1, j, Chip(1));
      gameMap.loopX = gameMap.loopY = loop;
      MapRebuildSprites();
      Game_Event& e = gameMap.events[0];
      e.PlaceAt(k.x, k.y, k.half);
      gamePlayer.SetGraphic("Chara/c.png");
      gamePlayer.PlaceAt(k.x, k.y, k.half);
      gamePlayer.ResetFollowers();
      for (auto& f : gamePlayer.followers) f.SetGraphic("Chara/c.png");
      const int x = e.x, y = e.y;

      // Drawn: at tile -1 on both axes of a map that does not loop nothing shows.
      Draw();
      if (k.x == -1 && !k.half) {
        if (loop) {
          EXPECT_GT(LitPixels(), 0) << "drawn across the seam";
        } else {
          EXPECT_EQ(LitPixels(), 0);
        }
      }

      // The queries read the place round the map, the remainder made non-negative.
      EXPECT_EQ(Query(1, 1, 2), (static_cast<int64_t>(x) + 2 * W) % (2 * W));
      EXPECT_EQ(Query(1, 1, 3), (static_cast<int64_t>(y) + 2 * H) % (2 * H));
      EXPECT_EQ(Query(1, 1, 0), (x / 2 + W) % W);
      EXPECT_EQ(Query(2, x, y, 1, true), 1) << "the event at its own place";
      EXPECT_FALSE(IsCellFreeOfEvents(x, y));

      // The player touching it: it starts.
      static const bool touch[5] = {false, false, false, true, true};
      EXPECT_TRUE(gamePlayer.CheckStartHere(touch));
      EXPECT_NE(e.startRequest, 0);
      e.ClearStartRequest();

      // A save's round trip keeps the place.
      std::vector<uint8_t> bytes = pyrel_test::SavedBytes([&] { gameMap.WriteSave(); });
      saveStream.BeginRead(std::move(bytes), kSaveVersion, true);
      Game_Map copy;
      ASSERT_TRUE(copy.ReadSave(false));
      EXPECT_EQ(copy.events[0].x, x);
      EXPECT_EQ(copy.events[0].y, y);

      // Frames with it and the party moving from there, every step and query answered.
      const int dirs[] = {4, 8, 6, 2, 7, 3, 9, 1};
      for (int frame = 0; frame < 8; ++frame) {
        const int d = dirs[frame];
        for (int c = 1; c <= 9; ++c) (void)e.CanMove(e.x, e.y, c);
        e.StepToward(d, true);
        gamePlayer.TouchStep(10 - d, true);
        gamePlayer.CheckStartFront(touch);
        gameMap.Update();
        gamePlayer.Update(false, true);
        Draw();
        for (int sub = 0; sub <= 23; ++sub)
          for (const int who : {1, -2, -3}) (void)Query(1, who, sub);
        for (int sub = 0; sub <= 19; ++sub) {
          (void)Query(2, e.x, e.y, sub, true);
          (void)Query(2, e.x / 2, e.y / 2, sub, false);
        }
        (void)e.GetTileTag();
        (void)IsCellFreeOfEvents(e.x, e.y);
      }
    }
  }
}

// On the report's 20 x 15 map: what a move's test, the free-cell query and the touch answer beside a
// character off the map or on an edge's half column. Round the map only on an axis that loops; on one
// that does not an off-map place blocks only what it overlaps (half tile 39 is beside a step into 38,
// half tile -1 beside a step into 0).
TEST_F(EdgePlace, AnOffMapPlaceBlocksOnlyWhatItOverlaps) {
  constexpr int MW = 20, MH = 15;
  enum Axis { kX, kY, kInside };
  struct Case {
    const char* name;
    int x, y;
    bool half;              // the blocker's place
    int fromX, fromY, dir;  // a step of two half tiles toward the cell beside it
    int qx, qy;
    bool qHalf;             // the free-cell query's cell
    Axis axis;              // the axis whose looping makes it block; kInside: it always blocks
  } cases[] = {
      {"tile (-1, 5): the last column of its row", -1, 5, false, 36, 10, 6, 19, 5, false, kX},
      {"half tile (39, 20): column 0 of its row", 39, 20, true, 2, 20, 4, 0, 10, false, kX},
      {"tile (19, -1): the bottom row", 19, -1, false, 38, 26, 2, 19, 14, false, kY},
      {"half tile (39, 20): the step into half tile 38", 39, 20, true, 36, 20, 6, 39, 20, true, kInside},
      {"half tile (-1, 20): the step into half tile 0", -1, 20, true, 2, 20, 4, 0, 20, true, kInside},
  };
  static const bool touch[5] = {false, false, false, true, true};
  for (const int loops : {0, 1, 2, 3}) {
    const bool loopX = (loops & 1) != 0, loopY = (loops & 2) != 0;
    for (const Case& k : cases) {
      const bool blocked = k.axis == kInside || (k.axis == kX ? loopX : loopY);
      for (const bool playerBlocks : {false, true}) {
        SCOPED_TRACE(::testing::Message() << k.name << (playerBlocks ? ", the player" : ", an event") << " there"
                                          << (loopX ? ", looping across" : "") << (loopY ? ", looping down" : ""));
        Load(Blank(MW, MH), ChipFlags({}), {},
             {MakeEvent(1, 0, 0, "Chara/c.png", 0x03, 0, 3), MakeEvent(2, 5, 5, "Chara/c.png")});
        gameMap.loopX = loopX;
        gameMap.loopY = loopY;
        Game_Event &blocker = gameMap.events[0], &mover = gameMap.events[1];
        for (Game_Character* c : {static_cast<Game_Character*>(&blocker), static_cast<Game_Character*>(&mover),
                                  static_cast<Game_Character*>(&gamePlayer)}) {
          c->stepSize = 2;
          c->tall = 0;
          c->passThrough = 0;
        }
        gamePlayer.SetGraphic("Chara/c.png");
        if (playerBlocks) {
          blocker.passThrough = 1;
          gamePlayer.PlaceAt(k.x, k.y, k.half);
        } else {
          blocker.PlaceAt(k.x, k.y, k.half);
          gamePlayer.PlaceAt(10, 4, true);
        }
        for (const bool scan : {false, true}) {
          mapEventScanOnly = scan;
          EXPECT_EQ(mover.CanMove(k.fromX, k.fromY, k.dir), !blocked) << "an event's step" << (scan ? ", scanned" : "");
          if (!playerBlocks) {
            EXPECT_EQ(gamePlayer.CanMove(k.fromX, k.fromY, k.dir), !blocked) << "the player's step" << (scan ? ", scanned" : "");
          }
          mapEventScanOnly = false;
        }
        if (playerBlocks) continue;
        EXPECT_EQ(Query(2, k.qx, k.qy, 3, k.qHalf), blocked ? 1 : 0) << "impassable or occupied";
        // The player stepping into the cell beside it: a touch event off the map is not touched (the
        // reach compares places as they are, looping or not).
        if (k.axis != kInside) {
          gamePlayer.PlaceAt(k.fromX, k.fromY, true);
          gamePlayer.TouchStep(k.dir, true);
          EXPECT_FALSE(gamePlayer.CheckStartHere(touch));
          EXPECT_EQ(blocker.startRequest, 0) << "touched";
        }
      }
    }
  }
}

// The report's walk: the player holding right along the row of an event at tile (-1, 5) reaches half
// tile 38, the last place of the row, on a map that does not loop; round a looping map the event
// stands at 38 and the player stops at 36.
TEST_F(EdgePlace, ThePlayerWalksToTheLastColumnPastAnEventOffTheMap) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "not looping");
    Load(Blank(20, 15), ChipFlags({}), {}, {MakeEvent(1, -1, 5, "Chara/c.png")});
    gameMap.loopX = gameMap.loopY = loop;
    gameBasicInfo.settingBytes[2] = 4;
    InputReset();
    gamePlayer.SetGraphic("Chara/c.png");
    gamePlayer.stepSize = 2;
    gamePlayer.tall = 0;
    gamePlayer.PlaceAt(17, 5, false);
    ASSERT_EQ(gameMap.events[0].x, -2);
    inputState.dir4 = 6;
    for (int frame = 0; frame < 120; ++frame) {
      gameMap.Update();
      gamePlayer.Update(false, true);
      gamePlayer.Update(true, false);
    }
    inputState.dir4 = 0;
    EXPECT_EQ(gamePlayer.x, loop ? 36 : 38);
    EXPECT_EQ(gamePlayer.y, 10);
  }
}

}  // namespace
