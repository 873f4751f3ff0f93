#include "support/reference_text_codes.h"

#include <algorithm>
#include <vector>

#include "text/display_codes.h"
#include "text/pass_text.h"
#include "text/special_codes.h"
#include "text/text_code_steps.h"

namespace {

// Each handler returns nothing: the text after the stretch it replaced is left as it was.
void ReferenceDatabaseCode(TextCodeServices& services, std::string& text, int token, size_t pos, bool& secondPass) {
  const size_t numberStart = pos + 5;  // after "\udb["
  const size_t firstColon = EncodedTextFindChar(text, ':', pos);
  const size_t secondColon =
      firstColon == std::string::npos ? std::string::npos : EncodedTextFindChar(text, ':', firstColon + 1);
  const size_t lastColon = secondColon != std::string::npos ? secondColon : firstColon;
  const size_t close = EncodedTextFindChar(text, ']', lastColon != std::string::npos ? lastColon + 1 : numberStart);
  if (close == std::string::npos) {
    services.ReportError(services.Translate("エラー：\\?dbの「]」が見つかりません"), services.GetErrorLocation(), "");
    return;
  }
  const int type = TextCodeNumberAt(text, numberStart);
  int data = firstColon != std::string::npos ? TextCodeNumberAt(text, firstColon + 1) : 0;
  int item = secondColon != std::string::npos ? TextCodeNumberAt(text, secondColon + 1) : 0;
  const std::string value = ReadDatabaseCode(services, token, type, firstColon != std::string::npos ? &data : nullptr,
                                             secondColon != std::string::npos ? &item : nullptr, secondPass);
  text.replace(pos, close - pos + 1, value);
}

void ReferenceCode(const TextCodeContext& context, std::string& text, int token, size_t pos) {
  const TextCodeForm form = TextCodeFormOf(token);
  if (form.shape == TextCodeShape::kNone) return;
  if (form.shape == TextCodeShape::kRemoved) {
    text.erase(pos, 1);
    return;
  }
  if (form.shape == TextCodeShape::kFixed) {
    text.replace(pos, std::min(form.length, text.size() - pos), FixedCodeEscape(form));
    return;
  }
  TextCodeServices& services = context.services;
  size_t replaced;
  const size_t close = EncodedTextFindChar(text, ']', pos);
  if (close == std::string::npos) {
    services.ReportError(services.Translate(form.missingCloseError), services.GetErrorLocation(), "");
    replaced = 2;
  } else {
    replaced = close - pos + 1;
  }
  const std::string inserted = NumberedCodeText(context, token, form, TextCodeNumberAt(text, pos + form.length));
  text.replace(pos, std::min(replaced, text.size() - pos), inserted);
}

}  // namespace

EncodedText ReferenceExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                                     int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                                     const std::string* suffix, bool atLine) {
  FrameTextForCodes(services, text, wrap, prefix, suffix, atLine);
  const TextCodeContext context{services, eventId, commonEventId, mapId};
  int passes = 1;
  std::vector<int> codes;
  std::vector<int> positions;
  for (int pass = 0; pass < passes; ++pass) {
    codes.clear();
    positions.clear();
    TokenizeTextCodes(text, codes, positions, valuesOnly);
    bool secondPass = false;
    for (size_t k = codes.size(); k-- > 0;) {
      const int token = codes[k];
      const auto pos = static_cast<size_t>(positions[k]);
      if (pos >= text.size()) continue;
      if (IsDatabaseCodeToken(token)) {
        ReferenceDatabaseCode(services, text, token, pos, secondPass);
      } else {
        ReferenceCode(context, text, token, pos);
      }
    }
    if (secondPass) passes = 2;
  }
  return text;
}
