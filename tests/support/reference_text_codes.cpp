/*
 * Expands special codes by rewriting the text in place, without a bound or with bounds on length
 * and work. The text is framed once; each pass then lists its codes and handles them from the last
 * back to the first, reading database codes in one handler and the others in a second. Both
 * handlers share one checked replacement, whose refusal ends the expansion with the text the pass
 * began with. A database read can ask for a second pass over the result.
 */
#include "support/reference_text_codes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/display_codes.h"
#include "text/pass_text.h"
#include "text/special_codes.h"
#include "text/text_code_steps.h"

namespace {

// Replaces count bytes at pos by value unless the text would pass limit; says whether it fitted.
bool ReplaceWithin(std::string& text, size_t pos, size_t count, const std::string& value, size_t limit) {
  // The subtraction needs count to be at most the text's size, which the callers ensure. A 10-byte
  // text losing 4 bytes and gaining 7 becomes 13: limit 13 takes it, limit 12 refuses and leaves
  // the text unchanged.
  if (text.size() - count + value.size() > limit) return false;
  text.replace(pos, count, value);
  return true;
}

// Each handler says whether its result fitted within limit; the text after the stretch it replaced is
// left as it was.
bool ReferenceDatabaseCode(TextCodeServices& services, std::string& text, int token, size_t pos, bool& secondPass,
                           size_t limit) {
  const size_t numberStart = pos + 5;  // after "\udb["
  const size_t firstColon = EncodedTextFindChar(text, ':', pos);
  const size_t secondColon =
      firstColon == std::string::npos ? std::string::npos : EncodedTextFindChar(text, ':', firstColon + 1);
  const size_t lastColon = secondColon != std::string::npos ? secondColon : firstColon;
  const size_t close = EncodedTextFindChar(text, ']', lastColon != std::string::npos ? lastColon + 1 : numberStart);
  if (close == std::string::npos) {
    services.ReportError(services.Translate("エラー：\\?dbの「]」が見つかりません"), services.GetErrorLocation(), "");
    return true;
  }
  const int type = TextCodeNumberAt(text, numberStart);
  int data = firstColon != std::string::npos ? TextCodeNumberAt(text, firstColon + 1) : 0;
  int item = secondColon != std::string::npos ? TextCodeNumberAt(text, secondColon + 1) : 0;
  // A part without its colon goes in as a null pointer, which keeps it distinct from a part that
  // reads as 0.
  const std::string value = ReadDatabaseCode(services, token, type, firstColon != std::string::npos ? &data : nullptr,
                                             secondColon != std::string::npos ? &item : nullptr, secondPass);
  return ReplaceWithin(text, pos, close - pos + 1, value, limit);
}

bool ReferenceCode(const TextCodeContext& context, std::string& text, int token, size_t pos, size_t limit) {
  const TextCodeForm form = TextCodeFormOf(token);
  if (form.shape == TextCodeShape::kNone) return true;
  if (form.shape == TextCodeShape::kRemoved) {
    text.erase(pos, 1);
    return true;
  }
  if (form.shape == TextCodeShape::kFixed) {
    // The form's length is cut to what is left of the text, since codes handled earlier may have
    // shortened it.
    return ReplaceWithin(text, pos, std::min(form.length, text.size() - pos), FixedCodeEscape(form), limit);
  }
  TextCodeServices& services = context.services;
  size_t replaced;
  const size_t close = EncodedTextFindChar(text, ']', pos);
  if (close == std::string::npos) {
    services.ReportError(services.Translate(form.missingCloseError), services.GetErrorLocation(), "");
    // Without a "]" the code is still expanded after the report: two bytes give way to the text
    // made from its number.
    replaced = 2;
  } else {
    replaced = close - pos + 1;
  }
  const std::string inserted = NumberedCodeText(context, token, form, TextCodeNumberAt(text, pos + form.length));
  return ReplaceWithin(text, pos, std::min(replaced, text.size() - pos), inserted, limit);
}

}  // namespace

EncodedText ReferenceExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                                     int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                                     const std::string* suffix, bool atLine) {
  bool stopped = false;
  return ReferenceExpandTextCodesWithin(SIZE_MAX, services, std::move(text), eventId, commonEventId, mapId, valuesOnly,
                                        wrap, prefix, suffix, atLine, stopped);
}

EncodedText ReferenceExpandTextCodesWithin(size_t limit, TextCodeServices& services, std::string text, int eventId,
                                           int commonEventId, int mapId, bool valuesOnly, bool wrap,
                                           const std::string* prefix, const std::string* suffix, bool atLine,
                                           bool& stopped, size_t work, bool* gaveUp) {
  stopped = false;
  if (gaveUp != nullptr) *gaveUp = false;
  FrameTextForCodes(services, text, wrap, prefix, suffix, atLine);
  const TextCodeContext context{services, eventId, commonEventId, mapId};
  int passes = 1;
  std::vector<int> codes;
  std::vector<int> positions;
  for (int pass = 0; pass < passes; ++pass) {
    codes.clear();
    positions.clear();
    TokenizeTextCodes(text, codes, positions, valuesOnly);
    const std::string start = limit == SIZE_MAX ? std::string() : text;
    // A text already over the limit may keep its length but not grow: with limit 10 and a 12-byte
    // text, this pass allows 12.
    const size_t passLimit = std::max(limit, text.size());
    bool secondPass = false;
    // Going backwards, a replacement moves only what lies behind the positions still to come, and
    // a code nested in another's brackets is expanded before the outer one reads its number.
    for (size_t k = codes.size(); k-- > 0;) {
      const int token = codes[k];
      const auto pos = static_cast<size_t>(positions[k]);
      // An earlier replacement may have taken the end of the text, this code included; it is
      // skipped at no cost in work.
      if (pos >= text.size()) continue;
      // A code walks at most to the end of the text and moves at most what follows it.
      if (work < 2 * text.size()) {
        if (gaveUp != nullptr) *gaveUp = true;
        return text;
      }
      // At a steady 50 bytes each code costs 100, so a work of 250 pays for two codes and gives up
      // at the third.
      work -= 2 * text.size();
      const bool fitted = IsDatabaseCodeToken(token)
                              ? ReferenceDatabaseCode(services, text, token, pos, secondPass, passLimit)
                              : ReferenceCode(context, text, token, pos, passLimit);
      if (!fitted) {
        services.ReportError(services.Translate(kExpandedTextTooLongError), services.GetErrorLocation(), "");
        stopped = true;
        return start;
      }
    }
    // Set to 2 rather than raised by one, so a request made during the second pass brings no
    // third.
    if (secondPass) passes = 2;
  }
  return text;
}
