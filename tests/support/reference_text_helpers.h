#pragma once

#include <string>

// The text helpers as they were first written, kept to check the one-pass forms against. Each
// rewrites its text in place or searches it again from the start after every change, so it costs
// (changes x length); each must give the same bytes as the helper it stands beside.

// ReplaceAll and ReplaceAllWide: each replacement is made in the text, moving everything after it.
std::string ReferenceReplaceAll(std::string text, const std::string& from, const std::string& to);
std::u16string ReferenceReplaceAllWide(std::u16string text, const std::u16string& from, const std::u16string& to);

// Erase the first slash of the first "//", searching again from the start, until none is left (the
// graphic names of the system strings and the download paths).
std::string ReferenceEraseDoubledSlashes(std::string text);
// Replace every "//" by "/" until none is left (the base folder of the path folders).
std::string ReferenceHalveSlashesUntilSingle(std::string text);
// The graphic name of system strings 10 to 15: the encoded backslash becomes "/", then the erase above.
std::string ReferenceCleanGraphicName(std::string name);

// ConvertOldTextCodes: the length byte of each old escape is inserted in place.
std::string ReferenceConvertOldTextCodes(std::string text);
