// pack: packs a game's data folder into archives the player reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/pack_folder.h"
#include "data/archive_probe.h"
#include "tool_support/tool_version.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: pack [--kind 10|11|12|1000] [--key TEXT] [--extension-index 0-7] [--split] [--key-store FOLDER]\n"
               "            <data folder> [<output>]\n"
               "  Packs the data folder into one archive <output> (default: the folder's name plus the extension,\n"
               "  beside it). With --split, <output> is a folder: each subfolder becomes <name><extension> there\n"
               "  and the files at the top are copied. Kind 1000 needs --key; the key store GameFile.data is\n"
               "  written beside the archive (or beside the output folder with --split), or into --key-store.\n"
               "  A key given with kind 10 (only with --split) goes into the key store's second form.\n");
}

}  // namespace

// Options may come in any order, because the checks that combine them run after the loop. The exit
// status is 2 for bad usage, 1 when packing or writing the key store fails, and 0 otherwise.
int main(int argc, char** argv) {
  int kind = 10;
  std::string key;
  int extensionIndex = 0;
  bool split = false;
  std::string keyStoreFolder;
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances the loop's own i, so the value is not parsed again as an option. It is taken as it
    // stands, even with a leading dash: "--key --split" makes the key "--split".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--version") {
      std::printf("pack %s\n", ToolVersion());
      return 0;
    } else if (a == "--kind") {
      kind = std::atoi(value().c_str());
    } else if (a == "--key") {
      key = value();
    } else if (a == "--extension-index") {
      extensionIndex = std::atoi(value().c_str());
    } else if (a == "--split") {
      split = true;
    } else if (a == "--key-store") {
      keyStoreFolder = value();
    } else if (!a.empty() && a[0] == '-') {
      // A folder whose name starts with a dash has to be given with a path in front, such as
      // "./-data".
      Usage();
      return 2;
    } else if (input.empty()) {
      input = a;
    } else if (output.empty()) {
      output = a;
    } else {
      Usage();
      return 2;
    }
  }
  // The range check must come before archiveExtensions is indexed below.
  if (input.empty() || extensionIndex < 0 || extensionIndex > 7 || ArchiveKindWord(kind) < 0) {
    Usage();
    return 2;
  }
  if (kind == 10 && !key.empty() && !split) {
    // The player takes a key store's key for kind 10 only for archives inside the data folder; a
    // single archive of kind 10 is always read with the built-in key.
    std::fprintf(stderr, "pack: a key for kind 10 needs --split\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string extension = archiveExtensions[extensionIndex];
  fs::path in = fs::path(input);
  // "game/Data/" has an empty file name; dropping the slash makes the default output "game/Data"
  // plus the extension, beside the folder and not inside it.
  if (!in.has_filename()) in = in.parent_path();
  if (output.empty()) output = (split ? in.string() + "_packed" : in.string() + extension);
  std::string error;
  bool ok = split ? PackFolderSplit(in.string(), output, extension, kind, key, &error)
                  : PackFolder(in.string(), output, kind, key, &error);
  if (!ok) {
    std::fprintf(stderr, "pack: %s\n", error.c_str());
    return 1;
  }
  // An extension index other than 0 needs the store even without a key: kind 11 with index 2
  // writes one whose two keys are both empty.
  const bool writeStore = kind == 1000 || (kind == 10 && !key.empty()) || extensionIndex != 0;
  if (writeStore) {
    if (keyStoreFolder.empty()) {
      // A bare output name has no parent path, so it is made absolute first and the store lands in
      // the current folder. A trailing slash is dropped as for the input, or the parent would be
      // the output folder itself.
      fs::path o = fs::absolute(fs::path(output));
      if (!o.has_filename()) o = o.parent_path();
      keyStoreFolder = o.parent_path().string();
    }
    // At most one of the two keys is filled: the first for kind 1000, the second for kind 10.
    const std::string first = kind == 1000 ? key : "";
    const std::string second = kind == 10 ? key : "";
    // The archives are already written by now and stay in place if this fails.
    if (!ArchiveKeyStoreWrite(keyStoreFolder, extensionIndex, first, second, &error)) {
      std::fprintf(stderr, "pack: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
