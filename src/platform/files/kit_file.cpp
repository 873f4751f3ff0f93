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
#include <unordered_map>

#include "platform/files/kit_archive.h"

namespace {

std::recursive_mutex layerMutex;  // guards every table below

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

struct OpenFile {
  FILE* file = nullptr;                        // a loose file
  std::vector<unsigned char> data;             // an archive entry, read and checked at open
  int64_t position = 0;
  int64_t size = 0;
};
std::map<int, OpenFile> openFiles;
int nextFileHandle = 1;

struct Search {
  std::vector<DxFileFindInfo> results;
  size_t next = 0;
};
std::map<int, Search> searches;
int nextSearchHandle = 0;

thread_local std::string lastError;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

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

enum class ListingFor { Lookup, Miss, Reread };

// A folder's listing, read again when the folder changed. A folder's modification time moves in
// coarse steps, so a listing read within two seconds of the last change may miss a name added in
// the same step: such a listing answers found names, but a miss reads the folder again.
//
// Decision: a step that is this process's own change (the listing was kept up to date through it,
// KitFileOwnChange) is not doubted on a miss; see KitFileOwnChange for what that leaves uncovered.
// Otherwise each of a run of own changes would make the next miss read the whole folder again, and K
// new files would cost K readings of a folder that grows with them.
const Listing* FolderListing(const std::string& folder, ListingFor why) {
  struct stat st{};
  const std::string real = folder.empty() ? "/" : folder;
  if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ForgetTree(folder);
    return nullptr;
  }
  auto it = listings.find(folder);
  const bool sameStep = it != listings.end() && SameTime(it->second.mtime, st.st_mtim);
  if (sameStep && (why == ListingFor::Lookup || (why == ListingFor::Miss && !it->second.doubtful))) return &it->second;
  DIR* d = opendir(real.c_str());
  if (d == nullptr) return nullptr;
  if (!countedFolder.empty() && (folder == countedFolder || folder.starts_with(countedFolder + "/"))) ++folderReads;
  Listing l;
  l.mtime = st.st_mtim;
  l.ownStep = sameStep && it->second.ownStep;
  l.doubtful = !l.ownStep && Now().tv_sec <= st.st_mtim.tv_sec + 2;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    ListingAdd(l, name);
  }
  closedir(d);
  return &(listings[folder] = std::move(l));
}

// The real name of name inside the real folder, matched without regard to case; "" when there
// is none. listing is the folder's listing (nullptr when the folder cannot be listed); a miss may
// read the folder again and update it.
std::string FindInFolder(const std::string& folder, const std::string& name, const Listing*& listing) {
  struct stat st{};
  if (listing == nullptr) {
    // An unreadable folder may still be passable: only the exact name can be found in it.
    return lstat((folder + "/" + name).c_str(), &st) == 0 ? name : "";
  }
  const std::string lower = KitAsciiLower(name);
  auto it = listing->byLower.find(lower);
  if (it == listing->byLower.end()) {
    listing = FolderListing(folder, ListingFor::Miss);
    if (listing == nullptr) return "";
    it = listing->byLower.find(lower);
    if (it == listing->byLower.end()) {
      // A listing kept through a recent own change: a name another program put in the same step is
      // looked for by its exact spelling, which costs one look and not a reading of the folder.
      if (!listing->ownStep || !StepRecent(listing->mtime) || lstat((folder + "/" + name).c_str(), &st) != 0) return "";
      listing = FolderListing(folder, ListingFor::Reread);
      if (listing == nullptr) return "";
      it = listing->byLower.find(lower);
      if (it == listing->byLower.end()) return "";
    }
  }
  if (it->second.Has(name)) return name;
  // Of two names that differ only in case, the exact spelling wins.
  return lstat((folder + "/" + name).c_str(), &st) == 0 ? name : it->second.first;
}

struct Walk {
  std::string real;      // real path of the components resolved
  size_t resolved = 0;   // how many components resolved
  // Archives met on the way: real path, and the index of the first component that lies inside it.
  std::vector<std::pair<std::string, size_t>> archives;
};

// Resolves components one by one. With archives, at each folder also looks for "<component><ext>";
// minInside is how many components must lie inside such an archive for it to count.
Walk WalkPath(const std::vector<std::string>& parts, bool withArchives, size_t minInside) {
  Walk w;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Listing* listing = FolderListing(w.real, ListingFor::Lookup);
    if (withArchives && archivesEnabled && parts.size() - (i + 1) >= minInside) {
      std::string archiveName = FindInFolder(w.real, parts[i] + archiveExtension, listing);
      if (!archiveName.empty()) {
        std::string archivePath = w.real + "/" + archiveName;
        struct stat st{};
        if (stat(archivePath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) w.archives.emplace_back(archivePath, i + 1);
      }
    }
    std::string real = FindInFolder(w.real, parts[i], listing);
    if (real.empty()) break;
    w.real += "/" + real;
    w.resolved = i + 1;
  }
  return w;
}

// The mounted archive at a real path, (re)read when the file or the key changed; nullptr with
// lastError set when it is not a readable archive.
std::shared_ptr<KitArchive> Mount(const std::string& real) {
  struct stat st{};
  auto pre = preloaded.find(real);
  if (pre == preloaded.end() && stat(real.c_str(), &st) != 0) {
    lastError = "archive vanished: " + real;
    return nullptr;
  }
  auto it = mounted.find(real);
  if (it != mounted.end() && it->second.archive->key == archiveKey &&
      (pre != preloaded.end() || (SameTime(it->second.mtime, st.st_mtim) && it->second.size == st.st_size))) {
    return it->second.archive;
  }
  // An archive that failed is not read (nor reported) again until the file or the key changes.
  auto failed = failedMounts.find(real);
  if (failed != failedMounts.end() && failed->second.key == archiveKey && pre == preloaded.end() &&
      SameTime(failed->second.mtime, st.st_mtim) && failed->second.size == st.st_size) {
    lastError = failed->second.error;
    return nullptr;
  }
  auto archive = std::make_shared<KitArchive>();
  std::string error;
  if (!KitArchiveOpen(real, pre != preloaded.end() ? pre->second : nullptr, archiveKey, archive.get(), &error)) {
    mounted.erase(real);
    lastError = error;
    std::fprintf(stderr, "pyrel: %s\n", error.c_str());
    if (pre == preloaded.end()) failedMounts[real] = FailedMount{st.st_mtim, st.st_size, archiveKey, error};
    return nullptr;
  }
  failedMounts.erase(real);
  mounted[real] = Mounted{archive, st.st_mtim, st.st_size};
  return archive;
}

// The listing of a folder inside the game folder: the cached one as it stands, else read now.
const Listing* TrustedListing(const std::string& folder) {
  auto it = listings.find(folder);
  return it != listings.end() ? &it->second : FolderListing(folder, ListingFor::Lookup);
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

bool FoundInArchives(const Walk& w, const std::vector<std::string>& parts, Located* result) {
  for (const auto& [archivePath, inside] : w.archives) {
    auto archive = Mount(archivePath);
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
bool LocateInGameFolder(const std::vector<std::string>& parts, Located* result) {
  if (!UnderGameFolder(parts)) return false;
  Walk w;
  w.real = gameRootReal;
  w.resolved = gameRootParts.size();
  for (size_t i = gameRootParts.size(); i < parts.size(); ++i) {
    const Listing* listing = TrustedListing(w.real);
    if (listing == nullptr) break;
    if (archivesEnabled && i + 1 < parts.size()) {
      const std::string archiveName = NameInListing(*listing, parts[i] + archiveExtension);
      if (!archiveName.empty()) {
        const std::string archivePath = w.real + "/" + archiveName;
        struct stat st{};
        if (preloaded.count(archivePath) != 0 || (stat(archivePath.c_str(), &st) == 0 && S_ISREG(st.st_mode))) {
          w.archives.emplace_back(archivePath, i + 1);
        }
      }
    }
    const std::string real = NameInListing(*listing, parts[i]);
    if (real.empty()) break;
    w.real += "/" + real;
    w.resolved = i + 1;
  }
  if (w.resolved == parts.size()) {
    // A file that vanished or turned into a folder since it was listed goes to the checked walk.
    struct stat st{};
    if (stat(w.real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    result->found = result->loose = true;
    result->real = w.real;
    result->size = st.st_size;
    return true;
  }
  return FoundInArchives(w, parts, result);
}

Located Locate(const char* path) {
  Located result;
  if (path == nullptr || *path == '\0') {
    lastError = "empty path";
    return result;
  }
  const std::string key = gameRootParts.empty() ? std::string() : FoundKey(path);
  if (!key.empty()) {
    auto it = foundPaths.find(key);
    if (it != foundPaths.end()) {
      struct stat st{};
      if (!it->second.loose) return it->second;
      if (stat(it->second.real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        it->second.size = st.st_size;
        return it->second;
      }
      foundPaths.erase(it);
    }
  }
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) {
    lastError = std::string("not a file: ") + path;
    return result;
  }
  if (LocateInGameFolder(parts, &result)) {
    if (!key.empty() && (result.loose || result.archive->memory)) {
      if (foundPaths.size() >= kFoundLimit) ForgetFound();
      foundPaths[key] = result;
    }
    return result;
  }
  Walk w = WalkPath(parts, true, 1);
  if (w.resolved == parts.size()) {
    struct stat st{};
    if (stat(w.real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      result.found = result.loose = true;
      result.real = w.real;
      result.size = st.st_size;
      return result;
    }
  }
  lastError = std::string("file not found: ") + path;
  FoundInArchives(w, parts, &result);
  return result;
}

}  // namespace

int DxFileOpen(const char* path, int /*mode*/) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  Located at = Locate(path);
  if (!at.found) return 0;
  OpenFile f;
  f.size = at.size;
  if (at.loose) {
    f.file = std::fopen(at.real.c_str(), "rb");
    if (f.file == nullptr) {
      lastError = std::string("cannot read: ") + path;
      return 0;
    }
  } else {
    std::string error;
    if (!KitArchiveEntryRead(*at.archive, *at.entry, &f.data, &error)) {
      lastError = error;
      std::fprintf(stderr, "pyrel: %s\n", error.c_str());
      return 0;
    }
  }
  lastError.clear();
  int handle = nextFileHandle++;
  if (nextFileHandle <= 0) nextFileHandle = 1;
  openFiles[handle] = std::move(f);
  return handle;
}

int64_t DxFileGetSize(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  Located at = Locate(path);
  return at.found ? at.size : -1;
}

int64_t DxFileRead(void* buffer, int64_t size, int handle) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  auto it = openFiles.find(handle);
  if (it == openFiles.end() || size < 0 || (buffer == nullptr && size > 0)) return -1;
  OpenFile& f = it->second;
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
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  auto it = openFiles.find(handle);
  if (it == openFiles.end()) return -1;
  if (it->second.file != nullptr) std::fclose(it->second.file);
  openFiles.erase(it);
  return 0;
}

int DxFileSeek(int handle, int64_t offset, int origin) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  auto it = openFiles.find(handle);
  if (it == openFiles.end()) return -1;
  OpenFile& f = it->second;
  int64_t base = origin == 0 ? 0 : origin == 1 ? f.position : f.size;
  int64_t target = base + offset;
  if (origin < 0 || origin > 2 || target < 0 || target > f.size) return -1;
  if (f.file != nullptr && fseeko(f.file, static_cast<off_t>(target), SEEK_SET) != 0) return -1;
  f.position = target;
  return 0;
}

int64_t DxFileTell(int handle) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  auto it = openFiles.find(handle);
  return it == openFiles.end() ? -1 : it->second.position;
}

int DxFileFindFirst(const char* pattern, DxFileFindInfo* info) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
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
  Walk w = WalkPath(folderParts, true, 0);
  if (w.resolved == folderParts.size()) {
    std::string folder = w.real.empty() ? "/" : w.real;
    if (DIR* d = opendir(folder.c_str())) {
      std::vector<std::pair<std::string, struct stat>> entries;
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st{};
        if (stat((w.real + "/" + name).c_str(), &st) != 0) continue;
        entries.emplace_back(name, st);
      }
      closedir(d);
      for (const auto& [name, st] : entries) add(name, S_ISDIR(st.st_mode), st.st_size);
      // An archive also shows as the folder it stands for.
      if (archivesEnabled) {
        for (const auto& [name, st] : entries) {
          if (S_ISREG(st.st_mode) && name.size() > archiveExtension.size() &&
              KitAsciiLower(name.substr(name.size() - archiveExtension.size())) == KitAsciiLower(archiveExtension)) {
            add(name.substr(0, name.size() - archiveExtension.size()), true, 0);
          }
        }
      }
    }
  }
  for (const auto& [archivePath, inside] : w.archives) {
    auto archive = Mount(archivePath);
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
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  auto it = searches.find(handle);
  if (it == searches.end() || it->second.next >= it->second.results.size()) return -1;
  if (info != nullptr) *info = it->second.results[it->second.next];
  ++it->second.next;
  return 0;
}

int DxFileFindClose(int handle) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  return searches.erase(handle) > 0 ? 0 : -1;
}

void DxArchiveSetEnabled(int enabled) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  ForgetFound();
  archivesEnabled = enabled != 0;
}

void DxArchiveSetExtension(const char* extension) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  ForgetFound();
  std::string e = extension != nullptr ? extension : "";
  if (!e.empty() && e[0] != '.') e = "." + e;
  archiveExtension = e.empty() ? ".yarb" : e;
}

void DxArchiveSetKey(const char* key) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  ForgetFound();
  archiveKey = key != nullptr ? key : "";
}

int DxArchivePreload(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  ForgetFound();
  if (path == nullptr) return -1;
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
  auto archive = std::make_shared<KitArchive>();
  std::string error;
  if (!KitArchiveOpen(real, bytes, archiveKey, archive.get(), &error)) {
    lastError = error;
    return -1;
  }
  preloaded[real] = bytes;
  mounted[real] = Mounted{archive, {}, static_cast<off_t>(bytes->size())};
  return 0;
}

int DxArchiveRelease(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  ForgetFound();
  if (path == nullptr) return -1;
  const std::string real = KitPathResolve(path);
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
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  OpenFile& f = openFiles[handle];
  bool ok = true;
  if (f.file == nullptr) {
    *bytes = std::move(f.data);
  } else {
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.file)) > 0) bytes->insert(bytes->end(), buf, buf + n);
    ok = std::ferror(f.file) == 0;
    if (!ok && error != nullptr) *error = "cannot read: " + path;
  }
  DxFileClose(handle);
  return ok;
}

std::string KitPathResolve(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  bool ok = true;
  std::vector<std::string> parts = Components(path, &ok);
  if (!ok) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
  }
  Walk w = WalkPath(parts, false, 0);
  std::string real = w.real;
  for (size_t i = w.resolved; i < parts.size(); ++i) real += "/" + parts[i];
  return real.empty() ? "/" : real;
}

std::string KitFolderCreateBelow(const std::string& base, const std::vector<std::string>& components) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  std::string real = KitPathResolve(base);
  if (real == "/") real.clear();  // listings name the root ""
  bool made = false;
  for (const std::string& name : components) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "";
    struct stat st{};
    if (!made) {
      const Listing* listing = FolderListing(real, ListingFor::Lookup);
      const std::string found = FindInFolder(real, name, listing);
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
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  ForgetFound();
  gameRootParts.clear();
  gameRootReal.clear();
  if (folder.empty()) return;
  bool ok = true;
  std::vector<std::string> parts = Components(KitPathResolve(folder), &ok);
  if (!ok) return;
  gameRootParts = std::move(parts);
  for (const std::string& part : gameRootParts) gameRootReal += "/" + part;
}

void KitFileCacheForget(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  ForgetFound();
  // The listing of the folder that holds the path, and of the path and everything below it when it
  // is (or was) a folder. Keys are real spellings; the path is resolved as far as it still exists.
  // The folders above need not be forgotten: a folder the write made in one of them is a name its
  // listing lacks, and a miss looks at the folder again (its modification time has moved).
  const std::string real = KitPathResolve(path);
  const size_t slash = real.find_last_of('/');
  listings.erase(slash == std::string::npos ? std::string() : real.substr(0, slash));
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

bool KitFileOwnChange(const std::vector<KitOwnNameChange>& changes, const std::function<bool()>& op) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  struct Folder {
    std::string key;  // as listings name it: "" for the root
    bool kept = false;
    timespec before{};
  };
  std::vector<Folder> folders;
  auto keyOf = [](const std::string& folder) { return folder == "/" ? std::string() : folder; };
  for (const KitOwnNameChange& c : changes) {
    const std::string key = keyOf(c.folder);
    if (std::any_of(folders.begin(), folders.end(), [&](const Folder& f) { return f.key == key; })) continue;
    Folder f;
    f.key = key;
    struct stat st{};
    auto it = listings.find(key);
    if (it != listings.end() && stat(c.folder.empty() ? "/" : c.folder.c_str(), &st) == 0 &&
        SameTime(it->second.mtime, st.st_mtim)) {
      f.kept = true;
      f.before = st.st_mtim;
    }
    folders.push_back(f);
  }
  const bool ok = op();
  ForgetFound();
  for (Folder& f : folders) {
    auto it = listings.find(f.key);
    if (it == listings.end()) continue;
    struct stat st{};
    const bool stillThere = stat(f.key.empty() ? "/" : f.key.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // A failed operation that left the folder's time as it was changed nothing in it.
    if (!f.kept || !stillThere || (!ok && !SameTime(st.st_mtim, f.before))) {
      listings.erase(it);
      continue;
    }
    if (!SameTime(st.st_mtim, f.before)) {
      it->second.mtime = st.st_mtim;
      it->second.ownStep = true;
    }
  }
  for (const KitOwnNameChange& c : changes) {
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
    struct stat st{};
    if (c.added && c.madeEmptyFolder && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // Made here and empty: its listing is known without a reading, and its step is our own.
      Listing& made = listings[path];
      made.mtime = st.st_mtim;
      made.ownStep = true;
    }
  }
  return ok;
}

uint64_t KitFileFolderReadCount() {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  return folderReads;
}

void KitFileFolderReadCountBelow(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  countedFolder = KitPathResolve(folder);
  folderReads = 0;
}

void KitFileCacheClear() {
  std::lock_guard<std::recursive_mutex> lock(layerMutex);
  ForgetFound();
  listings.clear();
  failedMounts.clear();
  for (auto it = mounted.begin(); it != mounted.end();) {
    it = preloaded.count(it->first) != 0 ? std::next(it) : mounted.erase(it);
  }
}
