/*
 * Decodes event commands and their move routes from data files, and also stores move routes in
 * saves and reads them back. Control runs downward: CommandListRead takes a count and then reads
 * each EventCommand, which reads at most one MoveRoute, which reads its RouteCommand steps. The
 * two route types serve both sources through the fromSave switch: a malformed data file ends in a
 * thrown -1, a short save in a false result. dataReader and saveStream are shared cursors, so the
 * fields must be taken in exactly the order in which they are stored.
 */
#include "data/event_command.h"

#include <cstring>

#include "data/data_reader.h"
#include "data/fast_codes.h"
#include "data/save_stream.h"

bool RouteCommand::Read(bool fromSave) {
  if (!fromSave) {
    DataReader& r = dataReader;
    code = r.ReadByte();
    const int argCount = r.ReadByte();
    r.Require(static_cast<int64_t>(argCount) * 4);
    args.resize(static_cast<size_t>(argCount));
    for (int i = 0; i < argCount; ++i) args[static_cast<size_t>(i)] = r.ReadInt32();
    const int textLength = r.ReadByte();
    text = r.ReadRawBytes(textLength);
    return true;
  }
  SaveStream& s = saveStream;
  uint8_t codeByte = 0;
  uint8_t argCount = 0;
  if (!s.ReadByte(codeByte) || !s.ReadByte(argCount)) return false;
  code = codeByte;
  if (!s.Has(static_cast<int64_t>(argCount) * 4)) return false;
  args.resize(argCount);
  // Has already covered all argCount * 4 bytes, so the single reads need no test.
  for (auto& a : args) s.ReadInt32(a);
  uint8_t textLength = 0;
  if (!s.ReadByte(textLength) || !s.Has(textLength)) return false;
  const char* p = reinterpret_cast<const char*>(s.buffer.data() + s.position);
  // The stored length counts the NUL that WriteSave appends. strnlen drops it from the text, while
  // position moves on by the full length so that the next step starts at its own first byte.
  text.assign(p, strnlen(p, textLength));
  s.position += textLength;
  return true;
}

void RouteCommand::WriteSave() const {
  SaveStream& s = saveStream;
  s.WriteByte(static_cast<uint8_t>(code & 0xFF));
  // The count byte and the loop use the same low eight bits, so the reader stays in step: 300
  // arguments are stored as a count of 44 and the first 44 values.
  const size_t argCount = args.size() & 0xFF;
  s.WriteByte(static_cast<uint8_t>(argCount));
  for (size_t i = 0; i < argCount; ++i) s.WriteInt32(args[i]);
  // The text ends at an embedded NUL, as it would when read back. An empty text is stored as
  // length 1 and a single NUL.
  size_t length = strnlen(text.c_str(), text.size());
  if (length > 254) length = 254;
  s.WriteByte(static_cast<uint8_t>(length + 1));
  s.WriteBytes(text.data(), static_cast<int>(length));
  s.WriteByte(0);
}

bool MoveRoute::Read(bool fromSave) {
  int32_t count = 0;
  if (!fromSave) {
    DataReader& r = dataReader;
    animSpeed = r.ReadByte();
    moveSpeed = r.ReadByte();
    moveFrequency = r.ReadByte();
    moveType = r.ReadByte();
    optionFlags = r.ReadByte();
    routeFlags = r.ReadByte() & 0x7F;
    prepared = false;
    count = r.ReadInt32();
    if (count < 0 || count > kMaxRouteSteps) throw -1;
    // Every stored step takes at least three bytes.
    r.Require(static_cast<int64_t>(count) * 3);
  } else {
    SaveStream& s = saveStream;
    uint8_t bytes[6];
    if (!s.ReadBytes(bytes, 6)) return false;
    animSpeed = bytes[0];
    moveSpeed = bytes[1];
    moveFrequency = bytes[2];
    moveType = bytes[3];
    optionFlags = bytes[4];
    routeFlags = bytes[5] & 0x7F;
    prepared = (bytes[5] & 0x80) != 0;
    if (!s.ReadInt32(count)) return false;
    if (count < 0 || count > kMaxRouteSteps) return false;
    if (!s.Has(static_cast<int64_t>(count) * 3)) return false;
  }
  // Assigning fresh steps drops those of an earlier read. When a step fails midway, the list keeps
  // its full count and the later steps stay empty.
  steps.assign(static_cast<size_t>(count), RouteCommand());
  for (auto& step : steps) {
    if (!step.Read(fromSave)) return false;
  }
  return true;
}

void MoveRoute::WriteSave() const {
  SaveStream& s = saveStream;
  // With routeFlags 2 and prepared set the stored byte is 0x82; Read splits it into 2 and true
  // again.
  const uint8_t flags = static_cast<uint8_t>((routeFlags & 0x7F) | (prepared ? 0x80 : 0));
  const uint8_t bytes[6] = {animSpeed, moveSpeed, moveFrequency, moveType, optionFlags, flags};
  s.WriteBytes(bytes, 6);
  s.WriteInt32(static_cast<int32_t>(steps.size()));
  for (const auto& step : steps) step.WriteSave();
}

void EventCommand::Read() {
  DataReader& r = dataReader;
  const int argCount = r.ReadSignedByte();
  if (argCount < 0) throw -1;
  r.Require(static_cast<int64_t>(argCount) * 4);
  args.resize(static_cast<size_t>(argCount));
  for (int i = 0; i < argCount; ++i) args[static_cast<size_t>(i)] = r.ReadInt32();
  indent = r.ReadSignedByte();
  const int stringCount = r.ReadSignedByte();
  if (stringCount < 0) throw -1;
  r.Require(static_cast<int64_t>(stringCount) * 4);
  strings.resize(static_cast<size_t>(stringCount));
  for (auto& s : strings) s = r.ReadString();
  const int routeMarker = r.ReadSignedByte();
  if (routeMarker < 0) throw -1;
  // Emptied first so that a command read twice cannot keep its old route. Any marker from 1 to 127
  // means that one route follows.
  routes.clear();
  if (routeMarker >= 1) {
    routes.emplace_back();
    if (!routes.back().Read(false)) throw -1;
  }
}

void CommandListRead(int32_t& count, std::vector<EventCommand>& list) {
  DataReader& r = dataReader;
  count = r.ReadInt32();
  // A stored command takes at least four bytes (counts, indent, route marker).
  if (count < 0 || static_cast<int64_t>(count) * 4 > r.Remaining()) throw -1;
  list.clear();
  list.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    list.emplace_back();
    list.back().Read();
    // Only the preprocessing writes fast codes; one stored in a file has no targets or operands.
    FastCodeRefuseStored(list.back());
  }
  // The end mark overwrites the last command's code instead of being appended: five stored
  // commands give five entries, the fifth being the mark. With a stored count of 0 the list has
  // one entry while count stays 0.
  if (list.empty()) list.emplace_back();
  if (list.back().args.empty()) list.back().args.push_back(0);
  list.back().args[0] = -1;
}
