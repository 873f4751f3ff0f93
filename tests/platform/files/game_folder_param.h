#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/files/kit_file.h"
#include "support/temp_dir.h"

// Tests of the file layer that run once outside the game folder and once inside it (the parameter),
// in a fresh folder. TearDown takes every hook of the layer away and forgets what it cached.
class GameFolderParam : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { root_ = dir_.path().string(); }
  void TearDown() override {
    kitOwnChangeLandedHook = nullptr;
    kitOwnChangeHook = nullptr;
    kitLookHook = nullptr;
    kitAnswerUseHook = nullptr;
    KitFileSetGameFolder("");
    KitFileCacheClear();
    DxArchiveSetKey("");
  }
  // The game folder on or off (the test's parameter), the files written before. A game's folders are
  // old: what another program made there has long settled, so a listing is not read again for a miss.
  void Start() {
    namespace fs = std::filesystem;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.is_directory()) fs::last_write_time(entry.path(), old);
    }
    fs::last_write_time(root_, old);
    KitFileCacheClear();
    if (GetParam()) KitFileSetGameFolder(root_);
  }
  // Everything in the folder removed, for the next case of a table.
  void Clean() {
    KitFileSetGameFolder("");
    KitFileCacheClear();
    for (const auto& entry : std::filesystem::directory_iterator(root_)) std::filesystem::remove_all(entry.path());
  }
  pyrel_test::TempDir dir_;
  std::string root_;
};

// The parameter's names in the tests' names.
inline std::string GameFolderParamName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? std::string("InGameFolder") : std::string("Elsewhere");
}
