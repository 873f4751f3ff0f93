#pragma once

#include <string>

// Text conversions between UTF-8 (all narrow text inside the program), UTF-16 ("wide" text, at the
// kit's system calls) and the game's code page (strings in game data files).
//
// Functions that return a pointer lend it from a ring of ten result buffers of their own: each call
// takes the next slot, so a result stays valid while the same function is called at most nine more
// times. The rings are for the main thread only; the internet worker uses the *Owned forms.
// A null text argument is read as "".
//
// A locale name names its code page by the number after its first "." ("jpn_jpn.932" is 932); code
// page 0 (an empty name, or no digits) is the system's default: CP932 on a Japanese system, else
// CP1252. Bytes a code page cannot map become U+FFFD and the conversion goes on; characters a code
// page has no bytes for become "?".

int LocaleCodePage(const char* localeName);

const char16_t* Utf8ToWide(const char* text);
const char* WideToUtf8(const char16_t* text);
const char16_t* CodePageToWide(const char* localeName, const char* text);
// A leading byte-order mark (U+FEFF or U+FFFE) is dropped when the text has at least two units.
const char* WideToCodePage(const char* localeName, const char16_t* text);
// The result is also kept in the function's ring; length (when given) receives its byte length.
std::string CodePageToUtf8(const char* localeName, const char* text, int* length = nullptr);
const char* Utf8ToCodePage(const char* localeName, const char* text);
// Converts a code-page text that holds encoded-text escapes (0x01, a length byte L, L - 1 more
// bytes), copying the escapes unchanged. An escape with L of 16 or more makes the whole text go
// through CodePageToUtf8 as it is.
std::string CodePageToUtf8KeepCodes(const char* text, const char* localeName);

// Ring-free forms that own their result, safe on any thread.
std::string CodePageToUtf8Owned(const char* localeName, const std::string& text);
std::string Utf8ToCodePageOwned(const char* localeName, const std::string& text);
std::u16string Utf8ToWideOwned(const std::string& text);
std::string WideToUtf8Owned(const std::u16string& text);

// Null is invalid, "" valid; overlong forms and surrogates are not tested.
bool IsValidUtf8(const char* text);
// Width in half-width cells: ASCII 0x20-0x7E and U+FF66-U+FFDF count 1, other characters 2,
// control bytes and stray bytes 0.
int TextDisplayWidth(const char* text);
const char* IntToText(int value);
// Replaces every occurrence, left to right, never searching the inserted text again. An empty
// `from` leaves the text unchanged.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
std::u16string ReplaceAllWide(std::u16string text, const std::u16string& from, const std::u16string& to);
// Every run of '/' becomes one '/': what erasing the first slash of the first "//" gives when
// repeated until no "//" is left, in one pass.
std::string CollapseSlashRuns(std::string text);

// `text` with the pattern of `patternSize` units at `first` and at every later place `find` gives
// replaced by `to`. find(from) answers the next place at or after `from`, npos when there is none; it
// is asked from right after each replaced pattern, so a replacement is never searched again. The
// result is built once: each unit of the text is copied a single time however many places there are.
template <class Text, class Find>
Text ReplaceFrom(const Text& text, size_t first, size_t patternSize, const Text& to, Find find) {
  Text out;
  out.reserve(text.size());
  size_t done = 0;  // the first unit not yet copied
  for (size_t at = first; at != Text::npos; at = find(done)) {
    out.append(text, done, at - done);
    out.append(to);
    done = at + patternSize;
  }
  out.append(text, done, Text::npos);
  return out;
}
