#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/encoded_text.h"
#include "text/text_services.h"

// Token codes of the special-code tokenizer. Value tokens (10 to 52) are found in every mode; the
// display tokens (1, 2, 100 to 149) and the picture text (150) only when valuesOnly is false.
enum TextCodeToken {
  kTokenBackslash = 1,     // "\\"
  kTokenUnknown = 2,       // a backslash followed by an unrecognised character or the end
  kTokenVariable = 10,     // "\v["; "\v1[" to "\v9[" are 11 to 19
  kTokenString = 20,       // "\s["
  kTokenSelf = 30,         // "\self["
  kTokenCommonSelf = 31,   // "\cself["
  kTokenSystem = 40,       // "\sys["
  kTokenSystemString = 41, // "\sysS["
  kTokenUserDb = 50,       // "\udb["
  kTokenVariableDb = 51,   // "\cdb["
  kTokenSystemDb = 52,     // "\sdb["
  kTokenCarriageReturn = 100,
  kTokenPicture = 150,     // "\pic["
};

// Finds the special codes of text: fills codes and positions (the byte position of each code's first
// character) in text order. Escapes already in the text are stepped over whole.
void TokenizeTextCodes(const std::string& text, std::vector<int>& codes, std::vector<int>& positions,
                       const bool& valuesOnly);

// Does to text what ExpandTextCodes (not values only, without wrap and at-line) does, when that needs
// neither services nor the expander's walk, and says whether it did. A text without any byte a code or
// an escape begins with (0x01, CR, "<" and "\\") stays as it is. One whose only such bytes are
// carriage returns loses them, when validUtf8 vouches that it is valid UTF-8 (a conversion's result):
// there the tokenizer's walk reaches every carriage return, and each is a code that is removed. Any
// other text is left as it is, and false is returned. A few memchr walks and one removal pass, for
// texts too large to hand to the expander for so little.
bool ExpandTextWithoutServices(std::string& text, bool validUtf8);

// The longest text a pass of the expander makes when the text it started from was shorter. Codes
// that insert texts holding more codes (a database cell that names itself, say) can ask for more
// bytes than any machine has, so a pass that would cross this size stops the expansion: it reports
// kExpandedTextTooLongError with the error location and returns the text as it stood before that
// pass. The pass stops as soon as its text would pass the bound, even when codes it has not handled
// yet (codes nearer the start, handled later) would have made the text shorter again: the text is
// never held past the bound to find that out. A text already longer that no code lengthens expands as
// usual.
constexpr size_t kExpandedTextLimit = 64 * 1024 * 1024;
constexpr const char* kExpandedTextTooLongError = "エラー：特殊文字の展開で文字列が64MB(67108864バイト)を超えるため、展開を中止しました";

// Turns a text with special codes into an encoded text: value codes become the values they name (as
// seen from map event eventId on map mapId and from common event commonEventId), display codes
// become escapes, carriage returns are removed. valuesOnly keeps display codes, "\\" and carriage
// returns as they are. wrap frames the text as prefix + text + suffix (null counts as empty). atLine
// honours an "@" first line (its number goes to system value 0). Codes are handled from the last to
// the first, in up to two passes (the second only after a database string or data name was put in).
// Errors are reported through services and never stop the expansion, except for a pass that would
// pass kExpandedTextLimit.
EncodedText ExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                            int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                            const std::string* suffix, bool atLine);

// The same, saying in stopped whether a pass crossed kExpandedTextLimit: the expansion then ended there
// with its one report, and the text returned is the one that pass started from.
EncodedText ExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                            int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                            const std::string* suffix, bool atLine, bool& stopped);

// The same with `limit` in place of kExpandedTextLimit: tests and fuzzing reach the bound with small
// texts this way.
EncodedText ExpandTextCodesWithin(size_t limit, TextCodeServices& services, std::string text, int eventId,
                                  int commonEventId, int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                                  const std::string* suffix, bool atLine, bool& stopped);

// The same on the main thread's services. Not for worker threads.
EncodedText ExpandTextCodes(std::string text, int eventId, int commonEventId, int mapId, bool valuesOnly,
                            bool wrap, const std::string* prefix, const std::string* suffix, bool atLine);
EncodedText ExpandTextCodes(std::string text, int eventId, int commonEventId, int mapId, bool valuesOnly,
                            bool wrap, const std::string* prefix, const std::string* suffix, bool atLine,
                            bool& stopped);
