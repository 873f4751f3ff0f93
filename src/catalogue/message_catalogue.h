#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The runtime's own texts are written in the code as their Japanese source text (UTF-8) and passed
// through MessageTranslate at the point of use; the answer is the text of the UI language
// (`uiLanguage`: 0 Japanese, 1 English, anything else answers every lookup with "<ERROR STRING>").
//
// The result is borrowed: it points into a ring of 30 buffers that advances only on a hit (valid
// through the next 29 hits), or to the static "<ERROR STRING>" on a miss. Each thread has a ring of
// its own, so the internet worker's lookups never overwrite a text the main thread still holds.
const char* MessageTranslate(std::string_view source);

// The same lookup for message boxes, as UTF-16; valid until the UI language changes (the first
// MessageTranslateWide call after the change rebuilds its map), or "<ERROR STRING>" on a miss.
const char16_t* MessageTranslateWide(std::string_view source);

// Frees both lookup maps at exit; a later lookup builds them again.
void MessageCatalogueDestroy();

// The number of rows of the compiled-in table (a source text standing twice counts twice).
size_t MessageCatalogueRowCount();
