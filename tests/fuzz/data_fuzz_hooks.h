#pragma once

// Quiet seams for the data-file fuzz targets: no message boxes, no error log, and an exit that
// unwinds instead of ending the process.

#include <string>

#include "data/data_notice.h"

struct FuzzProgramExit {};

inline void FuzzQuietBox(const std::string&, const std::string&) {}
inline void FuzzQuietReport(bool, const std::string&, const std::string&, const std::string&) {}
inline void FuzzThrowExit(int) { throw FuzzProgramExit{}; }

inline void FuzzInstallDataHooks() {
  dataMessageBoxHook = FuzzQuietBox;
  dataErrorReportHook = FuzzQuietReport;
  dataProgramExitHook = FuzzThrowExit;
}

// A path that names no file, so the rename of a "damaged" input never touches the disk.
inline const char* kFuzzPath = "/nonexistent-fuzz-folder/input.dat";
