// Runs a fuzz target without libFuzzer: every file of the corpus folder given as the first argument,
// then a fixed number of deterministic mutations of each (byte flips, truncations, insertions), so the
// ordinary sanitizer build exercises the target as a regression test. The real fuzzing build (clang,
// -fsanitize=fuzzer) does not use this file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Lcg {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
};

void RunOne(const std::vector<uint8_t>& bytes) {
  LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::vector<uint8_t>> seeds;
  if (argc > 1 && std::filesystem::is_directory(argv[1])) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      std::ifstream in(p, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  seeds.emplace_back();  // the empty input
  Lcg rng{12345};
  size_t runs = 0;
  for (const auto& seed : seeds) {
    RunOne(seed);
    ++runs;
    for (int i = 0; i < 300; ++i) {
      std::vector<uint8_t> m = seed;
      int edits = 1 + static_cast<int>(rng.Next() % 8);
      for (int e = 0; e < edits; ++e) {
        uint32_t kind = rng.Next() % 4;
        if (kind == 0 && !m.empty()) {
          m[rng.Next() % m.size()] ^= static_cast<uint8_t>(1u << (rng.Next() % 8));
        } else if (kind == 1 && !m.empty()) {
          m[rng.Next() % m.size()] = static_cast<uint8_t>(rng.Next());
        } else if (kind == 2 && !m.empty()) {
          m.resize(rng.Next() % m.size());
        } else {
          size_t at = m.empty() ? 0 : rng.Next() % (m.size() + 1);
          m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng.Next()));
        }
      }
      RunOne(m);
      ++runs;
    }
  }
  std::printf("replayed %zu inputs\n", runs);
  return 0;
}
