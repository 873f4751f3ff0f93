// Reads the variable store's, the system record's and the replay recorder's save blocks from
// arbitrary bytes, in an old and the current save version: any input must load or fail, never crash
// or allocate beyond what the bytes can hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "events/store/game_system.h"
#include "data/save_stream.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_variables.h"
#include "core/replay.h"

namespace {
void Quiet(const std::string&, const std::string&, const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eventErrorSink = &Quiet;
  const std::vector<uint8_t> bytes(data, data + size);
  const int16_t version = size > 0 && (data[0] & 1) ? 110 : 141;
  saveStream.BeginRead(bytes, version, true);
  Game_Variables variables;
  variables.Load(false);
  saveStream.BeginRead(bytes, version, size > 1 && (data[1] & 1));
  Game_System system;
  system.LoadStateRecord();
  saveStream.BeginRead(bytes, version, true);
  ReplayRecorder recorder;
  recorder.Load();
  saveStream.Release();
  return 0;
}
