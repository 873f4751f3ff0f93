#pragma once

#include <string>

// The one play-time error channel. With flushSaves it first writes the pending single-value saves;
// it appends the three lines to "Game_ErrorLog.txt" and the debug log, shows them over the game and
// waits for the confirm key or a left click, then returns. Callers pass an empty text for a line
// they do not need; lines are UTF-8 texts already passed through the message catalogue.
//
// While the game is not running yet (start-up and the title point, game state 0 or below) there is
// no game screen to draw on: the report still goes to the error log and the debug log and is shown
// in a message box, so that a damaged file never ends the program silently. While the abort flag is
// set during play (a save being loaded) reports are dropped.
void ErrorReport(bool flushSaves, std::string line1, std::string line2, std::string line3);

// Appends one line and its line end (CR CR LF on disk, as the log has always been written) to
// "Game_ErrorLog.txt" in the game folder. True when the file opened for appending at the first try;
// otherwise it is replaced by a new file holding this line, and the answer is false.
bool AppendErrorLog(const std::string& line);

// Deletes "Game_ErrorLog.txt" (start-up does it once).
void ErrorLogDelete();

// The path of the error log: the game folder followed by "Game_ErrorLog.txt".
std::string ErrorLogPath();

// The position of the command now executing, as appended to the debug log after a report:
// " -->[", "MapEv%d/" when a map event runs, the translated "ｺﾓﾝ%d/" when a common event runs, then
// the translated "%d行]" with the command index.
std::string ErrorPositionText();

// Appends a UTF-8 text to the debug log (converted to the game's code page) and marks it changed.
void DebugLogAppend(const std::string& utf8);

// Seams for what other subsystems own; start-up and those subsystems install them. Null does nothing
// (the window font size then stays as it is).
extern void (*errorReportFlushSavesHook)();   // writes the pending single-value saves
extern void (*errorReportMaskOffHook)();      // switches the screen mask off
extern bool (*errorReportFunctionKeysHook)();  // runs the function-key handler once (F11 / F12)
extern int (*errorReportWindowFontSizeHook)();  // the window font size of the system state

// True while a report (its box or its wait for the confirm key) waits for the player. A wait on
// another thread for work the main thread does (the close writer's wait for the save lock) gives up
// behind such a wait only: the player may never answer, while any other work ends by itself.
bool ErrorReportWaitsForPlayer();
// Raises that mark for its lifetime: the report's box and its confirm wait hold one.
class ErrorReportPlayerWait {
 public:
  ErrorReportPlayerWait();
  ~ErrorReportPlayerWait();
  ErrorReportPlayerWait(const ErrorReportPlayerWait&) = delete;
  ErrorReportPlayerWait& operator=(const ErrorReportPlayerWait&) = delete;
};

// Every play-time error of the game logic goes through here: ErrorReport with its flush flag set,
// or, when a test installed one, the sink instead.
void EventErrorReport(const std::string& line1, const std::string& line2, const std::string& line3);
extern void (*eventErrorSink)(const std::string& line1, const std::string& line2, const std::string& line3);
// Counts every EventErrorReport, so that a command can tell that a step of its own reported (an
// error ends the command that reports it).
extern unsigned eventErrorReportCount;
