#pragma once

#include <string>
#include <string_view>

// The runtime's own texts are written in the code as their Japanese source text (UTF-8) and passed
// through MessageTranslate at the point of use. The result is borrowed: it points into a ring of 30
// buffers (valid through the next 29 hits), or to the static "<ERROR STRING>" on a miss.
const char* MessageTranslate(std::string_view source);

// The same lookup for message boxes, as UTF-16; valid until the UI language changes.
const char16_t* MessageTranslateWide(std::string_view source);
