#include "data_test_support.h"

#include "data/common_event.h"
#include "data/game_database.h"
#include "core/globals.h"

namespace data_test {

Notices& CurrentNotices() {
  static Notices notices;
  return notices;
}

namespace {

void RecordBox(const std::string& caption, const std::string& text) { CurrentNotices().boxes.emplace_back(caption, text); }

void RecordReport(bool, const std::string& a, const std::string& b, const std::string& c) {
  CurrentNotices().reports.push_back({a, b, c});
}

void ThrowExit(int code) { throw ProgramExit{code}; }

std::string Location() { return CurrentNotices().location; }

}  // namespace

namespace {
// The seams as they were before the test: the event system installs its own at program start, and
// later tests (a whole run of the player) need them back.
DataVariableReadFn savedVariableRead = nullptr;
decltype(dataErrorLocationHook) savedErrorLocation = nullptr;
}  // namespace

void DataTest::SetUp() {
  CurrentNotices() = Notices();
  savedVariableRead = dataVariableReadHook;
  savedErrorLocation = dataErrorLocationHook;
  dataMessageBoxHook = RecordBox;
  dataErrorReportHook = RecordReport;
  dataProgramExitHook = ThrowExit;
  dataErrorLocationHook = Location;
  dbAccessError = 0;
  charSetIndex = 1;
  savedLanguage = uiLanguage;
  // The source texts: the tests compare the catalogue's Japanese texts byte for byte.
  uiLanguage = 0;
}

void DataTest::TearDown() {
  uiLanguage = savedLanguage;
  dataMessageBoxHook = nullptr;
  dataErrorReportHook = nullptr;
  dataProgramExitHook = nullptr;
  dataErrorLocationHook = savedErrorLocation;
  dataVariableReadHook = savedVariableRead;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace data_test
