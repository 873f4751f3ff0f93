#include "runtime/error_report.h"

#include <cstdio>

// Minimal channel until the full report (log file, band on screen, confirm wait) lands: the lines go
// to standard error so nothing is lost.
void ErrorReport(bool /*flushSaves*/, std::string line1, std::string line2, std::string line3) {
  std::fprintf(stderr, "%s\n%s\n%s\n--------------------\n", line1.c_str(), line2.c_str(), line3.c_str());
}
