// Converts arbitrary bytes through every code page and back, with and without encoded-text
// escapes, and runs the path test on them: no input may crash or read past its end. The one-pass text
// helpers must answer as the loops they replaced, and the windowed code-page conversion exactly as the
// one-shot one of the tests, with windows of one to eight bytes (chosen by the first byte) that cut the
// input's characters everywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/file_helpers.h"
#include "core/text_encoding.h"
#include "platform/text/kit_textconv.h"
#include "support/reference_code_page_conversion.h"
#include "support/reference_text_helpers.h"
#include "text/old_text_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  static const char* const locales[] = {"jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936",
                                        "ENU_USA.1252", "x.65001", ""};
  for (const char* locale : locales) {
    std::string utf8 = CodePageToUtf8(locale, bytes.c_str());
    if (!IsValidUtf8(utf8.c_str())) __builtin_trap();  // conversions always give valid UTF-8
    Utf8ToCodePage(locale, utf8.c_str());
    CodePageToUtf8KeepCodes(bytes.c_str(), locale);
    WideToCodePage(locale, CodePageToWide(locale, bytes.c_str()));
  }
  const size_t window = size > 0 ? 1 + data[0] % 8 : 1;
  for (const int codePage : {932, 949, 950, 936, 1252, 65001}) {
    const std::u16string expected = ReferenceCodePageToUtf16(codePage, bytes);
    if (KitCodePageToUtf16(codePage, bytes, window) != expected) __builtin_trap();
    if (KitCodePageToUtf8(codePage, bytes, nullptr, window) != KitUtf16ToUtf8(expected)) __builtin_trap();
  }
  WideToUtf8(Utf8ToWide(bytes.c_str()));
  TextDisplayWidth(bytes.c_str());
  IsSafeRelativePath(0, bytes);
  IsSafeRelativePath(1, bytes);
  // The first two bytes give the lengths of a pattern and a replacement taken from the bytes after
  // them, so that a pattern overlaps itself and the text around it as often as the input likes.
  const size_t fromAt = std::min<size_t>(size, 2);
  const std::string from = bytes.substr(fromAt, size > 0 ? data[0] % 5 : 0);
  const std::string to = bytes.substr(fromAt + from.size(), size > 1 ? data[1] % 7 : 0);
  if (ReplaceAll(bytes, from, to) != ReferenceReplaceAll(bytes, from, to)) __builtin_trap();
  if (ReplaceAll(bytes, "a", "aa") != ReferenceReplaceAll(bytes, "a", "aa")) __builtin_trap();
  if (CollapseSlashRuns(bytes) != ReferenceEraseDoubledSlashes(bytes)) __builtin_trap();
  if (ConvertOldTextCodes(bytes) != ReferenceConvertOldTextCodes(bytes)) __builtin_trap();
  return 0;
}
