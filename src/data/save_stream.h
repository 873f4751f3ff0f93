#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The save version this runtime writes.
inline constexpr int16_t kSaveVersion = 141;

// What a save's writers would otherwise read from the running game rather than from the set they
// write: the game's title, the random generator's state, the system database's BGM and BGS row
// counts and the save-without-tiles setting. The close writer (events/saves/save_cache.h) writes queued saves on
// another thread while the running game may be changing these: it writes the values the main thread
// took when it queued the save.
struct SaveLiveValues {
  std::string title;
  int32_t randomState = 0;
  int32_t soundRows[2] = {0, 0};  // rows of system database types 1 (BGM) and 2 (BGS)
  int32_t saveWithoutTiles = 0;
};

// Cursor over save data. Writers run twice: with countOnly every write only advances position, so
// the final position is the size to allocate; then the same writes fill the buffer. Readers test each
// item against size; a short read sets overflow, takes nothing and returns false.
class SaveStream {
 public:
  std::vector<uint8_t> buffer;
  int position = 0;
  int size = 0;            // valid bytes while reading
  bool countOnly = false;
  bool overflow = false;
  int16_t saveVersion = 0;  // 141 while writing; the file's version while reading; 0 before either
  bool textIsUtf8 = true;  // while reading: the file's strings are UTF-8
  // Null: writers read the running game. Otherwise they write these values in its place.
  const SaveLiveValues* live = nullptr;

  // Starts the counting pass of a writer.
  void BeginCount();
  // Starts the writing pass with room for capacity bytes (the counted size plus a margin).
  void BeginWrite(int capacity);
  // Starts reading the given bytes.
  void BeginRead(std::vector<uint8_t> bytes, int16_t version, bool utf8);
  void Release();

  int Remaining() const { return size - position; }
  // True when count more bytes can be read; otherwise sets overflow.
  bool Has(int64_t count);

  // Writes never run past the buffer: a write beyond its capacity grows it.
  void WriteByte(uint8_t value);
  void WriteInt16(int16_t value);
  void WriteInt32(int32_t value);
  void WriteBytes(const void* data, int count);
  // int32 length counting the NUL, then the UTF-8 bytes and the NUL.
  void WriteString(const std::string& text);

  bool ReadByte(uint8_t& value);
  bool ReadInt16(int16_t& value);
  bool ReadInt32(int32_t& value);
  bool ReadBytes(void* out, int count);
  // int32 length counting the NUL, then the bytes; code-page text (textIsUtf8 false) is converted
  // keeping the encoded-text escapes. A negative or oversized length sets overflow.
  bool ReadString(std::string& text);
  // An int32 count that must be 0 or more and fit the bytes left at minWidth bytes per element.
  bool ReadCount(int32_t& count, int minWidth);
};

// One stream for every save read and written. The close writer (events/saves/save_cache.h) encodes
// into it on the exit watchdog's thread, under the save cache's lock: it is used only inside the save
// functions, which hold that lock (the save parts' readers and writers run inside them).
extern SaveStream saveStream;
