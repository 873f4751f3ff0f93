#include "runtime/error_report_screen.h"

#include <cstdio>

// First bodies until the kit's window, drawing and input are in: start-up reports go to standard
// error and play-time reports do not wait.
std::string ErrorReportToCodePage(const std::string& utf8) { return utf8; }

void ErrorReportMessageBox(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
}

bool ErrorReportWindowClosing() { return false; }

void ErrorReportDraw(const std::string&, const std::string&, const std::string&) {}

void ErrorReportRefreshDebugWindow() {}

bool ErrorReportWaitForConfirm() { return true; }
