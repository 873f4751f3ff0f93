/*
 * Fills translated messages, and reads a number from the front of a text in one forward scan.
 */
#include "events/interpreter/event_text.h"

#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"

std::string TranslateFormat(std::string_view source, std::initializer_list<FormatArg> args) {
  return MessageFormatArgs(MessageTranslate(source), args);
}

int LeadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i++] - '0');
    // Capping at each digit keeps v within int64_t however many digits follow.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  // A capped value gives -2147483648 with either sign.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(negative ? -v : v)));
}
