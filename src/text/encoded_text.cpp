#include "text/encoded_text.h"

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

int EncodedTextFind(const std::string& text, const std::string& pattern, int start) {
  if (pattern.empty()) return -1;
  size_t from = start < 0 ? 0 : static_cast<size_t>(start);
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
      i += static_cast<size_t>(length) + 1;
      continue;
    }
    if (text.compare(i, k, pattern) == 0) return static_cast<int>(i);
    ++i;
  }
  return -1;
}

std::string EncodedTextToPlain(const std::string& text) {
  std::string out;
  size_t i = 0;
  // A ruby's base text runs up to `rubyComma`; there the walk jumps past the ruby's closing "]".
  size_t rubyComma = std::string::npos;
  size_t rubyResume = 0;
  // A ruby's search for its "," walks the same escapes as this walk: once it found none, none lies
  // after any later ruby either, and the rest is not searched again.
  bool commaAhead = true;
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
    } else if (op == kOpRuby && rubyComma == std::string::npos) {
      size_t comma = commaAhead ? EncodedTextFindChar(text, ',', after) : std::string::npos;
      if (comma == std::string::npos) commaAhead = false;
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
