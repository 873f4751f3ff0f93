#include "events/saves/save_cache.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "data/data_notice.h"
#include "events/saves/save_file.h"
#include "platform/files/kit_os.h"

SaveCache saveCache;

namespace {

// Made on first use and never destroyed: the watchdog may take it while the process ends. A plain
// recursive mutex, waited for by polling try_lock where a bound is needed: a timed lock waits in
// pthread_mutex_clocklock, which the thread sanitizer we test with does not see, so every access
// under the lock would look unguarded to it.
std::recursive_mutex& CacheMutex() {
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

// How deep this thread holds the lock: a thread that holds it never waits for the close writer.
thread_local int heldHere = 0;
// Raised while the close writer waits for the lock or holds it; the count of its rounds ended.
std::atomic<bool> closerWaits{false};
std::atomic<unsigned> closerRounds{0};

// Self variables of the running event and of the running common event mean nothing outside it.
bool IsRunningEventSelf(int id) { return id >= 1100000 && id <= 1199999; }
bool IsRunningCommonSelf(int id) { return id >= 1600000 && id <= 1699999; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The part of a path below the game folder (the whole path when it lies elsewhere).
std::string BelowGameFolder(const std::string& path) {
  if (!gameFolder.empty() && path.compare(0, gameFolder.size(), gameFolder) == 0) return path.substr(gameFolder.size());
  return path;
}

// The set a single-value write changes: the file's content when it is sound, else a new game state
// with an empty variable database. Null when the file is damaged or another game's and could not be
// renamed aside: a new set would replace it, so the write is refused (the reader has reported it).
GameStateSet* SetForWrite(int slot, const std::string& name, std::string* pathOut) {
  SaveFileRead(slot, false, false, name, SaveReadFor::Writing);
  const std::string path = SaveFilePath(slot, name);
  const std::string key = SavePathKey(path);
  SaveCache& cache = saveCache;
  if (cache.IsKept(key)) return nullptr;
  if (!cache.IsLoaded(key)) {
    auto fresh = std::make_unique<GameStateSet>();
    fresh->variableDb.types.clear();
    fresh->variableDb.definitions.clear();
    cache.savedSets[key] = std::move(fresh);
    CreatePathFolders(BelowGameFolder(path), gameFolder);
    // The empty file is created at once, so that a game learns in this frame, not at the silent
    // flush, that the save cannot be written. It goes through the same replace-whole write as every
    // save: a reader sees no file or an empty one, never a half-written one. Not fsynced: the flush
    // writes the bytes durably, and a placeholder lost to a power cut loses nothing.
    if (!KitFileWriteEmpty(path))
      DataErrorReport(false, MessageTranslate("エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                      SaveShownPath(slot, name), DataErrorLocation());
  }
  *pathOut = path;
  GameStateSet& set = cache.SetFor(key);
  set.BuildParts();
  return &set;
}

void MarkWritten(const std::string& path) {
  SaveCache& cache = saveCache;
  const std::string key = SavePathKey(path);
  cache.MarkDirty(path);
  cache.loadedFiles[key] = true;
  cache.missingFiles[key] = false;
}

}  // namespace

// Decision: "\" and "/" name the same folder, as they do for the game's own file names.
std::string SavePathKey(const std::string& path) {
  std::string key = Lower(path);
  for (char& c : key)
    if (c == '\\') c = '/';
  return key;
}

GameStateSet& SaveCache::SetFor(const std::string& key) {
  std::unique_ptr<GameStateSet>& set = savedSets[key];
  if (!set) set = std::make_unique<GameStateSet>();
  return *set;
}

bool SaveCache::IsLoaded(const std::string& key) const {
  auto it = loadedFiles.find(key);
  return it != loadedFiles.end() && it->second;
}

bool SaveCache::IsMissing(const std::string& key) const {
  auto it = missingFiles.find(key);
  return it != missingFiles.end() && it->second;
}

bool SaveCache::IsKept(const std::string& key) const {
  auto it = keptFiles.find(key);
  return it != keptFiles.end() && it->second;
}

// Decision: a later write of the same frame under another letter case joins the first one's mark and
// leaves its spelling. The first write that marked a missing file created it at once under that
// spelling (SetForWrite), and a file that exists is replaced under its real spelling whatever spelling
// the flush names (KitFileWriteAtomic), so the spelling counts only when the file has gone from the
// disk before the flush; it is then created again as the game first spelled it.
void SaveCache::MarkDirty(const std::string& path) {
  SaveCacheLock lock;
  // The title is taken with the first mark only: it changes only at the title point, which drops
  // every mark, and a long title is not copied again by every write of a frame.
  SaveLiveValuesTake(&markedWith, changedFiles.empty());
  changedFiles.try_emplace(SavePathKey(path), path);
}

void SaveCache::Clear() {
  SaveCacheLock lock;
  savedSets.clear();
  loadedFiles.clear();
  missingFiles.clear();
}

bool SaveCache::FlushDirty() {
  SaveCacheLock lock;
  // The marks are taken first: a report raised by a write may ask for a flush of its own.
  std::map<std::string, std::string> changed;
  changed.swap(changedFiles);
  for (const auto& [key, path] : changed) SaveFileWrite(false, path);
  return true;
}

bool SaveCache::Forget(const std::string& name) {
  SaveCacheLock lock;
  const std::string key = SavePathKey(gameFolder + SaveNormalName(name));
  bool had = false;
  if (loadedFiles.count(key) != 0) {
    had = true;
    auto it = savedSets.find(key);
    if (it != savedSets.end() && it->second) it->second->system.loadResult = 0;
  }
  missingFiles[key] = true;
  loadedFiles[key] = false;
  keptFiles.erase(key);
  changedFiles.erase(key);
  return had;
}

int SaveFileGetNumber(int slot, int id, const std::string& name) {
  SaveCacheLock lock;
  if (slot < 0 || IsRunningEventSelf(id) || IsRunningCommonSelf(id)) return 0;
  if (!SaveFileRead(slot, false, false, name)) return 0;
  GameStateSet& set = saveCache.SetFor(SavePathKey(SaveFilePath(slot, name)));
  set.Link();
  return set.variables.GetNumber(id, &set.variableDb);
}

std::string SaveFileGetString(int slot, int id, const std::string& name) {
  SaveCacheLock lock;
  if (slot < 0) return MessageTranslate("ERROR -1番目以下のデータを読みに行っています");
  if (IsRunningCommonSelf(id)) return std::string();
  if (!SaveFileRead(slot, false, false, name)) return std::string();
  GameStateSet& set = saveCache.SetFor(SavePathKey(SaveFilePath(slot, name)));
  set.Link();
  return set.variables.GetString(id, &set.variableDb);
}

void SaveFileSetNumber(int slot, int id, int value, const std::string& name) {
  SaveCacheLock lock;
  if (slot < 0 || IsRunningEventSelf(id) || IsRunningCommonSelf(id)) return;
  std::string path;
  GameStateSet* set = SetForWrite(slot, name, &path);
  if (!set) return;
  set->Link();
  set->variables.SetNumber(id, value, &set->variableDb);
  MarkWritten(path);
}

void SaveFileSetString(int slot, int id, const std::string& text, const std::string& name) {
  SaveCacheLock lock;
  if (slot < 0 || IsRunningCommonSelf(id)) return;
  std::string path;
  GameStateSet* set = SetForWrite(slot, name, &path);
  if (!set) return;
  set->Link();
  set->variables.SetString(id, &set->variableDb, text);
  MarkWritten(path);
}

SaveCacheLock::SaveCacheLock() {
  // The writer, once it has the lock, writes and ends the process or lowers its flag within the
  // time its writes take: this wait is bounded by them. One round of the writer goes first, not every
  // round of a writer called again and again.
  if (heldHere == 0 && closerWaits.load()) {
    const unsigned round = closerRounds.load();
    while (closerWaits.load() && closerRounds.load() == round) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CacheMutex().lock();
  ++heldHere;
}

SaveCacheLock::~SaveCacheLock() {
  --heldHere;
  CacheMutex().unlock();
}

void SaveCacheReset() {
  SaveCacheLock lock;
  saveCache = SaveCache();
}

bool SaveCacheWriteAtClose(std::chrono::milliseconds bound, std::chrono::milliseconds playerWaitGrace) {
  using Clock = std::chrono::steady_clock;
  std::recursive_mutex& mutex = CacheMutex();
  struct Waiting {
    Waiting() { closerWaits.store(true); }
    ~Waiting() {
      closerRounds.fetch_add(1);
      closerWaits.store(false);
    }
  } waiting;
  const Clock::time_point deadline = Clock::now() + bound;
  // Decision: the writer gives up behind a report only once the report has waited for the player
  // for a while since the writer first saw it. A report that sees the close leaves its wait within a
  // frame and the main thread's save work goes on to its end; only a wait that outlasts that is one
  // for the player. Its time in waits for a key counts, not the time since the writer saw it: a
  // present inside the wait may stall for seconds (a busy X server), and the report sees the close
  // right after it.
  std::optional<ErrorReportWaitTime> firstSeen;
  while (!mutex.try_lock()) {
    if (Clock::now() >= deadline) return false;
    const ErrorReportWaitTime report = ErrorReportPlayerWaitTime();
    if (report.report == 0) {
      firstSeen.reset();
    } else if (!firstSeen || firstSeen->report != report.report) {
      firstSeen = report;
    } else if (report.forKey - firstSeen->forKey >= playerWaitGrace) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ++heldHere;
  struct Held {
    std::recursive_mutex& mutex;
    ~Held() {
      --heldHere;
      mutex.unlock();
    }
  } held{mutex};
  if (saveCache.changedFiles.empty()) return true;
  // The stream is free while the lock is held; it writes the values taken on the main thread, which
  // may be changing the live ones meanwhile.
  struct Live {
    Live() { saveStream.live = &saveCache.markedWith; }
    ~Live() { saveStream.live = nullptr; }
  } live;
  saveCache.FlushDirty();
  return true;
}
