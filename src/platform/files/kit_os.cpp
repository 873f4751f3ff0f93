#include "platform/files/kit_os.h"
#include "platform/base/kit_end_guard.h"
#include "platform/text/kit_text_util.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "platform/files/kit_file.h"
#include "platform/files/kit_file_rename.h"

namespace {

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string CurrentFolder() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? WithSlash(buf) : std::string("/");
}

// Taken while the process starts, before anything can change the current folder.
const std::string startFolder = CurrentFolder();
std::string processFolderOverride;
std::mutex overrideMutex;

}  // namespace

std::string KitProcessFolderGet() {
  std::lock_guard<std::mutex> lock(overrideMutex);
  return processFolderOverride.empty() ? startFolder : processFolderOverride;
}

void KitProcessFolderOverride(const std::string& folder) {
  std::lock_guard<std::mutex> lock(overrideMutex);
  processFolderOverride = folder.empty() ? std::string() : WithSlash(folder);
}

std::string KitCurrentFolderGet() { return CurrentFolder(); }

bool KitCurrentFolderSet(const std::string& folder) { return chdir(KitPathResolve(folder).c_str()) == 0; }

bool KitPathExists(const std::string& path) {
  return KitPathUse(path, [](const std::string& real) {
    struct stat st{};
    return stat(real.c_str(), &st) == 0;
  });
}

bool KitPathIsFolder(const std::string& path) {
  return KitPathUse(path, [](const std::string& real) {
    struct stat st{};
    return stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  });
}

bool KitFolderCreate(const std::string& path) {
  const std::string real = KitPathResolve(path);
  int error = 0;
  if (KitFileOwnChange({KitOwnNameChangeOf(real, true, true)}, [&] {
        const bool made = mkdir(real.c_str(), 0777) == 0;
        error = errno;
        return made;
      }))
    return true;
  struct stat st{};
  return error == EEXIST && stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool KitFolderRemove(const std::string& path) {
  const std::string real = KitPathResolve(path);
  return KitFileOwnChange({KitOwnNameChangeOf(real, false)}, [&] { return rmdir(real.c_str()) == 0; });
}

bool KitFolderRemoveTree(const std::string& path) {
  const std::string real = KitPathResolve(path);
  if (real.empty() || real == "/") return false;  // never the whole file system
  struct stat st{};
  if (lstat(real.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return KitFileOwnChange({KitOwnNameChangeOf(real, false)}, [&] { return unlink(real.c_str()) == 0; });
  std::vector<KitFolderEntry> entries;
  if (!KitFolderList(real, &entries)) return false;
  bool ok = true;
  for (const auto& e : entries) ok = KitFolderRemoveTree(real + "/" + e.name) && ok;
  return KitFileOwnChange({KitOwnNameChangeOf(real, false)}, [&] { return rmdir(real.c_str()) == 0; }) && ok;
}

bool KitFolderList(const std::string& folder, std::vector<KitFolderEntry>* entries) {
  entries->clear();
  std::string real;
  DIR* d = nullptr;
  KitPathUse(folder, [&](const std::string& r) {
    real = r;
    d = opendir(r.c_str());
    return d != nullptr;
  });
  if (d == nullptr) return false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    KitFolderEntry entry;
    entry.name = name;
    // Through the open folder: a rename of the folder meanwhile changes no entry's kind or size.
    if (fstatat(dirfd(d), name.c_str(), &st, 0) == 0) {
      entry.isFolder = S_ISDIR(st.st_mode);
      entry.size = entry.isFolder ? 0 : static_cast<int64_t>(st.st_size);
    }
    entries->push_back(entry);
  }
  closedir(d);
  return true;
}

bool KitFolderFind(const std::string& pattern, std::vector<KitFolderEntry>* entries) {
  entries->clear();
  std::string p = pattern;
  for (char& c : p)
    if (c == '\\') c = '/';
  size_t slash = p.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  std::vector<KitFolderEntry> all;
  if (!KitFolderList(folder, &all)) return false;
  for (auto& e : all)
    if (KitWildcardMatch(name, e.name)) entries->push_back(std::move(e));
  return true;
}

std::string KitPathRealGet(const std::string& path) {
  const std::string resolved = KitPathResolve(path);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= resolved.size()) {
    size_t slash = resolved.find('/', start);
    if (slash == std::string::npos) slash = resolved.size();
    if (slash > start) parts.push_back(resolved.substr(start, slash - start));
    start = slash + 1;
  }
  std::string existing;
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    struct stat st{};
    const std::string next = existing + "/" + parts[i];
    if (lstat(next.c_str(), &st) != 0) break;
    existing = next;
  }
  char* real = realpath(existing.empty() ? "/" : existing.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string out = real;
  std::free(real);
  for (; i < parts.size(); ++i) {
    if (out.back() != '/') out += '/';
    out += parts[i];
  }
  return out;
}

bool KitFileDelete(const std::string& path) {
  const std::string real = KitPathResolve(path);
  struct stat st{};
  if (lstat(real.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return KitFileOwnChange({KitOwnNameChangeOf(real, false)}, [&] { return unlink(real.c_str()) == 0; });
}

bool KitFileRename(const std::string& from, const std::string& to, bool* targetExists) {
  const std::string src = KitPathResolve(from);
  const std::string dst = KitPathResolve(to);
  struct stat st{};
  if (targetExists != nullptr) *targetExists = false;
  if (lstat(dst.c_str(), &st) == 0 && src != dst) {
    if (targetExists != nullptr) *targetExists = true;
    return false;
  }
  return KitFileOwnChange({KitOwnNameChangeOf(src, false), KitOwnNameChangeOf(dst, true)},
                          [&] { return rename(src.c_str(), dst.c_str()) == 0; });
}

int64_t KitFileSize(const std::string& path) {
  int64_t size = -1;
  KitPathUse(path, [&](const std::string& real) {
    struct stat st{};
    if (stat(real.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    size = static_cast<int64_t>(st.st_size);
    return true;
  });
  return size;
}

int64_t KitDiskFreeSpaceGet(const std::string& path) {
  struct statvfs vfs{};
  if (statvfs(KitPathResolve(path.empty() ? "." : path).c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int KitFileAttributesGet(const std::string& path) {
  std::string real;
  struct stat st{};
  if (!KitPathUse(path, [&](const std::string& r) {
        real = r;
        return stat(r.c_str(), &st) == 0;
      }))
    return -1;
  int bits = 0;
  if (S_ISDIR(st.st_mode)) bits |= kKitAttributeFolder;
  if (access(real.c_str(), W_OK) != 0) bits |= kKitAttributeReadOnly;
  size_t slash = real.find_last_of('/');
  std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
  if (!name.empty() && name[0] == '.') bits |= kKitAttributeHidden;
  return bits == 0 ? kKitAttributeNormal : bits;
}

// ---- files replaced whole ----
//
// Every file this layer writes in place of another goes through Replace: the new bytes go to a new
// temporary file beside the target and are renamed over it, under a KitEndGuard. Whatever moment the
// process ends at, the name holds the old bytes or the new ones, never a cut file; the watchdog that
// ends a closing process waits for a write under way, and a write asked for once the end is decided
// does not begin.

bool (*kitAtomicWriteFaultHook)(KitAtomicStage stage) = nullptr;

namespace {

bool Fault(KitAtomicStage stage) { return kitAtomicWriteFaultHook != nullptr && kitAtomicWriteFaultHook(stage); }

void SplitFolder(const std::string& real, std::string* folder, std::string* name) {
  const size_t slash = real.find_last_of('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = real;
  } else {
    *folder = slash == 0 ? std::string("/") : real.substr(0, slash);
    *name = real.substr(slash + 1);
  }
}

// The name of a temporary file: "." + the target's name cut to kTemporaryStemMax bytes + "." + the
// writer's process id + "-" + the process's counter + ".tmp", both numbers in decimal. The cut lets a
// target whose name is near the system's 255-byte limit still be written. ReadTemporaryName, below
// CreateTemporary, reads the same pattern back.
constexpr size_t kTemporaryStemMax = 200;
constexpr std::string_view kTemporaryEnd = ".tmp";

std::string TemporaryName(const std::string& target, pid_t writer, unsigned counter) {
  return "." + target.substr(0, kTemporaryStemMax) + "." + std::to_string(writer) + "-" + std::to_string(counter) +
         std::string(kTemporaryEnd);
}

// Decimal digits exactly as std::to_string writes a number of at most max: no sign, no leading zero
// (but "0" itself).
bool CanonicalNumber(std::string_view digits, uint64_t max, uint64_t* value) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > max) return false;
  }
  *value = v;
  return true;
}

// A new file beside the target; -1 when none could be created. At most 100 names are tried. Created
// with the mode an ordinary new file gets (0666 less the umask); a replaced file's mode is put on it
// afterwards.
int CreateTemporary(const std::string& folder, const std::string& name, std::string* temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = (folder == "/" ? "" : folder) + "/" + TemporaryName(name, getpid(), counter++);
    int fd = -1;
    int error = 0;
    KitFileOwnChange({KitOwnNameChangeOf(*temp, true)}, [&] {
      fd = open(temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      error = errno;
      return fd >= 0;
    });
    if (fd >= 0) return fd;
    if (error != EEXIST) return -1;
  }
  return -1;
}

// Reads back a name that TemporaryName makes, strictly, so that no game file is taken for one.
bool ReadTemporaryName(std::string_view name, int* writer) {
  if (name.size() <= 1 + kTemporaryEnd.size() || name[0] != '.' || !name.ends_with(kTemporaryEnd)) return false;
  const std::string_view middle = name.substr(1, name.size() - 1 - kTemporaryEnd.size());  // stem.pid-n
  const size_t dash = middle.rfind('-');
  if (dash == std::string_view::npos) return false;
  const size_t dot = middle.rfind('.', dash);
  if (dot == std::string_view::npos || dot == 0 || dot > kTemporaryStemMax) return false;
  uint64_t pid = 0, counter = 0;
  if (!CanonicalNumber(middle.substr(dot + 1, dash - dot - 1), std::numeric_limits<pid_t>::max(), &pid) || pid == 0 ||
      !CanonicalNumber(middle.substr(dash + 1), std::numeric_limits<unsigned>::max(), &counter))
    return false;
  if (writer != nullptr) *writer = static_cast<int>(pid);
  return true;
}

// Whether the process that wrote a temporary file may still be writing it. Our own process may be,
// on another thread; a process that exists but belongs to another user (EPERM) runs too. Only a
// process the system does not know (ESRCH) is taken as gone. A writer in another process-id space
// (another container, another machine sharing the folder) looks gone; removing its file under it
// only makes its rename fail, so that its write fails whole and its target keeps the old bytes.
bool WriterRuns(pid_t writer) {
  if (writer == getpid()) return true;
  return kill(writer, 0) == 0 || errno != ESRCH;
}

// Removes the stale temporary files directly in the real folder (no "/" at its end).
void SweepFolder(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d)) {
    int writer = 0;
    if (ReadTemporaryName(e->d_name, &writer) && !WriterRuns(writer)) stale.emplace_back(e->d_name);
  }
  closedir(d);
  for (const std::string& name : stale) {
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    // Only a plain file: the replacing writes never make anything else under such a name.
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    KitFileOwnChange({KitOwnNameChangeOf(path, false)}, [&] { return unlink(path.c_str()) == 0; });
  }
}

// Decision: a folder's stale temporary files are removed by the first replacing write into that
// folder in a run (or by the start-up sweep, which counts as that write), not on every write: a game
// may rewrite a file every frame, and a folder scan per write would cost a listing of the folder each
// time. One scan per folder rather than per target, as a game that writes screenshots or exports
// under ever new names would otherwise scan the folder once for each. A temporary left after that
// scan (by another instance of the game killed while this one runs) stays until a later run's first
// write into the folder or its start-up sweep.
std::mutex sweptMutex;
std::unordered_set<std::string> sweptFolders;

// True the first time a real folder is named in this run.
bool FirstSweepOf(const std::string& folder) {
  std::lock_guard<std::mutex> lock(sweptMutex);
  return sweptFolders.insert(folder).second;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadBackEqual(int fd, const uint8_t* p, size_t n) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  uint8_t buf[1 << 16];
  size_t done = 0;
  for (;;) {
    const ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    const size_t got = static_cast<size_t>(r);
    if (done + got > n || std::memcmp(buf, p + done, got) != 0) return false;
    done += got;
  }
  return done == n;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// How one replacing write goes.
struct ReplaceWay {
  // Decision, taken here once for every writer: only the saves and Game.ini are durable (read back,
  // fsynced, their folder fsynced), because only their loss after a power cut would cost the player
  // his play. The files the game's commands write (text files, CSV exports, copies, screenshots) may
  // be rewritten every frame, and an fsync costs milliseconds to tens of milliseconds per file on a
  // slow disk; the rename alone already leaves the old or the new bytes whenever the process ends,
  // and only a crash of the whole system can still leave such a file short.
  bool durable = false;
  // A symbolic link in the file's place makes the write fail; otherwise the link itself is replaced.
  // A link is never written through either way.
  bool refuseLink = false;
  // Anything in the file's place makes the write fail (the final step never replaces a name).
  bool keepExisting = false;
  // The bytes the new file must hold, compared on read-back by a durable write.
  const void* expected = nullptr;
  size_t expectedSize = 0;
};

bool Replace(const std::string& path, const ReplaceWay& way, const std::function<bool(const KitFileSink&)>& fill) {
  KitEndGuard guard;
  if (!guard.granted()) return false;
  const std::string real = KitPathResolve(path);
  std::string folder, name;
  SplitFolder(real, &folder, &name);
  if (name.empty()) return false;
  // What stands in the file's place now: a folder, a pipe or a device is never replaced, and a file
  // that could not be opened for writing (read-only for this user) is not either, as a write in place
  // would have failed on it.
  struct stat old{};
  const bool exists = lstat(real.c_str(), &old) == 0;
  const bool oldIsFile = exists && S_ISREG(old.st_mode);
  if (exists) {
    if (way.keepExisting) return false;
    if (S_ISLNK(old.st_mode) ? way.refuseLink : !oldIsFile || access(real.c_str(), W_OK) != 0) return false;
  }
  if (FirstSweepOf(folder)) SweepFolder(folder);
  std::string temp;
  const int fd = Fault(KitAtomicStage::Create) ? -1 : CreateTemporary(folder, name, &temp);
  if (fd < 0) return false;
  // The temporary file and the target change the folder's names through this process's own
  // operations, so the folder's cached listing is kept up to date rather than read again.
  const std::vector<KitOwnNameChange> tempGoes = {KitOwnNameChangeOf(temp, false)};
  bool ok = true;
  if (oldIsFile) {
    // The new file keeps the replaced one's permissions and, where the system allows it, its owner
    // (the owner first: a change of owner clears the set-id bits). A user other than the
    // administrator may not give a file away, and then the whole change fails: the group alone is
    // still kept when this user belongs to it.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        (void)ignored;
      }
    }
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  // The Write fault cuts the first piece in half and fails the write, as a full disk would.
  const bool cut = Fault(KitAtomicStage::Write);
  const KitFileSink sink = [fd, cut](const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return cut ? (WriteAll(fd, bytes, size / 2), false) : WriteAll(fd, bytes, size);
  };
  if (ok) ok = fill(sink) && !cut;
  if (ok && way.durable)
    ok = !Fault(KitAtomicStage::ReadBack) &&
         (way.expected == nullptr || ReadBackEqual(fd, static_cast<const uint8_t*>(way.expected), way.expectedSize));
  if (ok && way.durable) ok = !Fault(KitAtomicStage::Sync) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) ok = !Fault(KitAtomicStage::Rename);
  if (ok) {
    ok = way.keepExisting ? FileRenameNoReplace(temp, real) == FileRenameResult::Done
                          : KitFileOwnChange({KitOwnNameChangeOf(temp, false), KitOwnNameChangeOf(real, true)},
                                             [&] { return rename(temp.c_str(), real.c_str()) == 0; });
  }
  if (!ok) KitFileOwnChange(tempGoes, [&] { return unlink(temp.c_str()) == 0; });
  // Decision: the new file is in place once the rename succeeded; a failed folder sync only weakens
  // its durability against a power loss and is not reported as a failed write.
  if (ok && way.durable) SyncFolder(folder);
  return ok;
}

}  // namespace

bool KitIsReplaceTemporary(std::string_view name, int* writer) { return ReadTemporaryName(name, writer); }

void KitFolderRemoveStaleTemporaries(const std::string& folder) {
  std::string real = KitPathResolve(folder);
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  FirstSweepOf(real);
  SweepFolder(real);
}

bool KitFileWriteAtomic(const std::string& path, const void* data, size_t size) {
  ReplaceWay way;
  way.durable = true;
  way.expected = data;
  way.expectedSize = size;
  return Replace(path, way, [&](const KitFileSink& sink) { return sink(data, size); });
}

bool KitFileWriteEmpty(const std::string& path) {
  // The placeholder's durability is worth nothing: the write that fills it is durable itself.
  ReplaceWay way;
  return Replace(path, way, [](const KitFileSink&) { return true; });
}

bool KitFileWriteNoFollowStreamed(const std::string& path, const std::function<bool(const KitFileSink&)>& fill) {
  ReplaceWay way;
  way.refuseLink = true;
  return Replace(path, way, fill);
}

bool KitFileWriteNoFollow(const std::string& path, const void* data, size_t size) {
  return KitFileWriteNoFollowStreamed(path, [&](const KitFileSink& sink) { return sink(data, size); });
}

bool KitFileCopy(const std::string& from, const std::string& to, bool overwrite) {
  const std::string src = KitPathResolve(from);
  const std::string dst = KitPathResolve(to);
  struct stat st{};
  if (stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (src == dst) return overwrite;
  const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  ReplaceWay way;
  way.keepExisting = !overwrite;
  const bool ok = Replace(dst, way, [in](const KitFileSink& sink) {
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = read(in, buf, sizeof buf);
      if (n == 0) return true;
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (!sink(buf, static_cast<size_t>(n))) return false;
    }
  });
  close(in);
  return ok;
}
