/*
 * Tells archives from data folders by the first 64 bytes of a file, and reads and writes a small
 * scrambled key store. ArchiveKeyStoreRead walks the candidate names, lets ArchiveProbe sort out
 * the archives and hands what remains to StoreDecode, which has to mirror the byte layout that
 * ArchiveKeyStoreWrite builds. The shared state is archiveExtension: a store read with a form
 * other than 2 replaces it, so its value depends on whether that read has run.
 */
#include "data/archive_probe.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/files/kit_archive.h"
#include "platform/files/kit_os.h"
#include "platform/files/kit_file.h"
#include "core/file_helpers.h"

std::string archiveExtension = ".yarb";
const char* const archiveExtensions[8] = {".yarb", ".data", ".pak", ".bin", ".assets", ".content", ".res", ".resource"};

namespace {

// Bounds writer and reader alike and lets a length fit one byte. The largest store is therefore 5
// + 2 * (1 + 63) + 4 = 137 bytes.
constexpr size_t kMaxKeyLength = 63;

// The key store's bytes are XORed with a fixed stream (a plain LCG); its plain form is
// "PKS" 1, the extension index, the key's length and bytes, the second key's length and bytes, and
// the CRC-32 of everything before it.
void StoreScramble(std::vector<unsigned char>& bytes) {
  // The state restarts here on each call, so a second call over the same bytes undoes the first;
  // encoding and decoding share this function.
  uint32_t state = 0x2F6B1C3Du;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b ^= static_cast<unsigned char>(state >> 16);
  }
}

// Works on its own copy of the bytes and sets the three outputs only after the last check, so a
// rejected file leaves them as they were.
bool StoreDecode(std::vector<unsigned char> bytes, int* extensionIndex, std::string* key, std::string* secondKey) {
  StoreScramble(bytes);
  // The smallest store has two empty keys: 4 + 1 + 1 + 1 + 4 = 11 bytes. The size test comes first
  // because the subtraction of 4 below is unsigned.
  if (bytes.size() < 4 + 1 + 1 + 1 + 4 || bytes[0] != 'P' || bytes[1] != 'K' || bytes[2] != 'S' || bytes[3] != 1) {
    return false;
  }
  const size_t body = bytes.size() - 4;
  uint32_t crc = static_cast<uint32_t>(bytes[body]) | (static_cast<uint32_t>(bytes[body + 1]) << 8) |
                 (static_cast<uint32_t>(bytes[body + 2]) << 16) | (static_cast<uint32_t>(bytes[body + 3]) << 24);
  if (KitCrc32(bytes.data(), body) != crc) return false;
  size_t pos = 4;
  int index = bytes[pos++];
  if (index > 7) return false;
  std::string keys[2];
  for (auto& k : keys) {
    if (pos >= body) return false;
    size_t n = bytes[pos++];
    // pos is at most body here, so the subtraction cannot wrap around.
    if (n > kMaxKeyLength || n > body - pos) return false;
    k.assign(reinterpret_cast<const char*>(&bytes[pos]), n);
    pos += n;
  }
  // Both keys must end exactly where the CRC starts; leftover bytes reject the store.
  if (pos != body) return false;
  *extensionIndex = index;
  *key = keys[0];
  *secondKey = keys[1];
  return true;
}

}  // namespace

int ArchiveProbe(const std::string& path) {
  const std::string real = KitPathResolve(path);
  std::ifstream in;
  // A folder is left unopened and so takes the same branch as an absent file.
  if (!KitPathIsFolder(real)) in.open(real, std::ios::binary);
  if (!in.is_open()) {
    std::string cut = path;
    // "Data/Map.yarb" is cut to "Data/Map". A path without a dot is tested as it stands, and a dot
    // in a folder name counts too.
    size_t dot = cut.find_last_of('.');
    if (dot != std::string::npos) cut = cut.substr(0, dot);
    return !cut.empty() && KitPathExists(cut) ? 0 : -1;
  }
  unsigned char h[64] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  // Decision: a file shorter than the 64-byte header is not an archive of the kit.
  if (in.gcount() < static_cast<std::streamsize>(sizeof h)) return -2;
  if ((h[0] | (h[1] << 8)) != 0x5844) return -2;
  if ((h[2] | (h[3] << 8)) != 8) return 9;
  const uint32_t word = static_cast<uint32_t>(h[44]) | (static_cast<uint32_t>(h[45]) << 8) |
                        (static_cast<uint32_t>(h[46]) << 16) | (static_cast<uint32_t>(h[47]) << 24);
  // Only the upper half of the word counts: h[46] = 0x2C and h[47] = 0x01 give 0x012C = 300, kind
  // 11.
  switch (word >> 16) {
    case 0: return 10;
    case 300: return 11;
    case 314: return 12;
    case 1000: return 1000;
    default: return -3;
  }
}

// Inverse of the switch at the end of ArchiveProbe; both must change together. 0 is a real kind
// word, hence -1 for failure.
int ArchiveKindWord(int kind) {
  switch (kind) {
    case 10: return 0;
    case 11: return 300;
    case 12: return 314;
    case 1000: return 1000;
    default: return -1;
  }
}

std::string ArchiveBuiltInKey(int kind) {
  if (kind < 10 || kind > 12) return "";
  // Built from a generator rather than kept as a literal, so the key text is not in the binary.
  uint32_t state = 0x5EED0000u + static_cast<uint32_t>(kind) * 7919u;
  std::string key;
  for (int i = 0; i < 24; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The remainder 0 to 93 lands on codes 33 to 126, printable ASCII without the space.
    key += static_cast<char>('!' + state % 94);
  }
  return key;
}

std::string ArchiveKeyStoreRead(int form) {
  static const char* const names[5] = {"Game", "List", "Data2", "GameFile", "BasicData2"};
  const std::string folder = GetExeFolder();
  for (const char* name : names) {
    // The name loop is the outer one, so "Game.resource" is tried before "List.yarb" and the first
    // store that decodes wins.
    for (const char* ext : archiveExtensions) {
      const std::string path = folder + name + ext;
      if (!KitPathExists(path) || KitPathIsFolder(path) || ArchiveProbe(path) != -2) continue;
      std::ifstream in(KitPathResolve(path), std::ios::binary);
      std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes.size() > 1024) continue;
      int index = 0;
      std::string key, secondKey;
      if (!StoreDecode(bytes, &index, &key, &secondKey)) continue;
      // Form 2 leaves before archiveExtension is touched. Otherwise a store with an empty key text
      // returns "" and still changes the extension.
      if (form == 2) return secondKey;
      archiveExtension = archiveExtensions[index];
      return key;
    }
  }
  return "";
}

bool ArchiveKeyStoreWrite(const std::string& folder, int extensionIndex, const std::string& key,
                          const std::string& secondKey, std::string* error) {
  if (extensionIndex < 0 || extensionIndex > 7) {
    *error = "extension index must be 0 to 7";
    return false;
  }
  if (key.size() > kMaxKeyLength || secondKey.size() > kMaxKeyLength) {
    *error = "a key text may hold at most 63 bytes";
    return false;
  }
  std::vector<unsigned char> bytes = {'P', 'K', 'S', 1, static_cast<unsigned char>(extensionIndex)};
  for (const std::string* k : {&key, &secondKey}) {
    bytes.push_back(static_cast<unsigned char>(k->size()));
    bytes.insert(bytes.end(), k->begin(), k->end());
  }
  // The CRC covers the plain bytes, so it is taken before scrambling and appended low byte first,
  // as StoreDecode reassembles it.
  uint32_t crc = KitCrc32(bytes.data(), bytes.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(crc >> (8 * i)));
  StoreScramble(bytes);
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += "GameFile.data";
  // Replaced whole: a pack run cut short leaves the game's old key store, never half of one.
  if (!KitFileWriteAtomic(path, bytes.data(), bytes.size())) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}
