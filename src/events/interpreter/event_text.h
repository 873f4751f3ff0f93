#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "catalogue/message_format.h"
#include "core/error_report.h"  // EventErrorReport

// The translated catalogue text filled with the arguments by the safe formatter.
std::string TranslateFormat(std::string_view source, std::initializer_list<FormatArg> args);


// The leading decimal integer of a text, as the operations that read a number from a string take it:
// optional white space and sign, then digits; 0 when there are none. Longer numbers saturate at
// 2,147,483,648 and then wrap to 32 bits.
int LeadingInteger(const std::string& text);
