#include "text/special_codes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "text/display_codes.h"
#include "text/pass_text.h"
#include "text/text_code_steps.h"

namespace {

// Value codes; "\v[" and "\pic[" are recognised only when one more character follows them.
constexpr TextCodeOpening kValueOpenings[] = {
    {"\\v[", kTokenVariable},  {"\\v1[", 11},        {"\\v2[", 12},
    {"\\v3[", 13},             {"\\v4[", 14},        {"\\v5[", 15},
    {"\\v6[", 16},             {"\\v7[", 17},        {"\\v8[", 18},
    {"\\v9[", 19},             {"\\s[", kTokenString}, {"\\self[", kTokenSelf},
    {"\\cself[", kTokenCommonSelf}, {"\\sys[", kTokenSystem}, {"\\sysS[", kTokenSystemString},
    {"\\udb[", kTokenUserDb},  {"\\cdb[", kTokenVariableDb}, {"\\sdb[", kTokenSystemDb},
};

constexpr TextCodeOpening kPictureOpening = {"\\pic[", kTokenPicture};

// Characters after a backslash that can begin a code of either kind.
constexpr const char* kCodeLetters = "!-.<>AEN^abcfimprsuvw";

bool MatchesAt(const std::string& text, size_t pos, const char* opening, size_t extra) {
  size_t length = std::strlen(opening);
  return pos + length + extra <= text.size() && text.compare(pos, length, opening) == 0;
}

// Value codes other than the database ones: variables, strings, self variables, system values and
// picture texts.
bool IsValueToken(int token) { return (token >= 10 && token < kTokenUserDb) || token == kTokenPicture; }

const char* OpeningOf(int token) {
  for (const TextCodeOpening& opening : kValueOpenings) {
    if (opening.token == token) return opening.text;
  }
  return kPictureOpening.text;
}

const char* MissingCloseError(int token) {
  if (token == kTokenVariable) return "エラー：\\v[の「]」が見つかりません";
  if (token >= 11 && token <= 19) return "エラー：\\v?の「]」が見つかりません";
  switch (token) {
    case kTokenString: return "エラー：\\sの「]」が見つかりません";
    case kTokenSelf: return "エラー：\\selfの「]」が見つかりません";
    case kTokenCommonSelf: return "エラー：\\cselfの「]」が見つかりません";
    case kTokenSystem: return "エラー：\\sysの「]」が見つかりません";
    case kTokenSystemString: return "エラー：\\sysSの「]」が見つかりません";
    case kTokenPicture: return "エラー：\\pic[の「]」が見つかりません";
    default: return "エラー：\\?dbの「]」が見つかりません";
  }
}

// Variable-call ids are computed in 64 bits. An id beyond the int range names no variable and no
// cell: it reads as a missing number (0) or a missing string ("<<ERROR>>") instead of wrapping
// around to some other variable.
bool FitsInt(int64_t id) { return id >= INT_MIN && id <= INT_MAX; }

std::string ReadNumberText(TextCodeServices& services, int64_t id) {
  return FitsInt(id) ? std::to_string(services.GetNumber(static_cast<int>(id))) : std::string("0");
}

std::string ReadStringText(TextCodeServices& services, int64_t id) {
  return FitsInt(id) ? services.GetString(static_cast<int>(id)) : std::string("<<ERROR>>");
}

// The "@" first line of a message: its number (at most nine characters) goes to system value 0.
void TakeAtLine(TextCodeServices& services, std::string& text) {
  size_t lineFeed = text.find('\n');
  if (lineFeed == std::string::npos) {
    text.clear();
    return;
  }
  int number = 0;
  if (lineFeed - 1 > 9) {
    services.ReportError(services.Translate("＠後に数字だけでなく、文字が入っている可能性があります"), "", "");
  } else {
    number = TextCodeNumberAt(text.substr(1, lineFeed - 1), 0);
  }
  services.SetNumber(9000000, number);
  text.erase(0, lineFeed + 1);
}

}  // namespace

bool IsDatabaseCodeToken(int token) { return token >= kTokenUserDb && token <= kTokenSystemDb; }

TextCodeForm TextCodeFormOf(int token) {
  if (IsValueToken(token)) return {TextCodeShape::kNumber, std::strlen(OpeningOf(token)), MissingCloseError(token), -1};
  return DisplayCodeFormOf(token);
}

std::string NumberedCodeText(const TextCodeContext& context, int token, const TextCodeForm& form, int n) {
  if (form.row >= 0) return NumberCodeEscape(context.services, form, n);  // a display code
  // A value code: the value it names.
  TextCodeServices& services = context.services;
  const int64_t number = n;
  if (token == kTokenVariable) return ReadNumberText(services, 2000000 + number);
  if (token >= 11 && token <= 19) {
    return ReadNumberText(services, 2000000 + static_cast<int64_t>(token - 10) * 100000 + number);
  }
  if (token == kTokenString) return ReadStringText(services, 3000000 + number);
  if (token == kTokenSelf) {
    const int64_t id = 1000000 + static_cast<int64_t>(context.eventId) * 10 + number;
    return FitsInt(id) ? std::to_string(services.GetNumberOnMap(static_cast<int>(id), context.mapId)) : "0";
  }
  if (token == kTokenCommonSelf) {
    const int64_t id = 15000000 + static_cast<int64_t>(context.commonEventId) * 100 + number;
    return n >= 5 && n <= 9 ? ReadStringText(services, id) : ReadNumberText(services, id);
  }
  if (token == kTokenSystem) return ReadNumberText(services, 9000000 + number);
  if (token == kTokenSystemString) return ReadStringText(services, 9900000 + number);
  return services.GetPictureText(n);
}

std::string ReadDatabaseCode(TextCodeServices& services, int token, int type, const int* data, const int* item,
                             bool& secondPass) {
  const int database = token - kTokenUserDb;
  static constexpr int64_t kBases[] = {1000, 1100, 1300};
  if (data != nullptr && item != nullptr) {
    const int64_t id = ((kBases[database] + type) * 10000 + *data) * 100 + *item;
    if (!FitsInt(id)) return "0";  // no cell has this id
    std::string value = services.GetString(static_cast<int>(id));
    if (value == "<<ERROR>>") return std::to_string(services.GetNumber(static_cast<int>(id)));
    secondPass = true;
    return value;
  }
  if (data != nullptr) {
    secondPass = true;
    return services.GetDataName(database, type, *data);
  }
  return services.GetTypeName(database, type);
}

void FrameTextForCodes(TextCodeServices& services, std::string& text, bool wrap, const std::string* prefix,
                       const std::string* suffix, bool atLine) {
  if (atLine && !text.empty() && text[0] == '@') TakeAtLine(services, text);
  if (wrap) text = (prefix != nullptr ? *prefix : std::string()) + text + (suffix != nullptr ? *suffix : std::string());
}

namespace {

// The handlers take the code at pos (at or before the boundary) and say whether its result fitted.
bool ExpandNumberedCode(const TextCodeContext& context, PassText& text, int token, const TextCodeForm& form,
                        size_t pos) {
  TextCodeServices& services = context.services;
  size_t replaced;
  const size_t close = text.Find(']', pos);
  if (close == std::string::npos) {
    services.ReportError(services.Translate(form.missingCloseError), services.GetErrorLocation(), "");
    replaced = 2;  // the backslash and the code's first letter; the rest stays as plain text
  } else {
    replaced = close - pos + 1;
  }
  const std::string inserted = NumberedCodeText(context, token, form, text.NumberAt(pos + form.length));
  return text.Replace(pos, std::min(replaced, text.size() - pos), inserted);
}

bool ExpandDatabaseCode(TextCodeServices& services, PassText& text, int token, size_t pos, bool& secondPass) {
  const size_t numberStart = pos + std::strlen("\\udb[");
  // The colons are looked for up to the end of the text, not only up to the code's own "]".
  const size_t firstColon = text.Find(':', pos);
  const size_t secondColon = firstColon == std::string::npos ? std::string::npos : text.Find(':', firstColon + 1);
  const size_t lastColon = secondColon != std::string::npos ? secondColon : firstColon;
  const size_t close = text.Find(']', lastColon != std::string::npos ? lastColon + 1 : numberStart);
  if (close == std::string::npos) {
    services.ReportError(services.Translate("エラー：\\?dbの「]」が見つかりません"), services.GetErrorLocation(), "");
    return text.Replace(pos, 0, std::string());
  }
  const int type = text.NumberAt(numberStart);
  int data = firstColon != std::string::npos ? text.NumberAt(firstColon + 1) : 0;
  int item = secondColon != std::string::npos ? text.NumberAt(secondColon + 1) : 0;
  const std::string value = ReadDatabaseCode(services, token, type, firstColon != std::string::npos ? &data : nullptr,
                                             secondColon != std::string::npos ? &item : nullptr, secondPass);
  return text.Replace(pos, close - pos + 1, value);
}

bool ExpandCode(const TextCodeContext& context, PassText& text, int token, size_t pos) {
  const TextCodeForm form = TextCodeFormOf(token);
  switch (form.shape) {
    case TextCodeShape::kNone:
      return text.Replace(pos, 0, std::string());
    case TextCodeShape::kRemoved:
      return text.Replace(pos, 1, std::string());
    case TextCodeShape::kFixed:
      return text.Replace(pos, std::min(form.length, text.size() - pos), FixedCodeEscape(form));
    case TextCodeShape::kNumber:
      break;
  }
  return ExpandNumberedCode(context, text, token, form, pos);
}

}  // namespace

void TokenizeTextCodes(const std::string& text, std::vector<int>& codes, std::vector<int>& positions,
                       const bool& valuesOnly) {
  size_t displayCount = 0;
  const TextCodeOpening* displayOpenings = DisplayCodeOpenings(&displayCount);
  auto add = [&](int code, size_t pos) {
    codes.push_back(code);
    positions.push_back(static_cast<int>(pos));
  };
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == kEscapeByte) {
      int length = EncodedEscapeLength(text, i);
      if (length < 0) return;
      i += static_cast<size_t>(length);
      continue;
    }
    if (c == '\r') {
      if (!valuesOnly) add(kTokenCarriageReturn, i);
      continue;
    }
    if (c == '<') {
      if (i + 2 < n && text[i + 2] == '>') {
        const char* letter = std::strchr("LCR", text[i + 1]);
        if (letter != nullptr && *letter != '\0') {
          if (!valuesOnly) add(123 + static_cast<int>(letter - "LCR"), i);
          i += 2;
        }
      }
      continue;
    }
    if (c == '\\') {
      const char next = i + 1 < n ? text[i + 1] : '\0';
      if (next == '\\') {
        if (!valuesOnly) add(kTokenBackslash, i);
        i += 1;
        continue;
      }
      if (next != '\0' && std::strchr(kCodeLetters, next) != nullptr) {
        for (const TextCodeOpening& opening : kValueOpenings) {
          if (MatchesAt(text, i, opening.text, opening.token == kTokenVariable ? 1 : 0)) {
            add(opening.token, i);
            break;
          }
        }
        if (!valuesOnly) {
          if (MatchesAt(text, i, kPictureOpening.text, 1)) add(kPictureOpening.token, i);
          for (size_t k = 0; k < displayCount; ++k) {
            if (MatchesAt(text, i, displayOpenings[k].text, 0)) {
              add(displayOpenings[k].token, i);
              break;
            }
          }
        }
        continue;
      }
      if (!valuesOnly) add(kTokenUnknown, i);
      continue;
    }
    i += Utf8CharLength(text, i) - 1;
  }
}

bool ExpandTextWithoutServices(std::string& text, bool validUtf8) {
  // Every code and escape TokenizeTextCodes adds starts at one of these bytes or at a carriage return.
  for (const char start : {static_cast<char>(kEscapeByte), '<', '\\'}) {
    if (text.find(start) != std::string::npos) return false;
  }
  const size_t first = text.find('\r');
  if (first == std::string::npos) return true;
  // In text that is not valid UTF-8 a lead byte may hide the carriage return after it from the walk.
  if (!validUtf8) return false;
  text.erase(std::remove(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(), '\r'), text.end());
  return true;
}

EncodedText ExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                            int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                            const std::string* suffix, bool atLine) {
  bool stopped = false;
  return ExpandTextCodes(services, std::move(text), eventId, commonEventId, mapId, valuesOnly, wrap, prefix, suffix,
                         atLine, stopped);
}

EncodedText ExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                            int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                            const std::string* suffix, bool atLine, bool& stopped) {
  return ExpandTextCodesWithin(kExpandedTextLimit, services, std::move(text), eventId, commonEventId, mapId,
                               valuesOnly, wrap, prefix, suffix, atLine, stopped);
}

EncodedText ExpandTextCodesWithin(size_t limit, TextCodeServices& services, std::string text, int eventId,
                                  int commonEventId, int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                                  const std::string* suffix, bool atLine, bool& stopped) {
  stopped = false;
  FrameTextForCodes(services, text, wrap, prefix, suffix, atLine);
  const TextCodeContext context{services, eventId, commonEventId, mapId};
  int passes = 1;
  std::vector<int> codes;
  std::vector<int> positions;
  for (int pass = 0; pass < passes; ++pass) {
    codes.clear();
    positions.clear();
    TokenizeTextCodes(text, codes, positions, valuesOnly);
    if (codes.empty()) continue;
    // Positions are ints and a pass's places 32-bit. A text with codes past either (gigabytes: no
    // string variable comes near) is not expanded, as if the pass had crossed the bound.
    if (text.size() > std::min<size_t>(PassText::kMostPlaces, INT_MAX)) {
      services.ReportError(services.Translate(kExpandedTextTooLongError), services.GetErrorLocation(), "");
      stopped = true;
      return text;
    }
    PassText work(text, std::min(std::max(limit, text.size()), PassText::kMostPlaces));
    bool secondPass = false;
    // From the last code to the first: a handler only rewrites text from its own position on, so the
    // positions of the codes still to come stay valid, and a code inside another code's argument is
    // replaced before the outer code reads its number.
    for (size_t k = codes.size(); k-- > 0;) {
      const int token = codes[k];
      const auto pos = static_cast<size_t>(positions[k]);
      // Positions come in text order, so each lies at or before the code handled last.
      if (pos > work.boundary() || pos >= work.size()) continue;
      const bool fitted = IsDatabaseCodeToken(token) ? ExpandDatabaseCode(services, work, token, pos, secondPass)
                                                     : ExpandCode(context, work, token, pos);
      if (!fitted) {
        // The text this pass would make does not fit: the expansion ends with the text it started
        // the pass with, and the game goes on.
        services.ReportError(services.Translate(kExpandedTextTooLongError), services.GetErrorLocation(), "");
        stopped = true;
        return text;
      }
    }
    if (secondPass) passes = 2;
    text = work.Finish();
  }
  return text;
}

EncodedText ExpandTextCodes(std::string text, int eventId, int commonEventId, int mapId, bool valuesOnly,
                            bool wrap, const std::string* prefix, const std::string* suffix, bool atLine) {
  return ExpandTextCodes(MainTextCodeServices(), std::move(text), eventId, commonEventId, mapId, valuesOnly, wrap,
                         prefix, suffix, atLine);
}

EncodedText ExpandTextCodes(std::string text, int eventId, int commonEventId, int mapId, bool valuesOnly,
                            bool wrap, const std::string* prefix, const std::string* suffix, bool atLine,
                            bool& stopped) {
  return ExpandTextCodes(MainTextCodeServices(), std::move(text), eventId, commonEventId, mapId, valuesOnly, wrap,
                         prefix, suffix, atLine, stopped);
}
