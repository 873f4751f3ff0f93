/*
 * Loads the common events from a data file or from memory, inserts further ones from ".common"
 * files, and evaluates their start conditions. The loaders fill the shared dataReader and parse
 * from it record by record into the global commonEventList, then release the buffer. Reads past
 * the data throw an int, which is caught in this code and turned into a failure result. The name
 * index is not updated by loading or inserting; CommonEventBuildNameIndex has to run afterwards.
 */
#include "data/common_event.h"

#include "catalogue/message_catalogue.h"
#include "data/data_notice.h"
#include "data/data_reader.h"
#include "core/globals.h"

std::vector<Game_CommonEvent> commonEventList(1);
std::unordered_map<std::string, int> commonEventNameIndex;
std::unordered_map<std::string, int> insertedCommonFiles;

namespace {

// These limits go to DataTextBound, which keeps at most limit - 1 bytes: 511 for a name.
constexpr int kNameLimit = 512;
constexpr int kSelfNameLimit = 256;
constexpr int kSectionLimit = 2048;
constexpr int32_t kDotCommonCodePage = 0x030C386C;
constexpr int32_t kDotCommonUtf8 = 0x030C386D;

void ShowSectionWarning() {
  DataMessageBox(MessageTranslate("読み込み失敗"),
                 MessageTranslate("コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。"));
}

void ReportBroken(const std::string& path) {
  DataErrorReport(true, DataFormat(MessageTranslate("コモンイベントファイル \"%s\"が破損しています。"), path.c_str()),
              std::string(), std::string());
}

// A vector read from a stored count grows to it and keeps a longer tail.
template <typename T>
void GrowTo(std::vector<T>& v, int32_t n) {
  // The cast needs n to be non-negative, which ReadCount ensures. With 11 slots and a stored count
  // of 3 the vector stays at 11; a count of 20 grows it to 20.
  if (static_cast<size_t>(n) > v.size()) v.resize(static_cast<size_t>(n));
}

// Five counted lists in fixed file order. The argument of ReadCount is the least an element can
// occupy: 4 bytes for an integer, a string length or an inner count, 1 for a byte.
void ReadSectionA(Game_CommonEvent& e) {
  DataReader& r = dataReader;
  int32_t n = r.ReadCount(4);
  GrowTo(e.argNames, n);
  for (int32_t i = 0; i < n; ++i) e.argNames[static_cast<size_t>(i)] = r.ReadString(kNameLimit);
  n = r.ReadCount(1);
  GrowTo(e.argKinds, n);
  for (int32_t i = 0; i < n; ++i) e.argKinds[static_cast<size_t>(i)] = r.ReadByte();
  n = r.ReadCount(4);
  GrowTo(e.argChoiceTexts, n);
  for (int32_t i = 0; i < n; ++i) {
    auto& list = e.argChoiceTexts[static_cast<size_t>(i)];
    const int32_t k = r.ReadCount(4);
    GrowTo(list, k);
    for (int32_t j = 0; j < k; ++j) list[static_cast<size_t>(j)] = r.ReadString(kNameLimit);
  }
  n = r.ReadCount(4);
  GrowTo(e.argChoiceValues, n);
  for (int32_t i = 0; i < n; ++i) {
    auto& list = e.argChoiceValues[static_cast<size_t>(i)];
    const int32_t k = r.ReadCount(4);
    GrowTo(list, k);
    for (int32_t j = 0; j < k; ++j) list[static_cast<size_t>(j)] = r.ReadInt32();
  }
  n = r.ReadCount(4);
  GrowTo(e.argDefaults, n);
  for (int32_t i = 0; i < n; ++i) e.argDefaults[static_cast<size_t>(i)] = r.ReadInt32();
}

// Reads the record body; false for a zero marker. Throws -1 on a read past the data.
bool ReadRecord(Game_CommonEvent& e) {
  DataReader& r = dataReader;
  // Restores the default sizes first, because GrowTo never shrinks and a reused record would
  // otherwise keep its old tail.
  e.argNames.assign(11, std::string());
  e.argKinds.assign(10, 0);
  e.argChoiceTexts.assign(10, {});
  e.argChoiceValues.assign(10, {});
  e.argDefaults.assign(5, 0);

  if (r.ReadByte() == 0) return false;
  e.id = r.ReadInt32();
  e.startByte = r.ReadByte();
  e.conditionVariable = r.ReadInt32();
  e.conditionValue = r.ReadInt32();
  e.optionByteA = r.ReadByte();
  e.optionByteB = r.ReadByte();
  e.name = r.ReadString(kNameLimit);
  CommandListRead(e.commandCount, e.commands);
  const int32_t n = r.ReadCount(1);
  GrowTo(e.byteList, n);
  for (int32_t i = 0; i < n; ++i) e.byteList[static_cast<size_t>(i)] = r.ReadByte();
  // The memo is stored only when the byte list has an entry. Reading it regardless would take the
  // following marker for part of a string length.
  if (n >= 1) e.memo = r.ReadString(kNameLimit);

  // Each marker either opens the next section or repeats the last one to close the record. A
  // record that ends after the argument lists thus reads 0x8F, the lists, 0x8F; one without them
  // has just 0x8E.
  const uint8_t m1 = r.ReadByte();
  if (m1 == 0) return false;
  if (m1 == 0x8E) return true;
  // Unlike the later markers, an unknown value here warns and still goes on to read the argument
  // lists.
  if (m1 != 0x8F && m1 != 0x90) ShowSectionWarning();
  ReadSectionA(e);

  const uint8_t m2 = r.ReadByte();
  if (m2 == 0) return false;
  if (m2 == 0x8F) return true;
  // An unknown marker keeps the fields read so far and counts as success; the next record is then
  // read from the byte after it.
  if (m2 != 0x90) {
    ShowSectionWarning();
    return true;
  }
  e.sectionBValue = r.ReadInt32();
  // No count is stored: the file holds as many names as the vector has, 100 by default, so its
  // size is part of the format.
  for (auto& name : e.selfVarNames) name = r.ReadString(kSelfNameLimit);

  const uint8_t m3 = r.ReadByte();
  if (m3 == 0) return false;
  if (m3 == 0x90) return true;
  if (m3 != 0x91) {
    ShowSectionWarning();
    return true;
  }
  e.sectionCText = r.ReadString(kSectionLimit);

  const uint8_t m4 = r.ReadByte();
  if (m4 == 0) return false;
  if (m4 == 0x91) return true;
  if (m4 != 0x92) {
    ShowSectionWarning();
    return true;
  }
  e.returnText = r.ReadString(kSectionLimit);
  e.returnSelfVariable = r.ReadInt32();

  const uint8_t m5 = r.ReadByte();
  if (m5 != 0x92) ShowSectionWarning();
  return true;
}

// Expects the whole file in dataReader, and releases it on each way out. On failure the records
// read up to that point stay in commonEventList.
bool ParseCommonEventFile(const std::string& path) {
  DataReader& r = dataReader;
  DataFileHeaderInfo header;
  int32_t count = 0;
  try {
    header = DataFilePrepare(kCommonEventLayout);
    const uint8_t version = r.ReadByte();
    if (version != 0x8F && version != 0x90 && version != 0xC9) throw -1;
    // A stored record takes at least 29 bytes.
    count = r.ReadCount(29);
  } catch (int) {
    // A wrong version byte or a file too short for its header: the file cannot be the game's common
    // events, which the game cannot run without.
    r.Release();
    ReportBroken(path);
    return false;
  }
  CommonEventListResize(count);
  for (int32_t i = 0; i < count; ++i) {
    // Each record is read into a fresh one, so that no field of an earlier load (a section this file
    // does not store) survives into the new data.
    commonEventList[static_cast<size_t>(i)] = Game_CommonEvent();
    const bool ok = CommonEventRead(commonEventList[static_cast<size_t>(i)]);
    // The position in the list replaces the id read from the file, since GetConditionVariableId
    // computes with it.
    commonEventList[static_cast<size_t>(i)].id = i;
    if (!ok) {
      r.Release();
      ReportBroken(path);
      return false;
    }
  }
  try {
    const uint8_t terminator = r.ReadByte();
    if (terminator != 0x8F && terminator != 0x90) throw -1;
  } catch (int) {
    r.Release();
    ReportBroken(path);
    return false;
  }
  // Has to come after the last read and before Release: the sum runs over the buffer up to the
  // current position. On a mismatch it reports and ends the program.
  DataFileCheckSum(header, path);
  r.Release();
  return true;
}

}  // namespace

// Turns the reader's exception into false. The record may then be partly filled.
bool CommonEventRead(Game_CommonEvent& record) {
  try {
    return ReadRecord(record);
  } catch (int) {
    return false;
  }
}

bool CommonEventLoad(const std::string& fileName) {
  const std::string path = dataFolder + fileName;
  if (!dataReader.Load(path)) {
    DataMessageBox(MessageTranslate("読み込みエラー"), MessageTranslate("コモンイベントデータの読み込みに失敗しました"));
    return false;
  }
  return ParseCommonEventFile(path);
}

bool CommonEventLoadBytes(std::vector<uint8_t> bytes, const std::string& path) {
  dataReader.LoadBytes(std::move(bytes));
  return ParseCommonEventFile(path);
}

int CommonEventInsertFromBytes(std::vector<uint8_t> bytes, int firstIndex) {
  DataReader& r = dataReader;
  r.LoadBytes(std::move(bytes));
  int32_t count = 0;
  try {
    // These files have no scrambled header: the leading integer both identifies the file and
    // selects the text encoding.
    const int32_t magic = r.ReadInt32();
    if (magic != kDotCommonCodePage && magic != kDotCommonUtf8) throw -1;
    r.utf8 = magic == kDotCommonUtf8;
    count = r.ReadCount(29);
  } catch (int) {
    r.Release();
    return -1;
  }
  if (firstIndex < 0) firstIndex = 0;
  // Added in 64 bits so that a large firstIndex cannot overflow. With firstIndex 5, count 3 and a
  // list of 6, end is 8: the list grows to 8 and records 5 to 7 are overwritten.
  const int64_t end = static_cast<int64_t>(firstIndex) + count;
  if (end > static_cast<int64_t>(commonEventList.size())) {
    // Bounded by the file: count fits the bytes left, and firstIndex is the caller's list position.
    if (end > 10000000) {
      r.Release();
      return -1;
    }
    CommonEventListResize(static_cast<int>(end));
  }
  for (int32_t i = 0; i < count; ++i) {
    Game_CommonEvent& record = commonEventList[static_cast<size_t>(firstIndex + i)];
    record = Game_CommonEvent();
    CommonEventRead(record);
    // Set after the read, which has just stored the file's own id.
    record.id = firstIndex + i;
  }
  r.Release();
  return count;
}

int CommonEventInsertFromFile(const std::string& path, int firstIndex) {
  // A local reader does the loading, so a file that cannot be read leaves the shared dataReader
  // alone.
  DataReader loader;
  if (!loader.Load(path)) return -1;
  return CommonEventInsertFromBytes(std::move(loader.buffer), firstIndex);
}

void CommonEventListInit(std::vector<Game_CommonEvent>& list) {
  list.clear();
  list.emplace_back();
  list[0].id = 0;
}

void CommonEventListClear() {
  commonEventNameIndex.clear();
  insertedCommonFiles.clear();
  CommonEventListInit(commonEventList);
}

void CommonEventListEnsureOne(std::vector<Game_CommonEvent>& list) {
  if (list.empty()) CommonEventListInit(list);
}

void CommonEventListResize(int count) {
  // Keeps the list from becoming empty, even for a file with no records.
  if (count < 1) count = 1;
  commonEventList.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < commonEventList.size(); ++i) commonEventList[i].id = static_cast<int32_t>(i);
}

void CommonEventBuildNameIndex() {
  commonEventNameIndex.clear();
  for (size_t i = 0; i < commonEventList.size(); ++i) {
    if (!commonEventList[i].name.empty()) commonEventNameIndex[commonEventList[i].name] = static_cast<int>(i);
  }
}

bool DataCompareByOperator(int op, int a, int b) {
  switch (op) {
    case 0: return a > b;
    case 1: return a >= b;
    case 2: return a == b;
    case 3: return a <= b;
    case 4: return a < b;
    case 5: return a != b;
    // Holds when a has all bits of b set: a = 13, b = 5 gives 5 and holds, a = 9 gives 1 and
    // fails. b = 0 always holds.
    case 6: return (a & b) == b;
    default: return false;
  }
}

int Game_CommonEvent::GetConditionVariableId() const {
  int v = conditionVariable;
  if (v >= 1600000 && v <= 1699999) {
    // Each event owns a block of 100 ids. For event 7, 1600012 becomes 15000000 + 700 + 12 =
    // 15000712.
    v = static_cast<int>(static_cast<uint32_t>(15000000 + static_cast<int64_t>(id) * 100 + v % 100));
  }
  return v;
}

bool Game_CommonEvent::IsConditionMet() const {
  // The default startByte 0x20 gives operator 2, equality. The start type in the low nibble is not
  // considered here.
  return DataCompareByOperator(startByte >> 4, DataVariableRead(GetConditionVariableId()), conditionValue);
}
