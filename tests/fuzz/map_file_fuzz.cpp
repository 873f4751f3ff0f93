/*
 * Loads the input as a map record and, only if that succeeds, evaluates every event page's
 * conditions with the id of its event.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/map_file.h"
#include "data_fuzz_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  MapFileRecord record;
  try {
    if (MapFileLoadBytes(record, std::vector<uint8_t>(data, data + size), kFuzzPath)) {
      for (const auto& e : record.events) {
        for (const auto& p : e.pages) p.conditions.IsMet(e.id);
      }
    }
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
