/*
 * Plain versions of the text helpers, each editing its string in place. The two public
 * replacements share one template for narrow and wide strings, and the slash and graphic-name
 * helpers build on them. The old-code converter works from a table of escape lengths.
 */
#include "support/reference_text_helpers.h"

#include <cstddef>
#include <utility>

namespace {

template <class Text>
Text ReplaceInPlace(Text text, const Text& from, const Text& to) {
  // An empty pattern is found at every position, so the loop below would not end.
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != Text::npos) {
    text.replace(pos, from.size(), to);
    // Continuing behind the inserted text keeps it from being matched again: "a" by "aa" turns
    // "aa" into "aaaa".
    pos += to.size();
  }
  return text;
}

struct OldCodeRow {
  unsigned char oldOp;
  unsigned char length;
  unsigned char op;
};

// 0x1F is the one row whose operation changes; it becomes 0x01.
constexpr OldCodeRow kOldCodeRows[] = {
    {0x01, 2, 0x01}, {0x02, 6, 0x02}, {0x11, 4, 0x11}, {0x03, 5, 0x03}, {0x04, 5, 0x04}, {0x05, 2, 0x05},
    {0x06, 2, 0x06}, {0x07, 3, 0x07}, {0x09, 2, 0x09}, {0x20, 2, 0x20}, {0x0B, 2, 0x0B}, {0x0C, 6, 0x0C},
    {0x0E, 2, 0x0E}, {0x0F, 2, 0x0F}, {0x10, 2, 0x10}, {0x12, 4, 0x12}, {0x13, 2, 0x13}, {0x14, 2, 0x14},
    {0x15, 2, 0x15}, {0x16, 5, 0x16}, {0x17, 2, 0x17}, {0x18, 5, 0x18}, {0x19, 5, 0x19}, {0x1A, 2, 0x1A},
    {0x1B, 2, 0x1B}, {0x1D, 5, 0x1D}, {0x1E, 5, 0x1E}, {0x1F, 2, 0x01},
};

const OldCodeRow* FindOldCode(unsigned char oldOp) {
  for (const OldCodeRow& row : kOldCodeRows) {
    if (row.oldOp == oldOp) return &row;
  }
  return nullptr;
}

}  // namespace

std::string ReferenceReplaceAll(std::string text, const std::string& from, const std::string& to) {
  return ReplaceInPlace(std::move(text), from, to);
}

std::u16string ReferenceReplaceAllWide(std::u16string text, const std::u16string& from, const std::u16string& to) {
  return ReplaceInPlace(std::move(text), from, to);
}

std::string ReferenceEraseDoubledSlashes(std::string text) {
  size_t at;
  while ((at = text.find("//")) != std::string::npos) text.erase(at, 1);
  return text;
}

// Each round halves the runs: "////" becomes "//", then "/".
std::string ReferenceHalveSlashesUntilSingle(std::string text) {
  while (text.find("//") != std::string::npos) text = ReferenceReplaceAll(text, "//", "/");
  return text;
}

std::string ReferenceCleanGraphicName(std::string name) {
  // Backslashes go first, so that a slash made from one beside another slash is collapsed too.
  return ReferenceEraseDoubledSlashes(ReferenceReplaceAll(std::move(name), std::string("\x01\x02\x01", 3), "/"));
}

std::string ReferenceConvertOldTextCodes(std::string text) {
  constexpr unsigned char kEscape = 0x01;
  if (text.find(static_cast<char>(kEscape)) == std::string::npos) return text;
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) == kEscape && i + 1 < text.size()) {
      const OldCodeRow* row = FindOldCode(static_cast<unsigned char>(text[i + 1]));
      if (row != nullptr) {
        const char prefix[3] = {static_cast<char>(kEscape), static_cast<char>(row->length),
                                static_cast<char>(row->op)};
        text.replace(i, 2, prefix, 3);
        // With the step below this passes length + 1 bytes, arguments included, so a 0x01 among
        // them is not converted. Length 6 covers the three-byte prefix and four argument bytes.
        i += row->length;
      }
    }
    ++i;
  }
  return text;
}
