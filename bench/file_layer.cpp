// Costs of the services every loader and every drawn text goes through: code-page conversion and
// opening files by game paths (any case, "\"), loose and inside archives.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "archive/pack_folder.h"
#include "platform/files/kit_file.h"
#include "core/text_encoding.h"

namespace {

namespace fs = std::filesystem;

struct Game {
  fs::path root;
  Game() {
    // Below the current folder rather than the system temp folder, whose listing other programs
    // keep changing.
    root = fs::current_path() / ("pyrel-bench-files-" + std::to_string(::getpid()));
    fs::create_directories(root / "Data" / "Picture");
    for (int i = 0; i < 200; ++i) {
      std::ofstream(root / "Data" / "Picture" / ("Pic" + std::to_string(i) + ".png")) << std::string(4096, 'p');
    }
    std::string error;
    PackFolder((root / "Data").string(), (root / "Packed.yarb").string(), 10, "", &error);
    fs::create_directories(root / "Packed");  // loose folder exists, files come from the archive
    DxArchiveSetKey(PackKeyFor(10, "").c_str());
    // Game folders are old: let the folders' change times settle, as the layer trusts a listing
    // fully only some seconds after its folder last changed.
    ::sleep(3);
    // The player names its game folder to the layer at start-up.
    KitFileSetGameFolder(root.string());
  }
  ~Game() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

void ReadWhole(const std::string& path) {
  int h = DxFileOpen(path.c_str(), 0);
  int64_t size = DxFileGetSize(path.c_str());
  std::string buf(static_cast<size_t>(size > 0 ? size : 0), '\0');
  DxFileRead(buf.data(), size, h);
  DxFileClose(h);
  benchmark::DoNotOptimize(buf.data());
}

void BM_CodePageToUtf8Cp932(benchmark::State& state) {
  const char* text = "\x83\x65\x83\x58\x83\x67\x82\xcc\x95\xb6\x8e\x9a\x97\xf1\x82\xc5\x82\xb7\x81\x42" "ABC123";
  for (auto _ : state) benchmark::DoNotOptimize(CodePageToUtf8("jpn_jpn.932", text));
}
BENCHMARK(BM_CodePageToUtf8Cp932);

void BM_Utf8ToWide(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToWide("テストの文字列です。ABC123"));
}
BENCHMARK(BM_Utf8ToWide);

void BM_OpenLooseMixedCase(benchmark::State& state) {
  const std::string path = (TheGame().root / "DATA\\picture\\PIC123.PNG").string();
  for (auto _ : state) ReadWhole(path);
}
BENCHMARK(BM_OpenLooseMixedCase);

void BM_OpenLooseExactCase(benchmark::State& state) {
  const std::string path = (TheGame().root / "Data/Picture/Pic123.png").string();
  for (auto _ : state) ReadWhole(path);
}
BENCHMARK(BM_OpenLooseExactCase);

void BM_OpenArchiveEntry(benchmark::State& state) {
  const std::string path = (TheGame().root / "packed\\PICTURE\\pic123.png").string();
  for (auto _ : state) ReadWhole(path);
}
BENCHMARK(BM_OpenArchiveEntry);

void BM_OpenPreloadedArchiveEntry(benchmark::State& state) {
  const std::string archive = (TheGame().root / "Packed.yarb").string();
  DxArchivePreload(archive.c_str());
  const std::string path = (TheGame().root / "packed\\PICTURE\\pic123.png").string();
  for (auto _ : state) ReadWhole(path);
  DxArchiveRelease(archive.c_str());
}
BENCHMARK(BM_OpenPreloadedArchiveEntry);

}  // namespace
