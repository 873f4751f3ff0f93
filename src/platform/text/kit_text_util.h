#pragma once

#include <string>

// Small text helpers shared by the kit's own files (file search, folder listing, font names,
// message boxes, code-page conversion).

// Writes the UTF-8 form of one code point (1 to 4 bytes) at o and returns the end of it. Inline, as
// conversions call it once a character.
inline char* KitUtf8Put(char* o, char32_t c) {
  if (c < 0x80) {
    *o++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<char>(0xC0 | (c >> 6));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (c >> 18));
    *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}

// Appends the UTF-8 form of one code point.
void KitUtf8Append(std::string& out, char32_t c);

// "*" and "?" matching, letters compared without case (ASCII), as file searches expect.
bool KitWildcardMatch(const std::string& pattern, const std::string& name);

// ASCII letters to lower case; other bytes (UTF-8 included) unchanged.
std::string KitAsciiLower(std::string s);
