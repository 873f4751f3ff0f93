#pragma once

#include <string>
#include <string_view>

// The code-page conversion as it was first written, kept to check the windowed one against: one iconv
// call over the whole text into a zeroed buffer of four times its size, its units appended one at a
// time. Same arguments and answers as KitCodePageToUtf16 (code page 0 or an unknown one is the
// system's, 65001 is UTF-8).
std::u16string ReferenceCodePageToUtf16(int codePage, std::string_view bytes);
