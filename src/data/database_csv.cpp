#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "data/data_notice.h"
#include "data/data_reader.h"
#include "data/game_database.h"
#include "core/text_encoding.h"
#include "platform/files/kit_os.h"

namespace {

// atoi without its undefined overflow: leading blanks, a sign and digits, clamped to int32.
int32_t CellToNumber(const std::string& text) {
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The first line: the item names, each quoted and followed by a comma.
void AppendCsvHeader(Game_Database& db, int type, std::string& text) {
  std::string name;
  for (int item = 0; item < db.GetItemCount(type); ++item) {
    db.GetItemName(name, type, item);
    text += '"';
    text += name;
    text += "\",";
  }
  text += "\r\n";
}

void AppendCsvRow(Game_Database& db, int type, int row, int itemCount, std::string& cell, std::string& text) {
  for (int item = 0; item < itemCount; ++item) {
    if (db.GetItemKind(type, item) == 1) {
      char digits[16];
      const auto result = std::to_chars(digits, digits + sizeof digits, db.GetNumber(type, row, item));
      text.append(digits, result.ptr);
      text += ',';
    } else {
      db.GetString(cell, type, row, item);
      text += '"';
      // Quotes inside a text are doubled so that the import reads the text back unchanged.
      for (size_t from = 0;;) {
        const size_t quote = cell.find('"', from);
        if (quote == std::string::npos) {
          text.append(cell, from, std::string::npos);
          break;
        }
        text.append(cell, from, quote + 1 - from);
        text += '"';
        from = quote + 1;
      }
      text += "\",";
    }
  }
  text += "\r\n";
}

}  // namespace

std::string Game_Database::DatabaseCsvText(int type, int firstRow, int rowCount) {
  std::string text = "\xEF\xBB\xBF";
  AppendCsvHeader(*this, type, text);
  const int itemCount = GetItemCount(type);
  std::string cell;
  for (int64_t row = firstRow; row < static_cast<int64_t>(firstRow) + rowCount; ++row)
    AppendCsvRow(*this, type, static_cast<int>(row), itemCount, cell, text);
  return text;
}

bool Game_Database::DatabaseCsvWrite(const std::string& fileName, int type, int firstRow, int rowCount) {
  // The file is replaced whole (kit_os.h): an export cut by the end of the process leaves the old
  // file. The rows go out in chunks of a reused buffer: a whole type's text would be one large block,
  // allocated, grown and copied again for every export.
  return KitFileWriteNoFollowStreamed(fileName, [&](const KitFileSink& sink) {
    constexpr size_t kChunk = 64 * 1024;
    std::string text = "\xEF\xBB\xBF";
    text.reserve(kChunk + 4096);
    AppendCsvHeader(*this, type, text);
    const int itemCount = GetItemCount(type);
    std::string cell;
    for (int64_t row = firstRow; row < static_cast<int64_t>(firstRow) + rowCount; ++row) {
      AppendCsvRow(*this, type, static_cast<int>(row), itemCount, cell, text);
      if (text.size() >= kChunk) {
        if (!sink(text.data(), text.size())) return false;
        text.clear();
      }
    }
    return sink(text.data(), text.size());
  });
}

int Game_Database::DatabaseCsvRead(const std::string& fileName, int type, int firstRow, int rowCount, bool store,
                                   const std::string& shownName) {
  DataReader loader;
  if (!loader.Load(fileName)) {
    const std::string& name = shownName.empty() ? fileName : shownName;
    DataErrorReport(true, MessageTranslate("読み込みエラー"),
                    DataFormat(MessageTranslate("データファイル %s がありません"), name.c_str()), DataErrorLocation());
    return 0;
  }
  return DatabaseCsvParse(loader.buffer, type, firstRow, rowCount, store);
}

int Game_Database::DatabaseCsvParse(const std::vector<uint8_t>& bytes, int type, int firstRow, int rowCount,
                                    bool store) {
  // The text ends at its first NUL, as a C string would.
  size_t end = 0;
  while (end < bytes.size() && bytes[end] != 0) ++end;
  const uint8_t* p = bytes.data();
  size_t i = 0;
  bool utf8 = false;
  if (end >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    utf8 = true;
    i = 3;
  } else {
    utf8 = IsValidUtf8(std::string(reinterpret_cast<const char*>(p), end).c_str());
  }
  // The header line. A file without any line break has no rows to store; its one line still counts
  // as a begun row.
  while (i < end && p[i] != '\n') ++i;
  if (i >= end) return 1;
  ++i;

  const int itemCount = GetItemCount(type);
  int state = 0;
  int item = 0;
  int64_t row = firstRow;
  int ended = 0;
  std::string cell;
  const auto storeCell = [&]() {
    if (store && item < itemCount && row <= INT32_MAX) {
      if (GetItemKind(type, item) == 1) {
        SetNumber(type, static_cast<int>(row), item, CellToNumber(cell));
      } else {
        SetString(type, static_cast<int>(row), item, utf8 ? cell : DataTextToUtf8(cell));
      }
    }
    cell.clear();
  };
  while (i < end) {
    const uint8_t c = p[i];
    if (c == 1) {
      // An encoded text code: the byte 1, its length byte L and L - 1 more bytes, kept whole.
      size_t length = 1;
      if (i + 1 < end) length = static_cast<size_t>(p[i + 1]) + 1;
      if (length > end - i) length = end - i;
      if (store && state != 3) {
        cell.append(reinterpret_cast<const char*>(p + i), length);
        if (state == 0) state = 2;
      }
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        if (state == 0) {
          state = 1;
        } else if (state == 1) {
          if (i < end && p[i] == '"') {
            cell += '"';
            ++i;
          } else {
            storeCell();
            state = 3;
          }
        }
        break;
      case ',':
        if (state == 1) {
          cell += ',';
        } else {
          if (state == 0 || state == 2) storeCell();
          cell.clear();
          ++item;
          state = 0;
        }
        break;
      case '\n':
        if (state == 1) {
          cell += "\r\n";
          break;
        }
        if (state == 2) storeCell();
        cell.clear();
        ++ended;
        item = 0;
        state = 0;
        ++row;
        if (ended == rowCount) return rowCount;
        break;
      case '\r':
        break;
      default:
        if (store) {
          if (state == 0) state = 2;
          if (state == 1 || state == 2) cell += static_cast<char>(c);
        }
        break;
    }
  }
  // A last row without its line break counts, but its final unquoted cell is not stored: cells are
  // stored only at a comma, a line break or a closing quote.
  return ended + ((state != 0 || item != 0) ? 1 : 0);
}
