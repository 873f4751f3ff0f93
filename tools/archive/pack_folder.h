#pragma once

#include <string>

// Packing a game's data folder into the kit's archives.

// The key archives of a kind are packed with: the given key for kind 1000 (required) and, when one
// is given, for kind 10; else the key the player builds for kinds 10 to 12.
std::string PackKeyFor(int kind, const std::string& key);

// Packs every file below folder (names relative to it, "/" between folders) into one archive.
bool PackFolder(const std::string& folder, const std::string& archivePath, int kind, const std::string& key,
                std::string* error);

// Packs each subfolder of dataFolder into "<output>/<subfolder><extension>" and copies the files at
// the top of dataFolder into output as they are.
bool PackFolderSplit(const std::string& dataFolder, const std::string& output, const std::string& extension, int kind,
                     const std::string& key, std::string* error);
