#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "data/data_notice.h"

namespace data_test {

// Thrown by the exit hook so a test can watch the program end without ending.
struct ProgramExit {
  int code;
};

struct Notices {
  std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
  std::vector<std::array<std::string, 3>> reports;
  std::string location = "LOC";
};

Notices& CurrentNotices();

// Installs recorders for message boxes, error reports and the exit, and restores the defaults after.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  Notices& notices() { return CurrentNotices(); }
  int savedLanguage = 0;
};

std::vector<uint8_t> Bytes(const std::string& s);

}  // namespace data_test
