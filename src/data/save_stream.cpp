/*
 * Moves typed values in and out of one byte buffer through a shared cursor, least significant byte
 * first. The integer and string writers end in WriteBytes, so one flag there turns a whole writer
 * into a size count. The readers go through Has, whose overflow flag stays set until the next
 * Begin call, so after one failure every later non-empty read fails too.
 */
#include "data/save_stream.h"

#include <cstring>

#include "data/data_reader.h"

SaveStream saveStream;

void SaveStream::BeginCount() {
  buffer.clear();
  position = 0;
  size = 0;
  countOnly = true;
  overflow = false;
  saveVersion = kSaveVersion;
}

void SaveStream::BeginWrite(int capacity) {
  // A capacity of 0 or less gives an empty buffer that grows on demand; size starts at 0 and
  // follows what is written, not the capacity.
  buffer.assign(static_cast<size_t>(capacity > 0 ? capacity : 0), 0);
  position = 0;
  size = 0;
  countOnly = false;
  overflow = false;
  saveVersion = kSaveVersion;
}

void SaveStream::BeginRead(std::vector<uint8_t> bytes, int16_t version, bool utf8) {
  buffer = std::move(bytes);
  position = 0;
  size = static_cast<int>(buffer.size());
  countOnly = false;
  overflow = false;
  saveVersion = version;
  textIsUtf8 = utf8;
}

// Leaves overflow as it was, so a caller can still test it afterwards.
void SaveStream::Release() {
  buffer.clear();
  buffer.shrink_to_fit();
  position = 0;
  size = 0;
}

bool SaveStream::Has(int64_t count) {
  // Comparing with the bytes left, in 64 bits, keeps a huge count from wrapping as position +
  // count could.
  if (overflow || count < 0 || position < 0 || count > static_cast<int64_t>(size) - position) {
    overflow = true;
    return false;
  }
  return true;
}

void SaveStream::WriteBytes(const void* data, int count) {
  if (count <= 0) return;
  if (!countOnly) {
    const size_t end = static_cast<size_t>(position) + static_cast<size_t>(count);
    if (end > buffer.size()) buffer.resize(end);
    std::memcpy(buffer.data() + position, data, static_cast<size_t>(count));
    // Size only rises, so rewriting earlier bytes does not shorten the data.
    if (static_cast<int>(end) > size) size = static_cast<int>(end);
  }
  position += count;
}

void SaveStream::WriteByte(uint8_t value) { WriteBytes(&value, 1); }

void SaveStream::WriteInt16(int16_t value) {
  const uint16_t u = static_cast<uint16_t>(value);
  const uint8_t bytes[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
  WriteBytes(bytes, 2);
}

void SaveStream::WriteInt32(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                            static_cast<uint8_t>(u >> 24)};
  WriteBytes(bytes, 4);
}

void SaveStream::WriteString(const std::string& text) {
  // Text is cut at an embedded NUL so the stored length matches; "ab" takes 7 bytes: length 3, two
  // letters, NUL.
  const size_t length = strnlen(text.c_str(), text.size());
  WriteInt32(static_cast<int32_t>(length + 1));
  WriteBytes(text.data(), static_cast<int>(length));
  WriteByte(0);
}

bool SaveStream::ReadBytes(void* out, int count) {
  if (!Has(count)) return false;
  if (count > 0) std::memcpy(out, buffer.data() + position, static_cast<size_t>(count));
  position += count;
  return true;
}

bool SaveStream::ReadByte(uint8_t& value) { return ReadBytes(&value, 1); }

bool SaveStream::ReadInt16(int16_t& value) {
  uint8_t b[2];
  if (!ReadBytes(b, 2)) return false;
  value = static_cast<int16_t>(b[0] | (b[1] << 8));
  return true;
}

bool SaveStream::ReadInt32(int32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
  return true;
}

bool SaveStream::ReadCount(int32_t& count, int minWidth) {
  if (!ReadInt32(count)) return false;
  // Remaining excludes the count just read: with 10 bytes left and minWidth 2, 5 passes and 6
  // fails.
  if (count < 0 || (minWidth > 0 && static_cast<int64_t>(count) * minWidth > Remaining())) {
    overflow = true;
    count = 0;
    return false;
  }
  return true;
}

bool SaveStream::ReadString(std::string& text) {
  int32_t length = 0;
  if (!ReadInt32(length)) return false;
  if (!Has(length)) return false;
  const char* p = reinterpret_cast<const char*>(buffer.data() + position);
  text.assign(p, strnlen(p, static_cast<size_t>(length)));
  // Skips the full stored length even when the text ended at an earlier NUL, keeping the next
  // field aligned.
  position += length;
  if (!textIsUtf8 && !text.empty()) text = DataTextToUtf8KeepCodes(text);
  return true;
}
