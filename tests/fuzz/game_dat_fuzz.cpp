/*
 * Loads the whole input into a fresh Game_BasicInfo; an exit requested during loading unwinds to
 * the catch and ends the input normally.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/game_basic_info.h"
#include "data_fuzz_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  Game_BasicInfo info;
  try {
    info.LoadBytes(std::vector<uint8_t>(data, data + size), kFuzzPath, true);
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
