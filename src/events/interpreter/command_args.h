#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/event_command.h"

// The one way command handlers read a command's stored arguments. A command list read from a file
// may hold any number of arguments and strings, so every read is bounds-checked: a missing int
// argument reads 0 and a missing string argument reads "". Handlers test the count themselves only
// where a Part gives an optional argument a default other than 0 or "".

inline int32_t Arg(const EventCommand& command, size_t index) {
  return index < command.args.size() ? command.args[index] : 0;
}

inline const std::string& ArgString(const EventCommand& command, size_t index) {
  static const std::string empty;
  return index < command.strings.size() ? command.strings[index] : empty;
}
