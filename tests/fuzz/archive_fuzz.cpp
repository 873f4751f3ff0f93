// Reads an archive from arbitrary bytes and every entry it lists: any input must give an error or
// the entries' bytes, never a crash or an overlong allocation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/archive_probe.h"
#include "platform/files/kit_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<std::vector<unsigned char>>(data, data + size);
  static const std::string key = ArchiveBuiltInKey(10);
  KitArchive archive;
  std::string error;
  if (!KitArchiveOpen("fuzz.yarb", bytes, key, &archive, &error)) return 0;
  for (const auto& entry : archive.entries) {
    std::vector<unsigned char> out;
    KitArchiveEntryRead(archive, entry, &out, &error);
  }
  return 0;
}
