#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "data/save_stream.h"
#include "events/saves/game_state_set.h"

// The lower-case key of a path.
std::string SavePathKey(const std::string& path);

// The game-state sets of the save files the game has touched, by path, with what is known of each
// file, and the files changed by single-value writes that wait for the end of the frame.
// Keys are the full path (gameFolder + file name) with every byte lower-cased (SavePathKey), the
// changed marks' too, so that two spellings of one file are one set, one mark and one write. A mark
// holds the path as spelled, the spelling a file missing at the flush is created under.
class SaveCache {
 public:
  std::map<std::string, std::unique_ptr<GameStateSet>> savedSets;
  std::map<std::string, bool> loadedFiles;   // the set holds the file's content
  std::map<std::string, bool> missingFiles;  // the file was looked for and not found (or forgotten)
  std::string lastPath;
  std::map<std::string, std::string> changedFiles;  // key -> path as spelled, while a single-value write waits
  // Files the reader found damaged or of another game and could not rename aside: they still stand
  // under their name and no write may replace them. Reads answer "no save" without looking again;
  // a write looks again (a name may have been freed). Kept through Clear: it describes the disk, not
  // a cached set.
  std::map<std::string, bool> keptFiles;
  // The running game's values that the sets marked changed are to be written with (SaveLiveValues),
  // taken when a file was marked: the close writer, below, writes them, never the live ones.
  SaveLiveValues markedWith;

  // The set of a key, created fresh when there is none.
  GameStateSet& SetFor(const std::string& key);
  bool IsLoaded(const std::string& key) const;
  bool IsMissing(const std::string& key) const;
  bool IsKept(const std::string& key) const;

  // Drops every set and mark but the changed and kept marks.
  void Clear();
  // A file already marked keeps the spelling of the write that marked it first; see save_cache.cpp.
  void MarkDirty(const std::string& path);
  void ClearDirty(const std::string& path) { changedFiles.erase(SavePathKey(path)); }
  // Writes every changed file once (no reports) and drops the changed marks. Always true.
  bool FlushDirty();
  // Forgets a deleted file (name relative to the game folder, no slot formatting): true when the
  // cache had read or built it. A pending write of the file, in any letter case, is dropped, and so is
  // a kept mark (the file is gone).
  bool Forget(const std::string& name);
};

extern SaveCache saveCache;

// The save cache and its sets belong to the main thread, with one exception: the close writer. When
// a close comes during a frame that outlasts the exit watchdog's grace (a command that runs for
// seconds), the frame's own flush never comes, so the watchdog's thread writes the files marked
// changed (SaveCacheWriteAtClose) before it ends the process. So every read or change of the cache
// and its sets, and every use of saveStream, holds this lock: the writer never sees a set half changed
// nor a map being changed, and a write the main thread has begun is finished, its mark cleared,
// before the writer looks. Held by the save functions themselves (the reads, the writes, the encoding
// and decoding, the flush, the reset, a delete of a save file with its forgetting); it may be taken
// again on the thread that holds it (a report raised inside a save flushes the saves).
//
// While the close writer waits for the lock, a thread that does not hold it yet waits before it takes
// it, so that a game doing save after save cannot keep the writer out; the writer ends the process
// right after its writes, or lets the others go on when it gives up.
class SaveCacheLock {
 public:
  SaveCacheLock();
  ~SaveCacheLock();
  SaveCacheLock(const SaveCacheLock&) = delete;
  SaveCacheLock& operator=(const SaveCacheLock&) = delete;
};

// The title point's fresh cache: every cached set and pending mark belongs to the play that ends.
void SaveCacheReset();

// The close writer: waits for the lock, then writes every file marked changed, whole, as the frame's
// flush would (each through the replace-whole write, no report), with the values the main thread took
// when it marked them; it reads nothing of the running game. The main thread holds the lock while it
// reads or writes a save, which ends by itself however long it takes (a save of hundreds of megabytes
// decodes for seconds), so the writer waits for it, up to `bound`; but a report raised inside a save
// may wait for the player, who may never answer: once a report has waited for the player's key for
// longer than `playerWaitGrace` (its presents, which end by themselves, not counted), the writer gives
// up. False when it gave up: nothing is written then. For the exit
// watchdog's thread; it never runs a game command.
bool SaveCacheWriteAtClose(std::chrono::milliseconds bound,
                           std::chrono::milliseconds playerWaitGrace = std::chrono::seconds(1));

// Single values of a save without loading it (slot and name as for the save files; id a
// variable-call id). Reads of a missing or damaged save give 0 or "".
int SaveFileGetNumber(int slot, int id, const std::string& name);
std::string SaveFileGetString(int slot, int id, const std::string& name);
// Writes land in the cached set and reach the file at the next FlushDirty. A write into a file that is
// damaged or another game's and cannot be renamed aside is refused and reported: that file is kept.
void SaveFileSetNumber(int slot, int id, int value, const std::string& name);
void SaveFileSetString(int slot, int id, const std::string& text, const std::string& name);
