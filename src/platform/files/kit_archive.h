#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The kit's archive format: many files of a folder in one file, random access by name.
//
// Layout (all numbers little-endian):
//   header, 64 bytes:
//     0  u16 0x5844 ("DX")         2  u16 format version 8       4  u32 header size (64)
//     8  u64 index offset          16 u64 index size             24 u32 entry count
//     28 u32 CRC-32 of the plain index                           32 u32 flags (bit 0: scrambled)
//     36 u32 key check (tells a wrong key from a damaged index)  40 u32 CRC-32 of the header with
//     this field zero            44 u32 kind word in the high 16 bits  48..63 zero
//   entry data, one block per file, each zlib-compressed or stored and then scrambled;
//   the index: per entry u32 name length, the name (UTF-8, "/" between folders, as packed),
//     u64 data offset, u64 stored size, u64 size, u32 CRC-32 of the file's bytes, u8 method
//     (0 stored, 1 zlib), scrambled as a whole.
// Scrambling XORs a key stream derived from the key text, the kind word and the block's offset, so
// every block can be read alone. The CRC-32 of each file's bytes is checked on every read (of a
// preloaded archive, on the first): a damaged entry is an error, never wrong bytes.

constexpr int kKitArchiveVersion = 8;
// Kind words of the scrambled kinds (the probe's kinds 10, 11, 12, 1000).
constexpr int kKitArchiveKindWords[4] = {0, 300, 314, 1000};

struct KitArchiveEntry {
  std::string name;       // as packed
  uint64_t offset = 0;
  uint64_t storedSize = 0;
  uint64_t size = 0;
  uint32_t crc = 0;
  uint8_t method = 0;
};

struct KitArchive {
  std::string path;                                   // the real path it was read from
  int kindWord = 0;
  std::string key;
  std::vector<KitArchiveEntry> entries;
  std::unordered_map<std::string, size_t> byName;     // lower-case name -> entry
  std::unordered_map<std::string, std::vector<std::string>> children;  // lower-case folder ("" root) -> child names as packed; folders end in "/"
  std::shared_ptr<const std::vector<unsigned char>> memory;  // the whole file when preloaded
  uint64_t fileSize = 0;
  // Per entry of a preloaded archive: its bytes passed their check once. Memory does not change
  // under a preloaded archive, so its later reads skip the check.
  std::shared_ptr<std::atomic<bool>[]> verified;
};

// Reads an archive's header and index, from memory when given (a preloaded archive), else from the
// file at path. False with a readable reason in error on any fault.
bool KitArchiveOpen(const std::string& path, std::shared_ptr<const std::vector<unsigned char>> memory,
                    const std::string& key, KitArchive* archive, std::string* error);
// The entry of a name ("/" between folders, any letter case), or nullptr.
const KitArchiveEntry* KitArchiveFind(const KitArchive& archive, const std::string& name);
// Reads, unscrambles, inflates and checks one entry.
bool KitArchiveEntryRead(const KitArchive& archive, const KitArchiveEntry& entry, std::vector<unsigned char>* bytes,
                         std::string* error);

// Writes an archive of the given files (name in the archive, real file to read) with the kind word
// and key. Files whose compressed form is not smaller are stored. False with a reason in error.
struct KitArchiveInput {
  std::string name;
  std::string sourcePath;
};
bool KitArchiveWrite(const std::string& path, const std::vector<KitArchiveInput>& files, int kindWord,
                     const std::string& key, std::string* error);

// The CRC-32 of bytes (zlib's polynomial).
uint32_t KitCrc32(const void* data, size_t size, uint32_t crc = 0);
