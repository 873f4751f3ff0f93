#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The kit's file layer. Every path a game names may use "\" or "/" and any letter case: each
// component is matched case-insensitively (ASCII letters) against the real folder. Relative paths are
// taken from the current folder. When archive access is on, a file inside an archive reads exactly
// as a loose file: the archive "<folder><ext>" stands for the folder "<folder>/" (Data.yarb for
// "Data/", Data/Picture.yarb for "Data/Picture/"). A loose file wins over the same name inside an
// archive, so files merged into the data folder after packing take effect; among archives the one
// nearest the root is asked first.
//
// All functions are safe to call from any thread. None holds the layer's lock while it waits on the
// disk, so one thread's slow disk call never holds up another thread's lookups.
//
// A lookup that overlaps this process's own changes (KitFileOwnChange: the kit's creations, renames
// and removals, on any thread) answers the disk as it stood before or after each of them, and once
// they have ended it answers the disk's state: no cache of the layer (folder listings, the game
// folder's found paths, mounted archives and failed mounts) keeps what a lookup learned about a
// folder while an own change that could touch that folder was under way, or from looks that such a
// change began or ended between. A change could touch a folder when it adds or removes a name in it,
// or creates, removes or renames the folder or one above it; changes of other folders cost a lookup
// nothing. For a folder such a change overlapped, the lookup answers from what it saw and keeps
// nothing: what it takes from a listing is checked on the disk, a step into a folder a change moved
// meanwhile is taken again, and a miss is walked again while such changes land during its walks (a
// bounded number of times). A folder reached by two paths (a symbolic link) is two folders to this
// rule: a change made through one path is seen through the other as another program's change is.
// Changes made by other programs are seen as KitFileSetGameFolder and KitFileOwnChange say.

// Opens a file for reading. mode is unused (0). Returns a handle above 0, or 0 when the file is
// missing or cannot be read (an open that misses a name an own change took away after the lookup is
// tried again, as KitPathUse does; the handle's size is the opened file's); a damaged archive entry (checksum or compression error) also gives 0
// and leaves its reason in KitFileLastError() and on standard error.
int DxFileOpen(const char* path, int mode = 0);
// Size in bytes by path, or -1 when the file is missing.
int64_t DxFileGetSize(const char* path);
// Reads up to size bytes at the handle's position; returns the count read (0 at the end) or -1 for
// a bad handle or a read error.
int64_t DxFileRead(void* buffer, int64_t size, int handle);
// Closes the handle: 0, or -1 for an unknown handle.
int DxFileClose(int handle);
// Moves the read position: origin 0 from the start, 1 from the current position, 2 from the end.
// Returns 0, or -1 for a bad handle or a position outside the file.
int DxFileSeek(int handle, int64_t offset, int origin);
int64_t DxFileTell(int handle);

// File search: the last component of the pattern may hold "*" and "?" (matched without regard to
// case); folders and archive contents are seen as well as loose files. Names are as stored.
struct DxFileFindInfo {
  std::string name;    // entry name, without its folder
  int isFolder = 0;    // 1 for a folder (a real folder, an archive's folder or an archive itself seen as folder)
  int64_t size = 0;    // file size in bytes, 0 for folders
};
// Returns a handle (0 or more) and fills info with the first match, or -1 when nothing matches. A
// folder that an own change moved between the lookup and its reading is looked up again, as
// KitPathUse does.
int DxFileFindFirst(const char* pattern, DxFileFindInfo* info);
// Fills info with the next match: 0, or -1 when there is none left.
int DxFileFindNext(int handle, DxFileFindInfo* info);
int DxFileFindClose(int handle);

// Archive access. On by default; start-up switches it on explicitly before it merges downloads.
void DxArchiveSetEnabled(int enabled);
// The archive extension, with or without its leading "." ("yarb" by default).
void DxArchiveSetExtension(const char* extension);
// The key text that unscrambles archives of the scrambled kinds. Archives already mounted are read
// again with the new key on their next use.
void DxArchiveSetKey(const char* key);
// Loads an archive whole into memory; reads then come from memory. 0 on success, -1 when the file is
// not a readable archive (the reason in KitFileLastError()).
int DxArchivePreload(const char* path);
// Frees a preloaded archive: 0, or -1 when it was not preloaded.
int DxArchiveRelease(const char* path);

// The reason of the last failed open, read or preload on this thread ("" when none).
const char* KitFileLastError();

// Reads a whole file through the layer above. On failure returns false and sets error (when given).
bool KitFileReadAll(const std::string& path, std::vector<unsigned char>* bytes, std::string* error = nullptr);

// The real path of a game path: "\" read as "/", each existing component replaced by its real
// spelling, the rest kept as given. A relative path is made absolute from the current folder.
// Does not look into archives.
std::string KitPathResolve(const std::string& path);
// Resolves path as KitPathResolve does and calls use with the real path, without the layer's lock
// (use may wait on the disk); returns use's result. use returns false when the path is missing (a
// failed stat or open). An own change of another thread may land between the resolution and use and
// take the resolved name away (a rename of the file or of a folder above it): when use fails while
// an own change that could touch a folder the resolution read was under way, or began or ended since
// the resolution began, the path is resolved again and use called again, a bounded number of times.
// So use sees the disk before or after such a change, never a path that stood in neither.
bool KitPathUse(const std::string& path, const std::function<bool(const std::string& real)>& use);

// Creates the folders named by components below the existing folder base, in one walk: an existing
// folder of any letter case is taken as it is, a missing one is created once, and below a folder made
// here nothing is looked up any more. Components are plain names ("", "." and ".." are refused).
// Returns the real path of the last folder, or "" when one cannot be made (a file stands in the way,
// no permission). Does not look into archives.
std::string KitFolderCreateBelow(const std::string& base, const std::vector<std::string>& components);
// The game folder. Lookups below it answer from cached folder listings without a look at the disk
// (a file inside a preloaded archive touches the disk not at all); a name the cache lacks, or a
// listed file that is gone, is looked up again on the disk. "" switches this off.
//
// Decision: a spelling that a listing there holds in another letter case only is answered with the
// listed name, without a look at the disk, as the game's Windows spellings expect of one file. So a
// case twin that another program makes beside a listed name (Save/save01.sav beside the game's own
// Save/Save01.sav) is not seen by these lookups, in any spelling, until the folder's listing is read
// again (KitFileCacheForget, KitFileCacheClear, or an own change that finds the folder changed before
// it); a name the listing lacks in every spelling is looked for on the disk. Lookups outside the
// game folder, and KitPathResolve everywhere, prefer the exact spelling on the disk.
void KitFileSetGameFolder(const std::string& folder);
// Forgets the cached listings that a write to path changes: its folder's and its own (with all
// below it). A writer outside the kit's file and folder operations calls it after writing a file
// that may stand beside an archive entry of the same name (KitFileOwnChange is the cheaper way for
// one that makes the change with a single system call).
void KitFileCacheForget(const std::string& path);

// One name that comes into a folder or goes from it through an operation of this process.
struct KitOwnNameChange {
  std::string folder;  // real path of the folder, as KitPathResolve gives it ("/" for the root)
  std::string name;    // real name, without its folder
  bool added = false;  // true: the name stands in the folder afterwards; false: it is gone
  bool madeEmptyFolder = false;  // with added: the operation made the name as a new, empty folder
};
// The change of the last name of a real path (as KitPathResolve gives it).
KitOwnNameChange KitOwnNameChangeOf(const std::string& real, bool added, bool madeEmptyFolder = false);
// Runs op, which makes the changes (one system call: a creation, a rename, a removal) and returns
// whether it did, and brings the cached listings of the changed folders up to date in place instead
// of reading those folders again. A folder whose modification time moved before op (another
// program changed it) loses its listing as KitFileCacheForget would, as does one op failed in, and
// one that another own change of another thread changed while op ran; the listings below a name
// that went or came are dropped. Returns op's result.
//
// op, and every look at the disk here, runs without the layer's lock, so that a change that waits on
// the disk (a slow or network file system) holds up no other thread's file use. While op runs, a
// lookup in a changed folder answers from the folder's listing as it stood before the change, each
// answer checked on the disk, since the change may or may not have reached it yet: the exact
// spelling where the disk has it; else a listed spelling that still stands; else, when the change
// took every listed spelling away, the folder as the disk has it now (a reading not kept). A name
// that listing lacks is found by its exact spelling only. A folder without a listing is read from
// the disk and not kept. The listing is brought up to date once op returns. A folder op made is
// known empty without a reading only when no other own change ran beside this one.
//
// Decision: the step of the modification time that an own change lands in is taken as the change's
// own. A name another program adds to the folder between the look before op and the look after it,
// or later within the same coarse step of the file system's clock, is therefore not seen by a miss
// of a case-different spelling until the folder changes again or the cache is cleared; a lookup of
// its exact spelling still finds it (the game folder's trusted lookups answer as KitFileSetGameFolder
// says). A listed name another program removed within such a recent step is checked on the disk
// before it answers for a case-different spelling, and the folder is then read again. Where the file system gives a changed folder a fine-grained time once its time has been
// looked at, the gap is only the system call itself. The two-second rule for changes of other
// programs stays whole.
bool KitFileOwnChange(const std::vector<KitOwnNameChange>& changes, const std::function<bool()>& op);
// Test hooks, called with no lock of the layer held: a test may block in them to stand for a system
// call that waits on the disk. kitOwnChangeHook runs right before a change's op, kitOwnChangeLandedHook
// right after it (the change is on the disk, and has not ended), with op's result. kitLookHook runs
// right after each look at the disk the layer makes (a stat, a folder's reading, an archive's index read), with its path (a
// folder's reading with "/" at its end): what the look saw may be out of date by the time the lookup
// goes on.
extern void (*kitOwnChangeHook)(const std::vector<KitOwnNameChange>& changes);
extern void (*kitOwnChangeLandedHook)(const std::vector<KitOwnNameChange>& changes, bool ok);
extern void (*kitLookHook)(const std::string& path);
// kitAnswerUseHook runs right before the system call that uses a lookup's answer (DxFileOpen's open
// or archive entry read, DxFileFindFirst's folder reading, KitPathUse's use), with the real path.
extern void (*kitAnswerUseHook)(const std::string& real);

// For the tests: how many times a folder at or below the real path counted (KitFileFolderReadCountBelow)
// was read whole to list it since that call.
uint64_t KitFileFolderReadCount();
void KitFileFolderReadCountBelow(const std::string& folder);

// Forgets every cached folder listing and mounted archive index (preloaded archives stay).
void KitFileCacheClear();
