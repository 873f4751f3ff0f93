#include "text/encoded_text.h"

#include <cstring>
#include <vector>

#include "core/text_encoding.h"

namespace {

unsigned char At(const std::string& text, size_t pos) { return static_cast<unsigned char>(text[pos]); }

}  // namespace

std::string EncodeSignedByte(int n) { return std::string(1, static_cast<char>(static_cast<unsigned char>(n + 120))); }

std::string EncodeOneDigit(int v) { return std::string(1, static_cast<char>(static_cast<unsigned char>(v + 14))); }

std::string EncodeTwoDigits(int v) {
  std::string out;
  out += static_cast<char>(static_cast<unsigned char>(v / 64 + 14));
  out += static_cast<char>(static_cast<unsigned char>(v % 64 + 14));
  return out;
}

std::string EncodeThreeDigits(int v) {
  std::string out;
  out += static_cast<char>(static_cast<unsigned char>(v / 4096 + 14));
  out += static_cast<char>(static_cast<unsigned char>(v % 4096 / 64 + 14));
  out += static_cast<char>(static_cast<unsigned char>(v % 64 + 14));
  return out;
}

int DecodeSignedByte(const unsigned char* bytes) { return bytes[0] - 120; }
int DecodeOneDigit(const unsigned char* bytes) { return bytes[0] - 14; }
int DecodeTwoDigits(const unsigned char* bytes) { return 64 * bytes[0] + bytes[1] - 910; }
int DecodeThreeDigits(const unsigned char* bytes) { return 4096 * bytes[0] + 64 * bytes[1] + bytes[2] - 58254; }

int EncodedEscapeLength(const std::string& text, size_t pos) {
  if (pos + 1 >= text.size()) return -1;
  int length = At(text, pos + 1);
  if (length < 2 || pos + length >= text.size()) return -1;
  return length;
}

size_t Utf8CharLength(const std::string& text, size_t pos) {
  if (pos >= text.size()) return 0;
  unsigned char lead = At(text, pos);
  size_t length = 1;
  if (lead >= 0xF0 && lead <= 0xF7) {
    length = 4;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xC0 && lead <= 0xDF) {
    length = 2;
  }
  size_t left = text.size() - pos;
  return length < left ? length : left;
}

size_t EncodedTextFindChar(const std::string& text, char c, size_t start) {
  size_t i = start;
  while (i < text.size()) {
    if (At(text, i) == kEscapeByte) {
      int length = EncodedEscapeLength(text, i);
      if (length < 0) return std::string::npos;
      i += static_cast<size_t>(length) + 1;
      continue;
    }
    if (text[i] == c) return i;
    ++i;
  }
  return std::string::npos;
}

namespace {

// Short patterns that are not escapes themselves are compared only at the places a walk from the
// search's start reaches when it steps over whole escapes; the others are plain byte searches.
bool StepsOverEscapes(const std::string& pattern) { return pattern.size() <= 3 && At(pattern, 0) != kEscapeByte; }

// border[q]: the length of the longest proper border of pattern[0..q], for Knuth-Morris-Pratt
// searches whose state (how much of the pattern ends at a byte) is kept as State, an unsigned type
// that holds the pattern's length less one.
template <typename State>
std::vector<State> BorderTable(const std::string& pattern) {
  std::vector<State> border(pattern.size(), 0);
  for (size_t q = 1, b = 0; q < pattern.size(); ++q) {
    while (b > 0 && pattern[q] != pattern[b]) b = border[b - 1];
    if (pattern[q] == pattern[b]) ++b;
    border[q] = static_cast<State>(b);
  }
  return border;
}

// Runs run(State{}) with the narrowest State for a pattern of k bytes (k at least 1).
template <typename Run>
auto WithStateFor(size_t k, Run run) {
  if (k <= 0x100) return run(uint8_t{});
  if (k <= 0x10000) return run(uint16_t{});
  if (k <= 0x100000000ULL) return run(uint32_t{});
  return run(size_t{});
}

// Knuth-Morris-Pratt search of a byte pattern: each byte of the text is read once and the steps down
// the border table are bounded by the bytes read, so a search costs the pattern's length (the table)
// plus the bytes it passes, whatever the pattern. While nothing of the pattern is matched, memchr
// skips to the next place its first byte appears.
template <typename State>
class BytePatternSearch {
 public:
  explicit BytePatternSearch(const std::string& pattern) : pattern_(pattern), border_(BorderTable<State>(pattern)) {}

  // The first occurrence at or after from, or std::string::npos.
  size_t Find(const std::string& text, size_t from) const {
    const size_t k = pattern_.size();
    if (from >= text.size() || text.size() - from < k) return std::string::npos;
    const char* const data = text.data();
    const char* const end = data + text.size();
    const char first = pattern_[0];
    size_t q = 0;
    for (const char* p = data + from; p < end; ++p) {
      if (q == 0) {
        p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(end - p)));
        if (p == nullptr) return std::string::npos;
        q = 1;
      } else {
        const char c = *p;
        while (q > 0 && pattern_[q] != c) q = border_[q - 1];
        if (pattern_[q] == c) ++q;
      }
      if (q == k) return static_cast<size_t>(p - data) + 1 - k;
    }
    return std::string::npos;
  }

 private:
  const std::string& pattern_;
  const std::vector<State> border_;
};

// Patterns up to this length that are searched byte for byte go to std::string::find, which looks
// for the first byte with memchr and compares the rest at each place it finds: at most this many
// bytes compared per place of the text, so linear with a small constant, and no table to build.
// Longer ones would make that n x m; they take the Knuth-Morris-Pratt search.
constexpr size_t kShortBytePattern = 16;

// EncodedTextFind with places as size_t: std::string::npos when there is none.
size_t FindPattern(const std::string& text, const std::string& pattern, size_t from) {
  if (pattern.empty()) return std::string::npos;
  if (!StepsOverEscapes(pattern)) {
    if (pattern.size() <= kShortBytePattern) return text.find(pattern, from);
    if (from >= text.size() || text.size() - from < pattern.size()) return std::string::npos;
    return WithStateFor(pattern.size(), [&](auto zero) {
      return BytePatternSearch<decltype(zero)>(pattern).Find(text, from);
    });
  }
  // At most three bytes compared at each place the walk lands on: linear.
  const size_t k = pattern.size();
  size_t i = from;
  while (i + k <= text.size()) {
    if (At(text, i) == kEscapeByte) {
      int length = EncodedEscapeLength(text, i);
      if (length < 0) return std::string::npos;
      i += static_cast<size_t>(length) + 1;
      continue;
    }
    if (text.compare(i, k, pattern) == 0) return i;
    ++i;
  }
  return std::string::npos;
}

// Removing byte patterns again and again from the first occurrence is the same as one pass that
// pushes the text's bytes onto `out` and drops the pattern whenever it appears at the top: while no
// occurrence lies wholly inside `out`, the first occurrence of `out` + the rest is the first one to
// end, and all occurrences have the same length. `matched[m]` is the search's state after
// out[0..m], so a removal goes back to the state before it. The state only grows by one a byte and a
// removal lowers it (from the pattern's length), so the steps down the border table are bounded by
// the bytes pushed: linear, whatever the pattern.
template <typename State>
std::string RemoveBytesRepeatedly(const std::string& text, const std::string& pattern) {
  const size_t k = pattern.size();
  const std::vector<State> border = BorderTable<State>(pattern);
  // out[0..m) is the stack; it never holds more than the bytes read.
  std::string out(text.size(), '\0');
  std::vector<State> matched(text.size());
  char* const o = out.data();
  State* const states = matched.data();
  size_t m = 0;
  size_t q = 0;
  for (const char c : text) {
    while (q > 0 && pattern[q] != c) q = border[q - 1];
    if (pattern[q] == c) ++q;
    if (q == k) {  // the pattern ends with c: drop c and the k - 1 bytes before it
      m -= k - 1;
      q = m == 0 ? 0 : states[m - 1];
      continue;
    }
    o[m] = c;
    states[m] = static_cast<State>(q);
    ++m;
  }
  out.resize(m);
  return out;
}

// The same pass for patterns of one to three bytes that do not begin with 0x01. Such a search walks
// from the beginning and compares only at the places the walk lands on, so `skip[m]` keeps the walk's
// state on reaching out[m]: 0 when the walk lands there, 1-254 when the walk is that many bytes from
// its next landing (inside an escape), kLengthByte when out[m] is the length byte of an escape that
// starts at the place before. The walk is decided by the bytes before a place alone: an escape whose
// length runs past the end of the text ends the search, but it covers every later place too, so it
// ends the search as a well-formed one would. A length byte below 2 ends every search for good
// (nothing after it is ever removed); a removal sets the walk back to what it was at the occurrence's
// start, where the walk landed.
std::string RemoveSteppingOverEscapes(const std::string& text, const std::string& pattern) {
  constexpr unsigned kLengthByte = 255;  // above the largest distance, 254 (length byte 255, less 1)
  const size_t k = pattern.size();
  const char last = pattern[k - 1];
  std::string out(text.size(), '\0');
  std::vector<unsigned char> skip(text.size());
  char* const o = out.data();
  unsigned char* const walks = skip.data();
  // An occurrence ends at the top of out[0..m) and starts where the walk landed.
  auto endsOccurrence = [&](size_t m) {
    return m >= k && o[m - 1] == last && walks[m - k] == 0 && std::memcmp(o + m - k, pattern.data(), k) == 0;
  };
  size_t m = 0;
  unsigned walk = 0;  // the walk's state on reaching the next byte
  for (size_t r = 0; r < text.size(); ++r) {
    const unsigned char c = At(text, r);
    if (walk == 0 && c != kEscapeByte) {  // a plain byte where the walk lands, the walk lands next
      o[m] = static_cast<char>(c);
      walks[m] = 0;
      ++m;
      if (endsOccurrence(m)) m -= k;
      continue;
    }
    bool ends = false;
    unsigned next = 0;
    if (walk == kLengthByte) {
      if (c < 2) ends = true;
      else next = c - 1u;  // the escape ends c - 1 bytes after its length byte; the walk lands next after that
    } else if (walk > 0) {
      next = walk - 1;
    } else {
      next = kLengthByte;  // c is 0x01 where the walk lands
    }
    o[m] = static_cast<char>(c);
    walks[m] = static_cast<unsigned char>(walk);
    ++m;
    if (endsOccurrence(m)) {
      m -= k;
      walk = 0;
      continue;
    }
    if (ends) {
      out.resize(m);
      out.append(text, r + 1, std::string::npos);
      return out;
    }
    walk = next;
  }
  out.resize(m);
  return out;
}

// Each occurrence find(from) gives replaced, the next search starting right after it.
template <typename Find>
std::string ReplaceEach(const std::string& text, size_t patternSize, const std::string& replacement, Find find) {
  const size_t found = find(0);
  if (found == std::string::npos) return text;
  return ReplaceFrom(text, found, patternSize, replacement, find);
}

}  // namespace

int EncodedTextFind(const std::string& text, const std::string& pattern, int start) {
  const size_t found = FindPattern(text, pattern, start < 0 ? 0 : static_cast<size_t>(start));
  return found == std::string::npos ? -1 : static_cast<int>(found);
}

std::string EncodedTextRemoveAll(const std::string& text, const std::string& pattern) {
  if (pattern.empty() || pattern.size() > text.size()) return text;
  if (StepsOverEscapes(pattern)) {
    if (FindPattern(text, pattern, 0) == std::string::npos) return text;
    return RemoveSteppingOverEscapes(text, pattern);
  }
  return WithStateFor(pattern.size(), [&](auto zero) { return RemoveBytesRepeatedly<decltype(zero)>(text, pattern); });
}

// A search from a place reads only the text from there on, so searching the original text after an
// occurrence gives what searching the text being rewritten after the inserted text would.
std::string EncodedTextReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty() || pattern.size() > text.size()) return text;
  if (!StepsOverEscapes(pattern)) {
    return WithStateFor(pattern.size(), [&](auto zero) {
      const BytePatternSearch<decltype(zero)> search(pattern);
      return ReplaceEach(text, pattern.size(), replacement, [&](size_t from) { return search.Find(text, from); });
    });
  }
  return ReplaceEach(text, pattern.size(), replacement,
                     [&](size_t from) { return FindPattern(text, pattern, from); });
}

std::string EncodedTextToPlain(const std::string& text) {
  std::string out;
  size_t i = 0;
  // A ruby's base text runs up to `rubyComma`; there the walk jumps past the ruby's closing "]".
  size_t rubyComma = std::string::npos;
  size_t rubyResume = 0;
  // Once a search for a ruby's "," finds none, no later ruby's search can: the walk only moves on,
  // every place it lands on is one that search's walk landed on too (both step over whole escapes,
  // and an image's "]" is such a place), and a search ended by a malformed escape ends the walk there.
  // Without this, a text of ruby escapes and no "," would be searched to its end once per escape.
  bool noRubyComma = false;
  while (i < text.size()) {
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
    if (length < 0) break;
    unsigned char op = At(text, i + 2);
    size_t after = i + static_cast<size_t>(length) + 1;
    if (op == kOpBackslash) {
      out += '\\';
      i = after;
    } else if (op == kOpRuby && rubyComma == std::string::npos && !noRubyComma) {
      size_t comma = EncodedTextFindChar(text, ',', after);
      if (comma == std::string::npos) {
        noRubyComma = true;
      } else {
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

namespace {

const char* ArgumentlessCodeText(unsigned char op) {
  switch (op) {
    case kOpBackslash: return "\\";
    case kOpOutlineOn: return "\\E";
    case kOpOutlineOff: return "\\N";
    case kOpRuby: return "\\r[";
    case kOpInstantOff: return "\\<";
    case kOpWait: return "\\.";
    case kOpKeyWait: return "\\!";
    case kOpAutoClose: return "\\^";
    case kOpAlignLeft: return "<L>";
    case kOpAlignCenter: return "<C>";
    case kOpAlignRight: return "<R>^";
    case kOpImage: return "\\img[";
    case kOpAntialiasOn: return "\\A+";
    case kOpAntialiasOff: return "\\A-";
    case kOpInstantOn: return "\\>";
    case kOpImageSecond: return "\\imgS[";
    case kOpShadowOn: return "\\sh+";
    case kOpShadowOff: return "\\sh-";
    default: return nullptr;
  }
}

bool IsRemovedNumberOp(unsigned char op) {
  switch (op) {
    case kOpFontSize:
    case kOpIcon:
    case kOpMoveX:
    case kOpMoveY:
    case kOpPenX:
    case kOpPenY:
    case kOpIconSecond:
    case kOpOutlineColor:
    case kOpOutlineWidth:
    case kOpShadowColor:
      return true;
    default:
      return false;
  }
}

// Copies text and hands every well-formed escape (its start and length byte value) to rewrite, which
// appends what stands for it. A malformed escape ends the walk; the rest is copied as it is.
template <typename Rewrite>
std::string RewriteEscapes(const std::string& text, Rewrite rewrite) {
  if (text.find(static_cast<char>(kEscapeByte)) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (At(text, i) != kEscapeByte) {
      out += text[i];
      ++i;
      continue;
    }
    int length = EncodedEscapeLength(text, i);
    if (length < 0) {
      out.append(text, i, std::string::npos);
      break;
    }
    rewrite(out, i, length);
    i += static_cast<size_t>(length) + 1;
  }
  return out;
}

}  // namespace

// Replacing an argument-less escape yields plain text and removing an escape leaves the other escapes
// where a walk finds them, so one walk gives the same text as repeating "find the first, replace,
// start again" until nothing is left.
std::string EncodedToTextCodes(std::string text) {
  return RewriteEscapes(text, [&text](std::string& out, size_t i, int length) {
    unsigned char op = At(text, i + 2);
    const char* code = length == 2 ? ArgumentlessCodeText(op) : nullptr;
    if (code != nullptr) {
      out += code;
    } else if (!(length == 5 && IsRemovedNumberOp(op))) {
      out.append(text, i, static_cast<size_t>(length) + 1);
    }
  });
}

std::string EncodedToTextCodesOneLine(std::string text) {
  std::string codes = EncodedToTextCodes(std::move(text));
  std::string out;
  out.reserve(codes.size());
  for (char c : codes) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A plain backslash stays one and a backslash escape becomes one; an argument byte that happens to be
// a backslash lies inside its escape and is copied with it.
std::string DecodeBackslashOps(std::string text) {
  return RewriteEscapes(text, [&text](std::string& out, size_t i, int length) {
    if (length == 2 && At(text, i + 2) == kOpBackslash) {
      out += '\\';
    } else {
      out.append(text, i, static_cast<size_t>(length) + 1);
    }
  });
}
