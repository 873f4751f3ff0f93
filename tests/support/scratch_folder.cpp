// Every test program runs in a fresh temporary folder of its own, whatever folder it was started
// from: a test that writes a relative path (a log, a settings file) never writes into the source
// tree. Such a write is a fault of the test, so a folder left with anything in it fails the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ScratchFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<pyrel_test::TempDir>();
    before_ = fs::current_path();
    fs::current_path(folder_->path());
  }
  void TearDown() override {
    std::string left;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_->path(), ec)) left += " " + entry.path().filename().string();
    if (!left.empty()) ADD_FAILURE() << "tests wrote into the current folder instead of a folder of their own:" << left;
    fs::current_path(before_, ec);
    folder_.reset();
  }

 private:
  std::unique_ptr<pyrel_test::TempDir> folder_;
  fs::path before_;
};

[[maybe_unused]] ::testing::Environment* const scratchFolder = ::testing::AddGlobalTestEnvironment(new ScratchFolder);

}  // namespace
