/*
 * Searches, removes, replaces and strips text that mixes plain bytes with escape sequences. The
 * remove and replace loops both rest on the search here, which steps over whole escapes for short
 * patterns so that bytes inside one aren't taken for text. The conversion to plain text walks the
 * same escapes and keeps only what is visible.
 */
#include "support/reference_encoded_edits.h"

#include "text/encoded_text.h"

namespace {

unsigned char At(const std::string& text, size_t pos) { return static_cast<unsigned char>(text[pos]); }

}  // namespace

// The search as the loops first used it, so that a change to EncodedTextFind shows here too.
int ReferenceEncodedTextFind(const std::string& text, const std::string& pattern, int start) {
  // An empty pattern never matches, which also keeps the remove and replace loops below from
  // running forever.
  if (pattern.empty()) return -1;
  size_t from = start < 0 ? 0 : static_cast<size_t>(start);
  // Patterns longer than 3 bytes are searched bytewise, inside escapes too.
  if (pattern.size() > 3) {
    size_t found = text.find(pattern, from);
    return found == std::string::npos ? -1 : static_cast<int>(found);
  }
  const size_t k = pattern.size();
  const bool patternIsEscape = At(pattern, 0) == kEscapeByte;
  size_t i = from;
  while (i + k <= text.size()) {
    if (!patternIsEscape && At(text, i) == kEscapeByte) {
      int length = EncodedEscapeLength(text, i);
      if (length < 0) return -1;
      // The step is the length plus one: a length of 3 at position 10 leads on to 14.
      i += static_cast<size_t>(length) + 1;
      continue;
    }
    if (text.compare(i, k, pattern) == 0) return static_cast<int>(i);
    ++i;
  }
  return -1;
}

std::string ReferenceEncodedTextRemoveAll(std::string text, const std::string& pattern) {
  // Starting over finds matches that a removal has joined: taking "ab" out of "aabb" leaves "ab",
  // which goes as well.
  for (int i = ReferenceEncodedTextFind(text, pattern, 0); i >= 0; i = ReferenceEncodedTextFind(text, pattern, 0))
    text.erase(static_cast<size_t>(i), pattern.size());
  return text;
}

std::string ReferenceEncodedTextReplaceAll(std::string text, const std::string& pattern,
                                           const std::string& replacement) {
  // Going on after the inserted text lets a replacement contain the pattern: "a" to "aa" turns
  // "ab" into "aab" and ends.
  for (int i = ReferenceEncodedTextFind(text, pattern, 0); i >= 0;
       i = ReferenceEncodedTextFind(text, pattern, i + static_cast<int>(replacement.size())))
    text.replace(static_cast<size_t>(i), pattern.size(), replacement);
  return text;
}

std::string ReferenceEncodedTextToPlain(const std::string& text) {
  std::string out;
  size_t i = 0;
  size_t rubyComma = std::string::npos;
  size_t rubyResume = 0;
  while (i < text.size()) {
    // A ruby's base text is copied by the ordinary steps until its comma, where the walk jumps
    // past the "]": "AB,cd]E" after a ruby escape gives "ABE".
    if (i == rubyComma) {
      rubyComma = std::string::npos;
      i = rubyResume;
      continue;
    }
    if (At(text, i) != kEscapeByte) {
      out += text[i];
      ++i;
      continue;
    }
    int length = EncodedEscapeLength(text, i);
    // A malformed escape ends the walk, and the text gathered so far is the answer.
    if (length < 0) break;
    unsigned char op = At(text, i + 2);
    size_t after = i + static_cast<size_t>(length) + 1;
    if (op == kOpBackslash) {
      out += '\\';
      i = after;
    } else if (op == kOpRuby && rubyComma == std::string::npos) {
      size_t comma = EncodedTextFindChar(text, ',', after);
      if (comma != std::string::npos) {
        size_t close = EncodedTextFindChar(text, ']', comma + 1);
        rubyComma = comma;
        rubyResume = close == std::string::npos ? text.size() : close + 1;
      }
      i = after;
    } else if (op == kOpImage || op == kOpImageSecond) {
      size_t close = EncodedTextFindChar(text, ']', after);
      // Without a closing "]" the rest of the text is dropped.
      i = close == std::string::npos ? text.size() : close + 1;
    } else {
      i = after;
    }
  }
  return out;
}
