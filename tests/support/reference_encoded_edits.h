#pragma once

#include <string>

// The string command's remove and replace loops as they were first written, kept to check the
// one-pass ones against. Both edit the text in place (each change moves the whole text after it) and
// search with their own copy of the first encoded-text search: the remove loop starts every search
// again at the beginning, the replace loop goes on right after the inserted text.
int ReferenceEncodedTextFind(const std::string& text, const std::string& pattern, int start);
std::string ReferenceEncodedTextRemoveAll(std::string text, const std::string& pattern);
std::string ReferenceEncodedTextReplaceAll(std::string text, const std::string& pattern,
                                           const std::string& replacement);
// The visible characters as first written: every ruby escape with no "," after it searches the rest
// of the text again.
std::string ReferenceEncodedTextToPlain(const std::string& text);
