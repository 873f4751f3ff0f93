#pragma once

#include <string>

// Result of FileRenameNoReplace.
enum class FileRenameResult { Done, NameTaken, Failed };

// Renames a file (paths relative to the current folder, UTF-8) without ever replacing a file that
// already has the new name.
FileRenameResult FileRenameNoReplace(const std::string& from, const std::string& to);
