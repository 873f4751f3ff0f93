#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/common_event.h"
#include "data_fuzz_hooks.h"

// The first byte chooses the form: even a CommonEvent.dat, odd a ".common" insert.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  try {
    if (data[0] % 2 == 0) {
      CommonEventLoadBytes(std::move(bytes), kFuzzPath);
    } else {
      CommonEventInsertFromBytes(std::move(bytes), data[0] / 2);
    }
  } catch (const FuzzProgramExit&) {
  }
  CommonEventBuildNameIndex();
  for (const auto& e : commonEventList) e.IsConditionMet();
  CommonEventListResize(1);
  return 0;
}
