/*
 * Reads and writes scrambled single-file archives in which each entry can be fetched alone by
 * name. Opening checks the header and then the index, and fills the lookup tables in KitArchive;
 * finding and reading entries work from those tables, so the archive must have been opened first.
 * Reading fetches one block, unscrambles it in place, inflates it if needed and compares its
 * CRC-32. Writing runs the same steps backwards and must agree with the reader on key hash, block
 * offsets and the order of checksum and scrambling. Each thread keeps its own inflater, and
 * threads reading one preloaded archive share only its atomic check flags.
 */
#include "platform/files/kit_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>

namespace {

constexpr uint32_t kFlagScrambled = 1;
constexpr size_t kHeaderSize = 64;
// Upper bounds that keep a hostile or damaged file from asking for absurd allocations.
constexpr uint64_t kMaxEntrySize = uint64_t{1} << 31;  // zlib counts in 32 bits
// 256 MiB, tested before the index is read, so a damaged size field never reaches the buffer
// allocation.
constexpr uint64_t kMaxIndexSize = uint64_t{256} << 20;
constexpr uint32_t kMaxNameLength = 4096;

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Built byte by byte, so the result depends neither on the host's byte order nor on alignment. The
// casts come before the shifts so that a top byte of 0x80 or more is not shifted into an int's
// sign bit.
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Append32(std::vector<unsigned char>& out, uint32_t v) {
  unsigned char b[4];
  Put32(b, v);
  out.insert(out.end(), b, b + 4);
}
void Append64(std::vector<unsigned char>& out, uint64_t v) {
  unsigned char b[8];
  Put64(b, v);
  out.insert(out.end(), b, b + 8);
}

// Mixes the key's bytes and then the kind word into the seed for every block. The constants are
// part of the format: with others, existing archives would neither pass their key check nor
// unscramble. Kind word 0 leaves the key's hash as it is.
uint64_t KeyHash(const std::string& key, int kindWord) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= static_cast<uint64_t>(kindWord) * 0x9E3779B97F4A7C15ull;
  return h;
}

// Hashes the key hash once more and folds it to 32 bits, so the header can hold a value to compare
// keys by without holding the key hash itself.
uint32_t KeyCheck(const std::string& key, int kindWord) {
  uint64_t h = KeyHash(key, kindWord) * 0xD6E8FEB86659FD93ull;
  return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

// XORs bytes with a key stream seeded from the key and the block's place in the file (splitmix64).
void Scramble(unsigned char* data, size_t size, uint64_t keyHash, uint64_t blockOffset) {
  // XOR undoes itself, so the same call scrambles and unscrambles, provided blockOffset is the
  // same absolute file position both times. Each round yields eight key bytes, lowest first: a
  // block of 10 bytes uses one whole round and two bytes of the next.
  uint64_t state = keyHash ^ (blockOffset * 0xBF58476D1CE4E5B9ull) ^ 0x94D049BB133111EBull;
  size_t i = 0;
  while (i < size) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    for (int k = 0; k < 8 && i < size; ++k, ++i) data[i] ^= static_cast<unsigned char>(z >> (8 * k));
  }
}

// Changes only ASCII letters, so UTF-8 sequences pass unchanged and the length stays the same.
// KitArchiveOpen relies on that when it uses slash positions found in the original name to cut the
// lower-case one.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Replaces out with size bytes from offset, copied from the preloaded memory if there is any, else
// read from the file. The file is opened anew for each call, so no file position is shared between
// threads.
bool ReadAt(const std::string& path, const KitArchive* archive, uint64_t offset, uint64_t size,
            std::vector<unsigned char>* out, std::string* error) {
  out->clear();
  if (archive != nullptr && archive->memory) {
    const auto& m = *archive->memory;
    // The subtraction cannot wrap, because offset was compared first; offset + size could. With
    // 100 bytes, offset 90 and size 20, 20 is more than the 10 left and the read is refused.
    if (offset > m.size() || size > m.size() - offset) {
      *error = "archive is cut short: " + path;
      return false;
    }
    out->assign(m.begin() + static_cast<std::ptrdiff_t>(offset), m.begin() + static_cast<std::ptrdiff_t>(offset + size));
    return true;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot open archive: " + path;
    return false;
  }
  out->resize(size);
  bool ok = fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
            (size == 0 || std::fread(out->data(), 1, size, f) == size);
  std::fclose(f);
  if (!ok) *error = "archive is cut short: " + path;
  return ok;
}

// One raw inflater per thread, reset between entries: a fresh one costs the allocation of its window.
struct RawInflater {
  z_stream z{};
  // Set only when inflateInit2 succeeded, so the destructor never ends a stream that was not set
  // up, and a failed setup is tried again at the next call.
  bool ready = false;
  ~RawInflater() {
    if (ready) inflateEnd(&z);
  }
  z_stream* Get() {
    if (ready) return inflateReset(&z) == Z_OK ? &z : nullptr;
    // Negative window bits select raw deflate with a 32 KB window: zlib then expects no header and
    // checks no trailer, which is why KitArchiveEntryRead skips the two header bytes itself.
    ready = inflateInit2(&z, -15) == Z_OK;
    return ready ? &z : nullptr;
  }
};
thread_local RawInflater rawInflater;

}  // namespace

uint32_t KitCrc32(const void* data, size_t size, uint32_t crc) {
  const auto* p = static_cast<const Bytef*>(data);
  uLong c = crc;
  while (size > 0) {
    // zlib takes the length as a 32-bit uInt, so larger buffers go through in pieces of 1 GiB,
    // each continuing from the last sum. With size 0 the data is not touched and crc comes back
    // unchanged.
    uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    c = crc32(c, p, chunk);
    p += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(c);
}

bool KitArchiveOpen(const std::string& path, std::shared_ptr<const std::vector<unsigned char>> memory,
                    const std::string& key, KitArchive* archive, std::string* error) {
  *archive = KitArchive{};
  archive->path = path;
  archive->key = key;
  archive->memory = std::move(memory);
  if (archive->memory) {
    archive->fileSize = archive->memory->size();
  } else {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      *error = "cannot open archive: " + path;
      return false;
    }
    fseeko(f, 0, SEEK_END);
    off_t end = ftello(f);
    std::fclose(f);
    // A failed ftello counts as an empty file, which the length test below then refuses.
    archive->fileSize = end < 0 ? 0 : static_cast<uint64_t>(end);
  }
  std::vector<unsigned char> header;
  if (archive->fileSize < kHeaderSize || !ReadAt(path, archive, 0, kHeaderSize, &header, error)) {
    *error = "not an archive (too short): " + path;
    return false;
  }
  const unsigned char* h = header.data();
  if (Get16(h) != 0x5844) {
    *error = "not an archive: " + path;
    return false;
  }
  if (Get16(h + 2) != kKitArchiveVersion) {
    *error = "archive of an unsupported format version " + std::to_string(Get16(h + 2)) + ": " + path;
    return false;
  }
  // The header's CRC was taken while its own field was zero, so it is checked on a copy with that
  // field cleared.
  unsigned char zeroed[kHeaderSize];
  std::memcpy(zeroed, h, kHeaderSize);
  Put32(zeroed + 40, 0);
  if (KitCrc32(zeroed, kHeaderSize) != Get32(h + 40)) {
    *error = "archive header is damaged: " + path;
    return false;
  }
  archive->kindWord = static_cast<int>(Get32(h + 44) >> 16);
  if (std::find(std::begin(kKitArchiveKindWords), std::end(kKitArchiveKindWords), archive->kindWord) ==
      std::end(kKitArchiveKindWords)) {
    *error = "archive of an unknown kind " + std::to_string(archive->kindWord) + ": " + path;
    return false;
  }
  const uint32_t flags = Get32(h + 32);
  const bool scrambled = (flags & kFlagScrambled) != 0;
  // Tested before the index is read, so a wrong key is reported as such and not as a damaged
  // index. The kind word must be known by now, as it is part of the hash.
  if (scrambled && KeyCheck(key, archive->kindWord) != Get32(h + 36)) {
    *error = key.empty() ? "archive needs a key: " + path : "archive key does not match: " + path;
    return false;
  }
  const uint64_t indexOffset = Get64(h + 8);
  const uint64_t indexSize = Get64(h + 16);
  const uint32_t count = Get32(h + 24);
  if (indexSize > kMaxIndexSize || indexOffset > archive->fileSize || indexSize > archive->fileSize - indexOffset) {
    *error = "archive index lies outside the file: " + path;
    return false;
  }
  std::vector<unsigned char> index;
  if (!ReadAt(path, archive, indexOffset, indexSize, &index, error)) return false;
  if (scrambled) Scramble(index.data(), index.size(), KeyHash(key, archive->kindWord), indexOffset);
  if (KitCrc32(index.data(), index.size()) != Get32(h + 28)) {
    *error = "archive index is damaged: " + path;
    return false;
  }
  size_t pos = 0;
  // pos never passes index.size(), so the subtraction cannot wrap.
  auto need = [&](size_t n) { return n <= index.size() - pos; };
  // count comes from the file, so it may reserve room for about a million entries at most; a
  // larger true count still works, as the vector grows.
  archive->entries.reserve(std::min<uint32_t>(count, 1u << 20));
  std::unordered_set<std::string> folders;  // lower-case folder paths ending in "/", already listed
  for (uint32_t i = 0; i < count; ++i) {
    // Leaving early keeps entries shorter than count, which the test after the loop turns into an
    // error.
    if (!need(4)) break;
    uint32_t nameLength = Get32(&index[pos]);
    pos += 4;
    // 29 is the fixed part after the name: three u64, one u32 and one byte. The length limit is
    // tested first, so the sum cannot overflow.
    if (nameLength == 0 || nameLength > kMaxNameLength || !need(nameLength + 29)) {
      *error = "archive index is malformed: " + path;
      return false;
    }
    KitArchiveEntry e;
    e.name.assign(reinterpret_cast<const char*>(&index[pos]), nameLength);
    pos += nameLength;
    e.offset = Get64(&index[pos]);
    e.storedSize = Get64(&index[pos + 8]);
    e.size = Get64(&index[pos + 16]);
    e.crc = Get32(&index[pos + 24]);
    e.method = index[pos + 28];
    pos += 29;
    if (e.offset > archive->fileSize || e.storedSize > archive->fileSize - e.offset || e.size > kMaxEntrySize || e.storedSize > kMaxEntrySize ||
        e.method > 1 || (e.method == 0 && e.storedSize != e.size)) {
      *error = "archive index is malformed: " + path;
      return false;
    }
    std::string lower = Lower(e.name);
    archive->byName[lower] = archive->entries.size();
    // Register the entry and its folders with their parents, for searches.
    size_t start = 0;
    // Walks the name one folder at a time. "Data/Maps/a.txt" adds "Data/" under "", "Maps/" under
    // "data" and "a.txt" under "data/maps". A folder is listed once, in the spelling met first,
    // however many entries lie in it.
    while (true) {
      const size_t slash = e.name.find('/', start);
      const std::string parent = start == 0 ? std::string() : lower.substr(0, start - 1);
      if (slash == std::string::npos) {
        archive->children[parent].push_back(e.name.substr(start));
        break;
      }
      if (folders.insert(lower.substr(0, slash + 1)).second) {
        archive->children[parent].push_back(e.name.substr(start, slash - start + 1));
      }
      start = slash + 1;
    }
    archive->entries.push_back(std::move(e));
  }
  if (archive->entries.size() != count || pos != index.size()) {
    *error = "archive index is malformed: " + path;
    return false;
  }
  // Made once the entry count is final, since flags are matched to entries by position; the
  // trailing parentheses start them all as false.
  if (archive->memory) archive->verified.reset(new std::atomic<bool>[archive->entries.size()]());
  return true;
}

// The pointer leads into archive.entries, so it holds only while that vector is alive and
// unchanged.
const KitArchiveEntry* KitArchiveFind(const KitArchive& archive, const std::string& name) {
  auto it = archive.byName.find(Lower(name));
  return it == archive.byName.end() ? nullptr : &archive.entries[it->second];
}

bool KitArchiveEntryRead(const KitArchive& archive, const KitArchiveEntry& entry, std::vector<unsigned char>* bytes,
                         std::string* error) {
  std::vector<unsigned char> stored;
  if (!ReadAt(archive.path, &archive, entry.offset, entry.storedSize, &stored, error)) return false;
  Scramble(stored.data(), stored.size(), KeyHash(archive.key, archive.kindWord), entry.offset);
  const std::string where = archive.path + ": " + entry.name;
  if (entry.method == 0) {
    *bytes = std::move(stored);
  } else {
    // zlib cannot expand more than about 1032:1; a larger claim is damage.
    if (entry.size > entry.storedSize * 1100 + 64) {
      *error = "damaged archive entry (bad size): " + where;
      return false;
    }
    // The zlib wrapper's Adler-32 would repeat what the entry's CRC-32 checks: the raw stream inside
    // it is inflated (two header bytes; the packer never writes a preset dictionary).
    const bool header = stored.size() >= 2 && (stored[0] & 0x0F) == 8 && (stored[1] & 0x20) == 0 &&
                        (stored[0] * 256 + stored[1]) % 31 == 0;
    z_stream* z = header ? rawInflater.Get() : nullptr;
    // Stays an error when the zlib header is not acceptable or no inflater could be had, so the
    // test below fails before it touches a null z.
    int r = Z_DATA_ERROR;
    if (z != nullptr) {
      bytes->assign(entry.size, 0);
      z->next_in = stored.data() + 2;
      z->avail_in = static_cast<uInt>(stored.size() - 2);
      z->next_out = bytes->data();
      z->avail_out = static_cast<uInt>(bytes->size());
      r = inflate(z, Z_FINISH);
    }
    // Both must hold: the stream ended, and it filled exactly the size the index claims. A stream
    // that is cut short or longer than that is refused.
    if (r != Z_STREAM_END || z->total_out != entry.size) {
      bytes->clear();
      *error = "damaged archive entry (compressed data is corrupt): " + where;
      return false;
    }
  }
  // Only an entry that lies inside archive.entries has a flag. The caller may pass a copy, which
  // is then checked on every read. std::less gives a defined order even for pointers into
  // different objects.
  std::atomic<bool>* verified = nullptr;
  if (archive.verified && !archive.entries.empty() && std::less_equal<>()(archive.entries.data(), &entry) &&
      std::less<>()(&entry, archive.entries.data() + archive.entries.size())) {
    verified = &archive.verified[static_cast<size_t>(&entry - archive.entries.data())];
  }
  // Relaxed order is enough, as the flag publishes no other data; at worst two threads both
  // compute the same checksum.
  if (verified != nullptr && verified->load(std::memory_order_relaxed)) return true;
  if (KitCrc32(bytes->data(), bytes->size()) != entry.crc) {
    bytes->clear();
    *error = "damaged archive entry (checksum mismatch): " + where;
    return false;
  }
  if (verified != nullptr) verified->store(true, std::memory_order_relaxed);
  return true;
}

// Opening the target empties it, so a later failure leaves no file there, not the earlier one. An
// unknown kind word is refused before that and leaves the path untouched.
bool KitArchiveWrite(const std::string& path, const std::vector<KitArchiveInput>& files, int kindWord,
                     const std::string& key, std::string* error) {
  if (std::find(std::begin(kKitArchiveKindWords), std::end(kKitArchiveKindWords), kindWord) ==
      std::end(kKitArchiveKindWords)) {
    *error = "unknown archive kind word " + std::to_string(kindWord);
    return false;
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    *error = "cannot create " + path;
    return false;
  }
  const uint64_t keyHash = KeyHash(key, kindWord);
  std::vector<unsigned char> header(kHeaderSize, 0);
  // Holds the place with zeros until index offset and checksums are known. An archive whose
  // writing was cut off before the end thus fails the reader's first header test.
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  uint64_t offset = kHeaderSize;
  std::vector<unsigned char> index;
  for (const auto& file : files) {
    if (!ok) break;
    if (file.name.empty() || file.name.size() > kMaxNameLength) {
      *error = "bad name in archive: " + file.name;
      ok = false;
      break;
    }
    std::vector<unsigned char> bytes;
    FILE* in = std::fopen(file.sourcePath.c_str(), "rb");
    if (in == nullptr) {
      *error = "cannot read " + file.sourcePath;
      ok = false;
      break;
    }
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    bool readOk = std::ferror(in) == 0;
    std::fclose(in);
    if (!readOk || bytes.size() > kMaxEntrySize) {
      *error = "cannot read " + file.sourcePath;
      ok = false;
      break;
    }
    const uint32_t crc = KitCrc32(bytes.data(), bytes.size());
    uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<unsigned char> packed(bound);
    uint8_t method = 0;
    // compress2 sets bound to the real packed length. Only a strictly smaller result is kept, so
    // empty files and incompressible ones are stored as they are.
    if (!bytes.empty() && compress2(packed.data(), &bound, bytes.data(), static_cast<uLong>(bytes.size()), 9) == Z_OK &&
        bound < bytes.size()) {
      packed.resize(bound);
      method = 1;
    } else {
      packed = bytes;
    }
    Scramble(packed.data(), packed.size(), keyHash, offset);
    ok = packed.empty() || std::fwrite(packed.data(), 1, packed.size(), out) == packed.size();
    Append32(index, static_cast<uint32_t>(file.name.size()));
    index.insert(index.end(), file.name.begin(), file.name.end());
    Append64(index, offset);
    Append64(index, packed.size());
    Append64(index, bytes.size());
    Append32(index, crc);
    index.push_back(method);
    // Must stay the true file position, because it is both the next entry's offset and its
    // scrambling seed: a first block of 100 bytes at 64 puts the second at 164.
    offset += packed.size();
  }
  if (ok) {
    // Taken before Scramble, which changes the index in place; the reader compares it after
    // unscrambling.
    const uint32_t indexCrc = KitCrc32(index.data(), index.size());
    Scramble(index.data(), index.size(), keyHash, offset);
    ok = index.empty() || std::fwrite(index.data(), 1, index.size(), out) == index.size();
    unsigned char* h = header.data();
    Put16(h, 0x5844);
    Put16(h + 2, kKitArchiveVersion);
    Put32(h + 4, kHeaderSize);
    Put64(h + 8, offset);
    Put64(h + 16, index.size());
    Put32(h + 24, static_cast<uint32_t>(files.size()));
    Put32(h + 28, indexCrc);
    Put32(h + 32, kFlagScrambled);
    Put32(h + 36, KeyCheck(key, kindWord));
    Put32(h + 44, static_cast<uint32_t>(kindWord) << 16);
    // Comes last, when the other fields are filled and this one is still zero, as the reader's
    // check assumes.
    Put32(h + 40, KitCrc32(h, kHeaderSize));
    ok = ok && fseeko(out, 0, SEEK_SET) == 0 && std::fwrite(h, 1, kHeaderSize, out) == kHeaderSize;
    if (!ok) *error = "cannot write " + path;
  }
  // Buffered bytes may reach the disk only here, so a full disk can show up first as a failed
  // close. The close runs after earlier errors too, before the partial file is removed.
  if (std::fclose(out) != 0 && ok) {
    *error = "cannot write " + path;
    ok = false;
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}
