// The replay recorder's block of a save file. It lives with the save stream rather than with the
// recorder, which sits below the data layer and must not know the stream.
#include "core/replay.h"
#include "data/save_stream.h"

bool ReplaySaveNone() {
  saveStream.WriteByte(0);
  return true;
}

bool ReplayRecorder::Load() {
  SaveStream& s = saveStream;
  uint8_t present = 0;
  if (!s.ReadByte(present)) return false;
  if (present != 1) return true;
  int32_t count = 0;
  if (!s.ReadCount(count, 2)) return false;  // every entry takes at least two bytes
  std::vector<uint8_t> readEntries(static_cast<size_t>(count));
  std::vector<int> readValues(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (!s.ReadByte(readEntries[i])) return false;
    if (readEntries[i] >= kSeedMarker) {
      int32_t v = 0;
      if (!s.ReadInt32(v)) return false;
      readValues[i] = v;
    } else {
      uint8_t v = 0;
      if (!s.ReadByte(v)) return false;
      readValues[i] = v;
    }
  }
  entries = std::move(readEntries);
  values = std::move(readValues);
  return true;
}
