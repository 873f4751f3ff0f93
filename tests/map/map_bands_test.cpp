// The whole map drawing (panorama, three tile passes with the characters among them, fog) gives the
// same bytes whatever the compositor's band count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame_hooks.h"
#include "map/map_install.h"
#include "map_draw_fixture.h"
#include "media/images/image_cache.h"
#include "platform/graphics/gfx_bands.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"

using namespace mapworld;

namespace {

constexpr int T = 16;

// The fixture puts the world, the draw hooks and the render target in place, and Frame turns one
// map drawing into a plain pixel list that can be compared. The test body must create target
// before its first Frame call.
class MapBands : public MapDrawTest {
 protected:
  void SetUp() override {
    StartWorld(T, 7 * T + 5, 5 * T + 3);  // band boundaries fall inside tiles
    gameBasicInfo.settingBytes[5] = 1;
    gameBasicInfo.settingBytes[7] = 3;
  }
  void TearDown() override {
    KitDrawSetThreadCount(0);
    softMode = 0;
    // Drawing moves off the test's image before that image is deleted. The id is still -1 if the
    // test stopped before creating it.
    DxScreenSetDrawTarget(-2);
    if (target > 0) DxHandleDelete(target);
    EndWorld();
    // The hooks are globals, so they are emptied here to keep a later test from calling into this
    // map.
    frameCalls = FrameCalls();
    characterSpriteQuery = nullptr;
    tilePieceQuery = nullptr;
  }
  std::vector<uint32_t> Frame(int threads) {
    KitDrawSetThreadCount(threads);
    DxScreenSetDrawTarget(target);
    DxScreenClear();
    frameCalls.drawMap();
    // The pixels are read straight from memory below, so no band may still be waiting to be drawn.
    EXPECT_FALSE(gfx::BandsPending()) << "the map's batch ends with the map";
    kit::Surface s = KitImageSurface(target);
    std::vector<uint32_t> out;
    // Rows are copied one by one because the stride may exceed the width; the result is packed,
    // with pixel (x, y) at y * width + x.
    for (int y = 0; y < s.height; ++y) out.insert(out.end(), s.pixels + y * s.stride, s.pixels + y * s.stride + s.width);
    return out;
  }

  int target = -1;
};

// Colours are scaled by alpha with truncating division: alpha 128 and red 200 give 25600 / 255 =
// 100. Arguments must stay within 0 to 255, or a channel spills into its neighbour.
uint32_t Premul(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255); }

// A zoomed frame as well: its stretched chips, bush parts and panorama parts are cut from regions
// that are deleted before the batch draws them. In the software drawing mode the panorama blends as
// well, so no row starts afresh and a row drawn twice would show.
TEST_F(MapBands, EveryThreadCountDrawsTheSameFrame) {
  WriteImage("Tiles/base.png", 8 * T, 3 * T, [](int x, int y) {
    const int chip = y / T * 8 + x / T;
    // Chips from 8 on have a clear two-pixel left and top edge, so the layer beneath shows through
    // there.
    if (chip >= 8 && (x % T < 2 || y % T < 2)) return 0u;
    return Premul(255, static_cast<uint32_t>(20 + chip * 9), static_cast<uint32_t>(x * 3 % 256), static_cast<uint32_t>(y * 5 % 256));
  });
  WriteImage("Tiles/water.png", 3 * T, 5 * T, [](int x, int y) {
    return Premul(x % 5 == 0 ? 128 : 255, 30, static_cast<uint32_t>(x * 5), static_cast<uint32_t>(100 + y));
  });
  WriteImage("Chara/w.png", 6 * 16, 4 * 24, [](int x, int y) {
    const int cx = x % 16, cy = y % 24;
    return cx >= 2 && cx < 14 && cy >= 4 ? Premul(cy == 4 ? 128 : 255, static_cast<uint32_t>(100 + x), 200, static_cast<uint32_t>(y * 2)) : 0u;
  });
  // An ellipse 8 pixels by 4 in half-axes, in black at alpha 0x60; black needs no premultiplying.
  WriteImage("Chara/shadow.png", 6 * 16, 4 * 8, [](int x, int y) { return (x % 16 - 8) * (x % 16 - 8) + (y % 8 - 4) * (y % 8 - 4) * 4 < 64 ? 0x60000000u : 0u; });
  WriteImage("Picture/sky.png", 160, 120, [](int x, int y) { return Premul(255, static_cast<uint32_t>(x), static_cast<uint32_t>(y * 2), 90); });
  WriteImage("Picture/fog.png", 160, 120, [](int x, int y) { return Premul(static_cast<uint32_t>(40 + (x * 7 + y * 3) % 200), 240, 240, 250); });
  systemDatabase.types[9].rows[0].strings[0] = "Chara/shadow.png";

  MapFileRecord record = Blank(12, 9);
  std::vector<MapEventDef> events;
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 9; ++y) {
      // The last four digits and the thousands step each stay within 0 to 4. Cell (1, 2) gives
      // 1876 % 5 = 1, then 3, 1 and 2, so 201312.
      record.layers[0][static_cast<size_t>(x)][static_cast<size_t>(y)] = 200000 + (x * 1234 + y * 321) % 5 * 1000 + (x + y) % 5 * 100 + x % 5 * 10 + y % 5;
      // The condition holds only for even x, so just chips 8 and 10 appear.
      if ((x + 2 * y) % 4 == 0) record.layers[1][static_cast<size_t>(x)][static_cast<size_t>(y)] = Chip(8 + x % 4);
      // Only cells (1, 3), (3, 1), (9, 7) and (11, 3) pass, with chips 17 and 19.
      if ((x * y) % 10 == 3) record.layers[2][static_cast<size_t>(x)][static_cast<size_t>(y)] = Chip(16 + y % 4);
    }
  for (int i = 0; i < 30; ++i) {
    // The positions repeat only after 36 events, so these 30 stand on different cells.
    MapEventDef e = MakeEvent(i, i * 5 % 12, i * 7 % 9, "Chara/w.png");
    e.pages[0].opacity = static_cast<uint8_t>(i % 10 < 3 ? 200 : 255);
    e.pages[0].direction = static_cast<uint8_t>(2 + 2 * (i % 4));
    // Events 3, 13 and 23 stand on chip 1, the one chip flagged 0x40 below. This must follow the
    // layer loop, which would otherwise overwrite it.
    if (i % 10 == 3) record.layers[1][static_cast<size_t>(e.x)][static_cast<size_t>(e.y)] = Chip(1);
    events.push_back(e);
  }
  TilesetRecord tileset;
  tileset.imageNames[0] = "Tiles/base.png";
  tileset.imageNames[1] = "Tiles/water.png";
  std::vector<int32_t> chips(24, 0);
  chips[1] = 0x40;
  for (int c = 8; c < 16; ++c) chips[static_cast<size_t>(c)] = 0x100;
  for (int c = 16; c < 24; ++c) chips[static_cast<size_t>(c)] = 0x10;
  tileset.flags = ChipFlags(chips);
  tileset.tags.assign(tileset.flags.size(), 0);
  record.events = events;
  gameMap.tilesetList = {tileset};
  gameMap.SetupFromRecord(1, record);
  // Tints and flashes go to events that kept full opacity, so each effect is drawn on its own.
  for (size_t i = 0; i < gameMap.events.size(); ++i) {
    if (i % 10 == 5) gameMap.events[i].StartColorTint(0 << 16 | 100 << 8 | 200, 10);
    if (i % 10 == 7) gameMap.events[i].StartFlash(255 << 16 | 200 << 8 | 100, 0, 10);
  }
  gamePlayer.SetGraphic("Chara/w.png");
  gamePlayer.PlaceAt(3, 2, false);
  softMode = 1;
  gameMap.scrollX = 4 * 21;
  gameMap.scrollY = 4 * 13;
  gameMap.frameCounter = 25;
  gameSystem.panoramaFile = "Picture/sky.png\n8\n4\n2";
  gameSystem.fogFile = "Picture/fog.png\n-8\n8\n1";
  gameSystem.fogOpacity = 128;
  // The reload requests must be set before backgroundsUpdate runs below, and that hook exists only
  // once MapInstall has filled the emptied table.
  runtimeState.panoramaReload = runtimeState.fogReload = true;
  frameCalls = FrameCalls();
  characterSpriteQuery = nullptr;
  tilePieceQuery = nullptr;
  MapInstall();
  frameCalls.backgroundsUpdate();
  target = DxImageMakeScreen(screenWidth, screenHeight, 0);

  for (int zoom : {100, 150}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    gameMap.zoomPercent = zoom;
    const auto one = Frame(1);
    // Counted after the first frame, so images loaded on first use are not mistaken for leaked
    // regions.
    const int images = DxImageGetCount();
    // Pixel (30, 20) must differ from opaque black; otherwise equally empty frames would pass the
    // comparison.
    EXPECT_NE(one[static_cast<size_t>(screenWidth * 20 + 30)], 0xFF000000u) << "the scene drew";
    for (int threads : {2, 3, 8}) EXPECT_EQ(Frame(threads), one) << threads << " threads";
    EXPECT_EQ(DxImageGetCount(), images) << "temporary regions are released";
  }
  for (const auto& r : reports) ADD_FAILURE() << r[0] << " / " << r[1] << " / " << r[2];
}

}  // namespace
