#pragma once

// Writers of the game data formats, for tests, fuzz seeds and the demo game. Each writes the bytes a
// game's editor would store for the records the runtime reads, in any of the container's header
// forms and with code-page or UTF-8 strings.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/common_event.h"
#include "data/data_reader.h"
#include "data/event_command.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "data/map_file.h"
#include "data/save_stream.h"
#include "data/tileset.h"

// Little-endian byte builder. Strings are given as UTF-8 and stored as UTF-8 or in the game's code
// page (localeNames[charSetIndex]).
class ByteWriter {
 public:
  std::vector<uint8_t> bytes;
  bool utf8 = true;

  void Byte(uint8_t value) { bytes.push_back(value); }
  void Int16(int16_t value);
  void Int32(int32_t value);
  void Bytes(const void* data, size_t count);
  // int32 length counting the NUL, then the text and its NUL.
  void String(const std::string& text);
  // The stored bytes of a string as given (no conversion).
  void RawString(const std::string& bytesAsIs);
  void PatchInt32(size_t offset, int32_t value);
  size_t Size() const { return bytes.size(); }
};

// UTF-8 to the game's code page (the writer side of the readers' conversion).
std::string WriterTextToCodePage(const std::string& utf8Text);

// How a file's container is written.
struct DataWriteOptions {
  DataHeaderForm form = DataHeaderForm::Plain;
  bool utf8 = true;
  std::array<uint8_t, 3> seeds{0, 0, 0};
  // The block after a PTK header; its first byte is the ".project" key of a database.
  std::vector<uint8_t> ptkBlock{0x5A};
  // Type letter written in the plain form (a wrong letter makes the reader take the file as scrambled).
  char typeLetterOverride = 0;
};

// A body (the bytes after the header and any PTK block) put into its container: header, sum byte,
// scrambling. The body's strings must already follow options.utf8.
std::vector<uint8_t> DataFileWrap(const DataFileLayout& layout, const DataWriteOptions& options,
                                  const std::vector<uint8_t>& body);

// Stored forms of the shared records.
void RouteCommandWrite(ByteWriter& w, const RouteCommand& step);
void MoveRouteWrite(ByteWriter& w, const MoveRoute& route);
void EventCommandWrite(ByteWriter& w, const EventCommand& command);
// int32 count, then the commands as given.
void CommandListWrite(ByteWriter& w, const std::vector<EventCommand>& list);

// Game.dat.
std::vector<uint8_t> GameDatWrite(const Game_BasicInfo& info, const DataWriteOptions& options,
                                  uint8_t versionByte = 0xC2);

// CommonEvent.dat. lastSection: 0 ends each record after its memo, 1 after the arguments (A), 2 after
// the self-variable names (B), 3 after section C, 4 after the return setting (D).
struct CommonEventWriteOptions {
  int lastSection = 4;
  uint8_t versionByte = 0x90;
  uint8_t terminatorByte = 0x90;
  // Section markers m1..m5 written instead of the regular ones when not -1.
  std::array<int, 5> markers{-1, -1, -1, -1, -1};
};
void CommonEventRecordWrite(ByteWriter& w, const Game_CommonEvent& record, const CommonEventWriteOptions& options);
std::vector<uint8_t> CommonEventFileWrite(const std::vector<Game_CommonEvent>& list, const DataWriteOptions& options,
                                          const CommonEventWriteOptions& eventOptions = {});
// A ".common" file (no header): magic, count, records.
std::vector<uint8_t> CommonEventInsertFileWrite(const std::vector<Game_CommonEvent>& list, bool utf8,
                                                const CommonEventWriteOptions& eventOptions = {});

// TileSetData.dat at a format level 1 to 4; records hold the names, tags and flags to store as given.
std::vector<uint8_t> TilesetFileWrite(const std::vector<TilesetRecord>& list, int level,
                                      const DataWriteOptions& options);

// A map file. withLayers false stores the -1 mark instead of the tile layers.
std::vector<uint8_t> MapFileWrite(const MapFileRecord& record, const DataWriteOptions& options,
                                  bool withLayers = true, char formatLetter = 'f');

// A database: the ".dat" and the ".project" (enciphered with the PTK key in the PTK form).
struct DatabaseFiles {
  std::vector<uint8_t> dat;
  std::vector<uint8_t> project;
};
DatabaseFiles DatabaseWrite(const Game_Database& db, const DataWriteOptions& options, uint8_t formatVersion = 0xC2);

// Writes bytes to a file (creating folders); false on failure.
bool WriterSaveFile(const std::string& path, const std::vector<uint8_t>& bytes);
