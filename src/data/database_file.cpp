#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "catalogue/message_catalogue.h"
#include "data/data_notice.h"
#include "data/data_reader.h"
#include "data/game_database.h"
#include "data/save_stream.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "text/old_text_codes.h"

namespace {

const char* const kMissingText =
    "データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください";
const char* const kBrokenText = "データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。";

// Whether the variable database's ".dat" marked UTF-8 strings when it was loaded; its ".project" read
// again for a save follows that mark.
bool variableDbUtf8 = false;

// A database file that runs past its end or holds invalid item codes. Before the game runs (start-up
// and the title point) the game cannot do without it: after the report the program ends with code 1.
// During play (the test-play reload) the report is shown and play goes on without the data.
void ReportMalformed(const std::string& name) {
  DataErrorReport(true, DataFormat(MessageTranslate(kBrokenText), name.c_str()), std::string(), std::string());
  if (runtimeState.gameState <= 0) DataProgramExit(1);
}

bool IsDbVersion(uint8_t v) { return v == 0xC0 || v == 0xC1 || v == 0xC2; }

[[noreturn]] void ExitMissing(const std::string& path) {
  DataMessageBox(MessageTranslate("読み込みエラー"), DataFormat(MessageTranslate(kMissingText), path.c_str()));
  DataProgramExit(1);
}

// Checks the codes of one type: the i-th number item must be 1000 + i and the i-th string item
// 2000 + i, so that every cell an item addresses exists in its row.
bool CodesValid(const std::vector<int32_t>& codes) {
  int numbers = 0;
  int strings = 0;
  for (int32_t code : codes) {
    if (code == 1000 + numbers) ++numbers;
    else if (code == 2000 + strings) ++strings;
    else return false;
  }
  return true;
}

// Deciphers a PTK ".project" with the key byte (taken as signed).
void ProjectDecipher(std::vector<uint8_t>& bytes, uint8_t key) {
  dataRandom.Seed(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(key))));
  for (auto& b : bytes) b ^= static_cast<uint8_t>(dataRandom.Next());
}

// Reads the definitions in dataReader (already deciphered); throws -1. Definitions read in full
// before a failure stay in out.
void ReadDefinitions(std::vector<DbTypeDef>& out, int formatVersion) {
  DataReader& r = dataReader;
  // A stored definition takes at least 16 bytes (0xC0) or 36 bytes.
  const int32_t count = r.ReadCount(formatVersion == 0xC0 ? 16 : 36);
  out.clear();
  out.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    DbTypeDef def;
    def.Read(formatVersion);
    out.push_back(std::move(def));
  }
}

// Reads the ".project" bytes into db.definitions; false when malformed (then reported).
bool ParseProject(Game_Database& db, std::vector<uint8_t> bytes, bool decipher, uint8_t key, int formatVersion,
                  bool utf8, const std::string& path) {
  if (decipher) ProjectDecipher(bytes, key);
  DataReader& r = dataReader;
  r.LoadBytes(std::move(bytes));
  r.utf8 = utf8;
  try {
    ReadDefinitions(db.definitions, formatVersion);
  } catch (int) {
    r.Release();
    ReportMalformed(path);
    return false;
  }
  r.Release();
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  DataReader loader;
  if (!loader.Load(path)) return false;
  out = std::move(loader.buffer);
  return true;
}

// Parses the ".dat" in dataReader into db; returns 1 when the ".project" is to be read next, 0 when the
// load stops there (after any message).
int ParseDat(Game_Database& db, const std::string& name, const std::string& path, DataFileHeaderInfo& header) {
  DataReader& r = dataReader;
  try {
    header = DataFilePrepare(kShortMLayout);
    db.projectKey = header.form == DataHeaderForm::Ptk && !header.ptkBlock.empty() ? header.ptkBlock[0] : 0;
    dbFormatVersion = 0xC0;
    const uint8_t version = r.ReadByte();
    if (!IsDbVersion(version)) {
      r.Release();
      return 0;
    }
    dbFormatVersion = version;
    // A stored type record takes at least 8 bytes.
    const int32_t typeCount = r.ReadCount(8);
    std::vector<DbTypeContent> types(static_cast<size_t>(typeCount));
    for (auto& t : types) t.Read();
    db.types = std::move(types);
  } catch (int) {
    // A ".dat" that runs past its end or holds invalid item codes is refused as a whole: the database
    // stays without types, and the report (at start-up a message box and a non-zero exit) names it.
    r.Release();
    db.types.clear();
    ReportMalformed(name);
    return 0;
  }
  bool secondOk = false;
  try {
    secondOk = IsDbVersion(r.ReadByte());
  } catch (int) {
  }
  if (!secondOk) {
    r.Release();
    // The caption is a plain word that the catalogue does not carry; it is shown as it is.
    DataMessageBox("MsgBox", DataFormat(MessageTranslate(kBrokenText), name.c_str()));
    return 0;
  }
  DataFileCheckSum(header, path);
  r.Release();
  return 1;
}

}  // namespace

void DbTypeContent::Read() {
  DataReader& r = dataReader;
  const int32_t first = r.ReadInt32();
  int32_t itemCount = first;
  if (first == -1) {
    itemCount = r.ReadInt32();
  } else if (first <= -2) {
    dataNameMode = r.ReadInt32();
    itemCount = r.ReadInt32();
  }
  if (itemCount < 0) throw -1;
  r.Require(static_cast<int64_t>(itemCount) * 4 + 4);
  std::vector<int32_t> codes(static_cast<size_t>(itemCount));
  for (auto& c : codes) c = r.ReadInt32();
  if (!CodesValid(codes)) throw -1;
  itemCodes = std::move(codes);
  const int numberCount = NumberCount();
  const int stringCount = StringCount();
  const int rowWidth = (numberCount + stringCount) * 4;
  const int32_t rowCount = r.ReadInt32();
  if (rowCount < 0) throw -1;
  // Rows without items take no bytes; their number is still bounded so that a damaged count cannot
  // ask for millions of rows.
  if (rowWidth > 0) r.Require(static_cast<int64_t>(rowCount) * rowWidth);
  else if (rowCount > std::max(kDbMaxRows, r.Remaining())) throw -1;
  rows.assign(static_cast<size_t>(rowCount), DbDataRow());
  for (auto& row : rows) {
    row.numbers.resize(static_cast<size_t>(numberCount));
    for (auto& n : row.numbers) n = r.ReadInt32();
    row.strings.resize(static_cast<size_t>(stringCount));
    for (auto& s : row.strings) s = r.ReadString();
  }
}

bool DbTypeContent::ReadSave() {
  SaveStream& s = saveStream;
  int32_t first = 0;
  if (!s.ReadInt32(first)) return false;
  int32_t itemCount = first;
  if (first == -1) {
    if (!s.ReadInt32(itemCount)) return false;
  } else if (first <= -2) {
    if (!s.ReadInt32(dataNameMode) || !s.ReadInt32(itemCount)) return false;
  }
  if (itemCount < 0 || !s.Has(static_cast<int64_t>(itemCount) * 4 + 4)) {
    s.overflow = true;
    return false;
  }
  std::vector<int32_t> codes(static_cast<size_t>(itemCount));
  for (auto& c : codes) s.ReadInt32(c);
  if (!CodesValid(codes)) {
    s.overflow = true;
    return false;
  }
  itemCodes = std::move(codes);
  const int numberCount = NumberCount();
  const int stringCount = StringCount();
  const int rowWidth = (numberCount + stringCount) * 4;
  int32_t rowCount = 0;
  if (!s.ReadInt32(rowCount)) return false;
  if (rowCount < 0 || (rowWidth > 0 && !s.Has(static_cast<int64_t>(rowCount) * rowWidth)) ||
      (rowWidth == 0 && rowCount > std::max(kDbMaxRows, s.Remaining()))) {
    s.overflow = true;
    return false;
  }
  rows.assign(static_cast<size_t>(rowCount), DbDataRow());
  for (auto& row : rows) {
    row.numbers.resize(static_cast<size_t>(numberCount));
    for (auto& n : row.numbers) {
      if (!s.ReadInt32(n)) return false;
    }
    row.strings.resize(static_cast<size_t>(stringCount));
    for (auto& text : row.strings) {
      if (!s.ReadString(text)) return false;
      // Saves before version 125 hold their text codes in the older escape form.
      if (s.saveVersion < 125) text = ConvertOldTextCodes(std::move(text));
    }
  }
  return true;
}

void DbTypeContent::WriteSave() const {
  SaveStream& s = saveStream;
  s.WriteInt32(-2);
  s.WriteInt32(dataNameMode);
  s.WriteInt32(static_cast<int32_t>(itemCodes.size()));
  for (int32_t c : itemCodes) s.WriteInt32(c);
  s.WriteInt32(static_cast<int32_t>(rows.size()));
  const size_t numberCount = static_cast<size_t>(NumberCount());
  const size_t stringCount = static_cast<size_t>(StringCount());
  for (const auto& row : rows) {
    for (size_t i = 0; i < numberCount; ++i) s.WriteInt32(i < row.numbers.size() ? row.numbers[i] : 0);
    for (size_t i = 0; i < stringCount; ++i) s.WriteString(i < row.strings.size() ? row.strings[i] : std::string());
  }
}

void DbTypeDef::Read(int formatVersion) {
  DataReader& r = dataReader;
  typeName = r.ReadString();
  const int32_t n = r.ReadCount(4);
  itemNames.resize(static_cast<size_t>(n));
  for (auto& name : itemNames) name = r.ReadString();
  const int32_t m = r.ReadCount(4);
  dataNames.resize(static_cast<size_t>(m));
  for (auto& name : dataNames) name = r.ReadString();
  memo = r.ReadString();
  itemKindBytes.assign(100, 0);
  itemTexts.assign(static_cast<size_t>(n), std::string());
  itemTextLists.assign(static_cast<size_t>(n), {});
  itemNumberLists.assign(static_cast<size_t>(n), {});
  itemDefaults.assign(static_cast<size_t>(n), 0);
  if (formatVersion == 0xC0) return;
  // Entries beyond the item count (or beyond 100 setting bytes) are read over and dropped.
  int32_t k = r.ReadCount(1);
  for (int32_t i = 0; i < k; ++i) {
    const uint8_t b = r.ReadByte();
    if (i < 100) itemKindBytes[static_cast<size_t>(i)] = b;
  }
  k = r.ReadCount(4);
  for (int32_t i = 0; i < k; ++i) {
    std::string text = r.ReadString();
    if (i < n) itemTexts[static_cast<size_t>(i)] = std::move(text);
  }
  k = r.ReadCount(4);
  for (int32_t i = 0; i < k; ++i) {
    const int32_t c = r.ReadCount(4);
    std::vector<std::string> list(static_cast<size_t>(c));
    for (auto& text : list) text = r.ReadString();
    if (i < n) itemTextLists[static_cast<size_t>(i)] = std::move(list);
  }
  k = r.ReadCount(4);
  for (int32_t i = 0; i < k; ++i) {
    const int32_t c = r.ReadCount(4);
    std::vector<int32_t> list(static_cast<size_t>(c));
    for (auto& v : list) v = r.ReadInt32();
    if (i < n) itemNumberLists[static_cast<size_t>(i)] = std::move(list);
  }
  k = r.ReadCount(4);
  for (int32_t i = 0; i < k; ++i) {
    const int32_t v = r.ReadInt32();
    if (i < n) itemDefaults[static_cast<size_t>(i)] = v;
  }
}

void Game_Database::Load(const std::string& name) {
  const std::string datPath = dataFolder + name + ".dat";
  std::vector<uint8_t> dat;
  if (!ReadWholeFile(datPath, dat)) ExitMissing(datPath);
  dataReader.LoadBytes(std::move(dat));
  DataFileHeaderInfo header;
  if (ParseDat(*this, name, datPath, header) == 0) return;
  const std::string projectPath = dataFolder + name + ".project";
  std::vector<uint8_t> project;
  if (!ReadWholeFile(projectPath, project)) ExitMissing(projectPath);
  // At start-up a PTK ".project" is deciphered with its key even when the key byte is 0; the copy
  // read again for a save takes a key of 0 as plain (DatabaseLoadVariableWithProject).
  const bool ptk = header.form == DataHeaderForm::Ptk;
  ParseProject(*this, std::move(project), ptk, projectKey, dbFormatVersion, header.utf8, projectPath);
}

bool Game_Database::LoadBytes(std::vector<uint8_t> datBytes, std::vector<uint8_t> projectBytes,
                              const std::string& name) {
  dataReader.LoadBytes(std::move(datBytes));
  DataFileHeaderInfo header;
  if (ParseDat(*this, name, name + ".dat", header) == 0) return false;
  const bool ptk = header.form == DataHeaderForm::Ptk;
  return ParseProject(*this, std::move(projectBytes), ptk, projectKey, dbFormatVersion, header.utf8,
                      name + ".project");
}

void DatabaseLoadAll(bool skipVariable) {
  systemDatabase = Game_Database();
  systemDatabase.kind = 2;
  userDatabase = Game_Database();
  userDatabase.kind = 0;
  systemDatabase.Load("BasicData/SysDataBase");
  userDatabase.Load("BasicData/DataBase");
  for (int type = 1; type <= 3; ++type) {
    if (type < systemDatabase.GetTypeCount()) systemDatabase.ResizeType(type, systemDatabase.GetDataCount(type) + 10);
  }
  if (skipVariable) return;
  variableDatabase = Game_Database();
  variableDatabase.kind = 1;
  variableDatabase.Load("BasicData/CDataBase");
  variableDbFormatVersion = dbFormatVersion;
  variableDbUtf8 = dataReader.utf8;
  // The variable database's ".project" is read again for every save with the variable database's
  // own key.
  variableProjectKey = variableDatabase.projectKey;
  VariableDbInitialFill();
}

void VariableDbInitialFill() {
  VariableDbInitial& init = variableDbInitial;
  const Game_Database& db = variableDatabase;
  const size_t typeCount = static_cast<size_t>(db.GetTypeCount());
  init.dataCounts.assign(typeCount, 0);
  init.itemKinds.assign(typeCount, {});
  init.itemDefaults.assign(typeCount, {});
  for (size_t t = 0; t < typeCount; ++t) {
    const DbTypeContent& type = db.types[t];
    init.dataCounts[t] = static_cast<int32_t>(type.rows.size());
    for (size_t i = 0; i < type.itemCodes.size(); ++i) {
      init.itemKinds[t].push_back(static_cast<uint8_t>(type.itemCodes[i] / 1000));
      int32_t def = 0;
      if (t < db.definitions.size() && i < db.definitions[t].itemDefaults.size()) def = db.definitions[t].itemDefaults[i];
      init.itemDefaults[t].push_back(def);
    }
  }
}

bool Game_Database::DatabaseSaveVariable() {
  SaveStream& s = saveStream;
  s.WriteByte(111);
  s.WriteInt32(static_cast<int32_t>(types.size()));
  for (const auto& t : types) t.WriteSave();
  return true;
}

bool Game_Database::DatabaseLoadVariable() { return DatabaseLoadVariableWithProject(nullptr); }

bool Game_Database::DatabaseLoadVariableWithProject(const std::vector<uint8_t>* projectBytes) {
  SaveStream& s = saveStream;
  if (s.Remaining() < 5) {
    s.overflow = true;
    return false;
  }
  uint8_t marker = 0;
  int32_t typeCount = 0;
  s.ReadByte(marker);
  // A stored type record takes at least 16 bytes.
  if (!s.ReadCount(typeCount, 16)) return false;
  types.assign(static_cast<size_t>(typeCount), DbTypeContent());
  for (size_t i = 0; i < types.size(); ++i) {
    if (!types[i].ReadSave()) {
      // Only the types read in full stay; the save reader refuses the save by the overflow mark.
      types.resize(i);
      break;
    }
  }
  const bool readOk = !s.overflow;

  const std::string projectPath = dataFolder + "BasicData/CDataBase.project";
  std::vector<uint8_t> project;
  if (projectBytes != nullptr) project = *projectBytes;
  else if (!ReadWholeFile(projectPath, project)) ExitMissing(projectPath);
  ParseProject(*this, std::move(project), variableProjectKey != 0, variableProjectKey, variableDbFormatVersion,
               variableDbUtf8, projectPath);

  if (!types.empty()) {
    if (definitions.size() > types.size()) ResizeTypeCount(static_cast<int>(definitions.size()));
    const VariableDbInitial& init = variableDbInitial;
    for (size_t t = 0; t < definitions.size() && t < types.size() && t < init.itemKinds.size(); ++t) {
      const int initialCount = static_cast<int>(init.itemKinds[t].size());
      if (initialCount > GetItemCount(static_cast<int>(t))) {
        ExtendItems(static_cast<int>(t), init.itemKinds[t], initialCount, init.itemDefaults[t]);
      }
    }
  }
  return readOk;
}
