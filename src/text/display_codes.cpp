#include "text/display_codes.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/message_format.h"
#include "core/globals.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

namespace {

enum class NumberForm { kSignedByte, kOneDigit, kTwoDigits, kThreeDigits };

// How a code's number n becomes the stored value v.
enum class Check {
  kClamp,       // v = clamp(n + offset, low, high), silently
  kColor,       // n above 9999 is reported, then clamped to 0..9999
  kFontSlot,    // n outside 0..3 is reported, then stored unclamped; see FontSlotDigit
  kLineHeight,  // clamped to 1..the screen width
  kSpacing,     // in test play n outside -100..100 is reported; clamped to -100..100
  kSpeed,       // above 60000 is 60000, 0 or less is 65535
};

struct NumberCode {
  int token;
  const char* opening;
  unsigned char op;
  unsigned char length;
  NumberForm form;
  bool closingByte;
  Check check;
  int offset;
  int low;
  int high;
  const char* missingCloseError;
};

constexpr NumberCode kNumberCodes[] = {
    {101, "\\c[", kOpColor, 6, NumberForm::kThreeDigits, true, Check::kColor, 0, 0, 9999,
     "エラー：\\cの「]」が見つかりません"},
    {102, "\\font[", kOpFontSlot, 4, NumberForm::kOneDigit, true, Check::kFontSlot, 0, 0, 3,
     "エラー：\\fontの「]」が見つかりません"},
    {103, "\\f[", kOpFontSize, 5, NumberForm::kTwoDigits, true, Check::kClamp, 0, 2, 999,
     "エラー：\\fの「]」が見つかりません"},
    {104, "\\m[", kOpLineHeight, 5, NumberForm::kTwoDigits, true, Check::kLineHeight, 0, 1, 0,
     "エラー：\\mの「]」が見つかりません"},
    {107, "\\-[", kOpLetterSpacing, 3, NumberForm::kSignedByte, false, Check::kSpacing, 0, -100, 100,
     "エラー：\\-の「]」が見つかりません"},
    {114, "\\sp[", kOpTypingSpeed, 6, NumberForm::kThreeDigits, true, Check::kSpeed, 0, 1, 60000,
     "エラー：\\spの「]」が見つかりません"},
    {122, "\\space[", kOpLineSpacing, 4, NumberForm::kTwoDigits, false, Check::kClamp, 1000, 0, 2000,
     "エラー：\\spaceの「]」が見つかりません"},
    {126, "\\i[", kOpIcon, 5, NumberForm::kThreeDigits, false, Check::kClamp, 0, 0, 9999,
     "エラー：\\iの「]」が見つかりません"},
    {130, "\\mx[", kOpMoveX, 5, NumberForm::kTwoDigits, true, Check::kClamp, 5000, 0, 10000,
     "エラー：\\mxの「]」が見つかりません"},
    {131, "\\my[", kOpMoveY, 5, NumberForm::kTwoDigits, true, Check::kClamp, 5000, 0, 10000,
     "エラー：\\myの「]」が見つかりません"},
    {135, "\\ax[", kOpPenX, 5, NumberForm::kTwoDigits, true, Check::kClamp, 5000, 0, 10000,
     "エラー：\\axの「]」が見つかりません"},
    {136, "\\ay[", kOpPenY, 5, NumberForm::kTwoDigits, true, Check::kClamp, 5000, 0, 10000,
     "エラー：\\ayの「]」が見つかりません"},
    {137, "\\iS[", kOpIconSecond, 5, NumberForm::kThreeDigits, false, Check::kClamp, 0, 0, 9999,
     "エラー：\\iの「]」が見つかりません"},
    {141, "\\cE[", kOpOutlineColor, 5, NumberForm::kThreeDigits, false, Check::kClamp, 1, 0, 10000,
     "エラー：\\cE[の「]」が見つかりません"},
    {143, "\\wE[", kOpOutlineWidth, 5, NumberForm::kTwoDigits, true, Check::kClamp, 0, 1, 5,
     "エラー：\\wE[の「]」が見つかりません"},
    {144, "\\cS[", kOpShadowColor, 5, NumberForm::kThreeDigits, false, Check::kClamp, 1, 0, 10000,
     "エラー：\\cS[の「]」が見つかりません"},
    {145, "\\isize[", kOpIconSize, 5, NumberForm::kThreeDigits, false, Check::kClamp, 0, 0, 999,
     "エラー：\\isize[の「]」が見つかりません"},
    {146, "\\bx[", kOpLineStartX, 5, NumberForm::kTwoDigits, true, Check::kClamp, 5000, 0, 10000,
     "エラー：\\bx[の「]」が見つかりません"},
    {147, "\\f+[", kOpRelativeFontSize, 5, NumberForm::kTwoDigits, true, Check::kClamp, 5000, 0, 10000,
     "エラー：\\f+[の「]」が見つかりません"},
};

struct PlainCode {
  int token;
  const char* opening;  // null for the tokens that are not found by their opening text
  size_t replaced;      // characters of the source text the escape replaces
  unsigned char op;
};

constexpr PlainCode kPlainCodes[] = {
    {1, nullptr, 2, kOpBackslash},       {2, nullptr, 1, kOpBackslash},
    {105, "\\E", 2, kOpOutlineOn},       {106, "\\N", 2, kOpOutlineOff},
    {108, "\\r[", 3, kOpRuby},           {112, "\\>", 2, kOpInstantOn},
    {113, "\\<", 2, kOpInstantOff},      {116, "\\.", 2, kOpWait},
    {117, "\\!", 2, kOpKeyWait},         {120, "\\^", 2, kOpAutoClose},
    {123, nullptr, 3, kOpAlignLeft},     {124, nullptr, 3, kOpAlignCenter},
    {125, nullptr, 3, kOpAlignRight},    {127, "\\img[", 5, kOpImage},
    {132, "\\A+", 3, kOpAntialiasOn},    {133, "\\A-", 3, kOpAntialiasOff},
    {142, "\\imgS[", 6, kOpImageSecond}, {148, "\\sh+", 4, kOpShadowOn},
    {149, "\\sh-", 4, kOpShadowOff},
};

constexpr size_t kOpeningCount = [] {
  size_t count = sizeof(kNumberCodes) / sizeof(kNumberCodes[0]);
  for (const PlainCode& code : kPlainCodes) {
    if (code.opening != nullptr) ++count;
  }
  return count;
}();

struct OpeningTable {
  TextCodeOpening rows[kOpeningCount];
};

constexpr OpeningTable MakeOpenings() {
  OpeningTable table{};
  size_t i = 0;
  for (const NumberCode& code : kNumberCodes) table.rows[i++] = {code.opening, code.token};
  for (const PlainCode& code : kPlainCodes) {
    if (code.opening != nullptr) table.rows[i++] = {code.opening, code.token};
  }
  return table;
}

constexpr OpeningTable kOpenings = MakeOpenings();

size_t OpeningLength(const char* opening) {
  size_t length = 0;
  while (opening[length] != '\0') ++length;
  return length;
}

std::string Escape(unsigned char length, unsigned char op) {
  std::string escape;
  escape += static_cast<char>(kEscapeByte);
  escape += static_cast<char>(length);
  escape += static_cast<char>(op);
  return escape;
}

// The font slot is stored unclamped: the digit byte is the low 8 bits of n + 14, so \font[5] stores
// 19 and \font[-2] stores 12, and a game that compares or writes the expanded text sees that byte.
// The renderer reads it as a signed byte, subtracts 14 and clamps the slot to 0..3. Four bytes can't
// stand inside an escape: 0x00, 0x01 (the escape byte), LF and CR would break the text apart, so for
// the n that give one of them the digit stored is the one of the slot the renderer would have used
// for that byte (slot 0). Returns the value v that the one-digit form writes as v + 14.
int FontSlotDigit(int n) {
  const auto byte = static_cast<unsigned char>(static_cast<unsigned int>(n) + 14U);
  if (byte == 0x00 || byte == kEscapeByte || byte == '\n' || byte == '\r') {
    const int slot = static_cast<signed char>(byte) - 14;
    return std::clamp(slot, 0, 3);
  }
  return byte - 14;
}

int ClampToInt(int64_t value, int low, int high) {
  return static_cast<int>(std::clamp<int64_t>(value, low, high));
}

}  // namespace

const TextCodeOpening* DisplayCodeOpenings(size_t* count) {
  *count = kOpeningCount;
  return kOpenings.rows;
}

TextCodeForm DisplayCodeFormOf(int token) {
  if (token == kTokenCarriageReturn) return {TextCodeShape::kRemoved, 1, nullptr, -1};
  for (const PlainCode& code : kPlainCodes) {
    if (code.token == token) {
      return {TextCodeShape::kFixed, code.replaced, nullptr, static_cast<int>(&code - kPlainCodes)};
    }
  }
  for (const NumberCode& code : kNumberCodes) {
    if (code.token == token) {
      return {TextCodeShape::kNumber, OpeningLength(code.opening), code.missingCloseError,
              static_cast<int>(&code - kNumberCodes)};
    }
  }
  return {TextCodeShape::kNone, 0, nullptr, -1};
}

std::string FixedCodeEscape(const TextCodeForm& form) { return Escape(2, kPlainCodes[form.row].op); }

std::string NumberCodeEscape(TextCodeServices& services, const TextCodeForm& form, int n) {
  const NumberCode& code = kNumberCodes[form.row];
  int v = 0;
  switch (code.check) {
    case Check::kClamp:
      v = ClampToInt(static_cast<int64_t>(n) + code.offset, code.low, code.high);
      break;
    case Check::kColor:
      if (n > 9999) {
        services.ReportError(services.Translate("エラー：\\cの[]内は9999以下までしか受け付けません"),
                             MessageFormat(services.Translate("指定色 > %d"), n), services.GetErrorLocation());
      }
      v = std::clamp(n, 0, 9999);
      break;
    case Check::kFontSlot:
      if (n < 0 || n > 3) {
        services.ReportError(services.Translate("エラー：\\fontの[ ]内の値が0～3の範囲を超えています"), "", "");
      }
      v = FontSlotDigit(n);
      break;
    case Check::kLineHeight:
      // The two-digit form holds values below 15488; no screen is that wide.
      v = std::clamp(n, 1, std::clamp(screenWidth, 1, 15487));
      break;
    case Check::kSpacing:
      if (testPlay != 0 && (n < -100 || n > 100)) {
        services.ReportError(services.Translate("エラー：\\-の数値が-100～100の範囲を超えています"),
                             std::to_string(n), services.GetErrorLocation());
      }
      v = std::clamp(n, -100, 100);
      break;
    case Check::kSpeed:
      v = n <= 0 ? 65535 : std::min(n, 60000);
      break;
  }
  std::string escape = Escape(code.length, code.op);
  switch (code.form) {
    case NumberForm::kSignedByte: escape += EncodeSignedByte(v); break;
    case NumberForm::kOneDigit: escape += EncodeOneDigit(v); break;
    case NumberForm::kTwoDigits: escape += EncodeTwoDigits(v); break;
    case NumberForm::kThreeDigits: escape += EncodeThreeDigits(v); break;
  }
  if (code.closingByte) escape += static_cast<char>(kEscapeByte);
  return escape;
}
