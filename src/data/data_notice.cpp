#include "data/data_notice.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/base/kit_end_guard.h"
#include "platform/system/kit_system.h"
#include "core/error_report.h"

DataMessageBoxFn dataMessageBoxHook = nullptr;
DataProgramExitFn dataProgramExitHook = nullptr;
DataErrorLocationFn dataErrorLocationHook = nullptr;

void DataMessageBox(const std::string& caption, const std::string& text) {
  if (dataMessageBoxHook != nullptr) {
    dataMessageBoxHook(caption, text);
    return;
  }
  KitMessageBoxShow(text, caption, kMessageBoxOk);
}

void DataProgramExit(int code) {
  if (dataProgramExitHook != nullptr) dataProgramExitHook(code);
  DxSystemEnd();
  std::exit(code);
}

std::string DataErrorLocation() {
  return dataErrorLocationHook != nullptr ? dataErrorLocationHook() : std::string();
}

std::string DataFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (length > 0) {
    out.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(length));
  }
  va_end(args);
  return out;
}

DataVariableReadFn dataVariableReadHook = nullptr;

int DataVariableRead(int id) {
  if (dataVariableReadHook != nullptr) return dataVariableReadHook(id);
  return id < 1000000 ? id : 0;  // literals are their own value
}

DataErrorReportFn dataErrorReportHook = nullptr;

void DataErrorReport(bool flushSaves, const std::string& line1, const std::string& line2, const std::string& line3) {
  // Once the exit watchdog decided the end, a write is refused and keeps its file as it was: that is
  // no failure to report (ErrorReport drops it too; the check here holds for an installed hook).
  if (KitEndDecided()) return;
  if (dataErrorReportHook != nullptr) {
    dataErrorReportHook(flushSaves, line1, line2, line3);
    return;
  }
  ErrorReport(flushSaves, line1, line2, line3);
}
