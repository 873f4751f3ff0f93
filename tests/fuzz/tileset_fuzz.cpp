/*
 * Loads arbitrary bytes as a tileset file into a freshly initialised list; a FuzzProgramExit
 * thrown on the way is a normal end.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/tileset.h"
#include "data_fuzz_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  std::vector<TilesetRecord> list;
  TilesetListInit(list);
  try {
    TilesetLoadBytes(list, std::vector<uint8_t>(data, data + size), kFuzzPath);
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
