#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game_Database;
class Game_System;

// The one store of the game's own variables, and the only place where variable-call ids are decoded.
//
// Variable-call ids (all ints; "div" truncates toward zero):
//   below 1,000,000                 literal (read only)
//   1,000,000 - 1,499,999           map-event self variable: event (id mod 100,000) div 10, slot id mod 10
//   1,100,000 - 1,199,999           this event's self variable (turned absolute by the runner)
//   1,500,000 - 1,599,999           old common-event self variable: refused
//   1,600,000 - 1,699,999           this common event's self variable (turned absolute by the runner)
//   2,000,000 - 2,999,999           normal (array 0) and spare variables (arrays 1-9)
//   3,000,000 - 3,999,999           string variable
//   8,000,000 - 8,999,999           random number 0 .. id - 8,000,000
//   9,000,000 - 9,099,999           system value
//   9,100,000 - 9,179,999           map-event information; 9,180,000 - 9,189,999 player and followers
//   9,190,000 - 9,199,999           this event's information (turned absolute by the runner)
//   9,900,000 - 9,999,999           system string
//   15,000,000 - 15,999,999         common-event self variable (slots 5-9 are strings)
//   1,000,000,000 / 1,100,000,000 / 1,300,000,000 + type x 1,000,000 + data x 100 + item: database cells
class Game_Variables {
 public:
  Game_Variables();
  Game_Variables(const Game_Variables& other);
  Game_Variables& operator=(const Game_Variables& other);

  void Reset();

  int GetNumber(int id, Game_Database* db = nullptr);
  void SetNumber(int id, int value, Game_Database* db = nullptr);
  std::string GetString(int id, Game_Database* db = nullptr);
  void SetString(int id, Game_Database* db, const std::string& value);

  // The expander's forms: the further ints are 0 and the live store is read.
  int GetNumber(int id, int, int) { return GetNumber(id, static_cast<Game_Database*>(nullptr)); }
  void GetString(std::string& out, int id, int, int) { out = GetString(id, static_cast<Game_Database*>(nullptr)); }
  void SetNumber(int id, int value, int) { SetNumber(id, value, static_cast<Game_Database*>(nullptr)); }

  static bool IsNumberId(int id);

  // A map id beyond this cannot hold self variables: the id comes from the running map or from a
  // one-shot override that a text code or a page condition sets, and the system database holds at
  // most 10,000 maps. Reads of such a map give 0 and writes are dropped, as for a missing cell.
  static constexpr int kMaxSelfMaps = 10000;

  // The int cell behind an id, for the fast forms of preprocessed common events; null when the id has
  // no cell of this store that may be held (see the layout generation below).
  int32_t* SlotPointer(int id, int commonEventIndex);

  // Grows the common-event self tables to hold `count` common events (after a ".common" insert).
  void GrowCommonEvents(int count);

  bool Save() const;
  bool Load(bool restoreSeed);

  Game_System* gameSystem = nullptr;
  int mapOverride = -1;
  std::vector<std::vector<std::vector<int32_t>>> selfVariables;  // [map][event][slot 0-9]
  std::vector<std::vector<int32_t>> variableArrays;               // 0 normal, 1-9 spare
  std::vector<std::string> stringVariables;
  std::vector<std::vector<int32_t>> commonSelfNumbers;  // [common event][slot 0-99]
  std::vector<std::vector<std::string>> commonSelfStrings;  // [common event][slot 5-9]

 private:
  int TakeMapOverride();
};

extern Game_Variables gameVariables;

// Cells handed out by SlotPointer (and by the databases) stay valid only while the tables that hold
// them keep their layout. Every structural change (reset, load, assignment over the global store,
// resizing of a table, row insert or erase in a database, CSV import) bumps this counter; a resolved
// fast command remembers the value it was resolved at and resolves again when it differs.
extern uint32_t variableLayoutGeneration;
inline void BumpVariableLayout() { ++variableLayoutGeneration; }

// Read-only cells holding literal values, for fast-form operands that are constants. They never move
// and never change, unlike an address inside a command's own (copyable) argument vector.
const int32_t* LiteralCell(int32_t value);
