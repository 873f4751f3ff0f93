#pragma once

#include <cstddef>
#include <string>

#include "text/display_codes.h"
#include "text/text_services.h"

// What one special code reads and inserts, apart from how the working text is held: the expander
// finds a code's "]", ":" and number in its own text, then asks these steps for the text that takes
// the code's place. Every service read and report of a code happens here or in the expander's own
// searches, in the order the expander calls them.

// Where the value codes read self variables: the map event, the common event and the event's map.
struct TextCodeContext {
  TextCodeServices& services;
  int eventId;
  int commonEventId;
  int mapId;
};

bool IsDatabaseCodeToken(int token);
// The form of any other code: the value codes (variables, strings, self variables, system values,
// picture texts) have a number up to their "]", as some display codes do.
TextCodeForm TextCodeFormOf(int token);
// What a kNumber code with number n puts in: the value it names or its escape.
std::string NumberedCodeText(const TextCodeContext& context, int token, const TextCodeForm& form, int n);

// The text that a database code inserts, in its form type alone, type:data (data given) or
// type:data:item (data and item given). secondPass is set when a string cell or a data name went in:
// those may hold codes of their own, which a second pass expands.
std::string ReadDatabaseCode(TextCodeServices& services, int token, int type, const int* data, const int* item,
                             bool& secondPass);

// The text before the first pass: with atLine, an "@" first line gives its number (at most nine
// characters) to system value 0 and leaves the text with its line feed; then, with wrap, the text is
// framed as prefix + text + suffix (null counts as empty).
void FrameTextForCodes(TextCodeServices& services, std::string& text, bool wrap, const std::string* prefix,
                       const std::string* suffix, bool atLine);
