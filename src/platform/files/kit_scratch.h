#pragma once

#include <functional>
#include <string>

// Scratch files and folders that a piece of work makes under a name of a known pattern (a download's
// temporary file, the folder an archive is extracted into), and the sweep of those that ended work
// left behind: a process killed, or ended while its removal waited on a slow disk (kit_end_guard.h).
//
// Decision: whether a scratch path is still in use is told by an advisory lock (flock) that its
// maker takes when it makes it and keeps until it has removed it. The system lets such a lock go
// when the process ends in any way (kill -9 included) and at a replacement by a new program (the
// descriptor is closed on exec), never otherwise; and it is held per opened file, so another thread
// of the same process is kept out as another process is. A sweep removes a path only while it holds
// that lock itself, taken without waiting, and only when the name still stands for the very file it
// locked. The maker's lock is exclusive too: a maker whose lock is refused (a sweep has the path, or
// another maker took the name in the moment between its creation and its lock) takes the name as
// already in use. So a path is removed by its holder only, and a sweep never removes one that a live
// process (this one included) may still use. On a file system that gives no locks at all the maker
// goes on without one (as before such locks, so that downloads still work there), and a sweep, whose
// lock fails there the same way, removes nothing.

// Holds a scratch path made by KitScratchCreate for as long as it lives: it is let go only after
// the path was removed or moved away. Moves, never copies.
class KitScratchHold {
 public:
  KitScratchHold() = default;
  ~KitScratchHold();
  KitScratchHold(KitScratchHold&& other) noexcept;
  KitScratchHold& operator=(KitScratchHold&& other) noexcept;
  KitScratchHold(const KitScratchHold&) = delete;
  KitScratchHold& operator=(const KitScratchHold&) = delete;

  // Lets the path go now (the hold is empty afterwards).
  void Release();

 private:
  friend bool KitScratchCreate(const std::string& path, bool folder, KitScratchHold* hold);
  int fd_ = -1;
};

// Creates path anew (an empty file, or with folder an empty folder) and puts its hold in *hold.
// False when anything stands in its place (a link included, never followed), it cannot be made, or
// another process took it in the meantime: the caller tries another name.
bool KitScratchCreate(const std::string& path, bool folder, KitScratchHold* hold);

// What a name directly in a swept folder is to the sweep.
enum class KitScratchKind { kNone, kFile, kFolder };

// Removes, directly in folder (not below it), the scratch paths that no live process holds: each
// name that kindOf calls a scratch file or folder, when it is one of that kind (links and anything
// else are left alone), no process holds it and the sweep could take its lock. A folder goes with
// everything in it. The removals go through the file layer's own changes (kit_file.h), so its cached
// listings stay right. It may wait on the disk: not for the main thread. kindOf is called on this
// thread, for every name in the folder.
void KitScratchSweep(const std::string& folder, const std::function<KitScratchKind(const std::string& name)>& kindOf);
