#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Safe printf-style formatting for catalogue texts and other runtime formats. The texts use
// directives that the C library does not know (such as "%I64d") and are looked up at run time, so
// they never reach the C library's printf as a format: each directive is parsed here and its value
// is checked against the argument given.
//
// Understood: flags "-+ #0", a width and a precision (digits or "*", both clamped to 1024), the
// length modifiers hh h l ll L q j z t I I32 I64, and the conversions d i u o x X c s S f F e E g G a A
// p n %. As on the 32-bit system the texts come from, a number is taken as 32 bits unless the
// directive says ll, L, q, j or I64 ("%u" of -1 is 4294967295, "%I64d" keeps 64 bits).
//
// Decisions for input the C library would leave undefined:
// - a missing argument formats as nothing; extra arguments are ignored;
// - a text given to a number directive is written as text (with the directive's width), a number
//   given to "%s" is written in decimal;
// - "%n" writes nothing and consumes its argument; an unknown or unfinished directive is copied
//   as it stands;
// - a precision on "%s" never cuts inside a UTF-8 character.
class FormatArg {
 public:
  enum class Kind { Integer, Real, Text };

  FormatArg(int v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(unsigned v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(long v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::Integer), integer_(static_cast<int64_t>(v)) {}
  FormatArg(long long v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::Integer), integer_(static_cast<int64_t>(v)) {}
  FormatArg(char v) : kind_(Kind::Integer), integer_(static_cast<unsigned char>(v)) {}
  FormatArg(double v) : kind_(Kind::Real), real_(v) {}
  FormatArg(const char* v) : kind_(Kind::Text), text_(v ? v : "") {}
  FormatArg(std::string_view v) : kind_(Kind::Text), text_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::Text), text_(v) {}

  Kind kind() const { return kind_; }
  int64_t integer() const { return integer_; }
  double real() const { return real_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  int64_t integer_ = 0;
  double real_ = 0;
  std::string_view text_;
};

// Formats `format` with `args` (see above). Never fails and never reads past the arguments given.
std::string MessageFormatArgs(std::string_view format, std::initializer_list<FormatArg> args);

template <typename... Args>
std::string MessageFormat(std::string_view format, const Args&... args) {
  return MessageFormatArgs(format, {FormatArg(args)...});
}
