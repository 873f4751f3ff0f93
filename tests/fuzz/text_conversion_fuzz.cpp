// Converts arbitrary bytes through every code page and back, with and without encoded-text
// escapes, and runs the path test on them: no input may crash or read past its end. The windowed
// code-page conversion must answer exactly as the one-shot one of the tests, with windows of one to
// eight bytes (chosen by the first byte) that cut the input's characters everywhere.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/file_helpers.h"
#include "core/text_encoding.h"
#include "platform/text/kit_textconv.h"
#include "support/reference_code_page_conversion.h"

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
  ReplaceAll(bytes, "a", "aa");
  return 0;
}
