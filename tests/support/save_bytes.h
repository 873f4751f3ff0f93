#pragma once

#include <cstdint>
#include <vector>

#include "data/save_stream.h"

namespace pyrel_test {

// The bytes that `write` puts into the save stream, as a save writes them: a counting pass sizes the
// buffer, the second pass writes.
template <class Write>
std::vector<uint8_t> SavedBytes(Write write) {
  saveStream.BeginCount();
  write();
  saveStream.BeginWrite(saveStream.position + 16);
  write();
  std::vector<uint8_t> bytes(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position);
  saveStream.Release();
  return bytes;
}

}  // namespace pyrel_test
