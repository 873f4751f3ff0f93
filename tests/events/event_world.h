#pragma once

// A small world for running command lists: the databases with variable tables, the common-event
// list, a small current map, a command-list builder and frame runners for both paths (a preprocessed
// auto-start common event and a map-event page on the general path).

#include <array>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "events/interpreter/parallel_common_event.h"
#include "events/interpreter/preprocess.h"
#include "core/globals.h"
#include "core/runtime_state.h"

namespace world {

using Report = std::array<std::string, 3>;
inline std::vector<Report> reports;
inline void Sink(const std::string& a, const std::string& b, const std::string& c) { reports.push_back({a, b, c}); }

constexpr int V = 2000000;      // normal variable n: V + n
constexpr int S = 3000000;      // string variable n
constexpr int Self = 1600000;   // this common event's self variable n
constexpr int kNormalCount = 100;

// Operators of conditions and assignments.
enum { GT = 0, GE = 1, EQ = 2, LE = 3, LT = 4, NE = 5, AND = 6 };
enum { SET = 0, ADD = 1, SUB = 2, MUL = 3, DIV = 4, MOD = 5 };
enum { PLUS = 0, MINUS = 1, TIMES = 2, OVER = 3, REM = 4 };

// Builds command lists with the indents the editor writes.
struct Program {
  std::vector<EventCommand> list;
  int indent = 0;
  std::vector<int> branches;

  static constexpr int kHere = -1000;
  Program& Op(std::vector<int> args, std::vector<std::string> strings = {}, int at = kHere) {
    EventCommand c;
    c.args = std::move(args);
    c.indent = static_cast<int8_t>(at == kHere ? indent : at);
    c.strings = std::move(strings);
    list.push_back(std::move(c));
    return *this;
  }
  // target (assign)= a (calc) b
  Program& Set(int target, int assign, int a, int calc, int b) {
    return Op({121, target, a, b, assign << 8 | calc << 12});
  }
  Program& Let(int target, int value) { return Set(target, SET, value, PLUS, 0); }
  // Any value, also 1,000,000 and more (the left operand marked literal: never a fast form).
  Program& LetAny(int target, int value) { return Op({121, target, value, 0, 4}); }
  // One or more conditions: {left, op, right, rightIsLiteral}.
  struct Cond {
    int left, op, right;
    bool literal = true;
  };
  Program& If(std::vector<Cond> conds) {
    std::vector<int> args{111, static_cast<int>(conds.size())};
    for (const auto& c : conds) {
      args.push_back(c.left);
      args.push_back(c.right);
      args.push_back(c.op | (c.literal ? 16 : 0));
    }
    Op(args);
    branches.push_back(indent);
    return *this;
  }
  Program& IfString(int leftId, int op, const std::string& right) {
    Op({112, 1, (leftId & 0xFFFFFF) | (op << 28)}, {right});
    branches.push_back(indent);
    return *this;
  }
  Program& Case(int k) {
    indent = branches.back();
    Op({401, k});
    indent = branches.back() + 1;
    return *this;
  }
  Program& Else() {
    indent = branches.back();
    Op({420, 0});
    indent = branches.back() + 1;
    return *this;
  }
  Program& EndIf() {
    indent = branches.back();
    branches.pop_back();
    return Op({499});
  }
  Program& Loop() {
    Op({170});
    branches.push_back(indent);
    ++indent;
    return *this;
  }
  Program& LoopCount(int count) {
    Op({179, count});
    branches.push_back(indent);
    ++indent;
    return *this;
  }
  Program& EndLoop() {
    indent = branches.back();
    branches.pop_back();
    return Op({498});
  }
  Program& Break() { return Op({171}); }
  Program& Continue() { return Op({176}); }
  Program& Label(const std::string& name) { return Op({212}, {name}); }
  Program& Jump(const std::string& name) { return Op({213}, {name}); }
  Program& Comment() { return Op({103}, {"note"}); }
  Program& Call(int id, std::vector<int> numbers, std::vector<std::string> texts, int returnTo = 0) {
    int word = static_cast<int>(numbers.size()) | static_cast<int>(texts.size()) << 4;
    std::vector<std::string> strings{""};
    for (size_t k = 0; k < texts.size(); ++k) {
      word |= 1 << (12 + k);
      strings.push_back(texts[k]);
    }
    if (returnTo) word |= 1 << 24;
    std::vector<int> args{210, id, word};
    for (int n : numbers) args.push_back(n);
    for (size_t k = 0; k < texts.size(); ++k) args.push_back(0);
    if (returnTo) args.push_back(returnTo);
    return Op(args, strings);
  }
  Program& End() { return Op({-1}, {}, 0); }
};

inline void Reset() {
  reports.clear();
  eventErrorSink = &Sink;
  testPlay = 0;
  uiLanguage = 0;
  frameStep = 1;
  dataVersion = 350;
  runtimeState = RuntimeState();
  runtimeState.gameState = 1;
  loadedThisFrame = 0;
  dbAccessError = 0;
  systemDatabase = Game_Database();
  systemDatabase.kind = 2;
  systemDatabase.ResizeTypeCount(24);
  systemDatabase.types[14].rows.resize(kNormalCount);
  systemDatabase.types[15].rows.resize(10);
  variableDatabase = Game_Database();
  variableDatabase.kind = 1;
  userDatabase = Game_Database();
  userDatabase.kind = 0;
  // The list, its name index and the ".common" files inserted so far, as the title point clears
  // them: a file name remembered from an earlier world would point at an index this one lacks.
  CommonEventListClear();
  gameMap = Game_Map();
  gamePlayer = Game_Player();
  gameVariables = Game_Variables();
  gameVariables.Reset();
  SetFrameSkipLevel(0);  // the program's level, which every fresh system state takes
  gameSystem = Game_System();
  currentRunner = nullptr;
}

// Adds a common event; returns its index.
inline int AddCommon(const Program& program, int startByte = 0x20, const std::string& name = "") {
  Game_CommonEvent ce;
  ce.id = static_cast<int>(commonEventList.size());
  ce.name = name;
  ce.startByte = static_cast<uint8_t>(startByte);
  ce.commands = program.list;
  commonEventList.push_back(ce);
  gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
  return ce.id;
}

inline void Frame() {
  runtimeState.stepCounter = 0;
  gameSystem.mainRunner.Update();
  ParallelCommonEventsRun();
}

// Runs frames until the main runner is idle after having started (at most `limit` frames).
inline int RunUntilIdle(int limit = 50) {
  int frames = 0;
  do {
    Frame();
    ++frames;
  } while (frames < limit && gameSystem.mainRunner.HasCommandList());
  return frames;
}

// The program as an auto-start common event that runs once (variable 99 stops it), preprocessed.
inline void RunAsCommon(Program program, int limit = 50) {
  program.Let(V + 99, 1).End();
  Game_CommonEvent ce;
  ce.id = static_cast<int>(commonEventList.size());
  ce.startByte = 0x21;  // auto-start while V99 = 0
  ce.conditionVariable = V + 99;
  ce.conditionValue = 0;
  ce.commands = program.list;
  commonEventList.push_back(ce);
  gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
  PreprocessCommonEvents();
  gameSystem.mainRunner.Init(true);
  RunUntilIdle(limit);
}

// Map mapId, 20 x 15 empty cells, with one map event per list (ids 0, 1, ...; one page each, started
// by the confirm key, no graphic) at tile (id, 0).
inline void SetUpMap(int mapId, const std::vector<std::vector<EventCommand>>& pages) {
  MapFileRecord record;
  for (auto& layer : record.layers) layer.assign(20, std::vector<int32_t>(15, 100000));
  for (size_t i = 0; i < pages.size(); ++i) {
    MapEventDef def;
    def.id = static_cast<int32_t>(i);
    def.x = static_cast<int32_t>(i);
    def.pages[0].commands = pages[i];
    record.events.push_back(def);
  }
  gameMap.SetupFromRecord(mapId, record);
}

// The program as the page of map event 0 on map 1, started once by the main runner.
inline void RunAsMapEvent(Program program, int limit = 50) {
  program.Let(V + 99, 1).End();
  SetUpMap(1, {program.list});
  gameMap.events[0].startRequest = 1;
  gameSystem.mainRunner.Init(true);
  RunUntilIdle(limit);
}

inline int Var(int n) { return gameVariables.GetNumber(V + n); }
inline std::vector<int32_t> Normals() { return gameVariables.variableArrays[0]; }

// Counts the commands of all common events whose code is a fast code.
inline int FastCodeCount() {
  int n = 0;
  for (const auto& ce : commonEventList)
    for (const auto& c : ce.commands)
      if (c.GetCode() >= 103000) ++n;
  return n;
}

}  // namespace world
