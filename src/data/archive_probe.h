#pragma once

#include <string>

// The archive extension in use (with its leading "."); the key store may change it at start-up.
extern std::string archiveExtension;
// The eight archive extensions a key store can choose from, by index.
extern const char* const archiveExtensions[8];

// Tells a data folder from an archive and an archive's kind:
//   0 no file at path, but something exists at the path cut at its last "." (the data folder);
//  -1 neither; -2 a file that is not an archive of the kit (no "DX", or shorter than the 64-byte
//  header); 9 an archive of another format version than 8; 10, 11, 12, 1000 the archive kinds of
//  the kind words 0, 300, 314, 1000; -3 any other kind word.
int ArchiveProbe(const std::string& path);

// The kind word an archive of a probe kind carries (0, 300, 314, 1000), or -1 for other kinds.
int ArchiveKindWord(int kind);

// The key of archives of kind 10, 11 or 12 when no key store gives one: built at run time, the
// same in the packer and in the player. "" for other kinds.
std::string ArchiveBuiltInKey(int kind);

// Reads the archive key store in the program's folder: the first file named "Game", "List",
// "Data2", "GameFile" or "BasicData2" with one of the eight extensions that is not an archive and
// decodes as a store. form 1 returns its key text and sets archiveExtension from its extension
// index; form 2 returns its second key text. "" when there is no store (archiveExtension unchanged).
std::string ArchiveKeyStoreRead(int form = 1);

// Writes the key store "GameFile.data" into folder. False with a reason in error.
bool ArchiveKeyStoreWrite(const std::string& folder, int extensionIndex, const std::string& key,
                          const std::string& secondKey, std::string* error);
