/*
 * Helpers that turn names given by the game into paths below the game folder, test them, and
 * write, move or merge files there, plus small conversions for the clipboard, Base64, URLs and
 * movie names. Paths are first brought to "/" form and then joined to gameFolder, or to the
 * current folder while that is unset. GamePathAllowed judges the text of a name before its
 * resolved location; GameFileWrite makes no such test itself, so the caller must run it first.
 * MoveFolderTree does the checks for a move and leaves the recursion to MoveTree.
 */
#include "core/file_helpers.h"

#include <fstream>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "platform/base/kit_end_guard.h"
#include "platform/system/kit_clipboard.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "core/text_encoding.h"

namespace {

std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// An empty string becomes "/", the file system root, so a folder that may be unset has to be
// tested before it comes here.
std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string GameFolderOrCurrent() { return gameFolder.empty() ? KitCurrentFolderGet() : WithSlash(gameFolder); }

// A path starting with "/" or "\" counts as absolute and is returned without the game folder in
// front.
std::string FromGameFolder(const std::string& path) {
  std::string p = Slashes(path);
  if (!p.empty() && p[0] == '/') return p;
  return GameFolderOrCurrent() + p;
}

// Changes ASCII letters only and keeps the byte length, so sizes taken from the original text
// still fit the lowered one.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The name is put in by replacing the first "%s", not by printf formatting, so other percent signs
// stay as they are. A translation without "%s" is shown without the name.
void ReportWriteFailure(const std::string& fileName) {
  std::string text = MessageTranslate("%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, fileName);
  KitMessageBoxShow(text, MessageTranslate("書き込みエラー"), kMessageBoxOk);
}

// Both paths must end in "/", as entry names are appended directly. The first failure stops the
// walk: entries already moved stay in the target, and nothing is rolled back.
bool MoveTree(const std::string& source, const std::string& target) {
  KitFolderCreate(target);
  std::vector<KitFolderEntry> entries;
  if (!KitFolderList(source, &entries)) return false;
  for (const auto& e : entries) {
    if (e.name.empty() || e.name[0] == '.') continue;
    const std::string from = source + e.name;
    const std::string to = target + e.name;
    if (e.isFolder) {
      if (!MoveTree(from + "/", to + "/")) return false;
      if (!KitFolderRemove(from)) return false;
    } else {
      // The source is deleted only after its copy succeeded, so a failed copy leaves the original
      // in place.
      if (!KitFileCopy(from, to, true)) return false;
      if (!KitFileDelete(from)) return false;
    }
  }
  return true;
}

}  // namespace

// Backslashes are turned first so that mixed runs collapse too: "a\/b" becomes "a//b", then "a/b".
std::string SlashedPath(std::string path) { return CollapseSlashRuns(Slashes(std::move(path))); }

std::u16string GetExeFolderWide() { return Utf8ToWideOwned(GetExeFolder()); }

std::string GetExeFolder() { return KitProcessFolderGet(); }

std::string CreatePathFolders(const std::string& path, const std::string& base) {
  std::string p = ReplaceAll(Slashes(path), "..", "");
  std::string folder = base.empty() ? KitCurrentFolderGet() : base;
  folder = CollapseSlashRuns(std::move(folder));
  folder = WithSlash(folder);
  if (p.size() <= 1) return p;
  const size_t last = p.find_last_of('/');
  if (last == std::string::npos) return p;
  // Collects the components before the last "/", dropping empty ones and ".": "Save/./a//b.txt"
  // gives "Save" and "a", and "b.txt" is returned.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < last) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos || slash > last) slash = last;
    std::string part = p.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  // Strictly below the component limit, because the file name counts as one more. Beyond the
  // bounds the file name is still returned, so the result does not tell whether folders were made.
  if (p.size() <= kGamePathMaxBytes && parts.size() < kGamePathMaxComponents) KitFolderCreateBelow(folder, parts);
  return p.substr(last + 1);
}

bool IsSafeRelativePath(int strict, const char* path) {
  // A string_view must not be built from a null pointer, so this comes before the other overload
  // is called.
  if (path == nullptr) return false;
  return IsSafeRelativePath(strict, std::string_view(path));
}

bool IsSafeRelativePath(int strict, std::string_view path) {
  if (path.empty() || path.size() > kGamePathMaxBytes) return false;
  // Separators plus one: "a/b/c" has two separators and three components.
  size_t components = 1;
  for (char c : path)
    if (c == '/' || c == '\\') ++components;
  if (components > kGamePathMaxComponents) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  std::string p(path);
  if (p[0] == '/' || p[0] == '\\') return false;
  // The search starts at the second character, so a name such as "..a" gets past it; a path that
  // is just ".." is caught by the component loop below.
  if (p.find("..", 1) != std::string::npos) return false;
  if (p.find(':') != std::string::npos || p.find('%') != std::string::npos) return false;
  if (p.find(".\\") != std::string::npos || p.find("./") != std::string::npos) return false;
  if (strict >= 1 && (p.find("../") != std::string::npos || p.find("..\\") != std::string::npos)) return false;
  // A ".." component must never pass, whatever its separators.
  std::string s = Slashes(p);
  size_t start = 0;
  while (start <= s.size()) {
    size_t slash = s.find('/', start);
    if (slash == std::string::npos) slash = s.size();
    if (s.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
    start = slash + 1;
  }
  return true;
}

std::string GameFolderPath(const std::string& relative) { return GameFolderOrCurrent() + relative; }

bool GamePathAllowed(const std::string& path) { return GamePathAllowedIn(GameFolderPath(""), path); }

// The text test comes first, so a refused name never reaches the file system.
bool GamePathAllowedIn(const std::string& folder, const std::string& path) {
  if (!IsSafeRelativePath(1, path)) return false;
  const std::string root = KitPathRealGet(folder);
  const std::string real = KitPathRealGet(folder + path);
  if (root.empty() || real.empty()) return false;
  if (root == "/") return true;
  // The "/" after the root is compared as well: with root "/games/a", "/games/ab/x" shares the
  // prefix but is refused. The folder itself is refused too, being no longer than the root.
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

bool GameFileWrite(const std::string& path, const std::string& bytes) {
  // The result of creating the folders is not looked at; a missing folder shows as a failure of
  // the write.
  CreatePathFolders(path, GameFolderPath(""));
  return KitFileWriteNoFollow(GameFolderPath(path), bytes.data(), bytes.size());
}

bool MoveFolderTree(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  // The move as a whole is one step for the end of the process: begun, it is finished first; once the
  // end is decided, it does not begin.
  KitEndGuard guard;
  if (!guard.granted()) return false;
  // Longer paths than the system's old 260-byte limit are fine here: nothing is held in fixed buffers.
  const std::string from = WithSlash(KitPathResolve(FromGameFolder(source)));
  // The closing "/" matters to the prefix test below: "/g/Data/new/" lies inside "/g/Data/", while
  // "/g/DataB/" does not.
  const std::string to = WithSlash(KitPathResolve(FromGameFolder(target)));
  if (!KitPathIsFolder(from)) return false;
  if (Lower(from) == Lower(to)) return false;
  // A target inside the source would be walked into while it is being filled, without end.
  if (Lower(to).compare(0, from.size(), Lower(from)) == 0) return false;
  return MoveTree(from, to);
}

bool TextFileWrite(const std::string& text, const std::string& fileName) {
  // Text mode: every "\n" becomes CR LF on disk.
  std::string data;
  // Room for one line end per 16 bytes is only an estimate; the string grows when there are more.
  data.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') data += '\r';
    data += c;
  }
  if (!KitFileWriteNoFollow(FromGameFolder(fileName), data.data(), data.size())) {
    ReportWriteFailure(fileName);
    return false;
  }
  return true;
}

void NetDownloadMerge() {
  const std::string data = WithSlash(FromGameFolder(dataPath));
  const std::string downloads = data + "_NetDownloadData/";
  if (!KitPathIsFolder(downloads)) return;
  // The download folder goes only after a complete move; otherwise what is left stays for a later
  // call.
  if (MoveFolderTree(downloads, data)) KitFolderRemove(downloads);
}

bool SetClipboardText(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  return KitClipboardSet(text);
}

std::u16string GetClipboardText() { return Utf8ToWideOwned(KitClipboardGet()); }

// Each three bytes form a 24-bit number, cut into four 6-bit indexes. The single byte 0x4D gives
// 19 and 16, so "TQ", and two "=" fill the group.
std::string Base64Encode(const unsigned char* bytes, size_t length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  if (bytes == nullptr) return out;
  out.reserve((length + 2) / 3 * 4);
  for (size_t i = 0; i < length; i += 3) {
    unsigned v = static_cast<unsigned>(bytes[i]) << 16;
    if (i + 1 < length) v |= static_cast<unsigned>(bytes[i + 1]) << 8;
    if (i + 2 < length) v |= bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < length ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < length ? alphabet[v & 63] : '=';
  }
  return out;
}

// "&" and "=" stay, so a whole "a=1&b=2" passes unchanged, while a literal "+" becomes "%2B" and
// cannot be mistaken for a space.
std::string UrlEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give hex indexes of 0 to 15 and not negative ones.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '&' || c == '*' ||
        c == '-' || c == '.' || c == '=' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool IsMovieFile(const char* name) {
  if (name == nullptr) return false;
  std::string n(name);
  // The length is tested first, as size() - 4 would wrap around for shorter names.
  if (n.size() <= 3 || n[n.size() - 4] != '.') return false;
  std::string ext = Lower(n.substr(n.size() - 3));
  return ext == "avi" || ext == "mpg" || ext == "mp4" || ext == "ogv";
}
