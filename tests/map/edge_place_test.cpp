// Characters placed at the map's edges and off it (tile -1, the last half column and row, far
// negative places): every reader of a place takes them without reading outside a table — frames
// with the character moving and touched, drawing, the position queries and a save's round trip.
// Run under the sanitizer build, where a read outside a layer or a list fails the test.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/frame_hooks.h"
#include "data/save_stream.h"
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

}  // namespace
