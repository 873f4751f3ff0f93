#pragma once

#include <string>

// Small text helpers shared by the kit's own files (file search, folder listing, font names,
// message boxes, code-page conversion).

// Appends the UTF-8 form of one code point.
void KitUtf8Append(std::string& out, char32_t c);

// "*" and "?" matching, letters compared without case (ASCII), as file searches expect.
bool KitWildcardMatch(const std::string& pattern, const std::string& name);

// ASCII letters to lower case; other bytes (UTF-8 included) unchanged.
std::string KitAsciiLower(std::string s);
