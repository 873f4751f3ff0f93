#include "data/map_file.h"

#include "catalogue/message_catalogue.h"
#include "data/common_event.h"
#include "data/data_notice.h"
#include "data/data_reader.h"
#include "core/globals.h"

namespace {

constexpr int kNameLimit = 512;
constexpr int64_t kMaxCellsWithoutLayers = 1000 * 1000;
constexpr int32_t kMaxSide = 10000;

void ShowBroken(const std::string& fileName) {
  DataMessageBox(MessageTranslate("マップ移動エラー"),
                 DataFormat(MessageTranslate("エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
                            fileName.c_str()));
}

template <typename T>
void ReadByteList(std::vector<T>& v) {
  DataReader& r = dataReader;
  const int32_t n = r.ReadCount(1);
  if (static_cast<size_t>(n) > v.size()) v.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = r.ReadByte();
}

void ReadPage(EventPage& page) {
  DataReader& r = dataReader;
  r.Skip(1);
  page.tileGraphic = r.ReadInt32();
  page.graphicFile = r.ReadString(kNameLimit);
  page.direction = r.ReadByte();
  page.pattern = r.ReadByte();
  page.opacity = r.ReadByte();
  page.blendType = r.ReadByte();
  PageCondition& c = page.conditions;
  c.trigger = r.ReadByte();
  for (auto& op : c.ops) op = r.ReadByte();
  for (auto& v : c.left) v = r.ReadInt32();
  for (auto& v : c.right) v = r.ReadInt32();
  page.route.Read(false);
  CommandListRead(page.commandCount, page.commands);
  ReadByteList(page.pageOptions);
  r.Skip(1);
}

void ReadEvent(MapEventDef& e) {
  DataReader& r = dataReader;
  r.Skip(1);
  r.ReadInt32();
  e.id = r.ReadInt32();
  e.name = r.ReadString(kNameLimit);
  e.x = r.ReadInt32();
  e.y = r.ReadInt32();
  e.pageCount = r.ReadInt32();
  ReadByteList(e.extraBytes);
  // A stored page takes at least 69 bytes; a count beyond the data is malformed.
  if (e.pageCount > 0) r.Require(static_cast<int64_t>(e.pageCount) * 69);
  for (int32_t i = 0; i < e.pageCount; ++i) {
    if (i > 0) e.pages.emplace_back();
    ReadPage(e.pages[static_cast<size_t>(i)]);
  }
  r.Skip(1);
}

bool ParseMapFile(MapFileRecord& record, const std::string& fileName) {
  DataReader& r = dataReader;
  record.Reset();
  DataFileHeaderInfo header;
  try {
    header = DataFilePrepare(kMapLayout);
    r.ReadInt32();
    const uint8_t letter = r.ReadByte();
    if (letter != 'e' && letter != 'f') throw -1;
    record.name = r.ReadString(kNameLimit);
    record.tilesetId = r.ReadInt32();
    record.width = r.ReadInt32();
    record.height = r.ReadInt32();
    record.eventCount = r.ReadInt32();
    if (record.width < 0 || record.height < 0 || record.eventCount < 0) throw -1;
    const int64_t cells = static_cast<int64_t>(record.width) * record.height;
    const bool noLayers = r.PeekInt32() == -1;
    // Stored layers must be present in full before anything is sized from the header. A map without
    // stored layers gets empty ones of its size, which is then capped (1,000,000 cells); either way
    // each side is at most 10,000 tiles, so that a damaged header (a side of billions with the other
    // side 0) cannot ask for gigabytes of columns.
    if (record.width > kMaxSide || record.height > kMaxSide) throw -1;
    if (!noLayers) r.Require(cells * 3 * 4);
    else if (cells > kMaxCellsWithoutLayers) throw -1;
    for (auto& layer : record.layers) {
      layer.assign(static_cast<size_t>(record.width), std::vector<int32_t>(static_cast<size_t>(record.height), 100000));
    }
    if (noLayers) {
      r.Skip(4);
    } else {
      for (auto& layer : record.layers) {
        for (auto& column : layer) {
          for (auto& cell : column) cell = r.ReadInt32();
        }
      }
    }
    // A stored event takes at least 27 bytes.
    r.Require(static_cast<int64_t>(record.eventCount) * 27);
    record.events.reserve(static_cast<size_t>(record.eventCount));
    for (int32_t i = 0; i < record.eventCount; ++i) {
      record.events.emplace_back();
      ReadEvent(record.events.back());
      // Insertion sort by id; equal ids keep the file's order.
      for (size_t k = record.events.size() - 1; k > 0 && record.events[k].id < record.events[k - 1].id; --k) {
        std::swap(record.events[k], record.events[k - 1]);
      }
    }
    r.Skip(1);
  } catch (int) {
    // A malformed map fails the load with the words of a wrong format letter.
    r.Release();
    ShowBroken(fileName);
    return false;
  }
  DataFileCheckSum(header, dataPath + fileName);
  r.Release();
  return true;
}

// An id of the calling event's own self variables (from selfLow to 1,199,999, or 9,190,000 to
// 9,199,999) made absolute for eventId. Computed in 64 bits and wrapped like the 32-bit original.
int SelfId(int id, int eventId, int selfLow) {
  int64_t v = id;
  if (id >= selfLow && id <= 1199999) v = 1000000 + static_cast<int64_t>(eventId) * 10 + id % 10;
  else if (id >= 9190000 && id <= 9199999) v = 9100000 + static_cast<int64_t>(eventId) * 10 + id % 10;
  return static_cast<int>(static_cast<uint32_t>(v));
}

}  // namespace

void MapFileRecord::Reset() {
  name = MessageTranslate(kDefaultName);
  tilesetId = 0;
  width = 20;
  height = 15;
  eventCount = 0;
  for (auto& layer : layers) layer.clear();
  events.clear();
}

int MapFileRecord::FindEventIndex(int id) const {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

bool MapFileLoad(MapFileRecord& record, const std::string& fileName) {
  const std::string path = dataPath + fileName;
  if (!dataReader.Load(path)) {
    if (fileName.empty()) {
      DataMessageBox(MessageTranslate("読み込みエラー"),
                     MessageTranslate("マップファイル名が設定されていないマップに移動しようとしました。"));
    } else {
      DataMessageBox(MessageTranslate("読み込みエラー"),
                     DataFormat(MessageTranslate("マップファイル %s がありません"), path.c_str()));
    }
    return false;
  }
  return ParseMapFile(record, fileName);
}

bool MapFileLoadBytes(MapFileRecord& record, std::vector<uint8_t> bytes, const std::string& fileName) {
  dataReader.LoadBytes(std::move(bytes));
  return ParseMapFile(record, fileName);
}

bool PageCondition::IsMet(int eventId) const {
  for (int i = 0; i < 4; ++i) {
    if ((ops[static_cast<size_t>(i)] & 1) == 0) return true;
    const int l = SelfId(left[static_cast<size_t>(i)], eventId, 1000000);
    const int rgt = SelfId(right[static_cast<size_t>(i)], eventId, 1100000);
    const int a = DataVariableRead(l);
    const int b = DataVariableRead(rgt);
    if (!DataCompareByOperator(ops[static_cast<size_t>(i)] >> 4, a, b)) return false;
  }
  return true;
}
