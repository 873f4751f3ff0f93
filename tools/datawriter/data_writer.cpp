/*
 * Turns in-memory game records into the bytes of Game.dat, common event, tileset, map and database
 * files. A format writer fills a ByteWriter from front to back, with maps and common events
 * sharing the command and route writers, and hands the body to DataFileWrap for header, sum byte
 * and scrambling. Two outputs skip that container: the common event insert file and the project
 * half of a database. The writer's utf8 flag has to be set before the first String() call, which
 * consults it. WriterSaveFile then puts finished bytes on disk.
 */
#include "datawriter/data_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/text_encoding.h"

void ByteWriter::Int16(int16_t value) {
  const uint16_t u = static_cast<uint16_t>(value);
  bytes.push_back(static_cast<uint8_t>(u));
  bytes.push_back(static_cast<uint8_t>(u >> 8));
}

void ByteWriter::Int32(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  // Lowest byte first whatever the host's byte order; the unsigned copy keeps the shifts free of
  // sign bits. -2 is stored as FE FF FF FF.
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(u >> (8 * k)));
}

void ByteWriter::Bytes(const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + count);
}

void ByteWriter::RawString(const std::string& bytesAsIs) {
  // The length counts the closing NUL: "abc" gives 4, three letters and a 0, while an empty string
  // still takes five bytes, length 1 and a 0.
  Int32(static_cast<int32_t>(bytesAsIs.size() + 1));
  Bytes(bytesAsIs.data(), bytesAsIs.size());
  Byte(0);
}

// Conversion comes before the length is taken, so the stored length counts code-page bytes, not
// UTF-8 ones.
void ByteWriter::String(const std::string& text) { RawString(utf8 ? text : WriterTextToCodePage(text)); }

// Overwrites four bytes already written, without growing the buffer or checking the range. The
// offset counts from the start of this writer's bytes, not from the start of the finished file.
void ByteWriter::PatchInt32(size_t offset, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  for (size_t k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(u >> (8 * k));
}

std::string WriterTextToCodePage(const std::string& utf8Text) {
  return Utf8ToCodePageOwned(DataLocaleName(), utf8Text);
}

std::vector<uint8_t> DataFileWrap(const DataFileLayout& layout, const DataWriteOptions& options,
                                  const std::vector<uint8_t>& body) {
  const size_t headerSize = static_cast<size_t>(layout.headerSize);
  std::vector<uint8_t> out(headerSize, 0);
  // Seeds go in before the letters, so a letter that shares an index with a seed replaces it; the
  // seeds are read back from the header further down for that reason.
  for (int k = 0; k < 3; ++k) out[static_cast<size_t>(layout.seedIndex[k])] = options.seeds[static_cast<size_t>(k)];
  // Long headers carry their signature at bytes 10 to 14 and only in the plain form. The type
  // letter override and the PTK letters apply to short headers alone.
  if (headerSize >= 20) {
    if (options.form == DataHeaderForm::Plain) std::memcpy(out.data() + 10, "YARBM", 5);
  } else if (options.form == DataHeaderForm::Plain) {
    out[1] = 'Y';
    out[4] = 'A';
    out[5] = 'R';
    out[7] = 'B';
    out[8] = static_cast<uint8_t>(options.typeLetterOverride != 0 ? options.typeLetterOverride : layout.typeLetter);
  } else if (options.form == DataHeaderForm::Ptk) {
    out[1] = 'P';
    out[5] = 'T';
    out[7] = 'K';
  } else if (options.typeLetterOverride != 0) {
    // The four letters with another type letter: the reader takes the file as scrambled.
    out[1] = 'Y';
    out[4] = 'A';
    out[5] = 'R';
    out[7] = 'B';
    out[8] = static_cast<uint8_t>(options.typeLetterOverride);
  } else {
    out[1] = 'S';
  }
  if (options.utf8) out[static_cast<size_t>(layout.utf8Index)] = 'U';
  if (options.form == DataHeaderForm::Ptk) {
    // Five zero bytes, an int32 length and the block itself, 9 bytes plus the block in all.
    // GameDatWrite counts the same 9 in its stored offset, so the two must change together.
    ByteWriter block;
    block.Bytes("\0\0\0\0\0", 5);
    block.Int32(static_cast<int32_t>(options.ptkBlock.size()));
    block.Bytes(options.ptkBlock.data(), options.ptkBlock.size());
    out.insert(out.end(), block.bytes.begin(), block.bytes.end());
  }
  out.insert(out.end(), body.begin(), body.end());
  // The seeds that the header finally holds (the plain Game.dat form puts its type letter on a seed).
  uint8_t seeds[3];
  for (int k = 0; k < 3; ++k) seeds[k] = out[static_cast<size_t>(layout.seedIndex[k])];
  // Taken once the PTK block and body are in place but before scrambling, so the sum is over the
  // clear bytes.
  out[2] = DataByteSum(out.data(), layout.headerSize, static_cast<int>(out.size()));
  if (options.form != DataHeaderForm::Plain) {
    uint8_t unused = 0;
    // The reader's descrambling routine is run here to scramble, which relies on a second pass
    // with the same seeds undoing the first. It works in place on the buffer, hence the separate
    // copy of the seeds.
    DataFileDescramble(out.data(), layout.headerSize, static_cast<int>(out.size()), 3, seeds, 0, unused, std::string());
  }
  return out;
}

void RouteCommandWrite(ByteWriter& w, const RouteCommand& step) {
  w.Byte(static_cast<uint8_t>(step.code));
  w.Byte(static_cast<uint8_t>(step.args.size()));
  for (int32_t a : step.args) w.Int32(a);
  // Counts here are single bytes, so a step can hold at most 255 arguments and 254 bytes of text.
  // The text goes out as it is held, without the code-page conversion that String() does.
  w.Byte(static_cast<uint8_t>(step.text.size() + 1));
  w.Bytes(step.text.data(), step.text.size());
  w.Byte(0);
}

void MoveRouteWrite(ByteWriter& w, const MoveRoute& route) {
  const uint8_t head[6] = {route.animSpeed,   route.moveSpeed,   route.moveFrequency,
                           route.moveType,    route.optionFlags, route.routeFlags};
  w.Bytes(head, 6);
  w.Int32(static_cast<int32_t>(route.steps.size()));
  for (const auto& step : route.steps) RouteCommandWrite(w, step);
}

void EventCommandWrite(ByteWriter& w, const EventCommand& command) {
  w.Byte(static_cast<uint8_t>(command.args.size()));
  for (int32_t a : command.args) w.Int32(a);
  w.Byte(static_cast<uint8_t>(command.indent));
  w.Byte(static_cast<uint8_t>(command.strings.size()));
  for (const auto& s : command.strings) w.String(s);
  // A flag byte says whether a route follows. Only the first route is stored, even if the command
  // holds more.
  w.Byte(command.routes.empty() ? 0 : 1);
  if (!command.routes.empty()) MoveRouteWrite(w, command.routes[0]);
}

void CommandListWrite(ByteWriter& w, const std::vector<EventCommand>& list) {
  w.Int32(static_cast<int32_t>(list.size()));
  for (const auto& command : list) EventCommandWrite(w, command);
}

std::vector<uint8_t> GameDatWrite(const Game_BasicInfo& info, const DataWriteOptions& options, uint8_t versionByte) {
  ByteWriter w;
  w.utf8 = options.utf8;
  w.Int32(static_cast<int32_t>(info.settingBytes.size()));
  w.Bytes(info.settingBytes.data(), info.settingBytes.size());
  w.Int32(static_cast<int32_t>(info.texts.size()));
  for (const auto& t : info.texts) w.String(t);
  // Remembers where two int32 placeholders start. The first is patched below with the file
  // position of the version byte; the second stays 0.
  const size_t offsetAt = w.Size();
  w.Int32(0);
  w.Int32(0);
  w.Int32(static_cast<int32_t>(info.settingWords.size()));
  for (int16_t v : info.settingWords) w.Int16(v);
  // A few bytes the reader steps over, then the version byte.
  w.Bytes("\0\0\0\0", 4);
  // Bytes that precede the body in the file: 10 of header, plus the PTK block with its 9 leading
  // bytes in that form.
  const size_t prefix = 10 + (options.form == DataHeaderForm::Ptk ? 9 + options.ptkBlock.size() : 0);
  // Must run just before the version byte is appended, while Size() is still that byte's index.
  // With empty info the body is 24 bytes long here, so the plain form stores 34, and the PTK form
  // with a one-byte block stores 44.
  w.PatchInt32(offsetAt, static_cast<int32_t>(prefix + w.Size()));
  w.Byte(versionByte);
  return DataFileWrap(kGameDatLayout, options, w.bytes);
}

void CommonEventRecordWrite(ByteWriter& w, const Game_CommonEvent& e, const CommonEventWriteOptions& o) {
  // An override changes only the marker byte; which sections are written still depends on
  // lastSection.
  const auto marker = [&](int k, uint8_t regular) {
    w.Byte(o.markers[static_cast<size_t>(k)] >= 0 ? static_cast<uint8_t>(o.markers[static_cast<size_t>(k)]) : regular);
  };
  w.Byte(1);
  w.Int32(e.id);
  w.Byte(e.startByte);
  w.Int32(e.conditionVariable);
  w.Int32(e.conditionValue);
  w.Byte(e.optionByteA);
  w.Byte(e.optionByteB);
  w.String(e.name);
  CommandListWrite(w, e.commands);
  w.Int32(static_cast<int32_t>(e.byteList.size()));
  w.Bytes(e.byteList.data(), e.byteList.size());
  // The memo is stored only behind a non-empty byte list; with an empty list it is left out
  // entirely, not written as an empty string.
  if (!e.byteList.empty()) w.String(e.memo);
  // Each marker tells whether another section follows, and its meaning depends on its place: 0x90
  // here or after the arguments means more to come, but after the self-variable names it ends the
  // record.
  marker(0, o.lastSection == 0 ? 0x8E : 0x90);
  if (o.lastSection == 0) return;
  w.Int32(static_cast<int32_t>(e.argNames.size()));
  for (const auto& s : e.argNames) w.String(s);
  w.Int32(static_cast<int32_t>(e.argKinds.size()));
  w.Bytes(e.argKinds.data(), e.argKinds.size());
  w.Int32(static_cast<int32_t>(e.argChoiceTexts.size()));
  for (const auto& list : e.argChoiceTexts) {
    w.Int32(static_cast<int32_t>(list.size()));
    for (const auto& s : list) w.String(s);
  }
  w.Int32(static_cast<int32_t>(e.argChoiceValues.size()));
  for (const auto& list : e.argChoiceValues) {
    w.Int32(static_cast<int32_t>(list.size()));
    for (int32_t v : list) w.Int32(v);
  }
  w.Int32(static_cast<int32_t>(e.argDefaults.size()));
  for (int32_t v : e.argDefaults) w.Int32(v);
  marker(1, o.lastSection == 1 ? 0x8F : 0x90);
  if (o.lastSection == 1) return;
  w.Int32(e.sectionBValue);
  // No count is stored, so exactly 100 strings must go out: missing names become empty strings and
  // names past the hundredth are dropped.
  for (size_t i = 0; i < 100; ++i) w.String(i < e.selfVarNames.size() ? e.selfVarNames[i] : std::string());
  marker(2, o.lastSection == 2 ? 0x90 : 0x91);
  if (o.lastSection == 2) return;
  w.String(e.sectionCText);
  marker(3, o.lastSection == 3 ? 0x91 : 0x92);
  if (o.lastSection == 3) return;
  w.String(e.returnText);
  w.Int32(e.returnSelfVariable);
  marker(4, 0x92);
}

std::vector<uint8_t> CommonEventFileWrite(const std::vector<Game_CommonEvent>& list, const DataWriteOptions& options,
                                          const CommonEventWriteOptions& eventOptions) {
  ByteWriter w;
  w.utf8 = options.utf8;
  w.Byte(eventOptions.versionByte);
  w.Int32(static_cast<int32_t>(list.size()));
  for (const auto& e : list) CommonEventRecordWrite(w, e, eventOptions);
  w.Byte(eventOptions.terminatorByte);
  return DataFileWrap(kCommonEventLayout, options, w.bytes);
}

std::vector<uint8_t> CommonEventInsertFileWrite(const std::vector<Game_CommonEvent>& list, bool utf8,
                                                const CommonEventWriteOptions& eventOptions) {
  ByteWriter w;
  w.utf8 = utf8;
  // With no header to hold a 'U' mark, the lowest bit of this number is what records the text
  // encoding.
  w.Int32(utf8 ? 0x030C386D : 0x030C386C);
  w.Int32(static_cast<int32_t>(list.size()));
  for (const auto& e : list) CommonEventRecordWrite(w, e, eventOptions);
  return w.bytes;
}

std::vector<uint8_t> TilesetFileWrite(const std::vector<TilesetRecord>& list, int level,
                                      const DataWriteOptions& options) {
  ByteWriter w;
  w.utf8 = options.utf8;
  // Level 1 gives 0xCF and level 4 gives 0xD2. The level also fixes the number of image names and
  // the width of the flags, neither of which is stored on its own.
  w.Byte(static_cast<uint8_t>(0xCE + level));
  w.Int32(static_cast<int32_t>(list.size()));
  const size_t names = level >= 4 ? 32 : level == 3 ? 16 : 8;
  for (const auto& t : list) {
    w.String(t.name);
    // Always writes the full number of names for the level, padding with empty strings and
    // dropping extras.
    for (size_t i = 0; i < names; ++i) w.String(i < t.imageNames.size() ? t.imageNames[i] : std::string());
    w.Byte(0xFF);
    w.Int32(static_cast<int32_t>(t.tags.size()));
    w.Bytes(t.tags.data(), t.tags.size());
    w.Byte(0);
    w.Int32(static_cast<int32_t>(t.flags.size()));
    for (int32_t f : t.flags) {
      // Level 1 keeps only the low 8 bits of a flag; later levels store all 32.
      if (level == 1) w.Byte(static_cast<uint8_t>(f));
      else w.Int32(f);
    }
  }
  w.Byte(0xCF);
  return DataFileWrap(kShortMLayout, options, w.bytes);
}

std::vector<uint8_t> MapFileWrite(const MapFileRecord& record, const DataWriteOptions& options, bool withLayers,
                                  char formatLetter) {
  ByteWriter w;
  w.utf8 = options.utf8;
  w.Int32(0);
  w.Byte(static_cast<uint8_t>(formatLetter));
  w.String(record.name);
  w.Int32(record.tilesetId);
  w.Int32(record.width);
  w.Int32(record.height);
  // The event count stands ahead of the tile layers, though the events themselves come after them.
  w.Int32(static_cast<int32_t>(record.events.size()));
  if (!withLayers) {
    w.Int32(-1);
  } else {
    for (const auto& layer : record.layers) {
      // Cells go column by column, with y running fastest. No size is stored per layer, so each
      // must yield width times height values: 300 for a 20 by 15 map.
      for (int32_t x = 0; x < record.width; ++x) {
        for (int32_t y = 0; y < record.height; ++y) {
          // Layers may be short or ragged. The column is checked before its length is read, and an
          // absent cell is stored as 100000, the value OpenSky also uses to empty a cell.
          const bool has = static_cast<size_t>(x) < layer.size() && static_cast<size_t>(y) < layer[static_cast<size_t>(x)].size();
          w.Int32(has ? layer[static_cast<size_t>(x)][static_cast<size_t>(y)] : 100000);
        }
      }
    }
  }
  for (const auto& e : record.events) {
    w.Byte(0);
    w.Int32(0);
    w.Int32(e.id);
    w.String(e.name);
    w.Int32(e.x);
    w.Int32(e.y);
    // A definition that says it has no pages is stored with none.
    const size_t pageCount = e.pageCount == 0 ? 0 : e.pages.size();
    w.Int32(static_cast<int32_t>(pageCount));
    w.Int32(static_cast<int32_t>(e.extraBytes.size()));
    w.Bytes(e.extraBytes.data(), e.extraBytes.size());
    for (size_t i = 0; i < pageCount; ++i) {
      const EventPage& p = e.pages[i];
      w.Byte(0);
      w.Int32(p.tileGraphic);
      w.String(p.graphicFile);
      w.Byte(p.direction);
      w.Byte(p.pattern);
      w.Byte(p.opacity);
      w.Byte(p.blendType);
      w.Byte(p.conditions.trigger);
      // Conditions are stored as three runs, all operators, then all left sides, then all right
      // sides. Entries with the same index belong together.
      for (uint8_t op : p.conditions.ops) w.Byte(op);
      for (int32_t v : p.conditions.left) w.Int32(v);
      for (int32_t v : p.conditions.right) w.Int32(v);
      MoveRouteWrite(w, p.route);
      // No closing command is added, so the list has to bring its own, as DemoEveningAdd does by
      // ending with -1.
      CommandListWrite(w, p.commands);
      w.Int32(static_cast<int32_t>(p.pageOptions.size()));
      w.Bytes(p.pageOptions.data(), p.pageOptions.size());
      w.Byte(0);
    }
    w.Byte(0);
  }
  w.Byte(0);
  return DataFileWrap(kMapLayout, options, w.bytes);
}

DatabaseFiles DatabaseWrite(const Game_Database& db, const DataWriteOptions& options, uint8_t formatVersion) {
  DatabaseFiles files;
  ByteWriter w;
  w.utf8 = options.utf8;
  w.Byte(formatVersion);
  w.Int32(static_cast<int32_t>(db.types.size()));
  for (const auto& t : db.types) {
    w.Int32(-2);
    w.Int32(t.dataNameMode);
    w.Int32(static_cast<int32_t>(t.itemCodes.size()));
    for (int32_t c : t.itemCodes) w.Int32(c);
    w.Int32(static_cast<int32_t>(t.rows.size()));
    for (const auto& row : t.rows) {
      // Numbers come before strings whatever the order of the item codes: the demo's sky row, with
      // its file item first, is stored as 3, 0, 2 and then the file name. Rows carry no counts, so
      // their sizes must agree with the item codes.
      for (int32_t n : row.numbers) w.Int32(n);
      for (const auto& s : row.strings) w.String(s);
    }
  }
  w.Byte(formatVersion);
  files.dat = DataFileWrap(kShortMLayout, options, w.bytes);

  ByteWriter p;
  p.utf8 = options.utf8;
  p.Int32(static_cast<int32_t>(db.definitions.size()));
  for (const auto& d : db.definitions) {
    p.String(d.typeName);
    p.Int32(static_cast<int32_t>(d.itemNames.size()));
    for (const auto& s : d.itemNames) p.String(s);
    p.Int32(static_cast<int32_t>(d.dataNames.size()));
    for (const auto& s : d.dataNames) p.String(s);
    p.String(d.memo);
    // Format 0xC0 ends each definition at the memo; the item details below belong to the other
    // versions.
    if (formatVersion == 0xC0) continue;
    const size_t items = d.itemNames.size();
    // Kind bytes are capped at 100 regardless of the item count, unlike the lists below, which are
    // cut to the number of item names. With 4 items, 6 texts are stored as 4 and 2 texts as 2.
    const size_t kinds = d.itemKindBytes.size() < 100 ? d.itemKindBytes.size() : 100;
    p.Int32(static_cast<int32_t>(kinds));
    p.Bytes(d.itemKindBytes.data(), kinds);
    const size_t texts = d.itemTexts.size() < items ? d.itemTexts.size() : items;
    p.Int32(static_cast<int32_t>(texts));
    for (size_t i = 0; i < texts; ++i) p.String(d.itemTexts[i]);
    const size_t textLists = d.itemTextLists.size() < items ? d.itemTextLists.size() : items;
    p.Int32(static_cast<int32_t>(textLists));
    for (size_t i = 0; i < textLists; ++i) {
      p.Int32(static_cast<int32_t>(d.itemTextLists[i].size()));
      for (const auto& s : d.itemTextLists[i]) p.String(s);
    }
    const size_t numberLists = d.itemNumberLists.size() < items ? d.itemNumberLists.size() : items;
    p.Int32(static_cast<int32_t>(numberLists));
    for (size_t i = 0; i < numberLists; ++i) {
      p.Int32(static_cast<int32_t>(d.itemNumberLists[i].size()));
      for (int32_t v : d.itemNumberLists[i]) p.Int32(v);
    }
    const size_t defaults = d.itemDefaults.size() < items ? d.itemDefaults.size() : items;
    p.Int32(static_cast<int32_t>(defaults));
    for (size_t i = 0; i < defaults; ++i) p.Int32(d.itemDefaults[i]);
  }
  files.project = std::move(p.bytes);
  // The key is the first byte of the PTK block, so an empty block leaves the project bytes in the
  // clear.
  if (options.form == DataHeaderForm::Ptk && !options.ptkBlock.empty()) {
    CrtRandom random;
    // The key byte is sign-extended before it becomes the seed: 0x5A seeds 90, but 0xF0 seeds
    // 0xFFFFFFF0. Without the int8_t step, keys from 0x80 up would give a different stream.
    random.Seed(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(options.ptkBlock[0]))));
    // One random number is drawn per byte, in order, and its low 8 bits are XORed in, so the same
    // seed and order restore the data.
    for (auto& b : files.project) b ^= static_cast<uint8_t>(random.Next());
  }
  return files;
}

bool WriterSaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const std::filesystem::path p(path);
  // A bare file name has no folder to create. The error code is not examined, because a folder
  // that could not be made shows up as the open failing below.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
