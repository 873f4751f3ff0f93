// A whole run of a two-map game headless: the start map is set up at the first frame, and scripted
// arrow keys walk the player onto a door (a player-touch event with a transfer) to the other map and
// back through that map's door.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "data/event_command.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "data/map_file.h"
#include "data/tileset.h"
#include "datawriter/data_writer.h"
#include "events/interpreter/event_system.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/map_install.h"
#include "media/sound/game_sound.h"
#include "media/media_install.h"
#include "media/screen/screen_effects.h"
#include "media/text_game_link.h"
#include "media/screen/transition.h"
#include "platform/base/kit_clock.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "runtime/run_game.h"
#include "support/game_run_reset.h"
#include "support/temp_dir.h"

namespace {

constexpr int kDoorsPassed = 2000005;  // normal variable 5

void AddType(Game_Database& db, const std::vector<int>& kinds, int rows) {
  DbTypeContent content;
  DbTypeDef def;
  content.itemCodes.clear();
  def.itemNames.clear();
  def.itemDefaults.clear();
  int numbers = 0, strings = 0;
  for (int kind : kinds) {
    content.itemCodes.push_back(kind == 2 ? 2000 + strings++ : 1000 + numbers++);
    def.itemNames.push_back("item");
    def.itemDefaults.push_back(0);
  }
  def.itemTexts.assign(kinds.size(), std::string());
  def.itemTextLists.assign(kinds.size(), {});
  def.itemNumberLists.assign(kinds.size(), {});
  def.typeName = "Type " + std::to_string(db.types.size());
  def.dataNames.assign(static_cast<size_t>(rows), std::string());
  content.rows.assign(static_cast<size_t>(rows), DbDataRow());
  for (auto& row : content.rows) {
    row.numbers.assign(static_cast<size_t>(numbers), 0);
    row.strings.assign(static_cast<size_t>(strings), std::string());
  }
  db.types.push_back(content);
  db.definitions.push_back(def);
}

// A door at tile (x, y): no graphic, started by the player's touch; it counts and transfers the player
// to tile (tx, ty) of map `target`.
MapEventDef Door(int x, int y, int target, int tx, int ty) {
  MapEventDef door;
  door.id = 0;
  door.name = "Door";
  door.x = x;
  door.y = y;
  EventPage& page = door.pages[0];
  page.conditions.trigger = 3;
  EventCommand count, transfer, end;
  count.args = {121, kDoorsPassed, 1, 0, 0x100};
  transfer.args = {130, -1, tx, ty, target};
  end.args = {-1};
  page.commands = {count, transfer, end};
  return door;
}

MapFileRecord Room(MapEventDef door) {
  MapFileRecord map;
  map.name = "Room";
  map.width = 20;
  map.height = 15;
  for (size_t layer = 0; layer < 3; ++layer) map.layers[layer].assign(20, std::vector<int32_t>(15, layer == 0 ? 0 : 100000));
  map.events = {std::move(door)};
  return map;
}

// The game: map 0 with a door at (10, 7) into map 1 at (3, 7); map 1 with a door at (2, 7) back into
// map 0 at (8, 7); the start at (3, 7) of map 0.
void WriteGame(const std::string& folder) {
  const std::string data = folder + "/Data/";
  Game_BasicInfo info;
  info.texts[0] = "Two Rooms";
  info.settingBytes[0] = 32;
  info.settingBytes[1] = 4;
  info.settingBytes[2] = 4;  // four directions
  info.settingBytes[3] = 0;  // no MIDI
  info.settingWords[15] = 300;
  info.settingWords[18] = 0;
  ASSERT_TRUE(WriterSaveFile(data + "BasicData/Game.dat", GameDatWrite(info, {})));
  ASSERT_TRUE(WriterSaveFile(data + "BasicData/CommonEvent.dat", CommonEventFileWrite({Game_CommonEvent()}, {})));
  Game_Database sys;
  AddType(sys, {2, 1, 1, 1, 1}, 2);  // maps: file, BGM, BGS, loop, panorama
  sys.types[0].rows[0].strings[0] = "MapData/A.mps";
  sys.types[0].rows[1].strings[0] = "MapData/B.mps";
  for (auto& row : sys.types[0].rows) row.numbers = {-2, -2, 0, -1};
  for (int t = 1; t <= 6; ++t) AddType(sys, {2}, 1);
  AddType(sys, {1, 1, 1}, 1);  // the start position
  sys.types[7].rows[0].numbers = {0, 3, 7};
  for (int t = 8; t <= 13; ++t) AddType(sys, {2}, 1);
  AddType(sys, {2}, 20);  // twenty normal variables
  for (int t = 15; t <= 23; ++t) AddType(sys, {2}, 1);
  for (const char* name : {"SysDataBase", "DataBase", "CDataBase"}) {
    const DatabaseFiles files = DatabaseWrite(sys, {});
    ASSERT_TRUE(WriterSaveFile(data + "BasicData/" + name + ".dat", files.dat));
    ASSERT_TRUE(WriterSaveFile(data + "BasicData/" + name + ".project", files.project));
  }
  TilesetRecord tileset;
  tileset.flags.assign(40, 0);
  tileset.tags.assign(40, 0);
  ASSERT_TRUE(WriterSaveFile(data + "BasicData/TileSetData.dat", TilesetFileWrite({tileset}, 4, {})));
  ASSERT_TRUE(WriterSaveFile(data + "MapData/A.mps", MapFileWrite(Room(Door(10, 7, 1, 3, 7)), {})));
  ASSERT_TRUE(WriterSaveFile(data + "MapData/B.mps", MapFileWrite(Room(Door(2, 7, 0, 8, 7)), {})));
}

// What the frame's end sees, frame by frame.
struct Seen {
  int mapId;
  int x, y;
};
std::vector<Seen> seen;

TEST(DoorWalk, ScriptedKeysWalkThroughADoorToTheOtherMapAndBack) {
  pyrel_test::TempDir dir;
  WriteGame(dir.path().string());
  const std::string savedFolder = KitCurrentFolderGet();
  KitProcessFolderOverride(dir.path().string());
  KitTestClearMessageBoxes();
  KitTestClockUseManual(0, 20);
  dataFolder = "Data/";
  seen.clear();
  frameCalls.functionKeys = [] { seen.push_back({gameMap.mapId, gamePlayer.x, gamePlayer.y}); };
  KitInputFrame right, left, none;
  right.keys = {0xCD};
  left.keys = {0xCB};
  std::vector<KitInputFrame> script(120, none);  // the loading screen's presents take some of them
  script.insert(script.end(), 400, right);  // onto the door of map 0, then on along map 1
  script.insert(script.end(), 20, none);
  script.insert(script.end(), 700, left);   // back onto map 1's door, then on along map 0
  script.push_back(none);
  script.back().closeWindow = true;
  KitTestInputStart(script);
  InstallGameSystems();  // as the program does before it runs the game
  const char* argv[] = {"pyrel"};
  const int code = RunGame(1, const_cast<char**>(argv));
  KitTestInputStop();
  KitTestClockUseReal();
  KitProcessFolderOverride("");
  KitCurrentFolderSet(savedFolder);
  const std::string lastError = runtimeState.lastErrorText;
  const int doors = gameVariables.GetNumber(kDoorsPassed);
  pyrel_test::ResetAfterGameRun();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(lastError, "");
  EXPECT_TRUE(KitTestGetMessageBoxes().empty());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].mapId, 0) << "the start map is set up at the first frame";
  EXPECT_EQ(seen[0].x, 6);
  EXPECT_EQ(seen[0].y, 14);
  // The maps in the order the player saw them, and where it stood on arriving.
  std::vector<int> maps;
  std::vector<std::pair<int, int>> arrivals;
  for (const Seen& s : seen)
    if (maps.empty() || maps.back() != s.mapId) {
      maps.push_back(s.mapId);
      arrivals.emplace_back(s.x, s.y);
    }
  EXPECT_EQ(maps, (std::vector<int>{0, 1, 0}));
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_EQ(arrivals[1], std::make_pair(6, 14)) << "tile (3, 7) of map 1";
  EXPECT_EQ(arrivals[2], std::make_pair(16, 14)) << "tile (8, 7) of map 0";
  EXPECT_EQ(doors, 2) << "each door ran once";
  EXPECT_LT(seen.back().x, 16) << "walking on west of map 0's door";
}

}  // namespace
