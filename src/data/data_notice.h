#pragma once

#include <string>

// What the data loaders need from the rest of the runtime, as replaceable seams: the message box of
// start-up errors, the end of the program after a damaged file, and the location text of the command
// now executing. Start-up installs the real ones; tests install recorders.

// Shows an OK message box; caption and text are UTF-8, already translated.
void DataMessageBox(const std::string& caption, const std::string& text);
// Ends the program with the exit code (a damaged data file, a missing database file).
[[noreturn]] void DataProgramExit(int code);
// The location of the command now executing ("" outside a command).
std::string DataErrorLocation();

using DataMessageBoxFn = void (*)(const std::string& caption, const std::string& text);
using DataProgramExitFn = void (*)(int code);
using DataErrorLocationFn = std::string (*)();

// Installed hooks; null selects the default (the kit's message box, the kit's end and std::exit, "").
extern DataMessageBoxFn dataMessageBoxHook;
// An exit hook that returns is followed by std::exit, so a test hook must throw to unwind.
extern DataProgramExitFn dataProgramExitHook;
extern DataErrorLocationFn dataErrorLocationHook;

// printf-style formatting into a std::string (the catalogue texts carry %s and %d).
std::string DataFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The value of a variable-call id, for the start conditions of common events and map event pages.
// The variable store installs it; without it literals (below 1,000,000) read as themselves and every
// other id as 0.
using DataVariableReadFn = int (*)(int id);
extern DataVariableReadFn dataVariableReadHook;
int DataVariableRead(int id);

// The play-time error report of the loaders and the database access (ErrorReport unless a hook is
// installed, as tests do to read the lines).
void DataErrorReport(bool flushSaves, const std::string& line1, const std::string& line2, const std::string& line3);
using DataErrorReportFn = void (*)(bool flushSaves, const std::string& line1, const std::string& line2,
                                   const std::string& line3);
extern DataErrorReportFn dataErrorReportHook;
