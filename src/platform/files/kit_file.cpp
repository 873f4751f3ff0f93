#include "platform/files/kit_file.h"
#include "platform/text/kit_text_util.h"

#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/files/kit_archive.h"

void (*kitOwnChangeHook)(const std::vector<KitOwnNameChange>& changes) = nullptr;
void (*kitOwnChangeLandedHook)(const std::vector<KitOwnNameChange>& changes, bool ok) = nullptr;
void (*kitLookHook)(const std::string& path) = nullptr;
void (*kitAnswerUseHook)(const std::string& real) = nullptr;

namespace {

// Guards every table below, and only them: it is never held across a call that may wait on the disk
// (a stat, a folder read, an open, a read, a rename). Such calls run through Unlocked, so that a
// thread whose disk stalls (a slow or network file system, a large folder) never holds up another
// thread's lookups, and above all not the game's frames. Functions that take a Lock& may release it
// that way; a pointer or iterator into the tables found before such a call is not used after it.
std::mutex layerMutex;
using Lock = std::unique_lock<std::mutex>;

template <class F>
auto Unlocked(Lock& lock, F&& f) {
  struct Relock {
    Lock& lock;
    ~Relock() { lock.lock(); }
  };
  lock.unlock();
  Relock relock{lock};
  return f();
}

// This process's own changes (KitFileOwnChange), in every folder: the clock moves when one begins and
// again when it ends, and ownChangesUnderWay counts those begun and not yet ended.
uint64_t ownChangeClock = 0;
int ownChangesUnderWay = 0;

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// What this process's own changes touch, by lower-case real path ("" is the root): the names inside
// a folder (the folder of a creation, a removal, a rename) and a path itself (the name created,
// removed or renamed, which moves or removes everything below it). Each side counts the changes under
// way and holds the clock at the last one's beginning or end. Lower case, so that every spelling of
// one path meets the same entry: two twins that differ only in case share it, which only makes a
// lookup of one of them keep less while the other changes.
struct Touched {
  int namesUnderWay = 0;
  uint64_t namesMoved = 0;
  int selfUnderWay = 0;
  uint64_t selfMoved = 0;
};
std::unordered_map<std::string, Touched, StringHash, std::equal_to<>> touched;
size_t touchedAfterLastPrune = 0;

// The clock at the start of every lookup under way (Look), with how many started then: an entry of
// touched that moved no later than the oldest of them, with nothing under way, no longer changes any
// lookup's answer and is dropped (PruneTouched), so the table holds what is recent, not every path
// the process ever changed.
std::map<uint64_t, int> lookStarts;

// Calls f with folder and every folder above it, deepest first, as lower-case keys of touched.
template <class F>
void ForFolderAndAbove(std::string_view lowerFolder, F&& f) {
  for (;;) {
    f(lowerFolder);
    if (lowerFolder.empty()) return;
    const size_t slash = lowerFolder.find_last_of('/');
    lowerFolder = lowerFolder.substr(0, slash == std::string_view::npos ? 0 : slash);
  }
}

// Whether an own change that could touch what a lookup learned about folder (its names, or the
// folder's path: the folder or one above it renamed, removed or made) was under way, or began or
// ended after the clock stood at since. Only such a change can make that knowledge wrong; changes of
// other folders cost the lookup nothing.
//
// Decision: a folder reached by two paths (a symbolic link) counts as two folders here. A change
// made through one path does not stop a lookup through the other from keeping what it read; that
// lookup sees the change as it sees another program's, by the folder's modification time (checked at
// every lookup outside the game folder; inside it, the game's trusted listings answer as
// KitFileSetGameFolder says).
bool FolderMoved(std::string_view lowerFolder, uint64_t since, bool countUnderWay) {
  if (touched.empty()) return false;
  bool moved = false;
  auto names = touched.find(lowerFolder);
  if (names != touched.end()) {
    moved = names->second.namesMoved > since || (countUnderWay && names->second.namesUnderWay > 0);
  }
  ForFolderAndAbove(lowerFolder, [&](std::string_view path) {
    if (moved) return;
    auto it = touched.find(path);
    if (it != touched.end()) moved = it->second.selfMoved > since || (countUnderWay && it->second.selfUnderWay > 0);
  });
  return moved;
}

// How many own changes that could touch folder are under way (one that touches it twice counts twice).
int ChangesUnderWay(std::string_view lowerFolder) {
  int n = 0;
  auto names = touched.find(lowerFolder);
  if (names != touched.end()) n += names->second.namesUnderWay;
  ForFolderAndAbove(lowerFolder, [&](std::string_view path) {
    auto it = touched.find(path);
    if (it != touched.end()) n += it->second.selfUnderWay;
  });
  return n;
}

// Drops the entries of touched that no lookup under way, nor any later one, can meet. Runs when the
// table has doubled since the last time, so its cost is linear in the changes made.
void PruneTouched() {
  if (touched.size() < 2 * touchedAfterLastPrune + 256) return;
  // The oldest start of a lookup under way (an entry of count 0 is the newest one, kept for reuse).
  uint64_t oldest = ownChangeClock;
  for (const auto& [clock, running] : lookStarts) {
    if (running > 0) {
      oldest = clock;
      break;
    }
  }
  for (auto it = touched.begin(); it != touched.end();) {
    const Touched& t = it->second;
    const bool idle = t.namesUnderWay == 0 && t.selfUnderWay == 0 && t.namesMoved <= oldest && t.selfMoved <= oldest;
    it = idle ? touched.erase(it) : std::next(it);
  }
  touchedAfterLastPrune = touched.size();
}

// One lookup (a file's location, a path's resolution, a search) with the layer's lock, which it
// releases for each look at the disk.
//
// The rule every cache of the layer keeps (folder listings, found paths, mounted and failed archives):
// what a lookup learned about a folder is stored only when no own change that could touch that folder
// (FolderMoved) was under way when the lookup began or began or ended since (Quiet). A look that
// overlapped such a change may have seen the disk before it, after it or, across several looks,
// partly both; such a lookup answers from what it saw, held to the disk before or after the change by
// the checks of FindInFolder, by the step WalkPath takes again and by the further walks of a miss
// (kWalksOfAMiss), and keeps nothing of that folder. So no cache holds a state that an own change had
// already left when the cache was written, and the change's end, which brings the caches up to date,
// never meets a store that predates it. Own changes of other folders neither stop a lookup from
// keeping what it learned nor make it check or walk again. The changes themselves keep their own
// cached state up to date as KitFileOwnChange says. What each cache checks:
// - a folder's listing read by a lookup (FolderListing, also the readings of the twin and recent-step
//   checks): Quiet(that folder);
// - a listing an own change brings up to date in place (KitFileOwnChange): no other own change of
//   that folder overlapped it, and the listing stood for the folder as the change's look before it
//   found it; a listing it drops or forgets is read again;
// - the listing of a folder an own change made (known empty): no other own change ran beside it;
// - found paths (Locate): Quiet() for every folder the lookup read, and they are emptied at every
//   own change's end;
// - mounted archives and failed mounts (Mount): Quiet(the archive's folder), besides the archive
//   file's time and size;
// - preloaded archives are no cache: the caller's own load of the file, kept until released.
struct Look {
  Lock lock{layerMutex};
  uint64_t clockAtStart = ownChangeClock;  // read under the lock above
  bool quietAtStart = ownChangesUnderWay == 0;
  // The folders this lookup read since its start: the first readCount of this thread's readFolders
  // (lower case). A thread runs one lookup at a time (it holds the layer's lock), and the strings are
  // kept from lookup to lookup, so that writing them down costs a lookup no allocation.
  static thread_local std::vector<std::string> readFolders;
  size_t readCount = 0;

  Look() { Enter(); }
  ~Look() { Leave(); }
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;

  // No own change at all began or ended since the start, none under way then: nothing can be wrong.
  bool AllQuiet() const { return quietAtStart && ownChangeClock == clockAtStart; }
  bool Quiet(const std::string& folder) const {
    return AllQuiet() || !FolderMoved(KitAsciiLower(folder), clockAtStart, true);
  }
  // Quiet for every folder the lookup read.
  bool Quiet() const {
    if (AllQuiet()) return true;
    return std::none_of(readFolders.begin(), readFolders.begin() + readCount,
                        [&](const std::string& f) { return FolderMoved(f, clockAtStart, true); });
  }
  // No own change that could touch a folder the lookup read began or ended since the start (one may
  // have been under way throughout).
  bool Stood() const {
    if (ownChangeClock == clockAtStart) return true;
    return std::none_of(readFolders.begin(), readFolders.begin() + readCount,
                        [&](const std::string& f) { return FolderMoved(f, clockAtStart, false); });
  }
  // How many own changes that could touch the folders the lookup read are under way.
  int UnderWay() const {
    if (ownChangesUnderWay == 0) return 0;
    int n = 0;
    for (size_t i = 0; i < readCount; ++i) n += ChangesUnderWay(readFolders[i]);
    return n;
  }
  void Read(std::string_view folder) {
    if (readCount == readFolders.size()) readFolders.emplace_back();
    std::string& slot = readFolders[readCount];
    slot.assign(folder);
    for (char& c : slot) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (std::find(readFolders.begin(), readFolders.begin() + readCount, slot) == readFolders.begin() + readCount) ++readCount;
  }
  // Begins anew: for a lookup that starts over and keeps only what it learns from then on.
  void Renew() {
    Leave();
    clockAtStart = ownChangeClock;
    quietAtStart = ownChangesUnderWay == 0;
    readCount = 0;
    Enter();
  }

 private:
  // The entry of the newest clock stays when its count falls to 0, so that the lookups between two
  // changes reuse it rather than make and drop one each; it goes once a newer one is made.
  void Enter() {
    auto [it, made] = lookStarts.try_emplace(clockAtStart, 0);
    ++it->second;
    if (made && it != lookStarts.begin() && std::prev(it)->second == 0) lookStarts.erase(std::prev(it));
  }
  void Leave() {
    auto it = lookStarts.find(clockAtStart);
    if (it != lookStarts.end() && --it->second == 0 && std::next(it) != lookStarts.end()) lookStarts.erase(it);
  }
};

thread_local std::vector<std::string> Look::readFolders;

template <class F>
auto Unlocked(Look& look, F&& f) {
  return Unlocked(look.lock, std::forward<F>(f));
}

// The real names of one lower-case name in a folder: one, or several that differ only in case.
struct Spellings {
  std::string first;               // the answer for a spelling the folder does not hold exactly
  std::vector<std::string> others;  // further names equal to first but for case (rare)
  bool Has(const std::string& name) const {
    return first == name || std::find(others.begin(), others.end(), name) != others.end();
  }
};

struct Listing {
  // The folder's modification time the listing stands for: the one it was read at, or the one after
  // this process's last own change to it (KitFileOwnChange), which the listing then holds.
  timespec mtime{};
  // mtime is the step of an own change: the listing was brought up to date by that change rather
  // than read after it.
  bool ownStep = false;
  // Read within two seconds of the folder's last change: another program's name added in the same
  // step of the coarse modification time would not show in mtime, so a miss reads the folder again.
  bool doubtful = false;
  std::unordered_map<std::string, Spellings> byLower;  // lower-case name -> real names
};
// Real folder path ("" is the root) -> listing. Ordered, so that the listings below a folder are one
// range of keys (those that begin with "<folder>/").
std::map<std::string, Listing> listings;
// For the tests: folders at or below countedFolder read whole for a listing.
uint64_t folderReads = 0;
std::string countedFolder;

// This process's own changes of a folder's names (KitFileOwnChange), by folder key. inFlight counts
// those whose system call may be under way; ended is the clock at the last one's end, so that a
// change knows whether another change of its folder ended while it ran. Kept for every folder ever
// changed (one entry a folder), since a stamp that went away could come back equal.
struct OwnChanges {
  int inFlight = 0;
  uint64_t ended = 0;
};
std::unordered_map<std::string, OwnChanges> ownChanges;

bool OwnChangeUnderWay(const std::string& folder) {
  auto it = ownChanges.find(folder);
  return it != ownChanges.end() && it->second.inFlight > 0;
}

void ListingAdd(Listing& listing, const std::string& name) {
  auto [it, added] = listing.byLower.try_emplace(KitAsciiLower(name), Spellings{name, {}});
  if (!added && !it->second.Has(name)) it->second.others.push_back(name);
}

void ListingRemove(Listing& listing, const std::string& name) {
  auto it = listing.byLower.find(KitAsciiLower(name));
  if (it == listing.byLower.end()) return;
  Spellings& s = it->second;
  if (s.first == name) {
    if (s.others.empty()) {
      listing.byLower.erase(it);
      return;
    }
    s.first = std::move(s.others.back());
    s.others.pop_back();
  } else {
    s.others.erase(std::remove(s.others.begin(), s.others.end(), name), s.others.end());
  }
}

// Drops the listings of folder and of every folder below it.
void ForgetTree(const std::string& folder) {
  listings.erase(folder);
  const std::string below = folder + "/";
  auto it = listings.lower_bound(below);
  while (it != listings.end() && it->first.starts_with(below)) it = listings.erase(it);
}

// The game folder as real path components. Listings at and below it are trusted without a look at
// the disk: the game's files change only by the game's own writes, which bring the listings they
// touch up to date (KitFileOwnChange) or forget them (KitFileCacheForget), and a name a listing lacks
// is looked up again before the answer is "missing". Paths elsewhere check every folder's modification time on each lookup.
std::vector<std::string> gameRootParts;
std::string gameRootReal;

bool archivesEnabled = true;
std::string archiveExtension = ".yarb";
std::string archiveKey;

struct Mounted {
  std::shared_ptr<KitArchive> archive;
  timespec mtime{};
  off_t size = 0;
};
std::unordered_map<std::string, Mounted> mounted;
struct FailedMount {
  timespec mtime{};
  off_t size = 0;
  std::string key;
  std::string error;
};
std::unordered_map<std::string, FailedMount> failedMounts;
std::unordered_map<std::string, std::shared_ptr<const std::vector<unsigned char>>> preloaded;

// An open file. Its own lock serialises the uses of one handle (a read of a loose file waits on the
// disk under it); the layer's lock only guards the table of handles.
struct OpenFile {
  std::mutex mutex;
  bool closed = false;
  FILE* file = nullptr;                        // a loose file
  std::vector<unsigned char> data;             // an archive entry, read and checked at open
  int64_t position = 0;
  int64_t size = 0;
};
std::map<int, std::shared_ptr<OpenFile>> openFiles;
int nextFileHandle = 1;

std::shared_ptr<OpenFile> OpenFileOf(int handle) {
  Lock lock(layerMutex);
  auto it = openFiles.find(handle);
  return it == openFiles.end() ? nullptr : it->second;
}

struct Search {
  std::vector<DxFileFindInfo> results;
  size_t next = 0;
};
std::map<int, Search> searches;
int nextSearchHandle = 0;

thread_local std::string lastError;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The folder of a real path, as listings name it ("" for the root).
std::string FolderOf(const std::string& real) {
  const size_t slash = real.find_last_of('/');
  return slash == std::string::npos ? std::string() : real.substr(0, slash);
}

// The components of a path made absolute from the current folder: "\" read as "/", "." dropped, ".."
// taking away the component before it.
std::vector<std::string> Components(const std::string& path, bool* ok = nullptr) {
  if (ok != nullptr) *ok = true;
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty() || p[0] != '/') {
    char buf[4096];
    if (getcwd(buf, sizeof buf) == nullptr) {  // no current folder: nothing relative resolves
      if (ok != nullptr) *ok = false;
      return {};
    }
    p = std::string(buf) + "/" + p;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    std::string part = p.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t from, size_t to, const char* sep) {
  std::string s;
  for (size_t i = from; i < to; ++i) {
    if (i > from) s += sep;
    s += parts[i];
  }
  return s;
}

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Whether a name another program added in the modification-time step t may still be missing from a
// listing: the step may still be under way (or the clock lags the file system's by a step).
bool StepRecent(const timespec& t) { return Now().tv_sec <= t.tv_sec + 2; }

// What one look at a folder's path found. Taken without the lock.
struct FolderSeen {
  bool isFolder = false;
  timespec mtime{};
};

// Every look at the disk ends here (without the lock), so that a test can hold a lookup right after
// a look, when what it saw may already be out of date.
void Looked(const std::string& path) {
  if (kitLookHook != nullptr) kitLookHook(path);
}

FolderSeen SeeFolder(const std::string& folder) {
  struct stat st{};
  FolderSeen seen;
  if (stat(folder.empty() ? "/" : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    seen.isFolder = true;
    seen.mtime = st.st_mtim;
  }
  Looked(folder);
  return seen;
}

bool PathExists(const std::string& path) {
  struct stat st{};
  const bool exists = lstat(path.c_str(), &st) == 0;
  Looked(path);
  return exists;
}

bool IsRegularFile(const std::string& path, int64_t* size = nullptr) {
  struct stat st{};
  const bool regular = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  Looked(path);
  if (regular && size != nullptr) *size = st.st_size;
  return regular;
}

enum class ListingFor { Lookup, Miss, Reread };

// A listing read by a lookup that may not keep it (Look::Quiet): it answers that lookup only.
thread_local Listing unkeptListing;

// A folder's listing, read again when the folder changed; nullptr when the folder is missing or
// cannot be read. seen is a look at the folder taken by the caller (else one is taken here). A
// folder's modification time moves in coarse steps, so a listing read within two seconds of the last
// change may miss a name added in the same step: such a listing answers found names, but a miss
// reads the folder again.
//
// Decision: a step that is this process's own change (the listing was kept up to date through it,
// KitFileOwnChange) is not doubted on a miss; see KitFileOwnChange for what that leaves uncovered.
// Otherwise each of a run of own changes would make the next miss read the whole folder again, and K
// new files would cost K readings of a folder that grows with them.
//
// While an own change of the folder is under way (its system call runs without the lock), the
// listing as it stood before that change answers, whatever the folder's time says: the change brings
// it up to date when it ends. FindInFolder checks on the disk what such a listing answers. A reading
// is kept only as Look::Quiet allows for the folder.
//
// The returned listing is valid until the lock is next released.
const Listing* FolderListing(const std::string& folder, ListingFor why, Look& look, const FolderSeen* known = nullptr) {
  const std::string real = folder.empty() ? "/" : folder;
  look.Read(folder);
  const FolderSeen seen = known != nullptr ? *known : Unlocked(look, [&] { return SeeFolder(folder); });
  if (!seen.isFolder) {
    ForgetTree(folder);
    return nullptr;
  }
  auto it = listings.find(folder);
  const bool sameStep = it != listings.end() && SameTime(it->second.mtime, seen.mtime);
  if (sameStep && (why == ListingFor::Lookup || (why == ListingFor::Miss && !it->second.doubtful))) return &it->second;
  if (it != listings.end() && why != ListingFor::Reread && OwnChangeUnderWay(folder)) return &it->second;
  const bool keepOwnStep = sameStep && it->second.ownStep;
  Listing l;
  const bool opened = Unlocked(look, [&] {
    DIR* d = opendir(real.c_str());
    const bool open = d != nullptr;
    if (open) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        ListingAdd(l, name);
      }
      closedir(d);
    }
    Looked(folder + "/");
    return open;
  });
  if (!opened) return nullptr;
  if (!countedFolder.empty() && (folder == countedFolder || folder.starts_with(countedFolder + "/"))) ++folderReads;
  l.mtime = seen.mtime;
  l.ownStep = keepOwnStep;
  l.doubtful = !l.ownStep && Now().tv_sec <= seen.mtime.tv_sec + 2;
  if (!look.Quiet(folder)) {
    unkeptListing = std::move(l);
    return &unkeptListing;
  }
  return &(listings[folder] = std::move(l));
}

// The real names of a lower-case name in a listing, the one that answers other spellings first;
// none when the listing lacks it.
std::vector<std::string> SpellingsIn(const Listing& listing, const std::string& lower) {
  auto it = listing.byLower.find(lower);
  if (it == listing.byLower.end()) return {};
  std::vector<std::string> all{it->second.first};
  all.insert(all.end(), it->second.others.begin(), it->second.others.end());
  return all;
}

// The real name of name in the folder as the disk has it now: a reading, kept only as Look::Quiet
// allows.
std::string FindInReading(const std::string& folder, const std::string& name, Look& look) {
  const Listing* now = FolderListing(folder, ListingFor::Reread, look);
  if (now == nullptr) return "";
  const std::vector<std::string> spellings = SpellingsIn(*now, KitAsciiLower(name));
  if (spellings.empty()) return "";
  return std::find(spellings.begin(), spellings.end(), name) != spellings.end() ? name : spellings.front();
}

// FindInFolder while an own change of the folder is under way. The listing is from before the
// change; the disk may already have it. So every answer is checked on the disk: the exact spelling
// where it stands; else a listed spelling that still stands; else, when the change has taken every
// listed spelling away, the folder as the disk has it now (a reading not kept). A name the listing
// lacks is found by its exact spelling only: before the change it was not there.
std::string FindWhileChanging(const std::string& folder, const std::string& name, const Listing& listing, Look& look) {
  const std::string lower = KitAsciiLower(name);
  const std::vector<std::string> listed = SpellingsIn(listing, lower);  // the listing is not used below
  auto exists = [&](const std::string& n) { return Unlocked(look, [&] { return PathExists(folder + "/" + n); }); };
  if (exists(name)) return name;
  if (listed.empty()) return "";
  for (const std::string& other : listed) {
    if (other != name && exists(other)) return other;
  }
  return FindInReading(folder, name, look);
}

// FindInFolder by the folder's listing.
std::string FindByListing(const std::string& folder, const std::string& name, Look& look, const FolderSeen* seen) {
  auto exactExists = [&] { return Unlocked(look, [&] { return PathExists(folder + "/" + name); }); };
  const Listing* listing = FolderListing(folder, ListingFor::Lookup, look, seen);
  // An unreadable folder may still be passable: only the exact name can be found in it.
  if (listing == nullptr) return exactExists() ? name : "";
  if (ownChangesUnderWay > 0 && OwnChangeUnderWay(folder)) return FindWhileChanging(folder, name, *listing, look);
  const std::string lower = KitAsciiLower(name);
  auto it = listing->byLower.find(lower);
  if (it == listing->byLower.end()) {
    listing = FolderListing(folder, ListingFor::Miss, look);
    if (listing == nullptr) return "";
    // An own change of the folder began while the folder was looked at.
    if (ownChangesUnderWay > 0 && OwnChangeUnderWay(folder)) return FindWhileChanging(folder, name, *listing, look);
    it = listing->byLower.find(lower);
    if (it == listing->byLower.end()) {
      // A listing kept through a recent own change: a name another program put in the same step is
      // looked for by its exact spelling, which costs one look and not a reading of the folder.
      if (!listing->ownStep || !StepRecent(listing->mtime) || !exactExists()) return "";
      listing = FolderListing(folder, ListingFor::Reread, look);
      if (listing == nullptr) return "";
      it = listing->byLower.find(lower);
      if (it == listing->byLower.end()) return "";
    }
  }
  if (it->second.Has(name)) return name;
  const std::string other = it->second.first;
  // A listing whose step may still be under way (a recent own change, or read within the step) may
  // hold a name another program has removed since; it is checked before it answers.
  const bool recent = (listing->ownStep || listing->doubtful) && StepRecent(listing->mtime);
  // Of two names that differ only in case, the exact spelling wins.
  if (exactExists()) return name;
  if (!recent || Unlocked(look, [&] { return PathExists(folder + "/" + other); })) return other;
  listing = FolderListing(folder, ListingFor::Reread, look);
  if (listing == nullptr) return "";
  it = listing->byLower.find(lower);
  return it == listing->byLower.end() ? std::string() : it->second.first;
}

// The real name of name inside the real folder, matched without regard to case; "" when there is
// none. seen is a look at the folder taken by the caller, or nullptr. A miss may read the folder
// again and update its listing.
std::string FindInFolder(const std::string& folder, const std::string& name, Look& look,
                         const FolderSeen* seen = nullptr) {
  const std::string found = FindByListing(folder, name, look, seen);
  if (found.empty() || look.Quiet(folder)) return found;
  // An own change that could touch the folder overlapped this lookup: the listing may be a reading taken before a change of the
  // folder that has ended since (one still under way is checked by FindWhileChanging). The answer is
  // checked on the disk; a name gone from there is looked for in the folder as it stands now.
  if (Unlocked(look, [&] { return PathExists(folder + "/" + found); })) return found;
  return FindInReading(folder, name, look);
}

struct Walk {
  std::string real;      // real path of the components resolved
  size_t resolved = 0;   // how many components resolved
  // Archives met on the way: real path, and the index of the first component that lies inside it.
  std::vector<std::pair<std::string, size_t>> archives;
};

// Resolves components one by one. With archives, at each folder also looks for "<component><ext>";
// minInside is how many components must lie inside such an archive for it to count.
//
// A step that misses in a folder the step before found, which is gone now, while own changes overlap
// the walk: a change moved that folder between the two steps (a rename, of its letter case too). The
// step before is taken again, so that the walk goes on through the folder as the disk has it now
// rather than miss a path that stood before the change and after it. Bounded, so that the walk ends
// however busy the other threads are.
constexpr int kStepsTakenAgain = 16;

Walk WalkPath(const std::vector<std::string>& parts, bool withArchives, size_t minInside, Look& look) {
  Walk w;
  int takenAgain = 0;
  for (size_t i = 0; i < parts.size();) {
    const std::string folder = w.real;
    const FolderSeen seen = Unlocked(look, [&] { return SeeFolder(folder); });
    if (withArchives && archivesEnabled && parts.size() - (i + 1) >= minInside) {
      const std::string archiveName = FindInFolder(w.real, parts[i] + archiveExtension, look, &seen);
      if (!archiveName.empty()) {
        const std::string archivePath = w.real + "/" + archiveName;
        if (Unlocked(look, [&] { return IsRegularFile(archivePath); })) w.archives.emplace_back(archivePath, i + 1);
      }
    }
    const std::string real = FindInFolder(w.real, parts[i], look, &seen);
    if (!real.empty()) {
      w.real += "/" + real;
      w.resolved = ++i;
      continue;
    }
    if (i == 0 || takenAgain >= kStepsTakenAgain || look.Quiet(folder) ||
        Unlocked(look, [&] { return SeeFolder(folder).isFolder; }))
      break;
    // The step before, again.
    ++takenAgain;
    w.real.erase(w.real.find_last_of('/'));
    while (!w.archives.empty() && w.archives.back().second == i) w.archives.pop_back();
    w.resolved = --i;
  }
  return w;
}

// The mounted archive at a real path, (re)read when the file or the key changed; nullptr with
// lastError set when it is not a readable archive. The archive's index is read without the lock.
std::shared_ptr<KitArchive> Mount(const std::string& real, Look& look) {
  struct stat st{};
  auto pre = preloaded.find(real);
  const std::shared_ptr<const std::vector<unsigned char>> memory = pre != preloaded.end() ? pre->second : nullptr;
  if (memory == nullptr && Unlocked(look, [&] {
        const int r = stat(real.c_str(), &st);
        Looked(real);
        return r;
      }) != 0) {
    lastError = "archive vanished: " + real;
    return nullptr;
  }
  auto it = mounted.find(real);
  if (it != mounted.end() && it->second.archive->key == archiveKey &&
      (memory != nullptr || (SameTime(it->second.mtime, st.st_mtim) && it->second.size == st.st_size))) {
    return it->second.archive;
  }
  // An archive that failed is not read (nor reported) again until the file or the key changes.
  auto failed = failedMounts.find(real);
  if (failed != failedMounts.end() && failed->second.key == archiveKey && memory == nullptr &&
      SameTime(failed->second.mtime, st.st_mtim) && failed->second.size == st.st_size) {
    lastError = failed->second.error;
    return nullptr;
  }
  auto archive = std::make_shared<KitArchive>();
  std::string error;
  const std::string key = archiveKey;
  if (!Unlocked(look, [&] {
        const bool opened = KitArchiveOpen(real, memory, key, archive.get(), &error);
        Looked(real);
        return opened;
      })) {
    mounted.erase(real);
    lastError = error;
    if (memory == nullptr && look.Quiet(FolderOf(real))) failedMounts[real] = FailedMount{st.st_mtim, st.st_size, key, error};
    Unlocked(look, [&] { return std::fprintf(stderr, "pyrel: %s\n", error.c_str()); });
    return nullptr;
  }
  // Another thread may have switched the key or preloaded the file meanwhile, or an own change may
  // have replaced the file: the archive is still the one asked for, but only one that matches the
  // layer's state now is kept.
  if (look.Quiet(FolderOf(real)) && key == archiveKey && (memory != nullptr) == (preloaded.count(real) != 0)) {
    failedMounts.erase(real);
    mounted[real] = Mounted{archive, st.st_mtim, st.st_size};
  }
  return archive;
}

// The listing of a folder inside the game folder: the cached one as it stands, else read now.
const Listing* TrustedListing(const std::string& folder, Look& look) {
  auto it = listings.find(folder);
  if (it == listings.end()) return FolderListing(folder, ListingFor::Lookup, look);
  look.Read(folder);
  return &it->second;
}

// The real name of name in a listing: the exact spelling when the folder holds it, else the one that
// matches without regard to case; "" when there is none.
std::string NameInListing(const Listing& listing, const std::string& name) {
  auto it = listing.byLower.find(KitAsciiLower(name));
  if (it == listing.byLower.end()) return std::string();
  return it->second.Has(name) ? name : it->second.first;
}

bool UnderGameFolder(const std::vector<std::string>& parts) {
  return !gameRootParts.empty() && parts.size() > gameRootParts.size() &&
         std::equal(gameRootParts.begin(), gameRootParts.end(), parts.begin());
}

struct Located {
  bool found = false;
  bool loose = false;
  std::string real;                          // loose file
  std::shared_ptr<KitArchive> archive;       // archive entry
  const KitArchiveEntry* entry = nullptr;
  int64_t size = 0;
};

// Paths inside the game folder as given, with what they were found as: a loose file (checked on
// the disk at every use) or an entry of a preloaded archive (answered from memory). Emptied with
// the listings, and when archives are switched, keyed, preloaded or released.
std::unordered_map<std::string, Located> foundPaths;
constexpr size_t kFoundLimit = 1 << 16;

// Empties foundPaths in time proportional to what it holds. Every own change empties it, so its
// bucket array, which a plain clear() wipes whole, is dropped too once it is much larger than the
// entries: otherwise each write would pay for the largest the table ever was.
void ForgetFound() {
  if (foundPaths.empty()) return;
  if (foundPaths.size() * 8 < foundPaths.bucket_count()) {
    std::unordered_map<std::string, Located>().swap(foundPaths);
  } else {
    foundPaths.clear();
  }
}

// The key of a path in foundPaths: relative paths are taken with the current folder.
std::string FoundKey(const char* path) {
  if (path[0] == '/' || path[0] == '\\') return path;
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return std::string();
  return std::string(buf) + '\n' + path;
}

bool FoundInArchives(const Walk& w, const std::vector<std::string>& parts, Located* result, Look& look) {
  for (const auto& [archivePath, inside] : w.archives) {
    auto archive = Mount(archivePath, look);
    if (!archive) continue;
    const KitArchiveEntry* e = KitArchiveFind(*archive, Join(parts, inside, parts.size(), "/"));
    if (e == nullptr) continue;
    result->found = true;
    result->archive = archive;
    result->entry = e;
    result->size = static_cast<int64_t>(e->size);
    return true;
  }
  return false;
}

// A file inside the game folder found through the cached listings: the loose file when they know
// it and it is still there, else the entry of an archive on the way (a preloaded archive without
// any look at the disk). False when neither answers: the checked walk then decides.
bool LocateInGameFolder(const std::vector<std::string>& parts, Located* result, Look& look) {
  if (!UnderGameFolder(parts)) return false;
  Walk w;
  w.real = gameRootReal;
  w.resolved = gameRootParts.size();
  for (size_t i = gameRootParts.size(); i < parts.size(); ++i) {
    const Listing* listing = TrustedListing(w.real, look);
    // A listed folder that is gone (an own change may be moving it): the checked walk decides, and
    // not an archive on the way, which the folder's files would win over.
    if (listing == nullptr) return false;
    const bool archiveHere = archivesEnabled && i + 1 < parts.size();
    const std::string archiveName = archiveHere ? NameInListing(*listing, parts[i] + archiveExtension) : std::string();
    const std::string real = NameInListing(*listing, parts[i]);
    // The listing is not used below: the looks at the disk release the lock.
    if (!archiveName.empty()) {
      const std::string archivePath = w.real + "/" + archiveName;
      if (preloaded.count(archivePath) != 0 || Unlocked(look, [&] { return IsRegularFile(archivePath); })) {
        w.archives.emplace_back(archivePath, i + 1);
      }
    }
    if (real.empty()) break;
    w.real += "/" + real;
    w.resolved = i + 1;
  }
  if (w.resolved == parts.size()) {
    // A file that vanished or turned into a folder since it was listed goes to the checked walk.
    int64_t size = 0;
    const std::string real = w.real;
    if (!Unlocked(look, [&] { return IsRegularFile(real, &size); })) return false;
    result->found = result->loose = true;
    result->real = w.real;
    result->size = size;
    return true;
  }
  return FoundInArchives(w, parts, result, look);
}

// A walk checks each step on the disk, but an own change that lands between two steps (after one
// step found a name, before the next looks into it) may cut it short on a path that stood before the
// change and after it. So a miss that own changes overlapped is walked again, until a walk missed
// with no own change landing during it: each change under way lands once, so once more walks in a
// row than changes under way saw no change begin or end, one of them saw no landing at all. Bounded,
// so that a lookup ends however busy the other threads are.
constexpr int kWalksOfAMiss = 8;

// Whether a walk that missed while own changes overlapped it is walked again (see kWalksOfAMiss).
// standing counts the walks in a row during which no own change began or ended.
bool WalkAgain(Look& look, int walks, int* standing) {
  if (walks >= kWalksOfAMiss || look.Quiet()) return false;
  *standing = look.Stood() ? *standing + 1 : 0;
  if (*standing > look.UnderWay()) return false;
  look.Renew();
  return true;
}

// Where a path's file is, found by the walks (no found path answers). A walk that overlaps an own
// change may see one folder before it and the next after it: a path the change moves (a folder renamed
// on the way) can then seem missing although it stood before the change and after it. inGameFolder
// tells whether the game folder's listings answered.
Located LocateByWalk(const char* path, const std::vector<std::string>& parts, Look& look, bool* inGameFolder) {
  Located result;
  *inGameFolder = LocateInGameFolder(parts, &result, look);
  if (*inGameFolder) return result;
  Walk w = WalkPath(parts, true, 1, look);
  if (w.resolved == parts.size()) {
    int64_t size = 0;
    const std::string real = w.real;
    if (Unlocked(look, [&] { return IsRegularFile(real, &size); })) {
      result.found = result.loose = true;
      result.real = w.real;
      result.size = size;
      return result;
    }
  }
  lastError = std::string("file not found: ") + path;
  FoundInArchives(w, parts, &result, look);
  return result;
}

// Where a path's file is, found by look (with its lock, which it releases for every look at the disk).
Located Locate(const char* path, Look& look) {
  if (path == nullptr || *path == '\0') {
    lastError = "empty path";
    return Located();
  }
  const std::string key = gameRootParts.empty() ? std::string() : FoundKey(path);
  if (key.empty()) {
    // Not cached.
  } else if (auto it = foundPaths.find(key); it != foundPaths.end()) {
    if (!it->second.loose) return it->second;
    Located cached = it->second;
    look.Read(std::string_view(cached.real).substr(0, cached.real.find_last_of('/')));
    const bool still = Unlocked(look, [&] { return IsRegularFile(cached.real, &cached.size); });
    if (still) return cached;
    it = foundPaths.find(key);
    if (it != foundPaths.end() && it->second.real == cached.real) foundPaths.erase(it);
  }
  const std::vector<std::string> parts = Components(path);
  if (parts.empty()) {
    lastError = std::string("not a file: ") + path;
    return Located();
  }
  bool inGameFolder = false;
  Located result = LocateByWalk(path, parts, look, &inGameFolder);
  for (int walks = 1, standing = 0; !result.found && WalkAgain(look, walks, &standing); ++walks) {
    result = LocateByWalk(path, parts, look, &inGameFolder);
  }
  if (inGameFolder && look.Quiet() && !key.empty() && (result.loose || result.archive->memory)) {
    if (foundPaths.size() >= kFoundLimit) ForgetFound();
    foundPaths[key] = result;
  }
  return result;
}

// The real path of a game path under the lock (which it may release).
std::string Resolve(const std::string& path, Look& look) {
  bool ok = true;
  std::vector<std::string> parts = Components(path, &ok);
  if (!ok) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
  }
  Walk w = WalkPath(parts, false, 0, look);
  for (int walks = 1, standing = 0; w.resolved < parts.size() && WalkAgain(look, walks, &standing); ++walks) {
    w = WalkPath(parts, false, 0, look);
  }
  std::string real = w.real;
  for (size_t i = w.resolved; i < parts.size(); ++i) real += "/" + parts[i];
  return real.empty() ? "/" : real;
}

}  // namespace

namespace {

// Right before the system call that uses a lookup's answer, without the lock.
void AnswerUsed(const std::string& real) {
  if (kitAnswerUseHook != nullptr) kitAnswerUseHook(real);
}

// A lookup's answer is used by a system call after the lookup has ended (an open, a folder's
// reading, a look at the path), so an own change of another thread may land in between and leave
// the answer pointing at a name that is gone. A use that misses while an own change that could touch
// a folder the lookup read was under way, or began or ended since the lookup began, is therefore
// tried again with a new lookup: at most this many uses in all, so that a call ends however busy the
// other threads are. A use that misses with no such change answers "missing" at once.
constexpr int kUsesOfAnAnswer = 8;

// Forgets a mounted archive whose entry could not be read while own changes overlapped the lookup:
// the file may have been replaced under an index that no longer matches it.
void ForgetMount(const std::shared_ptr<KitArchive>& archive) {
  for (auto it = mounted.begin(); it != mounted.end(); ++it) {
    if (it->second.archive == archive && preloaded.count(it->first) == 0) {
      mounted.erase(it);
      return;
    }
  }
}

}  // namespace

int DxFileOpen(const char* path, int /*mode*/) {
  auto f = std::make_shared<OpenFile>();
  Look look;
  for (int uses = 1;; ++uses) {
    const Located at = Locate(path, look);
    if (!at.found) return 0;
    const bool again = uses < kUsesOfAnAnswer;
    if (at.loose) {
      // The size is the opened file's: the name may have been replaced whole since the lookup.
      const std::string real = at.real;
      FILE* file = Unlocked(look, [&]() -> FILE* {
        AnswerUsed(real);
        FILE* opened = std::fopen(real.c_str(), "rb");
        struct stat st{};
        if (opened != nullptr && (fstat(fileno(opened), &st) != 0 || !S_ISREG(st.st_mode))) {
          std::fclose(opened);
          return nullptr;
        }
        if (opened != nullptr) f->size = static_cast<int64_t>(st.st_size);
        return opened;
      });
      if (file != nullptr) {
        f->file = file;
        break;
      }
      if (again && !look.Quiet()) {
        look.Renew();
        continue;
      }
      lastError = std::string("cannot read: ") + path;
      return 0;
    }
    std::string error;
    const bool read = Unlocked(look, [&] {
      AnswerUsed(at.archive->path);
      return KitArchiveEntryRead(*at.archive, *at.entry, &f->data, &error);
    });
    if (read) {
      f->size = at.size;
      break;
    }
    if (again && !look.Quiet()) {
      ForgetMount(at.archive);
      look.Renew();
      continue;
    }
    lastError = error;
    Unlocked(look, [&] { return std::fprintf(stderr, "pyrel: %s\n", error.c_str()); });
    return 0;
  }
  lastError.clear();
  int handle = nextFileHandle++;
  if (nextFileHandle <= 0) nextFileHandle = 1;
  openFiles[handle] = std::move(f);
  return handle;
}

int64_t DxFileGetSize(const char* path) {
  Look look;
  const Located at = Locate(path, look);
  return at.found ? at.size : -1;
}

int64_t DxFileRead(void* buffer, int64_t size, int handle) {
  const std::shared_ptr<OpenFile> file = OpenFileOf(handle);
  if (file == nullptr || size < 0 || (buffer == nullptr && size > 0)) return -1;
  std::lock_guard<std::mutex> own(file->mutex);
  OpenFile& f = *file;
  if (f.closed) return -1;
  if (f.file != nullptr) {
    size_t n = std::fread(buffer, 1, static_cast<size_t>(size), f.file);
    if (n < static_cast<size_t>(size) && std::ferror(f.file)) return -1;
    f.position += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }
  int64_t n = std::min<int64_t>(size, f.size - f.position);
  if (n <= 0) return 0;
  std::memcpy(buffer, f.data.data() + f.position, static_cast<size_t>(n));
  f.position += n;
  return n;
}

int DxFileClose(int handle) {
  std::shared_ptr<OpenFile> file;
  {
    Lock lock(layerMutex);
    auto it = openFiles.find(handle);
    if (it == openFiles.end()) return -1;
    file = std::move(it->second);
    openFiles.erase(it);
  }
  std::lock_guard<std::mutex> own(file->mutex);
  if (file->file != nullptr) std::fclose(file->file);
  file->file = nullptr;
  file->closed = true;
  return 0;
}

int DxFileSeek(int handle, int64_t offset, int origin) {
  const std::shared_ptr<OpenFile> file = OpenFileOf(handle);
  if (file == nullptr) return -1;
  std::lock_guard<std::mutex> own(file->mutex);
  OpenFile& f = *file;
  if (f.closed) return -1;
  int64_t base = origin == 0 ? 0 : origin == 1 ? f.position : f.size;
  if (origin < 0 || origin > 2 || (offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset))
    return -1;
  int64_t target = base + offset;
  if (target < 0 || target > f.size) return -1;
  if (f.file != nullptr && fseeko(f.file, static_cast<off_t>(target), SEEK_SET) != 0) return -1;
  f.position = target;
  return 0;
}

int64_t DxFileTell(int handle) {
  const std::shared_ptr<OpenFile> file = OpenFileOf(handle);
  if (file == nullptr) return -1;
  std::lock_guard<std::mutex> own(file->mutex);
  return file->closed ? -1 : file->position;
}

int DxFileFindFirst(const char* pattern, DxFileFindInfo* info) {
  if (pattern == nullptr || *pattern == '\0') return -1;
  std::vector<std::string> parts = Components(pattern);
  if (parts.empty()) return -1;
  const std::string namePattern = parts.back();
  std::vector<std::string> folderParts(parts.begin(), parts.end() - 1);
  Search search;
  std::unordered_map<std::string, bool> seen;
  auto add = [&](const std::string& name, bool isFolder, int64_t size) {
    if (!KitWildcardMatch(namePattern, name)) return;
    if (!seen.emplace(KitAsciiLower(name), true).second) return;
    search.results.push_back(DxFileFindInfo{name, isFolder ? 1 : 0, isFolder ? 0 : size});
  };
  Look look;
  Walk w;
  // The folder is read whole without the lock: it may be large.
  std::vector<std::pair<std::string, struct stat>> entries;
  for (int uses = 1;; ++uses) {
    w = WalkPath(folderParts, true, 0, look);
    for (int walks = 1, standing = 0; w.resolved < folderParts.size() && WalkAgain(look, walks, &standing); ++walks) {
      w = WalkPath(folderParts, true, 0, look);
    }
    if (w.resolved < folderParts.size()) break;
    entries.clear();
    look.Read(w.real);
    const std::string folder = w.real.empty() ? "/" : w.real;
    const bool read = Unlocked(look, [&] {
      AnswerUsed(folder);
      DIR* d = opendir(folder.c_str());
      if (d == nullptr) return false;
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Taken through the open folder, so that a rename of the folder meanwhile loses no entry.
        struct stat st{};
        if (fstatat(dirfd(d), name.c_str(), &st, 0) != 0) continue;
        entries.emplace_back(name, st);
      }
      closedir(d);
      return true;
    });
    if (read || uses >= kUsesOfAnAnswer || look.Quiet()) break;
    look.Renew();
  }
  const std::string extension = archiveExtension;
  const bool withArchives = archivesEnabled;
  for (const auto& [name, st] : entries) add(name, S_ISDIR(st.st_mode), st.st_size);
  // An archive also shows as the folder it stands for.
  if (withArchives) {
    for (const auto& [name, st] : entries) {
      if (S_ISREG(st.st_mode) && name.size() > extension.size() &&
          KitAsciiLower(name.substr(name.size() - extension.size())) == KitAsciiLower(extension)) {
        add(name.substr(0, name.size() - extension.size()), true, 0);
      }
    }
  }
  for (const auto& [archivePath, inside] : w.archives) {
    auto archive = Mount(archivePath, look);
    if (!archive) continue;
    auto it = archive->children.find(KitAsciiLower(Join(folderParts, inside, folderParts.size(), "/")));
    if (it == archive->children.end()) continue;
    std::string prefix = Join(folderParts, inside, folderParts.size(), "/");
    for (const auto& child : it->second) {
      if (!child.empty() && child.back() == '/') {
        add(child.substr(0, child.size() - 1), true, 0);
      } else {
        const KitArchiveEntry* e = KitArchiveFind(*archive, prefix.empty() ? child : prefix + "/" + child);
        add(child, false, e != nullptr ? static_cast<int64_t>(e->size) : 0);
      }
    }
  }
  if (search.results.empty()) return -1;
  if (info != nullptr) *info = search.results[0];
  search.next = 1;
  int handle = nextSearchHandle++;
  if (nextSearchHandle < 0) nextSearchHandle = 0;
  searches[handle] = std::move(search);
  return handle;
}

int DxFileFindNext(int handle, DxFileFindInfo* info) {
  Lock lock(layerMutex);
  auto it = searches.find(handle);
  if (it == searches.end() || it->second.next >= it->second.results.size()) return -1;
  if (info != nullptr) *info = it->second.results[it->second.next];
  ++it->second.next;
  return 0;
}

int DxFileFindClose(int handle) {
  Lock lock(layerMutex);
  return searches.erase(handle) > 0 ? 0 : -1;
}

void DxArchiveSetEnabled(int enabled) {
  Lock lock(layerMutex);
  ForgetFound();
  archivesEnabled = enabled != 0;
}

void DxArchiveSetExtension(const char* extension) {
  Lock lock(layerMutex);
  ForgetFound();
  std::string e = extension != nullptr ? extension : "";
  if (!e.empty() && e[0] != '.') e = "." + e;
  archiveExtension = e.empty() ? ".yarb" : e;
}

void DxArchiveSetKey(const char* key) {
  Lock lock(layerMutex);
  ForgetFound();
  archiveKey = key != nullptr ? key : "";
}

int DxArchivePreload(const char* path) {
  if (path == nullptr) return -1;
  // The file is read and its index checked without the lock; only the result is put in the tables.
  const std::string real = KitPathResolve(path);
  FILE* f = std::fopen(real.c_str(), "rb");
  if (f == nullptr) {
    lastError = std::string("cannot open archive: ") + path;
    return -1;
  }
  auto bytes = std::make_shared<std::vector<unsigned char>>();
  unsigned char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  bool readOk = std::ferror(f) == 0;
  std::fclose(f);
  if (!readOk) {
    lastError = std::string("cannot read archive: ") + path;
    return -1;
  }
  std::string key;
  {
    Lock lock(layerMutex);
    key = archiveKey;
  }
  for (;;) {
    auto archive = std::make_shared<KitArchive>();
    std::string error;
    if (!KitArchiveOpen(real, bytes, key, archive.get(), &error)) {
      lastError = error;
      return -1;
    }
    Lock lock(layerMutex);
    // A key set by another thread while the index was read: read it again with that key.
    if (key != archiveKey) {
      key = archiveKey;
      continue;
    }
    ForgetFound();
    preloaded[real] = bytes;
    mounted[real] = Mounted{archive, {}, static_cast<off_t>(bytes->size())};
    return 0;
  }
}

int DxArchiveRelease(const char* path) {
  if (path == nullptr) return -1;
  const std::string real = KitPathResolve(path);
  Lock lock(layerMutex);
  ForgetFound();
  if (preloaded.erase(real) == 0) return -1;
  mounted.erase(real);
  return 0;
}

const char* KitFileLastError() { return lastError.c_str(); }

bool KitFileReadAll(const std::string& path, std::vector<unsigned char>* bytes, std::string* error) {
  bytes->clear();
  int handle = DxFileOpen(path.c_str(), 0);
  if (handle == 0) {
    if (error != nullptr) *error = KitFileLastError();
    return false;
  }
  bool ok = true;
  if (const std::shared_ptr<OpenFile> file = OpenFileOf(handle)) {
    std::lock_guard<std::mutex> own(file->mutex);
    OpenFile& f = *file;
    if (f.file == nullptr) {
      *bytes = std::move(f.data);
    } else {
      unsigned char buf[1 << 16];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f.file)) > 0) bytes->insert(bytes->end(), buf, buf + n);
      ok = std::ferror(f.file) == 0;
      if (!ok && error != nullptr) *error = "cannot read: " + path;
    }
  }
  DxFileClose(handle);
  return ok;
}

std::string KitPathResolve(const std::string& path) {
  Look look;
  return Resolve(path, look);
}

bool KitPathUse(const std::string& path, const std::function<bool(const std::string& real)>& use) {
  Look look;
  for (int uses = 1;; ++uses) {
    const std::string real = Resolve(path, look);
    const bool done = Unlocked(look, [&] {
      AnswerUsed(real);
      return use(real);
    });
    if (done || uses >= kUsesOfAnAnswer || look.Quiet()) return done;
    look.Renew();
  }
}

std::string KitFolderCreateBelow(const std::string& base, const std::vector<std::string>& components) {
  std::string real = KitPathResolve(base);
  if (real == "/") real.clear();  // listings name the root ""
  bool made = false;
  for (const std::string& name : components) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "";
    struct stat st{};
    if (!made) {
      std::string found;
      {
        Look look;
        found = FindInFolder(real, name, look);
      }
      if (!found.empty()) {
        real += "/" + found;
        if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
        continue;
      }
    }
    real += "/" + name;
    int error = 0;
    if (KitFileOwnChange({KitOwnNameChangeOf(real, true, true)}, [&] {
          const bool done = mkdir(real.c_str(), 0777) == 0;
          error = errno;
          return done;
        })) {
      made = true;
    } else if (error != EEXIST || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return "";
    }
  }
  return real.empty() ? "/" : real;
}

void KitFileSetGameFolder(const std::string& folder) {
  std::vector<std::string> parts;
  bool ok = !folder.empty();
  if (ok) parts = Components(KitPathResolve(folder), &ok);
  Lock lock(layerMutex);
  ForgetFound();
  gameRootParts.clear();
  gameRootReal.clear();
  if (!ok) return;
  gameRootParts = std::move(parts);
  for (const std::string& part : gameRootParts) gameRootReal += "/" + part;
}

void KitFileCacheForget(const std::string& path) {
  Look look;
  // The listing of the folder that holds the path, and of the path and everything below it when it
  // is (or was) a folder. Keys are real spellings; the path is resolved as far as it still exists.
  // The folders above need not be forgotten: a folder the write made in one of them is a name its
  // listing lacks, and a miss looks at the folder again (its modification time has moved).
  const std::string real = Resolve(path, look);
  ForgetFound();
  listings.erase(FolderOf(real));
  ForgetTree(real == "/" ? std::string() : real);
  failedMounts.erase(real);
}

KitOwnNameChange KitOwnNameChangeOf(const std::string& real, bool added, bool madeEmptyFolder) {
  const size_t slash = real.find_last_of('/');
  KitOwnNameChange c;
  c.folder = slash == std::string::npos || slash == 0 ? std::string("/") : real.substr(0, slash);
  c.name = slash == std::string::npos ? real : real.substr(slash + 1);
  c.added = added;
  c.madeEmptyFolder = madeEmptyFolder;
  return c;
}

namespace {

// Marks the folders whose names a change alters, and the paths it creates, removes or renames, in
// touched: step +1 when it begins, -1 when it ends, with the clock at that moment.
template <class Folders>
void MarkTouched(const Folders& folders, const std::vector<KitOwnNameChange>& changes, int step, uint64_t clock) {
  for (const auto& f : folders) {
    Touched& t = touched[KitAsciiLower(f.key)];
    t.namesUnderWay += step;
    t.namesMoved = clock;
  }
  for (const KitOwnNameChange& c : changes) {
    Touched& t = touched[KitAsciiLower((c.folder == "/" ? std::string() : c.folder) + "/" + c.name)];
    t.selfUnderWay += step;
    t.selfMoved = clock;
  }
}

}  // namespace

bool KitFileOwnChange(const std::vector<KitOwnNameChange>& changes, const std::function<bool()>& op) {
  struct Folder {
    std::string key;  // as listings name it: "" for the root
    FolderSeen before, after;
    bool contended = false;  // another own change of the folder overlapped this one
    uint64_t endedAtStart = 0;
  };
  std::vector<Folder> folders;
  auto keyOf = [](const std::string& folder) { return folder == "/" ? std::string() : folder; };
  for (const KitOwnNameChange& c : changes) {
    const std::string key = keyOf(c.folder);
    if (std::any_of(folders.begin(), folders.end(), [&](const Folder& f) { return f.key == key; })) continue;
    Folder f;
    f.key = key;
    folders.push_back(f);
  }
  // Whether this change ran alone: no other own change under way when it began, none begun or ended
  // until it ends (the clock then stands where this change's beginning moved it).
  bool aloneAtStart = false;
  uint64_t clockAfterStart = 0;
  {
    // Marked under way before the look at the folder, so that no lookup meanwhile keeps what it
    // learned of the folders this change touches (Look::Quiet).
    Lock lock(layerMutex);
    aloneAtStart = ownChangesUnderWay == 0;
    ++ownChangesUnderWay;
    clockAfterStart = ++ownChangeClock;
    MarkTouched(folders, changes, +1, clockAfterStart);
    for (Folder& f : folders) {
      OwnChanges& own = ownChanges[f.key];
      f.contended = own.inFlight > 0;
      f.endedAtStart = own.ended;
      ++own.inFlight;
    }
  }
  // The looks at the folders and the change itself run without the lock.
  for (Folder& f : folders) f.before = SeeFolder(f.key);
  if (kitOwnChangeHook != nullptr) kitOwnChangeHook(changes);
  const bool ok = op();
  if (kitOwnChangeLandedHook != nullptr) kitOwnChangeLandedHook(changes, ok);
  for (Folder& f : folders) f.after = SeeFolder(f.key);
  std::vector<FolderSeen> madeFolders(changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    if (ok && changes[i].added && changes[i].madeEmptyFolder) madeFolders[i] = SeeFolder(keyOf(changes[i].folder) + "/" + changes[i].name);
  }

  Lock lock(layerMutex);
  const bool alone = aloneAtStart && ownChangeClock == clockAfterStart;
  --ownChangesUnderWay;
  ++ownChangeClock;
  MarkTouched(folders, changes, -1, ownChangeClock);
  PruneTouched();
  ForgetFound();
  for (Folder& f : folders) {
    OwnChanges& own = ownChanges[f.key];
    const bool contended = f.contended || own.inFlight > 1 || own.ended != f.endedAtStart;
    --own.inFlight;
    own.ended = ownChangeClock;
    auto it = listings.find(f.key);
    if (it == listings.end()) continue;
    // The listing is kept only when it stood for the folder as this change found it: not changed by
    // another program before (its time then moved), nor by another own change running beside this
    // one, whose effects this change cannot order against its own. A failed operation that left the
    // folder's time as it was changed nothing in it.
    if (contended || !f.before.isFolder || !f.after.isFolder || !SameTime(it->second.mtime, f.before.mtime) ||
        (!ok && !SameTime(f.after.mtime, f.before.mtime))) {
      listings.erase(it);
      continue;
    }
    if (!SameTime(f.after.mtime, f.before.mtime)) {
      it->second.mtime = f.after.mtime;
      it->second.ownStep = true;
    }
  }
  for (size_t i = 0; i < changes.size(); ++i) {
    const KitOwnNameChange& c = changes[i];
    const std::string key = keyOf(c.folder);
    const std::string path = key + "/" + c.name;
    // A folder that went, or came in the place of something that went, has no listing yet.
    ForgetTree(path);
    failedMounts.erase(path);
    if (!ok) continue;
    auto it = listings.find(key);
    if (it != listings.end()) {
      if (c.added) ListingAdd(it->second, c.name);
      else ListingRemove(it->second, c.name);
    }
    if (madeFolders[i].isFolder && alone) {
      // Made here and empty: its listing is known without a reading, and its step is our own. Not
      // when another own change ran beside this one: it may have put a name into the new folder
      // before the look at it above, in that folder's step, and no own change of that folder can be
      // ordered against this one's look. Then the folder is read on its next lookup.
      Listing& made = listings[path];
      made.mtime = madeFolders[i].mtime;
      made.ownStep = true;
    }
  }
  return ok;
}

uint64_t KitFileFolderReadCount() {
  Lock lock(layerMutex);
  return folderReads;
}

void KitFileFolderReadCountBelow(const std::string& folder) {
  Look look;
  countedFolder = Resolve(folder, look);
  folderReads = 0;
}

void KitFileCacheClear() {
  Lock lock(layerMutex);
  ForgetFound();
  listings.clear();
  failedMounts.clear();
  for (auto it = mounted.begin(); it != mounted.end();) {
    it = preloaded.count(it->first) != 0 ? std::next(it) : mounted.erase(it);
  }
}
