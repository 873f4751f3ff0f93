#pragma once

#include <string>

// System values and system strings (9,000,000 + n and 9,900,000 + n). Defined with the event
// operations; until those land, pending_commands.cpp gives safe stand-ins (0, empty, ignored).
int SystemValueGet(int n);
void SystemValueSet(int n, int value);
std::string SystemStringGet(int n);
void SystemStringSet(int n, const std::string& value);
