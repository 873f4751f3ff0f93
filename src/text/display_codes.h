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

// How a code other than a database code is put into the text.
enum class TextCodeShape {
  kNone,     // no such code: the text stays as it is
  kRemoved,  // a carriage return: its one byte goes
  kFixed,    // a display code of fixed length becomes an escape without a number
  kNumber,   // a code with a number up to its "]": a value code becomes the value it names, a display
             // code an escape that holds the number
};

struct TextCodeForm {
  TextCodeShape shape;
  size_t length;                  // kFixed: bytes the escape replaces; kNumber: the opening's length
  const char* missingCloseError;  // kNumber: the error of a code without "]"
  int row;                        // display codes: the code's row in its table; -1 for value codes
};

// The form of a display code (kNone for any other token).
TextCodeForm DisplayCodeFormOf(int token);
// The escape of a kFixed display code.
std::string FixedCodeEscape(const TextCodeForm& form);
// The escape of a kNumber display code with number n; a number out of the code's range is reported
// here.
std::string NumberCodeEscape(TextCodeServices& services, const TextCodeForm& form, int n);
