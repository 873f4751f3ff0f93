/*
 * Parses the whole input as one command list through the shared dataReader, with the last byte's
 * lowest bit also choosing the encoding.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/data_reader.h"
#include "data/event_command.h"
#include "data_fuzz_hooks.h"

// A stored command list as a data file holds it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  dataReader.LoadBytes(std::vector<uint8_t>(data, data + size));
  dataReader.utf8 = size > 0 && (data[size - 1] & 1) != 0;
  std::vector<EventCommand> list;
  int32_t count = 0;
  try {
    CommandListRead(count, list);
  } catch (int) {
  }
  // Reached after a thrown int too, so the shared reader is released either way.
  dataReader.Release();
  return 0;
}
