/*
 * Packs small data folders into archives and reads them back through the same file calls that
 * serve loose files, checking content, spelling, precedence, search, damage, preloading and
 * threads. Most tests build a GameFixture and hand it to PackAndRemove, which deletes the loose
 * folder, then compare what ReadThroughLayer returns with the bytes the fixture still holds in
 * memory. The archive extension and key are process-wide, so a test sets them for its own archive
 * before its first read. The remaining tests feed hand-made headers to the probe and write a key
 * store into a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/pack_folder.h"
#include "data/archive_probe.h"
#include "platform/files/kit_archive.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::TempDir;

// Failures come back as marker strings, so one comparison covers open, size and content. An empty
// file gives "", which stays distinct from "<missing>". The size comes from a second lookup by
// path, so the open and the size query must agree on the same file.
std::string ReadThroughLayer(const std::string& path) {
  int handle = DxFileOpen(path.c_str(), 0);
  if (handle == 0) return "<missing>";
  int64_t size = DxFileGetSize(path.c_str());
  std::string bytes(static_cast<size_t>(size), '\0');
  int64_t got = DxFileRead(bytes.data(), size, handle);
  DxFileClose(handle);
  return got == size ? bytes : "<short read>";
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run. Each character keeps the low eight bits of one draw.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// A small game data folder: text that compresses, noise that does not, an empty file, nested
// folders and a Japanese name.
struct GameFixture {
  TempDir dir;
  // Tests depend on these values: files[0] must stay Game.dat, and its 3000 + 3 bytes are the 3003
  // the search test expects. Names leave out "Data/" so that a test can put its own spelling of
  // that folder in front.
  std::vector<std::pair<std::string, std::string>> files = {
      {"BasicData/Game.dat", std::string(3000, 'x') + "end"},
      {"BasicData/CommonEvent.dat", RandomBytes(5000, 1)},
      {"Picture/Title/タイトル.png", RandomBytes(777, 2)},
      {"Picture/empty.txt", ""},
      {"MapData/Map001.mps", "map"},
  };
  GameFixture() {
    for (const auto& [name, bytes] : files) dir.Write("Data/" + name, bytes);
  }
  std::string Root() const { return dir.path().string(); }
};

// Packs Data/ into Data.yarb and removes the loose folder, so every read must come from the archive.
void PackAndRemove(const GameFixture& game, int kind, const std::string& key) {
  std::string error;
  ASSERT_TRUE(PackFolder(game.Root() + "/Data", game.Root() + "/Data.yarb", kind, key, &error)) << error;
  // This has to follow the packing, which reads the folder. A loose file wins over the archive, so
  // any left behind would answer in its place.
  fs::remove_all(game.dir.path() / "Data");
  DxArchiveSetEnabled(1);
  DxArchiveSetExtension("yarb");
  DxArchiveSetKey(PackKeyFor(kind, key).c_str());
}

// Swaps the case of every other letter, whichever case it had: "MapData/Map001.mps" becomes
// "maPDAtA\MAp001.MpS".
std::string Mangle(const std::string& name) {
  // Upper-case every other letter and use "\" between folders.
  std::string out;
  // Flipped inside the conditions below, after the range test has passed, so digits, dots and
  // separators do not advance it and a letter flips it just once.
  bool up = false;
  for (char c : name) {
    if (c == '/') {
      out += '\\';
    } else if (c >= 'a' && c <= 'z' && (up = !up)) {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z' && (up = !up)) {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      // The UTF-8 bytes of the Japanese name lie outside both letter ranges and arrive here
      // unchanged.
      out += c;
    }
  }
  return out;
}

TEST(ArchiveRoundTrip, EveryKindReadsBackByteIdenticalWithAnySpelling) {
  for (int kind : {10, 11, 12, 1000}) {
    SCOPED_TRACE(kind);
    GameFixture game;
    PackAndRemove(game, kind, kind == 1000 ? "secret key" : "");
    EXPECT_EQ(ArchiveProbe(game.Root() + "/Data.yarb"), kind);
    for (const auto& [name, bytes] : game.files) {
      EXPECT_EQ(ReadThroughLayer(game.Root() + "/Data/" + name), bytes) << name;
      EXPECT_EQ(ReadThroughLayer(game.Root() + "\\DATA\\" + Mangle(name)), bytes) << Mangle(name);
      EXPECT_EQ(DxFileGetSize((game.Root() + "/data/" + Mangle(name)).c_str()), static_cast<int64_t>(bytes.size()));
    }
    // A miss is -1, which keeps it apart from the 0 of the empty file.
    EXPECT_EQ(DxFileGetSize((game.Root() + "/Data/BasicData/none.dat").c_str()), -1);
  }
}

TEST(ArchiveRoundTrip, FolderArchivesInsideTheDataFolder) {
  GameFixture game;
  std::string error;
  const std::string packed = game.Root() + "/Packed";
  ASSERT_TRUE(PackFolderSplit(game.Root() + "/Data", packed, ".yarb", 11, "", &error)) << error;
  fs::remove_all(game.dir.path() / "Data");
  // The packed folder takes the place of the removed one, so the archives now lie inside Data and
  // the layer must look for them one level deeper.
  fs::rename(packed, game.dir.path() / "Data");
  DxArchiveSetExtension(".yarb");
  DxArchiveSetKey(ArchiveBuiltInKey(11).c_str());
  EXPECT_EQ(ArchiveProbe(game.Root() + "/Data/BasicData.yarb"), 11);
  EXPECT_EQ(ArchiveProbe(game.Root() + "/Data.yarb"), 0);  // the data folder itself
  for (const auto& [name, bytes] : game.files) {
    EXPECT_EQ(ReadThroughLayer(game.Root() + "/data/" + Mangle(name)), bytes) << name;
  }
}

TEST(ArchiveRoundTrip, LooseFileWinsOverTheArchive) {
  GameFixture game;
  PackAndRemove(game, 10, "");
  game.dir.Write("Data/MapData/Map001.mps", "newer");
  EXPECT_EQ(ReadThroughLayer(game.Root() + "/Data/MapData/Map001.mps"), "newer");
  // The Data folder exists again but holds just the one map, so this name must still fall through
  // to the archive.
  EXPECT_EQ(ReadThroughLayer(game.Root() + "/Data/BasicData/Game.dat"), game.files[0].second);
}

TEST(ArchiveRoundTrip, SearchSeesArchiveContents) {
  GameFixture game;
  PackAndRemove(game, 12, "");
  DxFileFindInfo info;
  int h = DxFileFindFirst((game.Root() + "/data/picture/*").c_str(), &info);
  ASSERT_GE(h, 0);
  std::vector<std::pair<std::string, int>> seen;
  // The first find has already filled info, so it is recorded before the next one is asked for.
  do seen.emplace_back(info.name, info.isFolder); while (DxFileFindNext(h, &info) == 0);
  DxFileFindClose(h);
  // Makes the check independent of listing order; by byte value "T" sorts before "e".
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Title", 1}, {"empty.txt", 0}}));
  h = DxFileFindFirst((game.Root() + "\\DATA\\BASICDATA\\GAME.DAT").c_str(), &info);
  ASSERT_GE(h, 0);
  // The name comes back as it was packed, not as it was asked for.
  EXPECT_EQ(info.name, "Game.dat");
  EXPECT_EQ(info.size, 3003);
  DxFileFindClose(h);
  // The archive also shows as its folder.
  h = DxFileFindFirst((game.Root() + "/data").c_str(), &info);
  ASSERT_GE(h, 0);
  EXPECT_EQ(info.isFolder, 1);
  DxFileFindClose(h);
}

// Offset of an entry's stored bytes, from the index.
uint64_t EntryOffset(const std::string& archivePath, const std::string& name) {
  KitArchive archive;
  std::string error;
  // The key is fixed, so this serves archives packed as kind 10 with an empty key.
  EXPECT_TRUE(KitArchiveOpen(archivePath, nullptr, ArchiveBuiltInKey(10), &archive, &error)) << error;
  const KitArchiveEntry* e = KitArchiveFind(archive, name);
  EXPECT_NE(e, nullptr);
  // Aims at the middle of the stored bytes: an entry at 1000 that stores 300 gives 1150.
  return e != nullptr ? e->offset + e->storedSize / 2 : 0;
}

void FlipByte(const std::string& path, uint64_t offset) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  char c = 0;
  f.read(&c, 1);
  // XOR with a nonzero mask changes the byte whatever its value was.
  c = static_cast<char>(c ^ 0x20);
  // The read moved the position on by one, and a file stream needs a seek between reading and
  // writing.
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(&c, 1);
}

TEST(ArchiveDamage, FlippedByteInAnEntryIsAClearError) {
  for (const char* name : {"BasicData/Game.dat", "BasicData/CommonEvent.dat"}) {  // compressed, stored
    SCOPED_TRACE(name);
    GameFixture game;
    PackAndRemove(game, 10, "");
    const std::string archive = game.Root() + "/Data.yarb";
    FlipByte(archive, EntryOffset(archive, name));
    const std::string path = game.Root() + "/Data/" + name;
    // The damage is reported by the open itself, before any bytes are handed out.
    EXPECT_EQ(DxFileOpen(path.c_str(), 0), 0);
    EXPECT_NE(std::string(KitFileLastError()).find("damaged archive entry"), std::string::npos) << KitFileLastError();
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_FALSE(KitFileReadAll(path, &bytes, &error));
    EXPECT_TRUE(bytes.empty());
    // The other entries still read.
    EXPECT_EQ(ReadThroughLayer(game.Root() + "/Data/MapData/Map001.mps"), "map");
  }
}

TEST(ArchiveDamage, DamagedIndexHeaderOrWrongKeyRefusesTheArchive) {
  struct Case {
    const char* what;
    int flipAt;  // -1: the index (last byte of the file); -2: wrong key
    const char* reason;
  };
  for (const Case& c : {Case{"index", -1, "index is damaged"}, Case{"header", 12, "header is damaged"},
                        Case{"key", -2, "key does not match"}}) {
    SCOPED_TRACE(c.what);
    GameFixture game;
    // Kind 1000 takes its key from the caller, which lets the last case fail by the key alone
    // while the file stays intact.
    PackAndRemove(game, 1000, "right");
    const std::string archive = game.Root() + "/Data.yarb";
    if (c.flipAt == -1) FlipByte(archive, fs::file_size(archive) - 1);
    if (c.flipAt >= 0) FlipByte(archive, static_cast<uint64_t>(c.flipAt));
    if (c.flipAt == -2) DxArchiveSetKey("wrong");
    EXPECT_EQ(DxFileOpen((game.Root() + "/Data/MapData/Map001.mps").c_str(), 0), 0);
    EXPECT_NE(std::string(KitFileLastError()).find(c.reason), std::string::npos) << KitFileLastError();
  }
}

TEST(ArchiveDamage, TruncatedOrGarbageArchivesNeverCrash) {
  GameFixture game;
  PackAndRemove(game, 10, "");
  const std::string archive = game.Root() + "/Data.yarb";
  const auto full = fs::file_size(archive);
  // Sizes fall from step to step, so each resize cuts and none pads with zeros. The 5777 bytes of
  // noise keep half the file well above 70.
  for (auto size : {full - 1, full / 2, uint64_t{70}, uint64_t{64}, uint64_t{10}, uint64_t{0}}) {
    fs::resize_file(archive, size);
    EXPECT_EQ(DxFileOpen((game.Root() + "/Data/MapData/Map001.mps").c_str(), 0), 0) << size;
  }
}

TEST(ArchivePreload, PreloadedArchiveReadsFromMemory) {
  GameFixture game;
  PackAndRemove(game, 11, "");
  const std::string archive = game.Root() + "/data.YARB";
  ASSERT_EQ(DxArchivePreload(archive.c_str()), 0) << KitFileLastError();
  fs::remove(game.dir.path() / "Data.yarb");
  EXPECT_EQ(ReadThroughLayer(game.Root() + "/Data/MapData/Map001.mps"), "<missing>");  // the file is gone
  // Preloaded archives are found by the archive's path; put an empty stand-in back so the path exists.
  std::ofstream(game.Root() + "/Data.yarb").put('x');
  // The file on disk is now a single byte, so this answer can come only from memory.
  EXPECT_EQ(ReadThroughLayer(game.Root() + "/Data/MapData/Map001.mps"), "map");
  EXPECT_EQ(DxArchiveRelease(archive.c_str()), 0);
  EXPECT_EQ(DxArchiveRelease(archive.c_str()), -1);
  // With the memory copy released, the one-byte file is all that is left, and it holds no entry.
  EXPECT_EQ(ReadThroughLayer(game.Root() + "/Data/MapData/Map001.mps"), "<missing>");
  EXPECT_EQ(DxArchivePreload((game.Root() + "/none.yarb").c_str()), -1);
}

TEST(ArchiveProbeKinds, HeaderFieldsDecideTheKind) {
  TempDir dir;
  auto header = [](uint16_t magic, uint16_t version, uint32_t kindWord) {
    std::string h(64, '\0');
    h[0] = static_cast<char>(magic & 0xFF);
    h[1] = static_cast<char>(magic >> 8);
    h[2] = static_cast<char>(version & 0xFF);
    h[3] = static_cast<char>(version >> 8);
    // Puts the kind in the upper half of the little-endian word at 44: 300 is 0x012C, so byte 46
    // becomes 0x2C and byte 47 becomes 0x01.
    const uint32_t v = kindWord << 16;
    for (int i = 0; i < 4; ++i) h[44 + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return h;
  };
  struct Case {
    std::string bytes;
    int kind;
  };
  // With version 8, the kind word selects the result, and an unlisted one such as 7 gives -3.
  // Version 6 gives 9. A wrong magic or too few bytes gives -2, even when the two magic bytes are
  // right.
  const Case cases[] = {
      {header(0x5844, 8, 0), 10},     {header(0x5844, 8, 300), 11}, {header(0x5844, 8, 314), 12},
      {header(0x5844, 8, 1000), 1000}, {header(0x5844, 8, 7), -3},  {header(0x5844, 6, 0), 9},
      {header(0x4B50, 8, 0), -2},     {"DX", -2},                    {"", -2},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "a" + std::to_string(n++) + ".yarb";
    dir.Write(name, c.bytes);
    EXPECT_EQ(ArchiveProbe((dir.path() / name).string()), c.kind) << name;
  }
  dir.Write("Data/x", "");
  // No such archive exists, but a folder of that name without the extension does, which gives 0 in
  // either letter case. With neither present the result is -1.
  EXPECT_EQ(ArchiveProbe((dir.path() / "Data.yarb").string()), 0);
  EXPECT_EQ(ArchiveProbe((dir.path() / "data.YARB").string()), 0);
  EXPECT_EQ(ArchiveProbe((dir.path() / "Other.yarb").string()), -1);
}

TEST(ArchiveKeyStore, WrittenStoreGivesKeyAndExtension) {
  TempDir dir;
  KitProcessFolderOverride(dir.path().string());
  // Reading a store also changes this global, so it is put back at the end for later tests.
  const std::string savedExtension = archiveExtension;
  EXPECT_EQ(ArchiveKeyStoreRead(1), "");  // no store: nothing changes
  EXPECT_EQ(archiveExtension, savedExtension);
  std::string error;
  ASSERT_TRUE(ArchiveKeyStoreWrite(dir.path().string(), 4, "key one", "key two", &error)) << error;
  EXPECT_EQ(ArchiveProbe((dir.path() / "GameFile.data").string()), -2);
  EXPECT_EQ(ArchiveKeyStoreRead(1), "key one");
  EXPECT_EQ(archiveExtension, ".assets");
  EXPECT_EQ(ArchiveKeyStoreRead(2), "key two");
  // A damaged store is not used.
  FlipByte((dir.path() / "GameFile.data").string(), 6);
  EXPECT_EQ(ArchiveKeyStoreRead(1), "");
  EXPECT_FALSE(ArchiveKeyStoreWrite(dir.path().string(), 8, "k", "", &error));
  // A key of 64 characters is refused, as is the extension number 8 above.
  EXPECT_FALSE(ArchiveKeyStoreWrite(dir.path().string(), 0, std::string(64, 'k'), "", &error));
  archiveExtension = savedExtension;
  KitProcessFolderOverride("");
}

TEST(ArchiveKeyStore, BuiltInKeysDifferByKind) {
  EXPECT_FALSE(ArchiveBuiltInKey(10).empty());
  EXPECT_NE(ArchiveBuiltInKey(10), ArchiveBuiltInKey(11));
  EXPECT_NE(ArchiveBuiltInKey(11), ArchiveBuiltInKey(12));
  EXPECT_EQ(ArchiveBuiltInKey(1000), "");
  EXPECT_EQ(ArchiveBuiltInKey(10), ArchiveBuiltInKey(10));
}

}  // namespace

namespace {

// The internet worker reads files while the main thread does: the layer's tables are shared.
TEST(ArchiveThreads, ConcurrentReadersSeeTheSameBytes) {
  GameFixture game;
  PackAndRemove(game, 12, "");
  game.dir.Write("Loose/x.txt", "loose");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while threads run; everything else is shared by
    // reference and outlives them through the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Adding t starts the threads on different entries. Fifty rounds over five files read each
        // entry ten times per thread.
        const auto& [name, bytes] = game.files[static_cast<size_t>(i + t) % game.files.size()];
        if (ReadThroughLayer(game.Root() + "/DATA/" + name) != bytes) ++wrong;
        // Mixes loose lookups with archive reads, so both paths run at the same time.
        if (ReadThroughLayer(game.Root() + "/loose/X.TXT") != "loose") ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
