#pragma once

#include <string>

// EncodedTextToPlain as it was first written: every ruby escape outside a ruby's base text looks for
// its "," from where it stands to the end, found or not. The tests compare the one-walk form with it.
std::string ReferenceEncodedTextToPlain(const std::string& text);
