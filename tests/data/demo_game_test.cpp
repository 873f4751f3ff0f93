// The demo game's data loads through every reader.
#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "data/map_file.h"
#include "data/tileset.h"
#include "data_test_support.h"
#include "datawriter/demo_game.h"
#include "core/globals.h"
#include "support/temp_dir.h"

namespace {

using data_test::DataTest;

class DemoGameTest : public DataTest {
 protected:
  void TearDown() override {
    dataFolder = savedFolder;
    dataPath = savedPath;
    userDatabase = Game_Database();
    variableDatabase = Game_Database();
    systemDatabase = Game_Database();
    DataTest::TearDown();
  }
  std::string savedFolder = dataFolder;
  std::string savedPath = dataPath;
};

TEST_F(DemoGameTest, EveryFileLoads) {
  pyrel_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(DemoGameWrite(dir.path().string(), &error)) << error;
  dataFolder = dir.path().string() + "/Data/";
  dataPath = dataFolder;

  Game_BasicInfo info;
  ASSERT_TRUE(info.Load(dataFolder + "BasicData/Game.dat", true));
  EXPECT_EQ(info.GetText(0), "Pyrel Demo");
  EXPECT_EQ(info.GetDataVersion(), 300);

  ASSERT_TRUE(CommonEventLoad("BasicData/CommonEvent.dat"));
  CommonEventBuildNameIndex();
  EXPECT_EQ(commonEventNameIndex.at("Called"), 1);

  DatabaseLoadAll(false);
  DatabaseBuildNameMaps();
  EXPECT_EQ(systemDatabase.GetNumber(7, 0, 1), 9);
  const std::string mapFile = systemDatabase.GetString(0, 0, 0);
  EXPECT_EQ(mapFile, kDemoMapFile);
  EXPECT_EQ(userDatabase.GetString(0, 1, 0), "Stone");
  EXPECT_EQ(variableDatabase.GetNumber(0, 0, 1), 1);

  std::vector<TilesetRecord> tilesets;
  ASSERT_TRUE(TilesetLoad(tilesets));
  EXPECT_EQ(tilesets[0].flags[33], 0x0F);

  MapFileRecord map;
  ASSERT_TRUE(MapFileLoad(map, mapFile));
  EXPECT_EQ(map.width, 20);
  EXPECT_EQ(map.layers[0][3][14], 1);
  EXPECT_EQ(map.events.size(), 1u);
  EXPECT_TRUE(notices().boxes.empty());
  EXPECT_TRUE(notices().reports.empty());
}

}  // namespace
