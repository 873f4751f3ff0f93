#pragma once

#include <chrono>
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

// How long the report on screen has waited for the player, as a wait on another thread for work the
// main thread does (the close writer's wait for the save lock) reads it: such a wait gives up behind a
// report only, as the player may never answer, while any other work ends by itself. Only the time in
// the report's waits for a key counts (its box, the sleeps and message handling of its confirm wait),
// added up; the presents between them do not: one on a busy window system can stall for seconds, and
// the report sees a close right after it.
struct ErrorReportWaitTime {
  unsigned report = 0;  // which report waits, a number of its own for each; 0 while none does
  std::chrono::steady_clock::duration forKey{};  // its time in waits for a key so far
};
ErrorReportWaitTime ErrorReportPlayerWaitTime();
// Held for the whole of a report's wait: the waits for a key inside it add up to its time.
class ErrorReportUnderWay {
 public:
  ErrorReportUnderWay();
  ~ErrorReportUnderWay();
  ErrorReportUnderWay(const ErrorReportUnderWay&) = delete;
  ErrorReportUnderWay& operator=(const ErrorReportUnderWay&) = delete;
};
// Held while the report waits for the player's key itself: its time counts. Held alone (the report's
// box) it is a report of its own.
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
