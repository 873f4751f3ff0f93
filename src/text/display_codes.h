#pragma once

#include <cstddef>
#include <string>

#include "text/encoded_text.h"
#include "text/text_services.h"

// One special code the tokenizer knows: its opening text and its token.
struct TextCodeOpening {
  const char* text;
  int token;
};

// The display codes that begin with a backslash, for the tokenizer.
const TextCodeOpening* DisplayCodeOpenings(size_t* count);

// The number a code writes after its opening text, read like the C runtime's atoi (leading blanks and
// a sign, digits up to the first other byte, 0 when there are none). Numbers beyond the int range
// saturate at its ends instead of wrapping.
int TextCodeNumberAt(const std::string& text, size_t pos);

// Replaces the display code of `token` at `pos` of text by its escape (a carriage return is deleted).
// Text before pos never changes. A code's "]" is searched with closeFinder, which must answer for
// this text. Returns how many bytes from pos on were replaced (the text after them stays as it was);
// 0 for a token that is not a display code.
size_t ExpandDisplayCode(TextCodeServices& services, std::string& text, int token, size_t pos,
                         EncodedCharFinder& closeFinder);
