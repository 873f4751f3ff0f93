// The demo's map through the real loaders: its events walk and change pages frame by frame, and a
// save of the map applies back onto the running game.
#include <gtest/gtest.h>

#include "data/game_database.h"
#include "data/save_stream.h"
#include "data/tileset.h"
#include "datawriter/demo_game.h"
#include "datawriter/demo_map.h"
#include "map/character_sprite.h"
#include "map/map_install.h"
#include "map/map_save_part.h"
#include "map/map_scene.h"
#include "media/images/image_cache.h"
#include "map_world.h"
#include "support/temp_dir.h"
#include "support/save_bytes.h"

using namespace mapworld;

namespace {

class DemoMap : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    std::string error;
    ASSERT_TRUE(DemoGameWrite(dir.path().string(), &error)) << error;
    dataFolder = dir.path().string() + "/Data/";
    dataPath = dataFolder;
    DatabaseLoadAll(false);
    DatabaseBuildNameMaps();
    ASSERT_TRUE(TilesetLoad(gameMap.tilesetList));
    gameMap.Setup(0);
    ASSERT_EQ(runtimeState.gameState, 1);
  }
  void TearDown() override {
    dataFolder = savedFolder;
    dataPath = savedPath;
    userDatabase = Game_Database();
    variableDatabase = Game_Database();
    systemDatabase = Game_Database();
  }
  Game_Event& Named(const std::string& name) { return *gameMap.FindEvent(gameMap.eventNameIndex.at(name)); }
  pyrel_test::TempDir dir;
  std::string savedFolder = dataFolder;
  std::string savedPath = dataPath;
};

TEST_F(DemoMap, EventsWalkAndFollowTheirVariable) {
  ASSERT_EQ(gameMap.events.size(), 15u) << "the sign, the door, the walker, the villager, the clock, the lamp, the guide, the key keeper, the music box, the seer, the lamplighter and four lamp posts";
  EXPECT_EQ(gameMap.GetWidth(), 20);
  EXPECT_FALSE(gameMap.IsPassable(4, 0, 8, 1, false)) << "the wall row at the top";
  gamePlayer.PlaceAt(9, 7, false);
  Game_Event& villager = Named("Villager");
  Game_Event& lamp = Named("Lamp");
  const int startX = villager.x, startY = villager.y;
  bool moved = false, lit = false, dark = false;
  for (int frame = 0; frame < 300; ++frame) {
    gameMap.Update();
    moved = moved || villager.x != startX || villager.y != startY;
    if (lamp.pageIndex == 1) lit = true;
    if (lit && lamp.pageIndex == 0) dark = true;
    ASSERT_GE(villager.y, 1) << "the walls hold it";
    ASSERT_LE(villager.y, 26);
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(lit && dark) << "the lamp's page followed the counter both ways";
  EXPECT_TRUE(reports.empty());
}

TEST_F(DemoMap, ASaveAppliesBackWithItsEvents) {
  Game_Event& villager = Named("Villager");
  villager.x = 6;
  villager.direction = 4;
  gameMap.scrollX = 44;
  std::vector<uint8_t> bytes = pyrel_test::SavedBytes([&] { gameMap.WriteSave(); });

  Game_Map detached;
  saveStream.BeginRead(bytes, kSaveVersion, true);
  ASSERT_TRUE(detached.ReadSave(false));
  saveStream.Release();
  // The running game has moved on; the load puts the saved state back.
  villager.x = 30;
  gameMap.scrollX = 0;
  MapApplyLoaded(detached);
  EXPECT_EQ(gameMap.scrollX, 44);
  EXPECT_EQ(Named("Villager").x, 6);
  EXPECT_EQ(Named("Villager").direction, 4);
  EXPECT_TRUE(reports.empty());
  // A save holding more events than the map now has: the three-line warning, play goes on.
  const size_t more = gameMap.events.size() + 1;
  detached.savedEventCount = static_cast<int>(more);
  detached.savedBlocks.resize(more, detached.savedBlocks[0]);
  MapApplyLoaded(detached);
  EXPECT_EQ(gameMap.events.size(), more);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！");
  EXPECT_EQ(reports[0][1], "安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。");
  EXPECT_EQ(reports[0][2], "このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります");
}

TEST_F(DemoMap, ReloadingTheTilesTakesTheFilesSizeWithThem) {
  const MapFileRecord file = gameMap.mapFile;
  // A save's stored size and tile-less layers, as a load leaves them until the next frame.
  gameMap.mapFile.width = 3;
  gameMap.mapFile.height = 2;
  for (auto& layer : gameMap.mapFile.layers) layer.assign(3, std::vector<int32_t>(2, 0));
  gameMap.ReloadTiles(0);
  EXPECT_EQ(gameMap.mapFile.width, file.width);
  EXPECT_EQ(gameMap.mapFile.height, file.height);
  EXPECT_EQ(gameMap.mapFile.layers, file.layers);
  EXPECT_EQ(runtimeState.gameState, 1);
}

}  // namespace

namespace {

TEST_F(DemoMap, TheTestPlayReloadSetsTheMapUpAgainKeepingTheScroll) {
  Game_Event& villager = Named("Villager");
  villager.x = 2;
  gameMap.scrollX = 36;
  gameMap.scrollY = 12;
  ReloadCommonEventsAndMap();
  EXPECT_EQ(gameMap.scrollX, 36);
  EXPECT_EQ(gameMap.scrollY, 12);
  EXPECT_EQ(Named("Villager").x, 24) << "the event is built afresh from the file";
  EXPECT_EQ(gameSystem.panoramaNumber, 0) << "cleared, then the demo map's own panorama set up again";
  EXPECT_GE(commonEventList.size(), 2u);
}

}  // namespace

namespace {

// A transfer within the map keeps the image cache and the sprites (the player still moves); a
// transfer to the second map empties the cache, and the sprites are rebuilt for the new events.
TEST_F(DemoMap, ATransferToAnotherMapEmptiesTheImageCache) {
  MapInstall();
  gameMap.Update();
  MapRebuildSprites();
  ASSERT_TRUE(imageCache.LoadDivided(1, 1, 0, "Picture/demo_sky.png"));
  ASSERT_GT(characterSpriteQuery(Named("Villager"), 18), 0);
  const CharacterSprite* villagerSprite = Named("Villager").sprite;
  runtimeState.startMapId = 0;
  runtimeState.startX = 18;
  runtimeState.startY = 14;
  MapScenePerformTransfer();
  EXPECT_EQ(imageCache.indexByName.count("Picture/demo_sky.png"), 1u);
  EXPECT_EQ(Named("Villager").sprite, villagerSprite) << "the same map keeps its sprites";
  EXPECT_EQ(gamePlayer.x, 18);
  runtimeState.startMapId = 1;
  MapScenePerformTransfer();
  ASSERT_EQ(gameMap.mapId, 1);
  EXPECT_EQ(imageCache.indexByName.count("Picture/demo_sky.png"), 0u);
  Game_Event& door = gameMap.events.at(0);
  ASSERT_NE(door.sprite, nullptr);
  EXPECT_EQ(door.sprite->character, &door);
  imageCache.Clear();
}

}  // namespace
