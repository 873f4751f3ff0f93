#include "text/special_codes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "text/display_codes.h"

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

bool IsValueToken(int token) { return (token >= 10 && token <= 52) || token == kTokenPicture; }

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

struct ExpandCall {
  TextCodeServices& services;
  int eventId;
  int commonEventId;
  int mapId;
  int passes;
  // The searches of the codes in one pass, which share what they have scanned of the text's end.
  EncodedCharFinder closeFinder{']'};
  EncodedCharFinder colonFinder{':'};
};

// The handlers return how many bytes from pos on they replaced; the text after those is unchanged.
size_t ExpandValueCode(ExpandCall& call, std::string& text, int token, size_t pos) {
  TextCodeServices& services = call.services;
  size_t replaced;
  size_t close = call.closeFinder.Find(text, pos);
  if (close == std::string::npos) {
    services.ReportError(services.Translate(MissingCloseError(token)), services.GetErrorLocation(), "");
    replaced = 2;  // the backslash and the code's first letter
  } else {
    replaced = close - pos + 1;
  }
  const int64_t n = TextCodeNumberAt(text, pos + std::strlen(OpeningOf(token)));
  std::string value;
  if (token == kTokenVariable) {
    value = ReadNumberText(services, 2000000 + n);
  } else if (token >= 11 && token <= 19) {
    value = ReadNumberText(services, 2000000 + static_cast<int64_t>(token - 10) * 100000 + n);
  } else if (token == kTokenString) {
    value = ReadStringText(services, 3000000 + n);
  } else if (token == kTokenSelf) {
    int64_t id = 1000000 + static_cast<int64_t>(call.eventId) * 10 + n;
    value = FitsInt(id) ? std::to_string(services.GetNumberOnMap(static_cast<int>(id), call.mapId)) : "0";
  } else if (token == kTokenCommonSelf) {
    int64_t id = 15000000 + static_cast<int64_t>(call.commonEventId) * 100 + n;
    value = n >= 5 && n <= 9 ? ReadStringText(services, id) : ReadNumberText(services, id);
  } else if (token == kTokenSystem) {
    value = ReadNumberText(services, 9000000 + n);
  } else if (token == kTokenSystemString) {
    value = ReadStringText(services, 9900000 + n);
  } else {
    value = services.GetPictureText(static_cast<int>(n));
  }
  replaced = std::min(replaced, text.size() - pos);
  text.replace(pos, replaced, value);
  return replaced;
}

size_t ExpandDatabaseCode(ExpandCall& call, std::string& text, int token, size_t pos) {
  TextCodeServices& services = call.services;
  const int database = token - kTokenUserDb;
  static constexpr int64_t kBases[] = {1000, 1100, 1300};
  const size_t numberStart = pos + std::strlen("\\udb[");
  // The colons are looked for up to the end of the text, not only up to the code's own "]".
  size_t firstColon = call.colonFinder.Find(text, pos);
  size_t secondColon =
      firstColon == std::string::npos ? std::string::npos : call.colonFinder.Find(text, firstColon + 1);
  size_t lastColon = secondColon != std::string::npos ? secondColon : firstColon;
  size_t close = call.closeFinder.Find(text, lastColon != std::string::npos ? lastColon + 1 : numberStart);
  if (close == std::string::npos) {
    services.ReportError(services.Translate("エラー：\\?dbの「]」が見つかりません"), services.GetErrorLocation(), "");
    return 0;
  }
  const int type = TextCodeNumberAt(text, numberStart);
  std::string value;
  if (secondColon != std::string::npos) {
    const int data = TextCodeNumberAt(text, firstColon + 1);
    const int item = TextCodeNumberAt(text, secondColon + 1);
    const int64_t id = ((kBases[database] + type) * 10000 + data) * 100 + item;
    if (!FitsInt(id)) {
      value = "0";  // no cell has this id
    } else {
      value = services.GetString(static_cast<int>(id));
      if (value == "<<ERROR>>") {
        value = std::to_string(services.GetNumber(static_cast<int>(id)));
      } else {
        call.passes = 2;
      }
    }
  } else if (firstColon != std::string::npos) {
    value = services.GetDataName(database, type, TextCodeNumberAt(text, firstColon + 1));
    call.passes = 2;
  } else {
    value = services.GetTypeName(database, type);
  }
  const size_t replaced = close - pos + 1;
  text.replace(pos, replaced, value);
  return replaced;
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

EncodedText ExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                            int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                            const std::string* suffix, bool atLine) {
  if (atLine && !text.empty() && text[0] == '@') TakeAtLine(services, text);
  if (wrap) text = (prefix != nullptr ? *prefix : std::string()) + text + (suffix != nullptr ? *suffix : std::string());
  ExpandCall call{services, eventId, commonEventId, mapId, 1};
  std::vector<int> codes;
  std::vector<int> positions;
  for (int pass = 0; pass < call.passes; ++pass) {
    codes.clear();
    positions.clear();
    TokenizeTextCodes(text, codes, positions, valuesOnly);
    call.closeFinder.Clear();
    call.colonFinder.Clear();
    // From the last code to the first: a handler only rewrites text from its own position on, so the
    // positions of the codes still to come stay valid, and a code inside another code's argument is
    // replaced before the outer code reads its number.
    for (size_t k = codes.size(); k-- > 0;) {
      const int token = codes[k];
      const auto pos = static_cast<size_t>(positions[k]);
      if (pos >= text.size()) continue;
      const size_t size = text.size();
      size_t replaced;
      if (token >= kTokenUserDb && token <= kTokenSystemDb) {
        replaced = ExpandDatabaseCode(call, text, token, pos);
      } else if (IsValueToken(token)) {
        replaced = ExpandValueCode(call, text, token, pos);
      } else {
        replaced = ExpandDisplayCode(services, text, token, pos, call.closeFinder);
      }
      call.closeFinder.KeepLast(size - pos - replaced);
      call.colonFinder.KeepLast(size - pos - replaced);
    }
  }
  return text;
}

EncodedText ExpandTextCodes(std::string text, int eventId, int commonEventId, int mapId, bool valuesOnly,
                            bool wrap, const std::string* prefix, const std::string* suffix, bool atLine) {
  return ExpandTextCodes(MainTextCodeServices(), std::move(text), eventId, commonEventId, mapId, valuesOnly, wrap,
                         prefix, suffix, atLine);
}
