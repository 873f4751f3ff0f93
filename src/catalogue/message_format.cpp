/*
 * Walks a format once, copying plain bytes and parsing each "%" into a Directive that decides how
 * the next argument is written. One argument index runs through the whole call, so a "*" width, a
 * "*" precision and the value are taken in that order. Texts and single characters are padded
 * here; numbers go to the C library's snprintf under a directive rebuilt from the parsed parts,
 * with the value converted to the type that directive expects.
 */
#include "catalogue/message_format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Also sizes the buffer in FormatNumber. The longest output, a "%f" of the largest double with
// 1024 decimals, needs about 1,335 of its 2,448 bytes.
constexpr int kMaxWidth = 1024;

// What stands between "%" and the conversion letter, which is included. A width or precision of -1
// means not given, which differs from a precision of 0: "%.0f" drops the decimals, "%f" writes
// six.
struct Directive {
  std::string flags;
  int width = -1;
  int precision = -1;
  bool wide64 = false;  // ll, L, q, j, I64
  int narrow = 0;       // 1 for h, 2 for hh
  char conversion = 0;
};

// Reads digits or "*" at format[pos]; -1 when neither is there.
int ReadNumber(std::string_view format, size_t& pos, const FormatArg* args, size_t count, size_t& next,
               bool& fromArg) {
  fromArg = false;
  if (pos < format.size() && format[pos] == '*') {
    ++pos;
    fromArg = true;
    // fromArg is already set, so the caller can tell this 0, or a negative argument, from a number
    // that is not there at all.
    if (next >= count) return 0;
    const FormatArg& a = args[next++];
    return a.kind() == FormatArg::Kind::Integer ? static_cast<int>(std::clamp<int64_t>(a.integer(), -kMaxWidth, kMaxWidth))
                                                : 0;
  }
  if (pos >= format.size() || format[pos] < '0' || format[pos] > '9') return -1;
  int64_t value = 0;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    // Capping at every digit keeps the value from overflowing while the loop still consumes the
    // whole number: 99999 goes 9, 99, 999, 1024, 1024.
    value = std::min<int64_t>(value * 10 + (format[pos] - '0'), kMaxWidth);
    ++pos;
  }
  return static_cast<int>(value);
}

// Fills with spaces only, whatever the "0" flag says, and never shortens the body. The width
// counts bytes, so a 3-byte character under "%5s" gets 2 spaces.
void Pad(std::string& out, std::string_view body, const Directive& d) {
  bool left = d.flags.find('-') != std::string::npos;
  size_t width = d.width > 0 ? static_cast<size_t>(d.width) : 0;
  size_t fill = width > body.size() ? width - body.size() : 0;
  if (!left) out.append(fill, ' ');
  out.append(body);
  if (left) out.append(fill, ' ');
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
std::string_view CutUtf8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out. While it is a continuation byte the cut would split a
  // character, so it moves back to the lead byte: a limit of 4 on two 3-byte characters goes from
  // 4 to 3 and keeps one.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string FormatNumber(const Directive& d, const FormatArg& a) {
  // The directive handed to the C library is built from checked parts only, so the C library sees a format it knows.
  std::string spec = "%" + d.flags;
  if (d.width >= 0) spec += std::to_string(d.width);
  if (d.precision >= 0) spec += "." + std::to_string(d.precision);
  char buffer[kMaxWidth * 2 + 400];
  char c = d.conversion;
  if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' || c == 'A') {
    double v = a.kind() == FormatArg::Kind::Real ? a.real() : static_cast<double>(a.integer());
    spec += c;
    std::snprintf(buffer, sizeof buffer, spec.c_str(), v);
    return buffer;
  }
  int64_t v = a.kind() == FormatArg::Kind::Real ? static_cast<int64_t>(a.real()) : a.integer();
  if (c == 'p') {
    // Starts the directive afresh, so flags and precision are dropped, and the value keeps all 64
    // bits.
    spec = "%#" + (d.width >= 0 ? std::to_string(d.width) : std::string()) + "llx";
    std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned long long>(v));
    return buffer;
  }
  bool isSigned = c == 'd' || c == 'i';
  if (c == 'd' || c == 'i' || c == 'u') std::erase(spec, '#');  // "#" means nothing there
  // The value is passed as a 64-bit integer whatever the text's own modifier was, so the directive
  // must say "ll". The modifier takes effect through the casts below instead.
  spec += "ll";
  spec += (c == 'i' ? 'd' : c);
  if (isSigned) {
    long long s = v;
    // Narrowing goes to 32 bits first and then further: "%d" of 3000000000 gives -1294967296,
    // "%hd" of 70000 gives 4464.
    if (!d.wide64) s = static_cast<int32_t>(v);
    if (d.narrow == 1) s = static_cast<int16_t>(s);
    if (d.narrow == 2) s = static_cast<int8_t>(s);
    std::snprintf(buffer, sizeof buffer, spec.c_str(), s);
  } else {
    unsigned long long u = static_cast<unsigned long long>(v);
    if (!d.wide64) u = static_cast<uint32_t>(u);
    if (d.narrow == 1) u = static_cast<uint16_t>(u);
    if (d.narrow == 2) u = static_cast<uint8_t>(u);
    std::snprintf(buffer, sizeof buffer, spec.c_str(), u);
  }
  return buffer;
}

}  // namespace

std::string MessageFormatArgs(std::string_view format, std::initializer_list<FormatArg> argList) {
  const FormatArg* args = argList.begin();
  size_t count = argList.size();
  size_t next = 0;
  std::string out;
  out.reserve(format.size() + 16);
  size_t pos = 0;
  while (pos < format.size()) {
    char ch = format[pos];
    if (ch != '%') {
      out.push_back(ch);
      ++pos;
      continue;
    }
    size_t start = pos++;
    Directive d;
    while (pos < format.size() && std::string_view("-+ #0").find(format[pos]) != std::string_view::npos) {
      // Repeated flags are kept once, so a long run of them cannot lengthen the rebuilt directive.
      if (d.flags.find(format[pos]) == std::string::npos) d.flags.push_back(format[pos]);
      ++pos;
    }
    bool fromArg = false;
    d.width = ReadNumber(format, pos, args, count, next, fromArg);
    if (fromArg && d.width < 0) {  // a negative "*" width means left-justified
      d.width = -d.width;
      if (d.flags.find('-') == std::string::npos) d.flags.push_back('-');
    }
    if (pos < format.size() && format[pos] == '.') {
      ++pos;
      d.precision = ReadNumber(format, pos, args, count, next, fromArg);
      // A negative "*" precision counts as not given, as in C, while a bare "." means 0.
      if (d.precision < 0) d.precision = fromArg ? -1 : 0;
    }
    // Length modifiers.
    std::string_view rest = format.substr(pos);
    // Longer modifiers are tried before their first letters: with "I" tested first, "%I64d" would
    // leave "6" as the conversion.
    if (rest.starts_with("I64")) {
      d.wide64 = true, pos += 3;
    } else if (rest.starts_with("I32")) {
      pos += 3;
    } else if (rest.starts_with("hh")) {
      d.narrow = 2, pos += 2;
    } else if (rest.starts_with("ll")) {
      d.wide64 = true, pos += 2;
    } else if (!rest.empty() && (rest[0] == 'L' || rest[0] == 'q' || rest[0] == 'j')) {
      d.wide64 = true, pos += 1;
    } else if (!rest.empty() && rest[0] == 'h') {
      d.narrow = 1, pos += 1;
    } else if (!rest.empty() && (rest[0] == 'l' || rest[0] == 'z' || rest[0] == 't' || rest[0] == 'I')) {
      pos += 1;  // 32 bits on the system the texts come from
    }
    if (pos >= format.size()) {  // unfinished directive: copied as it stands
      out.append(format.substr(start));
      break;
    }
    d.conversion = format[pos++];
    const FormatArg* arg = nullptr;
    switch (d.conversion) {
      case '%':
        out.push_back('%');
        break;
      case 'n':
        if (next < count) ++next;
        break;
      case 's':
      case 'S':
        if (next >= count) break;
        arg = &args[next++];
        if (arg->kind() == FormatArg::Kind::Text) {
          std::string_view text = arg->text();
          // The cut comes before the padding, so the width applies to what is left of the text.
          if (d.precision >= 0) text = CutUtf8(text, static_cast<size_t>(d.precision));
          Pad(out, text, d);
        } else {
          Directive number = d;
          number.conversion = 'd';
          // For "d" a precision means a minimum of digits, so "%.2s" of 5 would come out as "05".
          // Flags, width and the 32-bit rule still hold.
          number.precision = -1;
          if (arg->kind() == FormatArg::Kind::Real) number.conversion = 'g';
          out.append(FormatNumber(number, *arg));
        }
        break;
      case 'c':
        if (next >= count) break;
        arg = &args[next++];
        if (arg->kind() == FormatArg::Kind::Text) {
          Pad(out, arg->text().substr(0, 1), d);
        } else {
          char c = static_cast<char>(arg->integer());
          // The view has an explicit length, so a zero byte is written too instead of ending the
          // text.
          Pad(out, std::string_view(&c, 1), d);
        }
        break;
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'p':
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        if (next >= count) break;
        arg = &args[next++];
        if (arg->kind() == FormatArg::Kind::Text) {
          Pad(out, arg->text(), d);
        } else {
          out.append(FormatNumber(d, *arg));
        }
        break;
      default:  // unknown directive: copied as it stands, no argument consumed
        out.append(format.substr(start, pos - start));
        break;
    }
  }
  return out;
}
