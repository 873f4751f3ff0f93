#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "catalogue/message_format.h"

// The translated catalogue text filled with the arguments by the safe formatter.
std::string TranslateFormat(std::string_view source, std::initializer_list<FormatArg> args);

// Every play-time error of the event system goes through here: ErrorReport with its flush flag set,
// or, when a test installed one, the sink instead.
void EventErrorReport(const std::string& line1, const std::string& line2, const std::string& line3);
extern void (*eventErrorSink)(const std::string& line1, const std::string& line2, const std::string& line3);

// The leading decimal integer of a text, as the operations that read a number from a string take it:
// optional white space and sign, then digits; 0 when there are none. Longer numbers saturate at
// 2,147,483,648 and then wrap to 32 bits.
int LeadingInteger(const std::string& text);
