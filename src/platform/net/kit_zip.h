#pragma once

#include <atomic>
#include <string>
#include <vector>

// Zip archives (minizip): the entry walk and the extraction into a folder.

struct KitZipEntry {
  std::string name;       // as stored, every "\" made "/"; a folder's name ends in "/"
  bool utf8 = false;      // the archive marks the name as UTF-8 (else it is in some code page)
  bool isFolder = false;
};

// The entries in archive order. False when the file is not a readable zip archive or a name is
// longer than 4,095 bytes.
bool KitZipList(const std::string& zipPath, std::vector<KitZipEntry>* entries);

// Extracts the archive into folder (it must exist), entry i under names[i], a path relative to
// folder that the caller has checked (the entries of KitZipList, in its order, names converted as
// the caller wants). As a last guard, a name that is empty, begins with "/", or has a "", "." or
// ".." component makes it fail before anything is written. Folders are made as needed; files are
// created anew and never through a link. False at the first entry that cannot be read or written
// (what was written stays: extract into a fresh folder). Each folder and file is created under a
// KitEndGuard: once the end of the process is decided nothing more is created and it fails. A raised
// cancel makes it fail before the next entry or chunk.
bool KitZipExtract(const std::string& zipPath, const std::string& folder, const std::vector<std::string>& names,
                   const std::atomic<bool>* cancel = nullptr);
