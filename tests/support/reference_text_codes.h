#pragma once

#include <string>

#include "text/encoded_text.h"
#include "text/text_services.h"

// The special-code expander as it was first written, kept to check the fast one against: the text is
// rewritten in place (each code moves the whole text after it) and every "]" and ":" is found by a
// fresh walk to the end. It takes the same arguments and must give the same text, the same reads and
// the same reports in the same order; it has no bound on the text's length.
EncodedText ReferenceExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                                     int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                                     const std::string* suffix, bool atLine);
