// Commands 250 (cells, names and counts of the three databases), 251 (CSV export and import of a
// type's rows) and 252 (row insert, erase and copy in the variable database).
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "data/game_database.h"
#include "events/interpreter/command_args.h"
#include "events/store/db_link.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "events/interpreter/preprocess.h"
#include "text/encoded_text.h"

namespace {

// Each handler has Resolve turn the command's arguments into a Target, whose numbers are replaced
// by the indexes of names where the option asks for it, and checks its ranges before a database is
// touched. Cells are then read and written through a packed id from CellId, so the runner's
// ordinary number and string accessors do the transfer; CSV and row edits work on the database
// itself. Problems surface as an event error report or as the database-miss flag, not as the
// return value, which is false on every path of the three handlers. Work that can change a row
// count is followed by BumpVariableLayout.
constexpr int kBitTypeName = 1 << 16, kBitDataName = 1 << 17, kBitItemName = 1 << 18;
// Cell ids pack type x 1,000,000 + data x 100 + item below each database's base; outside these bounds
// an id would alias another type's range or another database.
constexpr int kMaxTypes = 100, kMaxItems = 100;

// Selectors 3 to 15 give null, so a caller must either test the pointer, as Read does, or refuse
// such a selector beforehand, as the CSV command does.
Game_Database* Selected(int selector) {
  switch (selector) {
    case 0: return &variableDatabase;
    case 1: return &systemDatabase;
    case 2: return &userDatabase;
    default: return nullptr;
  }
}

int Base(int selector) {
  switch (selector) {
    case 1: return 1300000000;
    case 2: return 1000000000;
    default: return 1100000000;
  }
}

// The cell id, or 0 when the cell lies outside what an id can name (the database-miss flag is set).
int CellId(int selector, const Game_Database* db, int type, int data, int item) {
  // The type must exist, but data and item are held only to the packing limits, not to the type's
  // present row and item counts. The null test has to come first because GetTypeCount is called on
  // db.
  if (!db || type < 0 || type >= kMaxTypes || type >= db->GetTypeCount() || data < 0 || data >= kDbMaxRows || item < 0 ||
      item >= kMaxItems) {
    DbMissFlag() = 1;
    return 0;
  }
  // Variable database, type 3, data 12, item 5: 1100000000 + 3000000 + 1200 + 5 = 1103001205.
  return Base(selector) + type * 1000000 + data * 100 + item;
}

// The sum, difference and product are formed in 64 bits, so no pair of int operands can overflow
// before the clamp at the end.
int Assign(int op, int cur, int v) {
  int64_t r;
  switch (op) {
    case 0: r = v; break;
    case 1: r = int64_t{cur} + v; break;
    case 2: r = int64_t{cur} - v; break;
    case 3: r = int64_t{cur} * v; break;
    // A zero divisor counts as 1: the division then leaves the current value and the remainder
    // below gives 0.
    case 4: r = int64_t{cur} / (v == 0 ? 1 : v); break;
    case 5: r = int64_t{cur} % (v == 0 ? 1 : v); break;
    case 6: r = std::max(cur, v); break;
    case 7: r = std::min(cur, v); break;
    // An unknown operation returns the current value at once, without the clamp.
    default: return cur;
  }
  // Results saturate instead of wrapping: 1500000000 + 1000000000 is stored as 2000000000.
  return static_cast<int>(std::clamp<int64_t>(r, -2000000000, 2000000000));
}

void Report(const std::string& line1, const std::string& line2 = std::string()) {
  EventErrorReport(line1, line2, ErrorLocationText());
}

std::string Tr(const char* source) { return MessageTranslate(source); }

// The arguments shared by the three commands, read as values and resolved by name.
struct Target {
  // The option word packs several fields: bits 0-3 the form of the operand, 4-7 the assignment,
  // 8-11 the database, 12-15 the action and 16-18 the name lookups. The three indexes may still be
  // negative after Resolve, since negative values have meanings of their own in Write and Read.
  int option = 0, selector = 0, type = 0, data = 0, item = 0;
};

// Steps of every database command: numbers, then names when asked. False when a name was not found
// (reported).
bool Resolve(Game_EventRunner& runner, const EventCommand& c, bool withItem, Target* t) {
  t->option = Arg(c, 4);
  t->selector = (t->option >> 8) & 15;
  t->type = runner.GetNumber(Arg(c, 1));
  t->data = runner.GetNumber(Arg(c, 2));
  if (withItem) t->item = runner.GetNumber(Arg(c, 3));
  // Without an item the item-name bit is ignored, so commands 251 and 252 never look one up.
  const int bits = t->option & (kBitTypeName | kBitDataName | (withItem ? kBitItemName : 0));
  // With fewer than four strings, or a selector that has no name index, the numbers read above
  // stand and the call still succeeds; refusing a bad selector is left to the caller.
  if (bits == 0 || c.strings.size() < 4 || t->selector > 2) return true;
  const DbNameIndex& index = dbNameIndex[t->selector == 0 ? 0 : (t->selector == 1 ? 1 : 2)];
  if (bits & kBitTypeName) {
    auto it = index.typeNames.find(ArgString(c, 1));
    if (it == index.typeNames.end()) {
      Report(Tr("【DB操作】 以下のタイプ名は存在しません"), ArgString(c, 1));
      return false;
    }
    // The type has to be settled first, because the data and item names below are searched in the
    // maps of t->type.
    t->type = it->second;
  }
  // The index of a name in the type's map; -1 when the type has no map or the name is not there.
  auto find = [t](const std::vector<std::unordered_map<std::string, int>>& maps, const std::string& name) {
    // The type may come from a plain number, so it can be negative or beyond the maps; both count
    // as a name that was not found.
    if (t->type < 0 || t->type >= static_cast<int>(maps.size())) return -1;
    const auto& names = maps[static_cast<size_t>(t->type)];
    auto it = names.find(name);
    return it == names.end() ? -1 : it->second;
  };
  if (bits & kBitDataName) {
    const int found = find(index.dataNames, ArgString(c, 2));
    if (found < 0) {
      Report(TranslateFormat("【DB操作】 タイプ%d  には以下のデータ名は存在しません", {t->type}), ArgString(c, 2));
      return false;
    }
    t->data = found;
  }
  if (bits & kBitItemName) {
    const int found = find(index.itemNames, ArgString(c, 3));
    if (found < 0) {
      Report(TranslateFormat("【DB操作】 タイプ%d データ%d には以下の項目名は存在しません", {t->type, t->data}), ArgString(c, 3));
      return false;
    }
    t->item = found;
  }
  return true;
}

// Negative numbers are each reported; false when any was.
bool NotNegative(const Target& t, bool withItem) {
  bool ok = true;
  if (t.type < 0) {
    Report(Tr("DB操作：タイプ番号がマイナスです！"), std::to_string(t.type));
    ok = false;
  }
  if (t.data < 0) {
    EventErrorReport(TranslateFormat("DB操作：データ番号がマイナスです！ => データ %d", {t.data}), ErrorLocationText(), "");
    ok = false;
  }
  if (withItem && t.item < 0) {
    Report(Tr("DB操作：内容番号がマイナスです！"), std::to_string(t.data));
    ok = false;
  }
  return ok;
}

std::string Expand(Game_EventRunner& runner, const std::string& text) {
  return EventExpandText(text, runner.eventId, runner.commonId, runner.mapId);
}

// Every "\d[n]" of an item name becomes the decimal text of n + item.
std::string ItemNameNumbers(const std::string& name, int item) {
  std::string out;
  size_t i = 0;
  // Once no "]" follows, none follows any later "\d[" either: the rest is not searched again.
  bool closed = true;
  while (i < name.size()) {
    // Near the end of the name compare sees fewer than three characters, which is simply no match,
    // so no length test is needed.
    if (name.compare(i, 3, "\\d[") == 0) {
      const size_t close = closed ? name.find(']', i + 3) : std::string::npos;
      if (close == std::string::npos) {
        closed = false;
        i += 2;  // a "\d[" without its "]" loses its first two characters
        continue;
      }
      const int n = LeadingInteger(name.substr(i + 3, close - i - 3));
      // "Slot \d[1]" with item 4 becomes "Slot 5". The sum is made in 64 bits so that a large
      // number in the name cannot overflow.
      out += std::to_string(int64_t{n} + item);
      i = close + 1;
      continue;
    }
    out += name[i++];
  }
  return out;
}

// A string written with the assignment of bits 4-7 (0 set, 1 append; others nothing).
void AssignString(Game_EventRunner& runner, int id, int op, const std::string& text) {
  if (op == 0) runner.SetString(id, text);
  else if (op == 1) runner.SetString(id, runner.GetString(id) + text);
}

void ResetType(int type) {
  const VariableDbInitial& init = variableDbInitial;
  // Decision: a type the start-up load did not know has no initial row count: it stays as it is and
  // the access counts as a miss of the database.
  if (type < 0 || type >= variableDatabase.GetTypeCount() || type >= static_cast<int>(init.dataCounts.size())) {
    DbMissFlag() = 1;
    return;
  }
  // The resize must precede the loop, which takes its bound from the new row count; rows added by
  // the resize are thus initialised as well.
  variableDatabase.ResizeType(type, init.dataCounts[static_cast<size_t>(type)]);
  for (int row = 0; row < variableDatabase.GetDataCount(type); ++row) VariableDbInitRow(type, row);
  BumpVariableLayout();
}

// Unlike ResetType this keeps the row count, so the layout is not bumped.
void ResetRow(int type, int data) {
  if (type < 0 || type >= variableDatabase.GetTypeCount() || data < 0 || data >= variableDatabase.GetDataCount(type)) {
    DbMissFlag() = 1;
    return;
  }
  VariableDbInitRow(type, data);
}

// The target is the variable database whatever the selector says; the selector matters here only
// for the name lookup in Resolve.
void Write(Game_EventRunner& runner, const EventCommand& c, Target& t) {
  const int op = (t.option >> 4) & 15;
  // A stored -2 asks for a reset: as data it resets the whole type, otherwise as item it resets
  // one row. The command ends here in either case, even if a name lookup has replaced the -2 by an
  // index and nothing is reset. A -2 that only comes out of a variable goes on to NotNegative and
  // is reported.
  if (Arg(c, 2) == -2 || Arg(c, 3) == -2) {
    if (t.data == -2) ResetType(t.type);
    else if (t.item == -2) ResetRow(t.type, t.data);
    return;
  }
  if (!NotNegative(t, true)) return;
  const int v = CellId(0, &variableDatabase, t.type, t.data, t.item);
  // CellId has already set the miss flag, so the write is dropped without a report.
  if (v == 0) return;
  // The id alone tells whether the cell holds a number or text, and each source form below must
  // supply the same kind.
  const bool numberCell = Game_Variables::IsNumberId(v);
  // Form 2 takes the command's own text, form 0 uses argument 5 directly as the source, and form 1
  // goes one step further. If argument 5 names a variable holding the id X, form 0 assigns X
  // itself and form 1 the value found at X.
  switch (t.option & 15) {
    case 2:
      if (numberCell) {
        Report(Tr("DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"));
        return;
      }
      AssignString(runner, v, op, Expand(runner, ArgString(c, 0)));
      return;
    case 1: {
      const int s = runner.GetNumber(Arg(c, 5));
      if (numberCell) {
        if (!Game_Variables::IsNumberId(s)) {
          Report(Tr("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"), TranslateFormat("代入先 %d", {v}));
          return;
        }
        runner.SetNumber(v, Assign(op, runner.GetNumber(v), runner.GetNumber(s)));
      } else {
        if (Game_Variables::IsNumberId(s)) {
          Report(Tr("DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"));
          return;
        }
        AssignString(runner, v, op, runner.GetString(s));
      }
      return;
    }
    case 0: {
      const int raw = Arg(c, 5);
      if (numberCell) {
        if (!Game_Variables::IsNumberId(raw)) {
          Report(Tr("DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"));
          return;
        }
        runner.SetNumber(v, Assign(op, runner.GetNumber(v), runner.GetNumber(raw)));
      } else {
        if (Game_Variables::IsNumberId(raw)) {
          EventErrorReport(Tr("DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"), ErrorLocationText(),
                           std::to_string(v));
          return;
        }
        AssignString(runner, v, op, runner.GetString(raw));
      }
      return;
    }
    default:
      return;
  }
}

std::string DatabaseLine(int selector, int type) {
  switch (selector) {
    case 1: return TranslateFormat("ｼｽﾃﾑDB タイプ%d", {type});
    case 2: return TranslateFormat("ユーザDB タイプ%d", {type});
    default: return TranslateFormat("可変DB タイプ%d", {type});
  }
}

void Read(Game_EventRunner& runner, const EventCommand& c, Target& t) {
  const int op = (t.option >> 4) & 15;
  const int raw2 = Arg(c, 2), raw3 = Arg(c, 3);
  // In form 1 argument 5 yields the id of the destination; in the others it is the destination.
  // Its kind decides which results are accepted below.
  const int w = (t.option & 15) == 1 ? runner.GetNumber(Arg(c, 5)) : Arg(c, 5);
  const bool numberDestination = Game_Variables::IsNumberId(w);
  Game_Database* db = Selected(t.selector);

  // Names and their indexes: the type (-3, -3), the data (-3 at item) and the item (-3 at data).
  const int nameKind = raw2 == -3 && raw3 == -3 ? 0 : (raw3 == -3 ? 1 : (raw2 == -3 ? 2 : -1));
  if (nameKind >= 0) {
    static const int kBits[3] = {kBitTypeName, kBitDataName, kBitItemName};
    static const char* const kWhat[3] = {"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)",
                                          "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)",
                                          "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)"};
    // The name bit turns the question round: Resolve has looked the name up, so the answer is its
    // index and needs a number destination. Without the bit the index is given and the answer is
    // the name, which needs a string destination.
    if (t.option & kBits[nameKind]) {
      if (!numberDestination) {
        Report(Tr("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"), std::to_string(w));
        return;
      }
      const int index = nameKind == 0 ? t.type : (nameKind == 1 ? t.data : t.item);
      runner.SetNumber(w, Assign(op, runner.GetNumber(w), index));
      return;
    }
    if (numberDestination) {
      Report(TranslateFormat(kWhat[nameKind], {w}));
      return;
    }
    std::string name;
    // For a selector without a database the name stays empty, and the empty text is still
    // assigned.
    if (db) {
      if (nameKind == 0) db->GetTypeName(name, t.type);
      else if (nameKind == 1) name = db->GetDataName(t.type, t.data);
      else {
        db->GetItemName(name, t.type, t.item);
        name = ItemNameNumbers(name, t.item);
      }
    }
    AssignString(runner, w, op, Expand(runner, name));
    return;
  }

  // A stored -1 asks for a count: the items of the type when it stands at item, otherwise the
  // rows. Item wins if both are -1.
  if (raw2 == -1 || raw3 == -1) {
    int count = -1;
    if (db && t.type >= 0 && t.type < db->GetTypeCount()) {
      count = raw3 == -1 ? db->GetItemCount(t.type) : db->GetDataCount(t.type);
      // Only row counts of types 1 to 3 in the system database are lowered: 30 rows are given as
      // 20, while their item counts are left as they are.
      if (raw3 != -1 && t.selector == 1 && t.type >= 1 && t.type <= 3) count -= 10;
    }
    if (count == -1 || !db) {
      Report(Tr("DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "), DatabaseLine(t.selector, t.type));
      return;
    }
    runner.SetNumber(w, Assign(op, runner.GetNumber(w), count));
    return;
  }

  // This check has to follow the -3 and -1 forms, which it would otherwise report as errors.
  if (!NotNegative(t, true)) return;
  if (!db) {
    Report(Tr("DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "), DatabaseLine(t.selector, t.type));
    return;
  }
  const int cell = CellId(t.selector, db, t.type, t.data, t.item);
  if (cell == 0) return;
  if (Game_Variables::IsNumberId(cell)) {
    if (!numberDestination) {
      Report(Tr("DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"), TranslateFormat("代入先 %d 代入元 %d", {w, cell}));
      return;
    }
    runner.SetNumber(w, Assign(op, runner.GetNumber(w), runner.GetNumber(cell)));
  } else {
    if (numberDestination) {
      Report(TranslateFormat("DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)", {cell, w}));
      return;
    }
    // Codes in the cell's text are expanded on the way out. Write expands only the command's own
    // text and copies strings from variables as they are.
    AssignString(runner, w, op, Expand(runner, runner.GetString(cell)));
  }
}

}  // namespace

bool Game_EventRunner::CommandDatabaseOperation() {
  const EventCommand& c = *currentCommand;
  Target t;
  if (!Resolve(*this, c, true, &t)) return false;
  switch ((t.option >> 12) & 15) {
    case 0: Write(*this, c, t); break;
    case 1: Read(*this, c, t); break;
    default: break;
  }
  return false;
}

bool Game_EventRunner::CommandDatabaseManagement() {
  const EventCommand& c = *currentCommand;
  // Refusing the selector here guarantees that Selected below returns a database, so db is used
  // without a null test.
  if (((Arg(c, 4) >> 8) & 15) > 2) {
    Report(Tr("DB操作：CSV読み書き　データベース指定がおかしいです"));
    return false;
  }
  Target t;
  if (!Resolve(*this, c, false, &t) || !NotNegative(t, false)) return false;
  int count = GetNumber(Arg(c, 5));
  if (count <= 0) return false;
  // Expansion comes before the path checks because it can change the path; the checks must see the
  // final text, and before any folder or file is touched.
  const std::string file = EncodedToTextCodes(Expand(*this, ArgString(c, 0)));
  if (!IsSafeRelativePath(1, file) || !GamePathAllowed(file)) {
    Report(Tr("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), file);
    return false;
  }
  Game_Database* db = Selected(t.selector);
  if (t.type >= db->GetTypeCount()) {
    DbMissFlag() = 1;
    return false;
  }
  const int rows = db->GetDataCount(t.type);
  switch ((t.option >> 12) & 15) {
    case 1:
      // Export stops at the last row: with 50 rows, start 45 and count 10 only 5 are written. A
      // start at or past the end gives zero or less and returns before folders are created.
      count = static_cast<int>(std::min<int64_t>(count, int64_t{rows} - t.data));
      if (count <= 0) return false;
      CreatePathFolders(file, gameFolder);
      db->DatabaseCsvWrite(GameFolderPath(file), t.type, t.data, count);
      break;
    case 0: {
      // A type never grows past the row limit, so no more rows are parsed than fit below it.
      if (t.data >= kDbMaxRows) return false;
      count = static_cast<int>(std::min<int64_t>(count, int64_t{kDbMaxRows} - t.data));
      // Opened under the game folder; a missing file is named as the game gave it.
      const std::string path = GameFolderPath(file);
      // Only a range that reaches the end of the type can need more rows, so the extra pass is
      // made just for that case. Its result serves as a row count and nothing else; the second
      // call, with true, must come after the resize so that the rows exist.
      if (int64_t{t.data} + count >= rows) {
        const int64_t n = int64_t{db->DatabaseCsvRead(path, t.type, t.data, count, false, file)} + t.data;
        // With 10 rows and start 8, a result of 4 gives n = 12 and the type grows to 12; a result
        // of 1 gives 9, and the type is not shrunk.
        if (n >= rows) db->ResizeType(t.type, static_cast<int>(std::min<int64_t>(n, kDbMaxRows)));
      }
      db->DatabaseCsvRead(path, t.type, t.data, count, true, file);
      BumpVariableLayout();
      break;
    }
    default:
      break;
  }
  return false;
}

bool Game_EventRunner::CommandDatabaseRowEdit() {
  const EventCommand& c = *currentCommand;
  if (((Arg(c, 4) >> 8) & 15) != 0) {
    Report(Tr("DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"));
    return false;
  }
  Target t;
  if (!Resolve(*this, c, false, &t) || !NotNegative(t, false)) return false;
  int n = GetNumber(Arg(c, 5));
  // NotNegative has excluded negative types, so only the upper bound is tested; a missing type
  // counts as having no rows.
  const bool typeExists = t.type < variableDatabase.GetTypeCount();
  const int rows = typeExists ? variableDatabase.GetDataCount(t.type) : 0;
  switch ((t.option >> 12) & 15) {
    case 0:
      if (n <= 0) return false;
      // The insertion is cut to the room left below the row limit; a full type leaves 0 and
      // nothing happens.
      n = std::min(n, kDbMaxRows - rows);
      if (n <= 0) return false;
      // The data names are shifted only if the rows really moved, by +n here and by -n after an
      // erase, so that names and rows stay in step.
      if (VariableDbInsertRows(t.type, t.data, n)) DatabaseShiftDataNames(0, t.type, t.data, n);
      break;
    case 1:
      if (n <= 0) return false;
      // Of 10 rows, erasing 5 from row 7 is cut to 3; from row 12 the result is -2 and the command
      // ends.
      n = static_cast<int>(std::min<int64_t>(n, int64_t{rows} - t.data));
      if (n <= 0) return false;
      if (VariableDbEraseRows(t.type, t.data, n)) DatabaseShiftDataNames(0, t.type, t.data, -n);
      break;
    case 2:
      // For the copy, n is passed on as a number in its own right, not as a count, so 0 is valid
      // and negative values are raised to it.
      if (n < 0) n = 0;
      if (!VariableDbCopyRow(t.type, t.data, n)) Report(Tr("【DB操作】 データをコピーできませんでした"), DatabaseLine(0, t.type));
      break;
    default:
      return false;
  }
  BumpVariableLayout();
  return false;
}
