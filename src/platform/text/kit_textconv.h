#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

// Code-page conversions of the kit (iconv underneath). Code pages are Windows numbers: 932, 949, 950,
// 936, 1252; 65001 is UTF-8. Every function here owns its result and shares no state between
// threads, so the internet worker may call them too.

// The code page that code page 0 stands for: 932 on a Japanese system, else 1252. The system is
// Japanese when the process locale (LC_ALL, LC_CTYPE or LANG) names the language "ja".
int KitSystemCodePage();
// Test hook: makes KitSystemCodePage answer codePage (0 goes back to the process locale).
void KitSystemCodePageOverride(int codePage);

// Bytes in the code page to UTF-16. A byte or sequence the code page cannot map becomes U+FFFD and
// the conversion goes on with the next byte (after the pair, for an unassigned pair that the C
// library's converter passes over whole); a truncated character at the end becomes one U+FFFD.
// Code page 0 is KitSystemCodePage(); an unknown code page is read as KitSystemCodePage() too.
// The text is read a window of `window` bytes at a time (the tests cut texts at every place), with
// a buffer of four times a window beside it; every window converts as its bytes do within the whole
// text.
constexpr size_t kKitConvertWindow = 64 * 1024;
std::u16string KitCodePageToUtf16(int codePage, std::string_view bytes, size_t window = kKitConvertWindow);

// KitUtf16ToUtf8 (KitCodePageToUtf16 (codePage, bytes)) byte for byte, without the UTF-16 text between
// them: beside the bytes and the result it holds a few windows. The result grows at the rate the text
// read so far gives (a text of one kind takes one early reservation, not doublings). A raised cancel
// is seen between two windows: the answer is then "".
std::string KitCodePageToUtf8(int codePage, std::string_view bytes, const std::atomic<bool>* cancel = nullptr,
                              size_t window = kKitConvertWindow);

// UTF-16 to bytes in the code page. A character the code page has no bytes for becomes "?", as the
// system conversion's default character; lone surrogates become "?" too.
std::string KitUtf16ToCodePage(int codePage, std::u16string_view text);

// UTF-8 to UTF-16 and back, without iconv. Invalid UTF-8 (stray continuation bytes, overlong forms,
// encoded surrogates, truncated sequences) gives one U+FFFD per offending byte; a lone surrogate
// gives U+FFFD in UTF-8.
std::u16string KitUtf8ToUtf16(std::string_view text);
std::string KitUtf16ToUtf8(std::u16string_view text);
