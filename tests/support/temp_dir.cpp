/*
 * Makes a uniquely named folder for a test, reads and writes files below it, and removes it on
 * destruction. The process id taken at construction decides whether the destructor may delete
 * anything.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace pyrel_test {

TempDir::TempDir() : owner_(getpid()) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter is shared by the whole process, so two folders made in it differ even if the
    // random numbers repeat.
    auto name = "pyrel-test-" + std::to_string(rd()) + "-" + std::to_string(counter++);
    std::error_code ec;
    // An existing folder makes this return false, so a taken name is tried anew instead of shared.
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  if (getpid() != owner_) return;
  std::error_code ec;
  // The error code form reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::filesystem::path TempDir::Write(const std::string& relative,
                                     const std::vector<unsigned char>& bytes) const {
  return Write(relative, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Read(const std::string& relative) const {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path_ / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path TestDataPath(const std::string& relative) {
  return std::filesystem::path(PYREL_TEST_DATA_DIR) / relative;
}

}  // namespace pyrel_test
