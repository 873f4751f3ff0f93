#pragma once

#include <climits>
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

// The same over any text that byteAt(i) reads for i below size. The digits stop being read once the
// number has saturated: no later digit can change it, and a long run of digits costs nothing more.
template <typename ByteAt>
int ParseTextCodeNumber(const ByteAt& byteAt, size_t size, size_t pos) {
  size_t i = pos;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < size && isBlank(byteAt(i))) ++i;
  bool negative = false;
  if (i < size && (byteAt(i) == '+' || byteAt(i) == '-')) {
    negative = byteAt(i) == '-';
    ++i;
  }
  constexpr long long kSaturated = static_cast<long long>(INT_MAX) + 1;  // as far as either end can reach
  long long value = 0;
  for (; i < size && value < kSaturated; ++i) {
    const char c = byteAt(i);
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > kSaturated) value = kSaturated;
  }
  if (negative) value = -value;
  return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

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
