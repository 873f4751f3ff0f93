/*
 * Translates a message before filling in its arguments, and sends each three-line error either to
 * the installed sink or to ErrorReport, never to both.
 */
#include "events/event_text.h"

#include "catalogue/message_catalogue.h"
#include "runtime/error_report.h"

std::string TranslateFormat(std::string_view source, std::initializer_list<FormatArg> args) {
  return MessageFormatArgs(MessageTranslate(source), args);
}

void (*eventErrorSink)(const std::string&, const std::string&, const std::string&) = nullptr;

void EventErrorReport(const std::string& line1, const std::string& line2, const std::string& line3) {
  if (eventErrorSink) {
    eventErrorSink(line1, line2, line3);
    return;
  }
  ErrorReport(true, line1, line2, line3);
}
