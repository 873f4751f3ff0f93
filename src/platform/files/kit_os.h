#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Files and folders of the operating system. Paths are UTF-8; "\" is read as "/" and every existing
// component is matched without regard to case (KitPathResolve of kit_file.h), so the game's Windows
// spellings work. These functions see only real files, never archive contents.

// The folder the program reports as its own, ending in "/". The player is started from the game's
// folder, so this is the current folder at process start (not where the binary lies).
std::string KitProcessFolderGet();
// Test hook: makes KitProcessFolderGet answer folder (a trailing "/" is added); "" restores it.
void KitProcessFolderOverride(const std::string& folder);

std::string KitCurrentFolderGet();  // ends in "/"
bool KitCurrentFolderSet(const std::string& folder);

bool KitPathExists(const std::string& path);
bool KitPathIsFolder(const std::string& path);

// Creates one folder; true when it exists afterwards (an existing folder is fine).
bool KitFolderCreate(const std::string& path);
// Removes an empty folder.
bool KitFolderRemove(const std::string& path);
// Removes a folder with everything inside it.
bool KitFolderRemoveTree(const std::string& path);

struct KitFolderEntry {
  std::string name;
  bool isFolder = false;
  int64_t size = 0;
};
// The entries of a folder ("." and ".." left out) in the order the system lists them; false when the
// folder cannot be read.
bool KitFolderList(const std::string& folder, std::vector<KitFolderEntry>* entries);
// The entries of the pattern's folder whose names match its last component ("*" and "?", without
// regard to case), in listing order.
bool KitFolderFind(const std::string& pattern, std::vector<KitFolderEntry>* entries);

// The real path of path with every symbolic link of its existing part followed: the deepest existing
// prefix (letter case matched as KitPathResolve does, ".." taken away lexically) through the system's
// realpath, then the missing rest as given. "" when the existing part does not resolve (a link that
// points nowhere, no permission).
std::string KitPathRealGet(const std::string& path);

// Writes the file at path whole: the bytes go to a temporary file beside it that is renamed over
// it, so a write that fails, or a process that ends at any moment, leaves the old file as it was (no
// temporary file is left after a write that returns). An existing file keeps its permissions. Nothing
// is written once the end of the process is decided (kit_end_guard.h). These writes are not fsynced:
// see KitFileWriteAtomic for the durable one.
//
// The final component is never followed as a symbolic link: a link, a folder or a pipe in the file's
// place makes the write fail, as does a file that is read-only for this user.
bool KitFileWriteNoFollow(const std::string& path, const void* data, size_t size);
// Takes the next bytes of a file being written; false when they could not all be written.
using KitFileSink = std::function<bool(const void* data, size_t size)>;
// The same, with the bytes given piece by piece to the sink by fill; fill returns false to give the
// write up (the old file stays).
bool KitFileWriteNoFollowStreamed(const std::string& path, const std::function<bool(const KitFileSink&)>& fill);

// Copies a file, replacing the target whole as KitFileWriteNoFollow does (a symbolic link in the
// target's place is itself replaced, never written through). With overwrite false anything in the
// target's place makes it fail, also when it appears while the copy runs.
bool KitFileCopy(const std::string& from, const std::string& to, bool overwrite);
bool KitFileDelete(const std::string& path);
// Renames a file or folder. An existing target makes it fail (sets *targetExists when given).
bool KitFileRename(const std::string& from, const std::string& to, bool* targetExists = nullptr);
int64_t KitFileSize(const std::string& path);  // -1 when missing

// Free bytes for the caller on the disk that holds path, or -1.
int64_t KitDiskFreeSpaceGet(const std::string& path);

// Attribute bits in the system's customary values; -1 when the path does not exist.
constexpr int kKitAttributeReadOnly = 0x01;
constexpr int kKitAttributeHidden = 0x02;     // name begins with "."
constexpr int kKitAttributeFolder = 0x10;
constexpr int kKitAttributeNormal = 0x80;     // a plain file with no other bit
int KitFileAttributesGet(const std::string& path);


// Stages of every replacing write of this file (KitFileWriteAtomic, KitFileWriteNoFollow, KitFileCopy),
// in order; ReadBack and Sync belong to the durable KitFileWriteAtomic only.
enum class KitAtomicStage { Create, Write, ReadBack, Sync, Rename };
// Test hook, called before each stage: true makes that stage fail as the system would (no temporary
// file, a short write, a read-back that differs, a failed fsync, a refused rename). A hook may also
// block, so that a test can kill the process in the middle of a write.
extern bool (*kitAtomicWriteFaultHook)(KitAtomicStage stage);

// Replaces the file at path with the bytes so that a crash or power loss at any moment leaves either
// the old file byte-identical or the new one complete: the bytes go to a new temporary file in the
// same folder (a hidden name ending in ".tmp", never the target's ending), are read back and
// compared, fsynced, renamed over the target, and the folder is fsynced. An existing target is
// replaced under its real spelling and keeps its permissions; a symbolic link in its place is itself
// replaced. The folder must exist. On failure the temporary file is removed, the old file stays as it
// was and the result is false. The write runs under a KitEndGuard: once the end of the process is
// decided it does not start (false, the file untouched; the error report drops what the callers
// report from then on, since nothing failed).
bool KitFileWriteAtomic(const std::string& path, const void* data, size_t size);

// Writes an empty file at path, as a placeholder that a durable write fills later: replaced whole
// as KitFileWriteAtomic replaces it (a reader sees the old file or an empty one, a symbolic link in
// its place is itself replaced), but neither read back nor fsynced, so a power cut may leave the old
// state. False, with nothing changed, when the file cannot be written (no permission, a folder in its
// place) or the end of the process is decided.
bool KitFileWriteEmpty(const std::string& path);

// The temporary files of the replacing writes (KitFileWriteNoFollow, KitFileCopy, KitFileWriteAtomic).
// Each is named "." + the target's name (cut to 200 bytes) + "." + the writing process's id + "-" + a
// counter + ".tmp", the two numbers in decimal. One whose process ended without finishing (killed, a
// power cut) stays beside the target. The first replacing write into a folder in a run removes the
// stale ones there, those of every target in it. KitFolderList and the file search list them (a tree
// removal must see them); a listing shown to the game leaves them out through KitIsReplaceTemporary.
//
// True when name (without its folder) is such a temporary file's name, read strictly: a name that
// only looks similar (no leading ".", a number with a sign or a leading zero, another ending) is not
// one. *writer gets the process id.
bool KitIsReplaceTemporary(std::string_view name, int* writer = nullptr);
// Removes, directly in folder (not below it), every such temporary file whose process no longer
// runs; one of a running process, this one included, is kept. The folder then counts as swept for
// this run, so the first replacing write into it does not look again.
void KitFolderRemoveStaleTemporaries(const std::string& folder);
