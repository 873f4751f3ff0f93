#pragma once

#include <cstddef>
#include <cstdint>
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

// The same with a bound, as ExpandTextCodesWithin: a code whose result would make the text longer
// than limit (or than the pass's starting text, when that is longer) stops the expansion with the
// bound's report and the text the pass started from. work bounds what it may do, counted as twice the
// text's length for each code (a walk to the end and a move of what follows): when a code would need
// more than is left, it gives up there (setting *gaveUp) and returns what it has, its reads and
// reports so far a beginning of the full expansion's.
EncodedText ReferenceExpandTextCodesWithin(size_t limit, TextCodeServices& services, std::string text, int eventId,
                                           int commonEventId, int mapId, bool valuesOnly, bool wrap,
                                           const std::string* prefix, const std::string* suffix, bool atLine,
                                           bool& stopped, size_t work = SIZE_MAX, bool* gaveUp = nullptr);
