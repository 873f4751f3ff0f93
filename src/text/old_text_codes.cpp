#include "text/old_text_codes.h"

#include <algorithm>
#include <cstddef>

#include "text/encoded_text.h"

namespace {

struct OldCodeRow {
  unsigned char oldOp;
  unsigned char length;
  unsigned char op;
};

// First matching row wins. The last row is not a mistake: old op 0x1F was the backslash.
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

std::string ConvertOldTextCodes(std::string text) {
  const char escape = static_cast<char>(kEscapeByte);
  size_t i = text.find(escape);
  if (i == std::string::npos) return text;
  // Built once: each old escape grows by its length byte, which in place would move everything after
  // it. Each escape byte adds at most that one byte.
  std::string out;
  const auto escapes = std::count(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), escape);
  out.reserve(text.size() + static_cast<size_t>(escapes));
  size_t copied = 0;  // text before `copied` is in `out`
  while (i != std::string::npos) {
    const OldCodeRow* row = i + 1 < text.size() ? FindOldCode(static_cast<unsigned char>(text[i + 1])) : nullptr;
    if (row == nullptr) {
      i = text.find(escape, i + 1);
      continue;
    }
    out.append(text, copied, i - copied);
    const char prefix[3] = {escape, static_cast<char>(row->length), static_cast<char>(row->op)};
    out.append(prefix, 3);
    // The old escape is `length` bytes (no length byte) and the walk goes on after it, so its argument
    // bytes are never taken for codes; one cut short by the end of the text keeps what there is of it.
    const size_t next = std::min(i + row->length, text.size());
    out.append(text, i + 2, next - (i + 2));
    copied = next;
    i = text.find(escape, next);
  }
  out.append(text, copied, std::string::npos);
  return out;
}
