#include "core/error_report.h"

#include <cstdio>
#include <string_view>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report_screen.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "platform/base/kit_end_guard.h"

void (*errorReportFlushSavesHook)() = nullptr;
void (*errorReportMaskOffHook)() = nullptr;
bool (*errorReportFunctionKeysHook)() = nullptr;
int (*errorReportWindowFontSizeHook)() = nullptr;

namespace {

constexpr char kLogName[] = "Game_ErrorLog.txt";
constexpr char kSeparator[] = "--------------------";
// Each line was written as text + "\r\n" through a text-mode file, which turns "\n" into CR LF.
constexpr std::string_view kLogLineEnd = "\r\r\n";

bool WriteLine(std::FILE* file, const std::string& line) {
  bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  ok = std::fwrite(kLogLineEnd.data(), 1, kLogLineEnd.size(), file) == kLogLineEnd.size() && ok;
  return ok;
}

// Paths in messages are shortened by the game folder: in the first line everything up to the end of
// its first occurrence goes, in the other lines only a leading game folder.
void ShortenLines(std::string& line1, std::string& line2, std::string& line3) {
  if (gameFolder.empty()) return;
  size_t at = line1.find(gameFolder);
  if (at != std::string::npos) line1.erase(0, at + gameFolder.size());
  for (std::string* line : {&line2, &line3}) {
    if (line->starts_with(gameFolder)) line->erase(0, gameFolder.size());
  }
}

}  // namespace

std::string ErrorLogPath() { return gameFolder + kLogName; }

bool AppendErrorLog(const std::string& line) {
  std::string path = ErrorLogPath();
  if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
    WriteLine(file, line);
    std::fclose(file);
    return true;
  }
  // A log that cannot be appended to is replaced by a new one.
  std::remove(path.c_str());
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
  if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
    WriteLine(file, line);
    std::fclose(file);
  }
  return false;
}

void ErrorLogDelete() { std::remove(ErrorLogPath().c_str()); }

std::string ErrorPositionText() {
  std::string text = " -->[";
  if (currentMapEventId != -1) text += MessageFormat("MapEv%d/", currentMapEventId);
  if (currentCommonEventId != -1) text += MessageFormat(MessageTranslate("ｺﾓﾝ%d/"), currentCommonEventId);
  text += MessageFormat(MessageTranslate("%d行]"), currentCommandIndex);
  return text;
}

void DebugLogAppend(const std::string& utf8) {
  debugLogText += ErrorReportToCodePage(utf8);
  debugLogChanged = 1;
}

void ErrorReport(bool flushSaves, std::string line1, std::string line2, std::string line3) {
  // The program is ending (the window was closed, or the game asked to quit): what the events still
  // run into on their way out is no error of the game, and a box now would hold up the exit. The
  // report is dropped whole, its log lines too. The same once the exit watchdog decided the end: a
  // write refused for that reason left its file as it was and is no failure to tell of.
  if (runtimeState.gameState == -1 || KitEndDecided()) return;
  bool running = runtimeState.gameState > 0;
  if (running && runtimeState.abortFlag) return;

  if (running && errorReportMaskOffHook) errorReportMaskOffHook();
  if (flushSaves && errorReportFlushSavesHook) errorReportFlushSavesHook();

  ShortenLines(line1, line2, line3);
  AppendErrorLog(line1);
  AppendErrorLog(line2);
  AppendErrorLog(line3);
  AppendErrorLog(kSeparator);

  if (!running) {
    // Start-up and the title point: no game screen yet, so the report goes to the logs and a
    // message box.
    DebugLogAppend(line1 + "\r\n" + line2 + "\r\n" + line3 + "\r\n");
    runtimeState.lastErrorText = line1 + "\n" + line2 + "\n" + line3;
    std::string text = line1;
    for (const std::string* line : {&line2, &line3}) {
      if (!line->empty()) text += "\r\n" + *line;
    }
    ErrorReportMessageBox(text, MessageTranslate("エラー"));
    return;
  }

  if (ErrorReportWindowClosing()) {
    runtimeState.StopForClose();
    return;
  }

  ErrorReportDraw(line1, line2, line3);

  DebugLogAppend(line1 + "\r\n" + line2 + "\r\n" + line3);
  runtimeState.lastErrorText = line1 + "\n" + line2 + "\n" + line3;
  DebugLogAppend(ErrorPositionText() + "\r\n");
  ErrorReportRefreshDebugWindow();

  if (!ErrorReportWaitForConfirm()) {
    runtimeState.StopForClose();
  }
}

void (*eventErrorSink)(const std::string& line1, const std::string& line2, const std::string& line3) = nullptr;

unsigned eventErrorReportCount = 0;

void EventErrorReport(const std::string& line1, const std::string& line2, const std::string& line3) {
  ++eventErrorReportCount;
  if (KitEndDecided()) return;  // as in ErrorReport, for an installed sink too
  if (eventErrorSink) {
    eventErrorSink(line1, line2, line3);
    return;
  }
  ErrorReport(true, line1, line2, line3);
}
