// Random texts through the special-code expander and every encoded-text function. The first byte
// chooses the flags; the rest is the text. The services answer with texts that themselves hold codes
// and escapes, so inserted values, second passes and broken escapes are all exercised. The expander
// must answer as the in-place reference expander of the tests does: the same text and the same
// reports in the same order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/globals.h"
#include "text/encoded_text.h"
#include "text/old_text_codes.h"
#include "text/special_codes.h"
#include "support/reference_text_codes.h"
#include "text/text_services.h"

namespace {

class FuzzServices final : public TextCodeServices {
 public:
  int GetNumber(int id) override { return id % 7 == 0 ? -id : id % 100000; }
  int GetNumberOnMap(int id, int mapId) override { return GetNumber(id) ^ mapId; }
  std::string GetString(int id) override { return Pick(id); }
  void SetNumber(int /*id*/, int /*value*/) override {}
  std::string GetTypeName(int database, int type) override { return Pick(Mix(database, type)); }
  std::string GetDataName(int database, int type, int data) override { return Pick(Mix(Mix(database, type), data)); }
  std::string GetPictureText(int number) override { return Pick(number); }
  std::string GetErrorLocation() override { return "fuzz"; }
  void ReportError(std::string line1, std::string line2, std::string line3) override {
    reports += line1 + '\0' + line2 + '\0' + line3 + '\n';
  }
  std::string Translate(std::string_view source) override { return std::string(source); }
  std::string reports;

 private:
  static int Mix(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * 31u + static_cast<unsigned>(b)); }
  static std::string Pick(int key) {
    static const char* const kTexts[] = {"<<ERROR>>", "plain", "\\v[1]\\c[2]", "\\udb[1:2]", "a:b]c,d",
                                         "\x01\x02\x01x", "\x01\x09\x02", "\\r[a,b]\r\n", "\\"};
    unsigned index = static_cast<unsigned>(key) % (sizeof(kTexts) / sizeof(kTexts[0]));
    return kTexts[index];
  }
};

void CheckFind(const std::string& text, const std::string& pattern, int start) {
  int at = EncodedTextFind(text, pattern, start);
  if (at != -1 && (at < 0 || static_cast<size_t>(at) + pattern.size() > text.size())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  FuzzServices services;
  const int savedTestPlay = testPlay;
  testPlay = (flags & 0x10) != 0 ? 1 : 0;
  const std::string prefix = "\\c[1]@";
  const std::string suffix = "\\v[";
  const EncodedText out = ExpandTextCodes(services, text, flags & 3, 5, -1, (flags & 1) != 0, (flags & 2) != 0,
                                    (flags & 4) != 0 ? &prefix : nullptr, (flags & 8) != 0 ? &suffix : nullptr,
                                    (flags & 0x20) != 0);
  FuzzServices reference;
  const EncodedText expected =
      ReferenceExpandTextCodes(reference, text, flags & 3, 5, -1, (flags & 1) != 0, (flags & 2) != 0,
                               (flags & 4) != 0 ? &prefix : nullptr, (flags & 8) != 0 ? &suffix : nullptr,
                               (flags & 0x20) != 0);
  testPlay = savedTestPlay;
  if (out != expected || services.reports != reference.reports) __builtin_trap();

  for (const std::string* subject : {&text, &out}) {
    std::string plain = EncodedTextToPlain(*subject);
    std::string codes = EncodedToTextCodes(*subject);
    std::string oneLine = EncodedToTextCodesOneLine(*subject);
    std::string decoded = DecodeBackslashOps(*subject);
    std::string converted = ConvertOldTextCodes(*subject);
    EncodedTextToPlain(converted);
    if (plain.size() > subject->size()) __builtin_trap();
    CheckFind(*subject, "]", 0);
    CheckFind(*subject, std::string("\x01\x02\x01"), 1);
    CheckFind(*subject, "ab", static_cast<int>(flags) - 100);
    CheckFind(*subject, "abcd", 3);
    if (!subject->empty()) CheckFind(*subject, subject->substr(subject->size() / 2, 2), 0);
  }
  return 0;
}
