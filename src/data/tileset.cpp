#include "data/tileset.h"

#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "data/data_notice.h"
#include "data/data_reader.h"
#include "core/globals.h"

int tilesetFormatLevel = 4;

namespace {

constexpr int kNameLimit = 1024;

void ShowLoadFailed() {
  DataMessageBox(MessageTranslate("ファイル読み込みエラー"), MessageTranslate("タイルセットデータの読み込みに失敗しました"));
}

// Inserts count zero entries at index, padding a shorter vector with zeros up to index first.
template <typename T>
void InsertZeros(std::vector<T>& v, size_t index, size_t count) {
  if (v.size() < index) v.resize(index, T());
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(index), count, T());
}

bool ParseTilesetFile(std::vector<TilesetRecord>& list, const std::string& path) {
  DataReader& r = dataReader;
  DataFileHeaderInfo header;
  try {
    header = DataFilePrepare(kShortMLayout);
    const uint8_t version = r.ReadByte();
    switch (version) {
      case 0xCF: tilesetFormatLevel = 1; break;
      case 0xD0: tilesetFormatLevel = 2; break;
      case 0xD1: tilesetFormatLevel = 3; break;
      case 0xD2: tilesetFormatLevel = 4; break;
      default: r.Release(); return false;
    }
    // A stored record takes at least 51 bytes (name, eight image names, check byte, two counts and
    // the unused byte).
    const int32_t count = r.ReadCount(51);
    std::vector<TilesetRecord> records(static_cast<size_t>(count));
    for (auto& record : records) record.Read();
    if (r.ReadByte() != 0xCF) throw -1;
    list = std::move(records);
    // A file without records leaves the one default record a new list has, so that a map's tileset
    // number always finds an entry.
    if (list.empty()) list.emplace_back();
  } catch (int) {
    // A malformed file fails the load with the message of a wrong terminator; the list keeps what
    // it had.
    r.Release();
    ShowLoadFailed();
    return false;
  }
  DataFileCheckSum(header, path);
  r.Release();
  return true;
}

}  // namespace

std::vector<uint8_t> TilesetRecord::DefaultTags() {
  std::vector<uint8_t> tags(32);
  for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<uint8_t>(i);
  return tags;
}

void TilesetRecord::Read() {
  DataReader& r = dataReader;
  const int level = tilesetFormatLevel;
  name = r.ReadString(kNameLimit);
  imageNames.assign(32, std::string());
  const int stored = level >= 4 ? 32 : level == 3 ? 16 : 8;
  for (int i = 0; i < stored; ++i) imageNames[static_cast<size_t>(i)] = r.ReadString(kNameLimit);
  if (r.ReadByte() != 0xFF) {
    DataMessageBox(std::string(), MessageTranslate("タイルセットのロードに失敗しました、ファイル破損の可能性があります"));
  }
  const int32_t tagCount = r.ReadCount(1);
  tags.resize(static_cast<size_t>(tagCount));
  for (auto& t : tags) t = r.ReadByte();
  r.Skip(1);
  const int flagWidth = level == 1 ? 1 : 4;
  const int32_t flagCount = r.ReadCount(flagWidth);
  flags.resize(static_cast<size_t>(flagCount));
  for (auto& f : flags) f = level == 1 ? static_cast<int32_t>(r.ReadByte()) : r.ReadInt32();
  if (level <= 2) {
    InsertZeros(tags, 8, 8);
    InsertZeros(flags, 8, 8);
    for (auto& f : flags) {
      if ((f & 0x110) != 0) f |= 0x200;
    }
  }
  if (level <= 3) {
    InsertZeros(tags, 16, 16);
    InsertZeros(flags, 16, 16);
  }
}

bool TilesetLoad(std::vector<TilesetRecord>& list) {
  const std::string path = dataPath + "BasicData/TileSetData.dat";
  if (!dataReader.Load(path)) return false;
  return ParseTilesetFile(list, path);
}

bool TilesetLoadBytes(std::vector<TilesetRecord>& list, std::vector<uint8_t> bytes, const std::string& path) {
  dataReader.LoadBytes(std::move(bytes));
  return ParseTilesetFile(list, path);
}

void TilesetListInit(std::vector<TilesetRecord>& list) { list.assign(1, TilesetRecord()); }

int TilesetListCount(const std::vector<TilesetRecord>& list) { return static_cast<int>(list.size()); }

int ChipNumberConvert(int n) {
  if (n >= 0 && n <= 7) return n;
  if (n >= 8) return n > INT32_MAX - 24 ? INT32_MAX : n + 24;
  if (n >= -34 && n <= -11) return -3 - n;
  DataErrorReport(true, MessageTranslate("チップ番号変換に失敗しました、開発者に連絡してください"),
              DataFormat(MessageTranslate("変換しようとしたチップ番号 [%d]"), n), DataErrorLocation());
  return 0;
}
