#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Item codes: 1000 + n is number column n of a type, 2000 + n string column n.
inline bool DbIsNumberCode(int32_t code) { return code >= 1000 && code <= 1999; }
inline bool DbIsStringCode(int32_t code) { return code >= 2000 && code <= 2999; }

// Most rows a type may hold where rows are inserted or copied.
inline constexpr int kDbMaxRows = 10000;
// Most items a type may hold.
inline constexpr int kDbMaxItems = 100;

// One data row.
struct DbDataRow {
  std::vector<int32_t> numbers;
  std::vector<std::string> strings{std::string()};
};

// The content of one type.
struct DbTypeContent {
  std::vector<int32_t> itemCodes{2000};
  std::vector<DbDataRow> rows{DbDataRow()};
  int32_t dataNameMode = 0;

  int NumberCount() const;
  int StringCount() const;

  // A type record from dataReader (".dat" files); throws -1 on malformed data. Item codes must be
  // numbered in order (the i-th number item 1000 + i, the i-th string item 2000 + i).
  void Read();
  // The same record from saveStream; false (overflow set) when it runs out or is malformed.
  bool ReadSave();
  // The record to saveStream with first = -2 (data-name mode and item count follow).
  void WriteSave() const;
};

// The definition of one type (from the ".project" file).
struct DbTypeDef {
  std::string typeName;
  std::vector<std::string> itemNames{std::string()};
  std::vector<std::string> dataNames{std::string()};
  std::vector<int32_t> itemDefaults{0};  // by item number
  std::string memo;
  std::vector<uint8_t> itemKindBytes = std::vector<uint8_t>(100, 0);
  std::vector<std::string> itemTexts{std::string()};
  std::vector<std::vector<std::string>> itemTextLists{std::vector<std::string>()};
  std::vector<std::vector<int32_t>> itemNumberLists{std::vector<int32_t>()};

  // One definition from dataReader; formatVersion 0xC0 has no per-item sections. Throws -1.
  void Read(int formatVersion);
};

// One table database (user, variable or system).
class Game_Database {
 public:
  int32_t kind = 1;  // 0 user, 1 variable, 2 system
  Game_Database* systemDb = nullptr;
  Game_Database* userDb = nullptr;
  Game_Database* variableDb = nullptr;
  std::vector<DbTypeContent> types;
  std::vector<DbTypeDef> definitions;
  uint8_t projectKey = 0;

  Game_Database();

  int GetTypeCount() const { return static_cast<int>(types.size()); }
  int GetDataCount(int type) const;
  int GetItemCount(int type) const;
  int GetItemKind(int type, int item) const;
  int32_t* GetNumberCell(int type, int data, int item);
  int32_t GetNumber(int type, int data, int item);
  // Also copies the text into copyTo when given and the cell is a string cell in range.
  void GetString(std::string& out, int type, int data, int item, std::string* copyTo = nullptr);
  std::string GetString(int type, int data, int item);
  bool SetNumber(int type, int data, int item, int32_t value);
  bool SetString(int type, int data, int item, const std::string& text);
  void GetTypeName(std::string& out, int type) const;
  void GetItemName(std::string& out, int type, int item) const;
  void GetDataName(std::string& out, int type, int data, int depth) const;
  std::string GetDataName(int type, int data) const;
  void ResizeType(int type, int count);
  void ResizeTypeCount(int count);
  void ExtendItems(int type, const std::vector<uint8_t>& kinds, int newCount, const std::vector<int32_t>& defaults);
  void Assign(const Game_Database& other);

  // Loads name + ".dat" and name + ".project" from the data folder (this database fresh).
  void Load(const std::string& name);
  // The same from bytes; path names the ".dat" in messages. False when the files were refused.
  bool LoadBytes(std::vector<uint8_t> datBytes, std::vector<uint8_t> projectBytes, const std::string& name);

  // The variable database's part of a save, through saveStream.
  bool DatabaseSaveVariable();
  bool DatabaseLoadVariable();
  // The variable database's part from saveStream, with the ".project" given as bytes (tests).
  bool DatabaseLoadVariableWithProject(const std::vector<uint8_t>* projectBytes);

  bool DatabaseCsvWrite(const std::string& fileName, int type, int firstRow, int rowCount);
  std::string DatabaseCsvText(int type, int firstRow, int rowCount);
  // A missing file is reported by shownName (the name as the game gave it), or by fileName when
  // shownName is empty.
  int DatabaseCsvRead(const std::string& fileName, int type, int firstRow, int rowCount, bool store,
                      const std::string& shownName = {});
  int DatabaseCsvParse(const std::vector<uint8_t>& bytes, int type, int firstRow, int rowCount, bool store);

  // The name of this database in error texts.
  std::string GetDisplayName() const;

 private:
  // The type's item default for item (0 when the definition has none).
  int32_t ItemDefault(int type, int item) const;
  void ResizeRowColumns(int type, DbDataRow& row) const;
};

// The three databases.
extern Game_Database userDatabase;
extern Game_Database variableDatabase;
extern Game_Database systemDatabase;

// Name-to-number maps of one database.
struct DbNameIndex {
  std::unordered_map<std::string, int> typeNames;
  std::vector<std::unordered_map<std::string, int>> dataNames;  // per type
  std::vector<std::unordered_map<std::string, int>> itemNames;  // per type
};

// 0 the variable database, 1 the system database, 2 the user database.
extern DbNameIndex dbNameIndex[3];
// Set to 1 by every access error of GetNumber, GetString, SetNumber and SetString.
extern int dbAccessError;

// The variable database as loaded at start-up, per type.
struct VariableDbInitial {
  std::vector<int32_t> dataCounts;
  std::vector<std::vector<uint8_t>> itemKinds;
  std::vector<std::vector<int32_t>> itemDefaults;
};
extern VariableDbInitial variableDbInitial;

// Version byte of the last ".dat" read; 0xC1 whenever a database is constructed.
extern int dbFormatVersion;
// Version byte of the variable database's ".dat" when it was loaded.
extern int variableDbFormatVersion;
// Key for re-reading the variable database's ".project" for a save.
extern uint8_t variableProjectKey;

// Gives each of the three global databases its pointers to the system, user and variable database,
// through which the data-name modes 10000+t, 20000+t and 30000+t read another database's names.
void DatabaseLinkAll();
// Links the databases and builds the one name index of the three.
void DatabaseBuildNameMaps();
void DatabaseShiftDataNames(int databaseIndex, int type, int from, int delta);
void DatabaseLoadAll(bool skipVariable);
// Fills variableDbInitial from variableDatabase as it is now.
void VariableDbInitialFill();

void VariableDbInitRow(int type, int data);
bool VariableDbInsertRows(int type, int index, int count);
bool VariableDbEraseRows(int type, int index, int count);
bool VariableDbCopyRow(int type, int destination, int source);
