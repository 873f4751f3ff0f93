/*
 * Reduces encoded text to its visible characters in one loop that copies plain bytes and decides
 * by opcode what each escape leaves behind. A ruby keeps its base text and loses its reading, an
 * image loses everything up to its "]", and other escapes vanish, except the backslash one, which
 * leaves a backslash.
 */
#include "support/reference_encoded_text.h"

#include "text/encoded_text.h"

std::string ReferenceEncodedTextToPlain(const std::string& text) {
  auto at = [&text](size_t pos) { return static_cast<unsigned char>(text[pos]); };
  std::string out;
  size_t i = 0;
  size_t rubyComma = std::string::npos;
  size_t rubyResume = 0;
  while (i < text.size()) {
    if (i == rubyComma) {
      rubyComma = std::string::npos;
      i = rubyResume;
      continue;
    }
    if (at(i) != kEscapeByte) {
      out += text[i];
      ++i;
      continue;
    }
    int length = EncodedEscapeLength(text, i);
    if (length < 0) break;
    unsigned char op = at(i + 2);
    size_t after = i + static_cast<size_t>(length) + 1;
    if (op == kOpBackslash) {
      out += '\\';
      i = after;
    } else if (op == kOpRuby && rubyComma == std::string::npos) {
      // A ruby with no comma loses only its escape. One met inside another's base text doesn't
      // come here, so the pending comma isn't overwritten.
      size_t comma = EncodedTextFindChar(text, ',', after);
      if (comma != std::string::npos) {
        size_t close = EncodedTextFindChar(text, ']', comma + 1);
        rubyComma = comma;
        rubyResume = close == std::string::npos ? text.size() : close + 1;
      }
      i = after;
    } else if (op == kOpImage || op == kOpImageSecond) {
      size_t close = EncodedTextFindChar(text, ']', after);
      i = close == std::string::npos ? text.size() : close + 1;
    } else {
      i = after;
    }
  }
  return out;
}
