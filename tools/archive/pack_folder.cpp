/*
 * Packs folders into archives. PackFolder checks the kind and key, lists a folder's files at every
 * depth and hands them to the archive writer; PackFolderSplit calls it for each direct subfolder
 * and copies loose files beside the results. Failures return false with a message in error, which
 * must not be null.
 */
#include "archive/pack_folder.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "data/archive_probe.h"
#include "platform/files/kit_archive.h"

namespace fs = std::filesystem;

std::string PackKeyFor(int kind, const std::string& key) {
  // Kind 10 takes the caller's key only when one is given; kinds 11 and 12 ignore it and use the
  // built-in one.
  if (kind == 1000 || (kind == 10 && !key.empty())) return key;
  return ArchiveBuiltInKey(kind);
}

bool PackFolder(const std::string& folder, const std::string& archivePath, int kind, const std::string& key,
                std::string* error) {
  const int kindWord = ArchiveKindWord(kind);
  if (kindWord < 0) {
    *error = "kind must be 10, 11, 12 or 1000";
    return false;
  }
  if (kind == 1000 && key.empty()) {
    *error = "kind 1000 needs a key";
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    *error = "not a folder: " + folder;
    return false;
  }
  std::vector<KitArchiveInput> files;
  // A listing error ends the loop instead of throwing, so ec is checked afterwards.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // Names are relative to the folder and use forward slashes on every platform.
    std::string name = fs::relative(it->path(), folder, ec).generic_string();
    files.push_back(KitArchiveInput{name, it->path().string()});
  }
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting gives the same list each time.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return KitArchiveWrite(archivePath, files, kindWord, PackKeyFor(kind, key), error);
}

bool PackFolderSplit(const std::string& dataFolder, const std::string& output, const std::string& extension, int kind,
                     const std::string& key, std::string* error) {
  std::error_code ec;
  fs::create_directories(output, ec);
  if (ec) {
    *error = "cannot create " + output + ": " + ec.message();
    return false;
  }
  for (fs::directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = fs::path(output) / it->path().filename();
    if (it->is_directory(ec)) {
      // The first failure stops the run, and archives already written stay.
      if (!PackFolder(it->path().string(), target.string() + extension, kind, key, error)) return false;
    } else if (it->is_regular_file(ec)) {
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) break;
    }
  }
  if (ec) {
    *error = "cannot pack " + dataFolder + ": " + ec.message();
    return false;
  }
  return true;
}
