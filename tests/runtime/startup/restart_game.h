#pragma once

// A small game folder whose first common event starts by itself (while normal variable 99 is 0) and
// runs the given commands, and whose further common events (parallel) run every frame: the restart
// tests run it in this process and as the real program.

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "datawriter/data_writer.h"

namespace restart_game {

constexpr int V = 2000000;  // normal variable n: V + n

inline void AddType(Game_Database& db, int rows, std::vector<int32_t> numbers) {
  DbTypeContent t;
  t.itemCodes = {1000, 1001, 1002};
  t.rows.assign(static_cast<size_t>(rows), DbDataRow());
  for (DbDataRow& row : t.rows) {
    row.numbers = numbers;
    row.strings.clear();
  }
  db.types.push_back(t);
  DbTypeDef d;
  d.typeName = "T" + std::to_string(db.types.size());
  d.itemNames = {"a", "b", "c"};
  d.dataNames.assign(static_cast<size_t>(rows), "row");
  d.itemDefaults = {0, 0, 0};
  d.itemTexts.assign(3, "");
  d.itemTextLists.assign(3, {});
  d.itemNumberLists.assign(3, {});
  db.definitions.push_back(d);
}

inline void Write(const std::string& folder, const std::vector<EventCommand>& commands,
                  const std::vector<std::vector<EventCommand>>& parallel = {}) {
  Game_BasicInfo info;
  info.settingBytes[0] = 16;  // 16-pixel tiles: a 320 x 240 screen
  info.settingBytes[3] = 0;   // no MIDI
  info.texts[0] = "Restart Game";
  WriterSaveFile(folder + "Data/BasicData/Game.dat", GameDatWrite(info, {}));
  Game_CommonEvent starter;
  starter.id = 1;
  starter.startByte = 0x21;  // starts by itself while variable 99 equals 0
  starter.conditionVariable = V + 99;
  starter.conditionValue = 0;
  starter.commands = commands;
  std::vector<Game_CommonEvent> events{Game_CommonEvent(), starter};
  for (const std::vector<EventCommand>& list : parallel) {
    Game_CommonEvent each;
    each.id = static_cast<int>(events.size());
    each.startByte = 0x03;  // parallel, without a condition
    each.commands = list;
    events.push_back(each);
  }
  WriterSaveFile(folder + "Data/BasicData/CommonEvent.dat", CommonEventFileWrite(events, {}));
  Game_Database sys;
  // Type 14 holds the names of the normal variables: 100 of them. The start map -1 is the "no map" the
  // game begins on, so no map file is needed.
  for (int type = 0; type < 16; ++type)
    AddType(sys, type == 14 ? 100 : 1, type == 7 ? std::vector<int32_t>{-1, 0, 0} : std::vector<int32_t>{0, 0, 0});
  for (const char* name : {"SysDataBase", "DataBase", "CDataBase"}) {
    DatabaseFiles files = DatabaseWrite(sys, {});
    WriterSaveFile(folder + "Data/BasicData/" + name + ".dat", files.dat);
    WriterSaveFile(folder + "Data/BasicData/" + name + ".project", files.project);
  }
}

inline EventCommand Op(std::vector<int> args, int indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = static_cast<int8_t>(indent);
  c.strings = std::move(strings);
  return c;
}

}  // namespace restart_game
