/*
 * Reads, writes and resizes three global databases, each a list of types whose rows keep numbers
 * and strings in separate columns. An item is reached through its type's itemCodes entry, 1000 +
 * column for a number and 2000 + column for a string, so codes, row columns and the parallel
 * definitions have to change together. GetNumber and GetString report bad indices through
 * dbAccessError and still give an answer, while the setters mostly refuse in silence. The
 * VariableDb functions edit the rows of variableDatabase, and DatabaseBuildNameMaps links the
 * databases before it fills the lookups from name to number.
 */
#include "data/game_database.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "data/data_notice.h"

Game_Database userDatabase;
Game_Database variableDatabase;
Game_Database systemDatabase;
// Indexed 0 variable, 1 system, 2 user, as DatabaseBuildNameMaps fills it. This differs from kind,
// where 0 is user, 1 variable and 2 system.
DbNameIndex dbNameIndex[3];
// The four report helpers raise this to 1 and none of them lowers it again.
int dbAccessError = 0;
VariableDbInitial variableDbInitial;
int dbFormatVersion = 0xC1;
int variableDbFormatVersion = 0xC1;
uint8_t variableProjectKey = 0;

namespace {

// Bounds the recursion of GetDataName. Two types that take their names from each other would
// otherwise call it without end; depths 0 to 50 are answered, and 51 gives the loop text.
constexpr int kMaxNameDepth = 50;

void ReportErrorA() {
  DataErrorReport(true, MessageTranslate("【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
              MessageTranslate("※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
              DataErrorLocation());
  dbAccessError = 1;
}

void ReportErrorB(const std::string& dbName, int type) {
  DataErrorReport(true,
              DataFormat(MessageTranslate("【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), dbName.c_str(), type),
              DataErrorLocation(), std::string());
  dbAccessError = 1;
}

void ReportErrorC(const std::string& dbName, int type, int data) {
  DataErrorReport(true,
              DataFormat(MessageTranslate("【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                         dbName.c_str(), type, data),
              DataErrorLocation(), std::string());
  dbAccessError = 1;
}

void ReportErrorD(const std::string& dbName, int type, int data, int item, int itemCount) {
  DataErrorReport(true, MessageTranslate("エラー：存在しない内容番号を読みに行っています"),
              DataFormat(MessageTranslate("【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), dbName.c_str(), type, data, item,
                         itemCount),
              DataErrorLocation());
  dbAccessError = 1;
}

const char* const kError = "<<ERROR>>";

}  // namespace

int DbTypeContent::NumberCount() const {
  return static_cast<int>(std::count_if(itemCodes.begin(), itemCodes.end(), DbIsNumberCode));
}

int DbTypeContent::StringCount() const {
  return static_cast<int>(std::count_if(itemCodes.begin(), itemCodes.end(), DbIsStringCode));
}

// Writes a global, so default-constructing another Game_Database later puts dbFormatVersion back
// to 0xC1.
Game_Database::Game_Database() { dbFormatVersion = 0xC1; }

std::string Game_Database::GetDisplayName() const {
  switch (kind) {
    case 0: return MessageTranslate("ユーザDB");
    case 1: return MessageTranslate("可変DB");
    case 2: return MessageTranslate("システムDB");
    default: return "Error DB";
  }
}

int Game_Database::GetDataCount(int type) const {
  // -1 tells an unknown type from a type without rows; loops that run from the count down to 0
  // skip both.
  if (type < 0 || type >= GetTypeCount()) return -1;
  return static_cast<int>(types[static_cast<size_t>(type)].rows.size());
}

int Game_Database::GetItemCount(int type) const {
  // An unknown type counts as having no items, so the item tests in GetItemKind, SetNumber and
  // SetString refuse a bad type too.
  if (type < 0 || type >= GetTypeCount()) return 0;
  return static_cast<int>(types[static_cast<size_t>(type)].itemCodes.size());
}

int Game_Database::GetItemKind(int type, int item) const {
  if (item < 0 || item >= GetItemCount(type)) return -1;
  // The thousands of the code are the kind: 1003 (number column 3) gives 1, 2000 (string column 0)
  // gives 2, and a code of 0 gives 0.
  return types[static_cast<size_t>(type)].itemCodes[static_cast<size_t>(item)] / 1000;
}

// itemDefaults is indexed by item, not by number column: with the codes 2000, 1000 the default of
// number column 0 is at index 1. Indices outside either list give 0.
int32_t Game_Database::ItemDefault(int type, int item) const {
  if (type < 0 || type >= static_cast<int>(definitions.size()) || item < 0) return 0;
  const auto& defaults = definitions[static_cast<size_t>(type)].itemDefaults;
  return item < static_cast<int>(defaults.size()) ? defaults[static_cast<size_t>(item)] : 0;
}

// Unlike GetNumber this gives nullptr for any bad index, with no message and dbAccessError
// untouched. The pointer leads into the row's own vector, so resizing the type, adding items, or
// inserting or erasing rows can invalidate it.
int32_t* Game_Database::GetNumberCell(int type, int data, int item) {
  if (type < 0 || type >= GetTypeCount()) return nullptr;
  DbTypeContent& t = types[static_cast<size_t>(type)];
  if (data < 0 || data >= static_cast<int>(t.rows.size())) return nullptr;
  if (item < 0 || item >= static_cast<int>(t.itemCodes.size())) return nullptr;
  const int32_t code = t.itemCodes[static_cast<size_t>(item)];
  if (!DbIsNumberCode(code)) return nullptr;
  DbDataRow& row = t.rows[static_cast<size_t>(data)];
  const size_t column = static_cast<size_t>(code - 1000);
  // The column is tested against the row itself, because a row may hold fewer columns than the
  // codes address.
  return column < row.numbers.size() ? &row.numbers[column] : nullptr;
}

int32_t Game_Database::GetNumber(int type, int data, int item) {
  // An empty variable database gets its own message; without this test the next one would blame
  // the type number.
  if (kind == 1 && types.empty()) {
    ReportErrorA();
    return 0;
  }
  if (type < 0 || type >= GetTypeCount()) {
    ReportErrorB(GetDisplayName(), type);
    return 0;
  }
  DbTypeContent& t = types[static_cast<size_t>(type)];
  if (data < 0 || data >= static_cast<int>(t.rows.size())) {
    // Rows missing from the variable database are an ordinary case and stay silent. The other
    // databases report them, yet they too go on to return the item's default.
    if (kind != 1) ReportErrorC(GetDisplayName(), type, data);
    // The row default of an item beyond the definition's list is 0 (the list is not read past its end).
    return ItemDefault(type, item);
  }
  if (item < 0 || item >= static_cast<int>(t.itemCodes.size())) {
    ReportErrorD(GetDisplayName(), type, data, item, static_cast<int>(t.itemCodes.size()));
    return 0;
  }
  const int32_t code = t.itemCodes[static_cast<size_t>(item)];
  // Asking a string item for a number is answered with 0 and no report.
  if (!DbIsNumberCode(code)) return 0;
  const DbDataRow& row = t.rows[static_cast<size_t>(data)];
  const size_t column = static_cast<size_t>(code - 1000);
  return column < row.numbers.size() ? row.numbers[column] : 0;
}

// out is written on every path, copyTo only when a stored string was found. Even the silent empty
// answer for a missing row leaves copyTo as it was, so a caller can keep an earlier value there.
void Game_Database::GetString(std::string& out, int type, int data, int item, std::string* copyTo) {
  if (kind == 1 && types.empty()) {
    ReportErrorA();
    out = kError;
    return;
  }
  if (type < 0 || type >= GetTypeCount()) {
    ReportErrorB(GetDisplayName(), type);
    out = kError;
    return;
  }
  DbTypeContent& t = types[static_cast<size_t>(type)];
  if (data < 0 || data >= static_cast<int>(t.rows.size())) {
    if (kind != 1) {
      ReportErrorC(GetDisplayName(), type, data);
      out = kError;
      return;
    }
    // The variable database answers a missing row silently: "" for a string item, "<<ERROR>>" else.
    const bool stringItem = item >= 0 && item < static_cast<int>(t.itemCodes.size()) &&
                            DbIsStringCode(t.itemCodes[static_cast<size_t>(item)]);
    out = stringItem ? std::string() : std::string(kError);
    return;
  }
  if (item < 0 || item >= static_cast<int>(t.itemCodes.size())) {
    ReportErrorD(GetDisplayName(), type, data, item, static_cast<int>(t.itemCodes.size()));
    out = kError;
    return;
  }
  const int32_t code = t.itemCodes[static_cast<size_t>(item)];
  const DbDataRow& row = t.rows[static_cast<size_t>(data)];
  // A number code such as 1003 wraps to a huge value here, but the test below refuses the code
  // before the column is used.
  const size_t column = static_cast<size_t>(code - 2000);
  if (!DbIsStringCode(code) || column >= row.strings.size()) {
    out = kError;
    return;
  }
  out = row.strings[column];
  if (copyTo != nullptr) *copyTo = out;
}

std::string Game_Database::GetString(int type, int data, int item) {
  std::string out;
  GetString(out, type, data, item);
  return out;
}

// Bad indices and string items give a silent false. A missing variable database is reported and
// answered with true, so true alone does not prove that the value was stored.
bool Game_Database::SetNumber(int type, int data, int item, int32_t value) {
  if (kind == 1 && types.empty()) {
    ReportErrorA();
    return true;
  }
  // Callers check or grow the type first; an index outside still stores nothing.
  if (item < 0 || item >= GetItemCount(type)) return false;
  if (!DbIsNumberCode(types[static_cast<size_t>(type)].itemCodes[static_cast<size_t>(item)])) return false;
  // The row number is first checked in here; nullptr also covers a row too short for the column.
  int32_t* cell = GetNumberCell(type, data, item);
  if (cell == nullptr) return false;
  *cell = value;
  return true;
}

bool Game_Database::SetString(int type, int data, int item, const std::string& text) {
  if (kind == 1 && types.empty()) {
    ReportErrorA();
    return true;
  }
  if (item < 0 || item >= GetItemCount(type)) return false;
  DbTypeContent& t = types[static_cast<size_t>(type)];
  const int32_t code = t.itemCodes[static_cast<size_t>(item)];
  if (!DbIsStringCode(code)) return false;
  // A row outside the type is refused, not created.
  if (data < 0 || data >= static_cast<int>(t.rows.size())) return false;
  DbDataRow& row = t.rows[static_cast<size_t>(data)];
  const size_t column = static_cast<size_t>(code - 2000);
  if (column >= row.strings.size()) return false;
  row.strings[column] = text;
  return true;
}

void Game_Database::GetTypeName(std::string& out, int type) const {
  // Names belong to the definitions, whose list can differ in length from types, so the range test
  // goes by definitions.
  if (type < 0 || type >= static_cast<int>(definitions.size())) {
    out = MessageTranslate("×NoData");
    return;
  }
  out = definitions[static_cast<size_t>(type)].typeName;
}

void Game_Database::GetItemName(std::string& out, int type, int item) const {
  if (type < 0 || type >= static_cast<int>(definitions.size())) {
    out = MessageTranslate("×NoData");
    return;
  }
  const auto& names = definitions[static_cast<size_t>(type)].itemNames;
  if (item < 0 || item >= static_cast<int>(names.size())) {
    out = MessageTranslate("×NoData");
    return;
  }
  out = names[static_cast<size_t>(item)];
}

// Finds a row's name by the type's dataNameMode: 0 takes the name stored in the definition, 1 the
// row's first string, 2 the names of an earlier type, and 10000 to 39999 those of a type in a
// linked database. The last two call this method again with depth + 1.
void Game_Database::GetDataName(std::string& out, int type, int data, int depth) const {
  if (depth > kMaxNameDepth) {
    out = MessageTranslate("×LoopError");
    return;
  }
  const auto noData = [&out] { out = MessageTranslate("×NoData"); };
  // The definition's name list limits data in every mode, so a row beyond it has no name even in
  // mode 1, where the name would come from the row.
  if (type < 0 || data < 0 || type >= static_cast<int>(definitions.size()) ||
      data >= static_cast<int>(definitions[static_cast<size_t>(type)].dataNames.size())) {
    noData();
    return;
  }
  // A definition without content (definitions longer than the types) has no mode: it reads as mode 0.
  const int mode = type < GetTypeCount() ? types[static_cast<size_t>(type)].dataNameMode : 0;
  if (mode == 0) {
    out = definitions[static_cast<size_t>(type)].dataNames[static_cast<size_t>(data)];
    return;
  }
  if (mode == 1) {
    // type is inside types here, since a definition without content was given mode 0 above. The
    // name is string column 0, which need not be item 0: with the codes 1000, 2000 it is the
    // second item.
    const auto& rows = types[static_cast<size_t>(type)].rows;
    if (data < static_cast<int>(rows.size()) && !rows[static_cast<size_t>(data)].strings.empty() &&
        types[static_cast<size_t>(type)].StringCount() > 0) {
      out = rows[static_cast<size_t>(data)].strings[0];
    } else {
      out.clear();
    }
    return;
  }
  if (mode == 2) {
    // Walks back to the nearest lower type with another mode. If types 4 and 5 have mode 2 and
    // type 3 does not, type 5 stops at k = 2 and uses type 3. When all lower types have mode 2,
    // source becomes -1 and there is no data.
    int k = 1;
    while (type - k >= 0 && type - k < GetTypeCount() && types[static_cast<size_t>(type - k)].dataNameMode == 2) ++k;
    const int source = type - k;
    if (source < 0 || data >= static_cast<int>(definitions[static_cast<size_t>(source)].dataNames.size())) {
      noData();
      return;
    }
    GetDataName(out, source, data, depth + 1);
    return;
  }
  // The ten-thousands pick the database and the remainder the type: 20007 is type 7 of the user
  // database. A mode outside the three ranges, or a link not yet set, leaves other null and gives
  // an empty name.
  const Game_Database* other = nullptr;
  if (mode >= 10000 && mode <= 19999 && systemDb != nullptr) other = systemDb;
  else if (mode >= 20000 && mode <= 29999 && userDb != nullptr) other = userDb;
  else if (mode >= 30000 && mode <= 39999 && variableDb != nullptr) other = variableDb;
  if (other == nullptr) {
    out.clear();
    return;
  }
  const int t = mode % 10000;
  // The last condition catches a target that points at itself, such as system type 3 with mode
  // 10003. Longer circles pass it and end at the depth limit.
  if (t >= static_cast<int>(other->definitions.size()) ||
      data >= static_cast<int>(other->definitions[static_cast<size_t>(t)].dataNames.size()) ||
      (t < other->GetTypeCount() && other->types[static_cast<size_t>(t)].dataNameMode == mode)) {
    noData();
    return;
  }
  other->GetDataName(out, t, data, depth + 1);
}

std::string Game_Database::GetDataName(int type, int data) const {
  std::string out;
  GetDataName(out, type, data, 0);
  return out;
}

// The caller must have checked type. Added number columns hold 0, not the item's default, and
// surplus columns are cut.
void Game_Database::ResizeRowColumns(int type, DbDataRow& row) const {
  const DbTypeContent& t = types[static_cast<size_t>(type)];
  row.numbers.resize(static_cast<size_t>(t.NumberCount()), 0);
  row.strings.resize(static_cast<size_t>(t.StringCount()));
}

void Game_Database::ResizeType(int type, int count) {
  if (type < 0 || type >= GetTypeCount()) {
    DataErrorReport(true,
                DataFormat(MessageTranslate("このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), type),
                DataErrorLocation(), std::string());
    return;
  }
  if (count < 0) count = 0;
  DbTypeContent& t = types[static_cast<size_t>(type)];
  const size_t oldCount = t.rows.size();
  t.rows.resize(static_cast<size_t>(count));
  if (type < static_cast<int>(definitions.size())) {
    auto& names = definitions[static_cast<size_t>(type)].dataNames;
    // Names grow by as many entries as the rows do, so extra names are kept: 3 rows with 5 names,
    // grown to 4 rows, have 6 names. When the count shrinks or stays, names beyond it are cut.
    if (static_cast<size_t>(count) > oldCount) {
      names.resize(names.size() + (static_cast<size_t>(count) - oldCount));
    } else if (names.size() > static_cast<size_t>(count)) {
      names.resize(static_cast<size_t>(count));
    }
  }
  // Covers old rows as well, so their columns match itemCodes again. It has to run before the
  // defaults are written, because new rows start without columns.
  for (auto& row : t.rows) ResizeRowColumns(type, row);
  // Only the added rows get defaults; values in existing rows are left alone.
  for (size_t d = oldCount; d < t.rows.size(); ++d) {
    DbDataRow& row = t.rows[d];
    for (size_t i = 0; i < t.itemCodes.size(); ++i) {
      const int32_t code = t.itemCodes[i];
      if (DbIsNumberCode(code) && static_cast<size_t>(code - 1000) < row.numbers.size()) {
        row.numbers[static_cast<size_t>(code - 1000)] = ItemDefault(type, static_cast<int>(i));
      }
    }
  }
}

void Game_Database::ResizeTypeCount(int count) {
  if (count < 0) count = 0;
  if (static_cast<size_t>(count) <= types.size()) {
    types.resize(static_cast<size_t>(count));
    if (definitions.size() > static_cast<size_t>(count)) definitions.resize(static_cast<size_t>(count));
    return;
  }
  while (types.size() < static_cast<size_t>(count)) {
    types.emplace_back();
    // Keep each new type's definition at its own index, also when the definitions were shorter.
    if (definitions.size() < types.size()) definitions.resize(types.size());
    // A new type starts with one row. Its definition must exist by now, or that row would get no
    // entry in dataNames.
    ResizeType(static_cast<int>(types.size()) - 1, 1);
  }
}

// kinds describes all items from 0 on, not just the added ones: 2 means a string item, while
// another value or a missing entry means a number item. A newCount below the present count changes
// nothing.
void Game_Database::ExtendItems(int type, const std::vector<uint8_t>& kinds, int newCount,
                                const std::vector<int32_t>& defaults) {
  if (type < 0 || type >= GetTypeCount() || newCount < 0) return;
  DbTypeContent& t = types[static_cast<size_t>(type)];
  const int oldCount = static_cast<int>(t.itemCodes.size());
  if (newCount < oldCount) return;
  t.itemCodes.resize(static_cast<size_t>(newCount), 0);
  if (type < static_cast<int>(definitions.size())) {
    DbTypeDef& def = definitions[static_cast<size_t>(type)];
    def.itemNames.resize(static_cast<size_t>(newCount));
    def.itemTextLists.resize(static_cast<size_t>(newCount));
    def.itemNumberLists.resize(static_cast<size_t>(newCount));
    def.itemTexts.resize(static_cast<size_t>(newCount));
    def.itemDefaults.resize(static_cast<size_t>(newCount), 0);
  }
  int numbers = 0;
  int strings = 0;
  std::vector<bool> isNumber(static_cast<size_t>(newCount));
  // All codes are numbered afresh in item order with one counter per kind: kinds 1, 2, 1 give
  // 1000, 2000, 1001. Existing items must keep their kinds and order, or the old columns of a row
  // would answer for other items.
  for (int i = 0; i < newCount; ++i) {
    const uint8_t k = i < static_cast<int>(kinds.size()) ? kinds[static_cast<size_t>(i)] : 1;
    isNumber[static_cast<size_t>(i)] = k != 2;
    t.itemCodes[static_cast<size_t>(i)] = k == 2 ? 2000 + strings++ : 1000 + numbers++;
  }
  for (auto& row : t.rows) {
    // Appending is enough, because added items have the highest item numbers and so received the
    // highest columns of their kind. defaults is indexed by item, like kinds.
    for (int j = oldCount; j < newCount; ++j) {
      if (isNumber[static_cast<size_t>(j)]) {
        row.numbers.push_back(j < static_cast<int>(defaults.size()) ? defaults[static_cast<size_t>(j)] : 0);
      } else {
        row.strings.emplace_back();
      }
    }
    // Rows saved with fewer columns than the renumbered codes address are brought to size.
    row.numbers.resize(static_cast<size_t>(numbers), 0);
    row.strings.resize(static_cast<size_t>(strings));
  }
}

void Game_Database::Assign(const Game_Database& other) { *this = other; }

void VariableDbInitRow(int type, int data) {
  Game_Database& db = variableDatabase;
  if (type >= 0 && type < db.GetTypeCount() && data >= 0 && data < db.GetDataCount(type)) {
    DbTypeContent& t = db.types[static_cast<size_t>(type)];
    DbDataRow& row = t.rows[static_cast<size_t>(data)];
    // Zeroed first, so number items beyond the definition's list of defaults end up as 0.
    std::fill(row.numbers.begin(), row.numbers.end(), 0);
    for (auto& s : row.strings) s.clear();
    if (type < static_cast<int>(db.definitions.size())) {
      const auto& defaults = db.definitions[static_cast<size_t>(type)].itemDefaults;
      for (size_t i = 0; i < t.itemCodes.size() && i < defaults.size(); ++i) {
        const int32_t code = t.itemCodes[i];
        if (DbIsNumberCode(code) && static_cast<size_t>(code - 1000) < row.numbers.size()) {
          row.numbers[static_cast<size_t>(code - 1000)] = defaults[i];
        }
      }
    }
    return;
  }
  // The two tests are independent: a type past the end together with a negative row gives two
  // messages. A negative type, or a row past the end, returns without one.
  if (type >= db.GetTypeCount()) {
    DataErrorReport(true, DataFormat(MessageTranslate("DB初期化:初期化しようとしたタイプ番号%dがありません"), type),
                DataErrorLocation(), std::string());
  }
  if (data < 0) {
    DataErrorReport(true, DataFormat(MessageTranslate("DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), data),
                DataErrorLocation(), std::string());
  }
}

bool VariableDbInsertRows(int type, int index, int count) {
  Game_Database& db = variableDatabase;
  if (type < 0 || index < 0 || count < 0 || type >= db.GetTypeCount()) return false;
  // 64-bit sums: a huge count must not wrap past the limit.
  const int64_t rowCount = db.GetDataCount(type);
  if (rowCount + count > kDbMaxRows) return false;
  // The first sum limits an insertion among existing rows, this one an insertion past the end,
  // where the gap is filled too.
  if (static_cast<int64_t>(index) + count > kDbMaxRows) return false;
  // insert needs a position no later than the end, so the gap is filled with default rows first: 3
  // rows, index 5 and count 2 grow to 5 rows and end with 7.
  if (index >= rowCount) db.ResizeType(type, index);
  DbTypeContent& t = db.types[static_cast<size_t>(type)];
  DbDataRow fresh;
  fresh.numbers.assign(static_cast<size_t>(t.NumberCount()), 0);
  fresh.strings.assign(static_cast<size_t>(t.StringCount()), std::string());
  if (type < static_cast<int>(db.definitions.size())) {
    const auto& defaults = db.definitions[static_cast<size_t>(type)].itemDefaults;
    for (size_t i = 0; i < t.itemCodes.size(); ++i) {
      const int32_t code = t.itemCodes[i];
      if (DbIsNumberCode(code) && static_cast<size_t>(code - 1000) < fresh.numbers.size()) {
        fresh.numbers[static_cast<size_t>(code - 1000)] = i < defaults.size() ? defaults[i] : 0;
      }
    }
  }
  // Moves rows only. The definition's dataNames are not shifted here, and the name lookups are
  // moved by DatabaseShiftDataNames.
  t.rows.insert(t.rows.begin() + index, static_cast<size_t>(count), fresh);
  return true;
}

bool VariableDbEraseRows(int type, int index, int count) {
  Game_Database& db = variableDatabase;
  if (type < 0 || index < 0 || count < 0 || type >= db.GetTypeCount()) return false;
  auto& rows = db.types[static_cast<size_t>(type)].rows;
  if (index >= static_cast<int>(rows.size())) return false;
  // A count reaching past the end is cut: index 8 and count 5 on 10 rows erase rows 8 and 9. The
  // sum is 64-bit so that a huge count cannot wrap. A count of 0 erases nothing and still returns
  // true.
  const int64_t end = std::min<int64_t>(static_cast<int64_t>(index) + count, static_cast<int64_t>(rows.size()));
  rows.erase(rows.begin() + index, rows.begin() + static_cast<std::ptrdiff_t>(end));
  return true;
}

bool VariableDbCopyRow(int type, int destination, int source) {
  Game_Database& db = variableDatabase;
  if (type < 0 || type >= db.GetTypeCount()) return false;
  if (destination < 0 || destination >= kDbMaxRows) return false;
  if (source < 0 || source >= db.GetDataCount(type)) return false;
  // source was tested against the old row count, so it cannot be a row created here. Copying to
  // row 9 of a type with 4 rows grows it to 10, and rows 4 to 8 hold defaults.
  if (destination >= db.GetDataCount(type)) db.ResizeType(type, destination + 1);
  auto& rows = db.types[static_cast<size_t>(type)].rows;
  rows[static_cast<size_t>(destination)] = rows[static_cast<size_t>(source)];
  return true;
}

// Sets the pointers that GetDataName follows for modes from 10000 up; until then those modes give
// an empty name. Each database is also linked to itself, as a mode may refer to its own database.
void DatabaseLinkAll() {
  for (Game_Database* db : {&systemDatabase, &userDatabase, &variableDatabase}) {
    db->systemDb = &systemDatabase;
    db->userDb = &userDatabase;
    db->variableDb = &variableDatabase;
  }
}

void DatabaseBuildNameMaps() {
  // Has to come first, since the data names collected below may lie in another database.
  DatabaseLinkAll();
  Game_Database* const all[3] = {&variableDatabase, &systemDatabase, &userDatabase};
  for (int i = 0; i < 3; ++i) {
    const Game_Database& db = *all[i];
    DbNameIndex& index = dbNameIndex[i];
    index.typeNames.clear();
    index.dataNames.assign(static_cast<size_t>(db.GetTypeCount()), {});
    index.itemNames.assign(static_cast<size_t>(db.GetTypeCount()), {});
    // This loop and the two inside it run downward, so among equal names the lowest number is
    // written last and wins: if rows 2 and 7 share a name, the lookup gives 2.
    for (int type = db.GetTypeCount() - 1; type >= 0; --type) {
      std::string name;
      db.GetTypeName(name, type);
      index.typeNames[name] = type;
      auto& dataMap = index.dataNames[static_cast<size_t>(type)];
      for (int data = db.GetDataCount(type) - 1; data >= 0; --data) {
        db.GetDataName(name, type, data, 0);
        dataMap[name] = data;
      }
      auto& itemMap = index.itemNames[static_cast<size_t>(type)];
      for (int item = db.GetItemCount(type) - 1; item >= 0; --item) {
        db.GetItemName(name, type, item);
        itemMap[name] = item;
      }
    }
  }
}

// Adjusts the row numbers in one type's name lookup after rows were inserted at from (delta above
// 0) or erased there (delta below 0), which spares a full rebuild. databaseIndex follows the order
// of dbNameIndex, not kind.
void DatabaseShiftDataNames(int databaseIndex, int type, int from, int delta) {
  if (databaseIndex < 0 || databaseIndex > 2 || delta == 0) return;
  auto& maps = dbNameIndex[databaseIndex].dataNames;
  if (type < 0 || type >= static_cast<int>(maps.size())) return;
  for (auto& entry : maps[static_cast<size_t>(type)]) {
    int& number = entry.second;
    if (delta > 0) {
      if (number >= from) number += delta;
    } else if (number >= from) {
      // Erasing 2 rows at row 5 gives a span of 2: numbers 5 and 6 become -1, 7 becomes 5, and 4
      // was never touched. The entries marked -1 stay in the map, and later shifts with from at 0
      // or above pass them by. The negation is 64-bit because the lowest int has no positive
      // counterpart.
      const int64_t span = -static_cast<int64_t>(delta);
      number = number < from + span ? -1 : number + delta;
    }
  }
}
