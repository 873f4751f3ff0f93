#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An encoded text is an ordinary byte string: UTF-8 characters (a line feed breaks the line) and
// escapes. An escape is the byte 0x01, a length byte L (the bytes after the 0x01, L itself
// included), the op and L - 2 argument bytes. Escape arguments are numbers written as digit bytes
// (never below 14) and, for some ops, a closing 0x01; digit bytes can equal printable characters such
// as ",", ":", "]" or "\", so every search for such a character must step over whole escapes.
using EncodedText = std::string;

constexpr unsigned char kEscapeByte = 0x01;

// Escape ops that the expander writes and the renderer reads.
enum EscapeOp : unsigned char {
  kOpBackslash = 1,
  kOpColor = 2,
  kOpFontSize = 3,
  kOpLineHeight = 4,
  kOpOutlineOn = 5,
  kOpOutlineOff = 6,
  kOpLetterSpacing = 7,
  kOpRuby = 9,
  kOpInstantOff = 11,
  kOpTypingSpeed = 12,
  kOpWait = 14,
  kOpKeyWait = 15,
  kOpAutoClose = 16,
  kOpFontSlot = 17,
  kOpLineSpacing = 18,
  kOpAlignLeft = 19,
  kOpAlignCenter = 20,
  kOpAlignRight = 21,
  kOpIcon = 22,
  kOpImage = 23,
  kOpMoveX = 24,
  kOpMoveY = 25,
  kOpAntialiasOn = 26,
  kOpAntialiasOff = 27,
  kOpPenX = 29,
  kOpPenY = 30,
  kOpIconSecond = 31,
  kOpInstantOn = 32,
  kOpOutlineColor = 33,
  kOpImageSecond = 34,
  kOpOutlineWidth = 35,
  kOpShadowColor = 36,
  kOpIconSize = 37,
  kOpLineStartX = 38,
  kOpRelativeFontSize = 39,
  kOpShadowOn = 40,
  kOpShadowOff = 41,
};

// Number forms inside escapes. Writers pass values that are already non-negative and within range
// (one digit below 242, two digits below 15488, three digits below 991232), so no byte wraps.
std::string EncodeSignedByte(int n);   // n + 120, for n in -100..100
std::string EncodeOneDigit(int v);     // v + 14
std::string EncodeTwoDigits(int v);    // v / 64 + 14, v % 64 + 14
std::string EncodeThreeDigits(int v);  // v / 4096 + 14, v % 4096 / 64 + 14, v % 64 + 14
// Readers of the same forms; `bytes` must hold as many bytes as the form has.
int DecodeSignedByte(const unsigned char* bytes);
int DecodeOneDigit(const unsigned char* bytes);
int DecodeTwoDigits(const unsigned char* bytes);
int DecodeThreeDigits(const unsigned char* bytes);

// The length byte L of the escape at pos (text[pos] must be 0x01), or -1 when the escape is malformed:
// no length byte, L below 2, or an escape that runs past the end of the text. Every walk over encoded
// text ends at a malformed escape.
int EncodedEscapeLength(const std::string& text, size_t pos);

// Byte length of the UTF-8 character that starts at pos: 1 for ASCII, continuation and invalid
// bytes, 2 to 4 by the lead byte; never more than the bytes left.
size_t Utf8CharLength(const std::string& text, size_t pos);

// Position of the first plain byte c at or after start, stepping over whole escapes so that an
// argument byte is never taken for c; std::string::npos when none (or when a malformed escape ends
// the walk first).
size_t EncodedTextFindChar(const std::string& text, char c, size_t start);

// Position of the first occurrence of pattern at or after start, or -1. An empty pattern gives -1.
// Patterns of up to three bytes are compared only against plain bytes (escapes are stepped over)
// unless the pattern itself begins with 0x01; longer patterns are searched byte for byte. A negative
// start searches from 0. Time linear in the bytes passed and the pattern's length, whatever the pattern.
int EncodedTextFind(const std::string& text, const std::string& pattern, int start);

// The text left after removing the first occurrence EncodedTextFind (text, pattern, 0) gives, again
// and again until it gives none: a removal can join the pattern anew ("aabb" less "ab" is empty) and
// the walk over escapes always starts again at the beginning. An empty pattern removes nothing.
std::string EncodedTextRemoveAll(const std::string& text, const std::string& pattern);

// Each occurrence EncodedTextFind gives replaced by replacement, the next search starting right after
// the inserted text (which is not searched again). An empty pattern replaces nothing.
// Both take time linear in the sizes of the text, the pattern and the text they make.
std::string EncodedTextReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

// The visible characters: escapes removed, the backslash escape as "\", a ruby keeps its base text,
// an image escape drops its file name through the closing "]".
std::string EncodedTextToPlain(const std::string& text);

// Argument-less escapes written back as their special codes (the right alignment as "<R>^"), the
// length-5 escapes of ops 3, 22, 24, 25, 29, 30, 31, 33, 35 and 36 removed; every other escape stays.
std::string EncodedToTextCodes(std::string text);

// As EncodedToTextCodes, then every line feed written as the two characters "\n".
std::string EncodedToTextCodesOneLine(std::string text);

// Every backslash escape turned into a plain backslash; other escapes untouched.
std::string DecodeBackslashOps(std::string text);
