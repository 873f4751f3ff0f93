#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Small services for files, folders, the clipboard, Base64 and URLs. Game paths are relative to the
// game folder; nothing here changes the process's current folder.

// The folder the program counts as its own, ending in "/" (on this system the folder the player
// was started from, which is the game's folder).
std::u16string GetExeFolderWide();
std::string GetExeFolder();
// A path with every backslash made '/' and every run of '/' made one: the form the download target
// and the picture reload compare and use.
std::string SlashedPath(std::string path);

// Creates the folders of path below base (an absolute folder; callers pass gameFolder). "\" counts
// as "/", every ".." is removed, existing folders are fine and any letter case matches an existing
// folder. Each missing folder is created once, in one walk. A path beyond the bounds below creates
// nothing. Returns the part of the path after its last "/" (the file name).
std::string CreatePathFolders(const std::string& path, const std::string& base);

// ---- The path gate ----
// Every file name the game gives (event commands, pictures, sounds, saves, masks, CSV, downloads)
// passes GamePathAllowed before any file work on it, reading, writing, listing or testing alike, and
// is then used as GameFolderPath(name). A refused name is reported by the caller and nothing is done.
// The game's own data files are read through the kit's file layer and do not pass here.

// Bounds of a path the game gives, in bytes and in components ("/" and "\" both separate).
// Decision: game file names stay far below them, and a deeper path would make CreatePathFolders build
// thousands of nested folders in one frame. Paths beyond them are refused as unsafe.
inline constexpr size_t kGamePathMaxBytes = 1024;
inline constexpr size_t kGamePathMaxComponents = 64;

// The test every path given by the game passes before file work. False for: an empty path, a NUL
// byte, a path beginning with "/" or "\" (absolute, or "//" / "\\\\"), a component that is ".."
// ("\" read as "/"), ".." anywhere from the second character on, ":" (drive letters, streams), "%",
// "./" or ".\"; with strict 1 or more also "../" and "..\" anywhere.
// Also false beyond kGamePathMaxBytes or kGamePathMaxComponents.
bool IsSafeRelativePath(int strict, std::string_view path);
bool IsSafeRelativePath(int strict, const char* path);

// The gate: IsSafeRelativePath strict, and the real path must lie inside the game folder: the
// existing part of the path is resolved with every symbolic link followed, and what does not exist
// yet may not run through a link that points nowhere. So a link inside the game folder that points
// outside is refused for reading and writing alike; one that points inside is fine.
bool GamePathAllowed(const std::string& path);
// The same gate for a given game folder (as GameFolderPath("") gives it), for work off the main
// thread, which must not read gameFolder.
bool GamePathAllowedIn(const std::string& folder, const std::string& path);

// gameFolder (or the current folder when it is unset) joined with a relative game path.
std::string GameFolderPath(const std::string& relative);

// Writes bytes to a game path that passed GamePathAllowed: creates its folders, then creates or
// truncates the file without following a link in its place (such a link makes it fail). False when
// the file cannot be written.
bool GameFileWrite(const std::string& path, const std::string& bytes);

// Moves every entry of source not beginning with "." into target (created when missing), replacing
// files of the same name, and removes the emptied subfolders (source itself stays). Relative paths
// are taken from gameFolder. False for an empty argument, a missing source, the same folder (any
// letter case), a target inside the source, or the first entry that fails. The move runs under a
// KitEndGuard: the end of the process waits for it, and once the end is decided it fails without
// moving anything.
bool MoveFolderTree(const std::string& source, const std::string& target);

// Creates or truncates the file and writes the text with every "\n" written as CR LF (so "\r\n"
// becomes CR CR LF, as readers of these files expect). On failure shows the translated write-error
// message and returns false. A relative name is taken from gameFolder.
bool TextFileWrite(const std::string& text, const std::string& fileName);

// At start-up: moves the downloads kept in dataPath + "_NetDownloadData/" into the data folder,
// replacing files of the same name, and removes that folder.
void NetDownloadMerge();

bool SetClipboardText(const char* text);  // false for an empty text or no clipboard
std::u16string GetClipboardText();        // empty when there is no text

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(const unsigned char* bytes, size_t length);
// Letters, digits and "&*-.=_" stay, a space becomes "+", every other byte "%XX" (upper case).
std::string UrlEncode(const std::string& text);
// True for names ending in ".avi", ".mpg", ".mp4" or ".ogv" (any case) with more than 3 characters.
bool IsMovieFile(const char* name);
