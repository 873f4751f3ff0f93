/*
 * Builds the whole demo game in memory and saves it file by file, the first map last.
 * DemoGameWrite starts each structure and hands it to the other demo writers, which add their own
 * events, types or tiles before it is saved. Much of the data refers to other data by position
 * (database types, map rows, event ids), so the order of the calls is part of the result. The
 * first write that fails ends the run with false, and nothing here removes the files saved before
 * it.
 */
#include "datawriter/demo_game.h"

#include "datawriter/data_writer.h"
#include "datawriter/demo_backdrops.h"
#include "datawriter/demo_evening.h"
#include "datawriter/demo_keys.h"
#include "datawriter/demo_map.h"
#include "datawriter/demo_maps.h"
#include "datawriter/demo_movie.h"
#include "datawriter/demo_mask.h"
#include "datawriter/demo_transitions.h"
#include "datawriter/demo_pictures.h"
#include "datawriter/demo_quit.h"
#include "datawriter/demo_sound.h"
#include "datawriter/demo_files.h"
#include "datawriter/demo_saves.h"
#include "datawriter/demo_talk.h"
#include "datawriter/demo_tiles.h"

namespace {

// A type of the given items (1 number, 2 string) and rows; names and defaults in step.
void AddType(Game_Database& db, const std::string& typeName, const std::vector<std::pair<std::string, int>>& items,
             const std::vector<std::string>& dataNames) {
  DbTypeContent content;
  DbTypeDef def;
  // Emptied first, so that the three lists hold this type's items and nothing a fresh record may
  // start with.
  content.itemCodes.clear();
  def.itemNames.clear();
  def.itemDefaults.clear();
  int numbers = 0;
  int strings = 0;
  for (const auto& [name, kind] : items) {
    // Numbers and strings are counted apart, so a code gives the kind and the place within the
    // row's list of that kind. Kinds {2, 1, 1} become 2000, 1000, 1001: the first number after a
    // string item is still numbers[0].
    content.itemCodes.push_back(kind == 2 ? 2000 + strings++ : 1000 + numbers++);
    def.itemNames.push_back(name);
    def.itemDefaults.push_back(0);
  }
  // These lists run parallel to the items and need one entry for each, even an empty one.
  def.itemTexts.assign(items.size(), std::string());
  def.itemTextLists.assign(items.size(), {});
  def.itemNumberLists.assign(items.size(), {});
  def.typeName = typeName;
  def.dataNames = dataNames;
  // One row for each data name, and each row sized by the counts from the loop above, so callers
  // may index numbers and strings directly.
  content.rows.assign(dataNames.size(), DbDataRow());
  for (auto& row : content.rows) {
    row.numbers.assign(static_cast<size_t>(numbers), 0);
    row.strings.assign(static_cast<size_t>(strings), std::string());
  }
  // Pushed together so that one index means the same type in both lists; that index is the type's
  // number.
  db.types.push_back(content);
  db.definitions.push_back(def);
}

bool WriteDatabase(const std::string& base, const Game_Database& db, std::string* error) {
  // One call yields both files, which belong together. When the second cannot be saved, the first
  // has already been written.
  const DatabaseFiles files = DatabaseWrite(db, {});
  if (!WriterSaveFile(base + ".dat", files.dat) || !WriterSaveFile(base + ".project", files.project)) {
    if (error != nullptr) *error = "cannot write " + base;
    return false;
  }
  return true;
}

}  // namespace

bool DemoGameWrite(const std::string& folder, std::string* error) {
  const std::string data = folder + "/Data/";
  const std::string basic = data + "BasicData/";
  const auto save = [error](const std::string& path, const std::vector<uint8_t>& bytes) {
    if (WriterSaveFile(path, bytes)) return true;
    if (error != nullptr) *error = "cannot write " + path;
    return false;
  };

  Game_BasicInfo info;
  info.texts[0] = "Pyrel Demo";
  info.settingBytes[0] = 32;   // 32-pixel tiles: a 640 x 480 screen
  info.settingBytes[2] = 4;    // the player walks in four directions
  info.settingBytes[3] = 1;    // MIDI music: the synthesizer's soundfont is loaded at start-up
  info.settingBytes[1] = 4;    // character sheets: four direction rows of three patterns, no diagonals
  // Whole-tile steps: everyone stands on whole tiles, so the hero never stands half over a person, and
  // the place confirm looks at is the tile ahead, where the people stand.
  info.settingBytes[8] = 1;
  info.settingWords[15] = 300;  // saved by editor version 3.00
  info.settingWords[18] = 0;    // runs on any runtime version
  if (!save(basic + "Game.dat", GameDatWrite(info, {}))) return false;

  // The two fixed events hold places 0 and 1, so an event numbered by DemoCommonEvent from this
  // list gets 2 or more.
  std::vector<Game_CommonEvent> events(2);
  events[0].name = "Start";
  events[0].startByte = 0x21;  // auto start while variable 2,000,000 equals 0
  // The third command stays default-constructed as the list's last entry, the same ending that the
  // file corner's list has.
  events[0].commands.assign(3, EventCommand());
  events[0].commands[0].args = {103};
  events[0].commands[0].strings = {"The demo game starts here."};
  // It ends its own start condition: the idle main runner would start it again in the same frame.
  events[0].commands[1].args = {121, 2000000, 1, 0, 0};
  events[1].name = "Called";
  events[1].startByte = 0x20;  // only when called
  if (!DemoPicturesAdd(data, events, error)) return false;
  if (!DemoSoundAdd(data, events, error)) return false;
  if (!DemoMovieAdd(data, events, error)) return false;
  DemoSavesAdd(events);
  DemoFilesAdd(events);
  DemoQuitAdd(events);
  if (!DemoTalkImages(data, error)) return false;
  // Kept until the map is built, where DemoTalkAddGuide needs it.
  const int talk = DemoTalkAdd(events);
  DemoTalkAddMessageFrame(events);
  // Changes the start event in place, so it has to come before the common events are saved on the
  // next line.
  demo_backdrops::AddToStart(events[0]);
  if (!save(basic + "CommonEvent.dat", CommonEventFileWrite(events, {}))) return false;

  Game_Database sys;
  AddType(sys, "Maps", {{"File", 2}, {"BGM", 1}, {"BGS", 1}, {"Loop", 1}, {"Panorama", 1}}, {"Demo map"});
  sys.types[0].rows[0].strings[0] = kDemoMapFile;
  // In item order without the string: BGM -1, BGS -1, Loop 0, Panorama -1.
  sys.types[0].rows[0].numbers = {-1, -1, 0, -1};
  // Copies row 0 and changes only the file and the loop value, so the first map's row must be
  // complete by now. The copy becomes row 1, the target that the first map's door names.
  DemoMapsRegister(sys);
  // Fills places 1 to 6, so that the start position lands at 7, where the code below addresses it.
  for (int t = 1; t <= 6; ++t) AddType(sys, "Type " + std::to_string(t), {{"Name", 2}}, {""});
  DemoSoundTypes(sys);
  AddType(sys, "Start position", {{"Map", 1}, {"X", 1}, {"Y", 1}}, {"Start"});
  // Map row 0, tile (9, 7).
  sys.types[7].rows[0].numbers = {0, 9, 7};
  // Places 8 to 13 are filled so that the variables come out as type 14.
  for (int t = 8; t <= 13; ++t) AddType(sys, "Type " + std::to_string(t), {{"Name", 2}}, {""});
  DemoTextColours(sys);
  DemoTalkDatabase(sys);
  // Types 14 to 23 size the normal variables and the nine spare arrays; their data names name them.
  std::vector<std::string> variableNames(100);
  // The index is the variable's number less 2,000,000: entry 31 names variable 2,000,031, which
  // the doors count up. Entries left empty still become rows, so the type has 100 of them.
  variableNames[0] = "Demo started";
  variableNames[2] = "Confirm key changes";
  variableNames[3] = "Sound corner started";
  variableNames[10] = "Key read";
  variableNames[12] = "Song playing";
  variableNames[13] = "Key keeper choosing";
  variableNames[16] = "Day tone red";
  variableNames[17] = "Day tone green";
  variableNames[18] = "Day tone blue";
  variableNames[20] = "Keys counted";
  variableNames[24] = "Save corner key";
  variableNames[26] = "Load asked";
  variableNames[27] = "Slot 1 saved";
  variableNames[30] = "Guide's answer";
  variableNames[31] = "Doors passed";
  variableNames[70] = "Esc read";
  variableNames[71] = "Quit asked";
  variableNames[90] = "Pictures shown";
  variableNames[91] = "Dance stops unless 0";
  AddType(sys, "Variables", {{"Name", 2}}, variableNames);
  // Names of string variables (type 4) and system values (type 6), as the variable listing shows them.
  sys.definitions[4].dataNames = {"Player name", "Last message", "Scratch"};
  // The type was made with a single row and now has three names; the added rows copy row 0 and so
  // keep its item counts.
  sys.types[4].rows.resize(3, sys.types[4].rows[0]);
  sys.definitions[6].dataNames = {"Face number", "Message X", "Message Y"};
  sys.types[6].rows.resize(3, sys.types[6].rows[0]);
  // Types 15 to 23 become "Spare 1" to "Spare 9", each with ten unnamed rows.
  for (int t = 15; t <= 23; ++t) AddType(sys, "Spare " + std::to_string(t - 14), {{"Name", 2}}, std::vector<std::string>(10));
  // The last additions to the system database: they must precede WriteDatabase, which turns it
  // into its two files.
  if (!demo_backdrops::AddToDatabase(sys, data, error)) return false;
  if (!DemoTransitionsDatabase(data, sys, error)) return false;
  if (!WriteDatabase(basic + "SysDataBase", sys, error)) return false;

  Game_Database user;
  AddType(user, "Items", {{"Name", 2}, {"Price", 1}}, {"Herb", "Stone"});
  // AddType stores the data names only in the definition and leaves the row's strings empty, so
  // the name is set here as well.
  user.types[0].rows[0].strings[0] = "Herb";
  user.types[0].rows[0].numbers[0] = 10;
  user.types[0].rows[1].strings[0] = "Stone";
  user.types[0].rows[1].numbers[0] = 1;
  if (!WriteDatabase(basic + "DataBase", user, error)) return false;

  Game_Database variable;
  // The file corner's E key writes this type to Export/Party.csv and reads it back.
  AddType(variable, "Party", {{"Name", 2}, {"Level", 1}}, {"Hero"});
  variable.types[0].rows[0].strings[0] = "Hero";
  variable.types[0].rows[0].numbers[0] = 1;
  if (!WriteDatabase(basic + "CDataBase", variable, error)) return false;

  if (!demo_tiles::WriteGraphics(data, error)) return false;
  if (!save(basic + "TileSetData.dat", TilesetFileWrite({demo_backdrops::WithSky(demo_tiles::Tileset())}, 4, {}))) return false;

  MapFileRecord map;
  map.name = "Demo map";
  map.width = 20;
  map.height = 15;
  // Tiles are addressed as layers[layer][x][y]: 20 columns of 15. The bottom layer starts as tile
  // 0, the two above it as 100000.
  for (size_t layer = 0; layer < 3; ++layer) {
    map.layers[layer].assign(20, std::vector<int32_t>(15, layer == 0 ? 0 : 100000));
  }
  for (int x = 0; x < 20; ++x) {
    // Row 0 is the top edge and row 14 the bottom one, so both follow the height of 15.
    map.layers[0][static_cast<size_t>(x)][0] = 1;
    map.layers[0][static_cast<size_t>(x)][14] = 1;
  }
  // Events are numbered by how many the map already holds, so the order of these calls fixes the
  // ids: the sign gets 0, then DemoMapsDecorateFirst gives its door 1 and its walker 2.
  if (!DemoKeysAddSign(data, map, error)) return false;
  DemoMapsDecorateFirst(map);
  demo_tiles::DecorateFirst(map);
  demo_backdrops::OpenSky(map);
  if (!DemoMapsWriteGraphics(data, error)) return false;
  DemoMapAddEvents(map);
  DemoTalkAddGuide(map, talk);
  DemoKeysAddKeeper(map);
  if (!DemoSoundAddMusicBox(data, map, error)) return false;
  if (!DemoMaskAdd(data, map, error)) return false;
  if (!DemoEveningAdd(data, map, error)) return false;
  DemoTransitionsAdd(map);
  // Its door stands at (2, 7) and leads to (14, 7) on the first map, whose own door at (15, 7)
  // leads to (3, 7): the player arrives one tile beside a door, not on it.
  MapFileRecord second = DemoSecondMap();
  demo_tiles::DecorateSecond(second);
  if (!save(data + kDemoSecondMapFile, MapFileWrite(second, {}))) return false;
  return save(data + kDemoMapFile, MapFileWrite(map, {}));
}
