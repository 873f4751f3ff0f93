// Random texts through the special-code expander and every encoded-text function. The first byte
// chooses the flags; the rest is the text. The services answer with texts that themselves hold codes
// and escapes, so inserted values, second passes and broken escapes are all exercised; string variable
// 0 and the user-database cell 0:0:0 hold the text itself, so that codes naming them make the text
// grow past stretches of 65,536 bytes and on to the bound, here 128 KiB. The expander must answer as
// the in-place reference expander of the tests does with the same bound: the same text, whether the
// bound stopped it, and the same reports in the same order. The reference costs (codes x length): on
// an input that would keep it long it gives up, and only the reports it made so far are compared.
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

constexpr size_t kLimit = 128 * 1024;
// What the reference may walk and move for one input: a few hundred milliseconds under the sanitizers.
constexpr size_t kReferenceWork = size_t{1} << 28;
constexpr int kSelfString = 3000000;     // string variable 0
constexpr int kSelfCell = 1000000000;    // user-database cell 0:0:0

class FuzzServices final : public TextCodeServices {
 public:
  explicit FuzzServices(const std::string& self) : self_(self) {}
  int GetNumber(int id) override { return id % 7 == 0 ? -id : id % 100000; }
  int GetNumberOnMap(int id, int mapId) override { return GetNumber(id) ^ mapId; }
  std::string GetString(int id) override { return id == kSelfString || id == kSelfCell ? self_ : Pick(id); }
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
  const std::string& self_;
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
  const int savedTestPlay = testPlay;
  testPlay = (flags & 0x10) != 0 ? 1 : 0;
  const std::string prefix = "\\c[1]@";
  const std::string suffix = "\\v[";
  const bool valuesOnly = (flags & 1) != 0;
  const bool wrap = (flags & 2) != 0;
  const std::string* framePrefix = (flags & 4) != 0 ? &prefix : nullptr;
  const std::string* frameSuffix = (flags & 8) != 0 ? &suffix : nullptr;
  const bool atLine = (flags & 0x20) != 0;
  FuzzServices services(text);
  bool stopped = false;
  const EncodedText out = ExpandTextCodesWithin(kLimit, services, text, flags & 3, 5, -1, valuesOnly, wrap,
                                                framePrefix, frameSuffix, atLine, stopped);
  FuzzServices reference(text);
  bool referenceStopped = false;
  bool gaveUp = false;
  const EncodedText expected =
      ReferenceExpandTextCodesWithin(kLimit, reference, text, flags & 3, 5, -1, valuesOnly, wrap, framePrefix,
                                     frameSuffix, atLine, referenceStopped, kReferenceWork, &gaveUp);
  if (gaveUp) {
    // The reports so far begin the fast expander's.
    if (services.reports.compare(0, reference.reports.size(), reference.reports) != 0) __builtin_trap();
  } else if (out != expected || stopped != referenceStopped || services.reports != reference.reports) {
    __builtin_trap();
  }
  testPlay = savedTestPlay;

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
