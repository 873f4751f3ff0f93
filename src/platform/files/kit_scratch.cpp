#include "platform/files/kit_scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"

namespace {

// Takes the exclusive lock on fd without waiting: 0 when taken, else the system's error.
int LockNow(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// True when real still names the file or folder open as fd (of the kind asked for).
bool NamesOpenFile(int fd, const std::string& real, bool folder) {
  struct stat open{}, named{};
  if (fstat(fd, &open) != 0 || lstat(real.c_str(), &named) != 0) return false;
  if (folder ? !S_ISDIR(named.st_mode) : !S_ISREG(named.st_mode)) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Opens an existing scratch path for its lock; -1 when it cannot be opened as one of its kind. A
// file is opened for writing where this user may (some network file systems give an exclusive lock
// only then), and never blocks (a pipe put in its place meanwhile).
int OpenForLock(const std::string& real, bool folder) {
  if (folder) return open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int fd = open(real.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  return fd >= 0 ? fd : open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Removes one scratch path of the kind asked for when no live process holds it.
void SweepOne(const std::string& real, bool folder) {
  struct stat named{};
  if (lstat(real.c_str(), &named) != 0 || (folder ? !S_ISDIR(named.st_mode) : !S_ISREG(named.st_mode))) return;
  const int fd = OpenForLock(real, folder);
  if (fd < 0) return;
  // Held by its maker (or by another sweep): in use, left alone. A name that no longer stands for
  // the file locked was removed and maybe made anew by someone else meanwhile: not ours either.
  if (LockNow(fd) == 0 && NamesOpenFile(fd, real, folder)) {
    if (folder) {
      KitFolderRemoveTree(real);
    } else {
      KitFileOwnChange({KitOwnNameChangeOf(real, false)}, [&] { return unlink(real.c_str()) == 0; });
    }
  }
  close(fd);  // the lock goes with it, once the name is gone
}

}  // namespace

KitScratchHold::~KitScratchHold() { Release(); }

KitScratchHold::KitScratchHold(KitScratchHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

KitScratchHold& KitScratchHold::operator=(KitScratchHold&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void KitScratchHold::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool KitScratchCreate(const std::string& path, bool folder, KitScratchHold* hold) {
  hold->Release();
  const std::string real = KitPathResolve(path);
  int fd = -1;
  if (folder) {
    // Made here or not at all: a folder that stands already is someone else's.
    if (!KitFileOwnChange({KitOwnNameChangeOf(real, true, true)}, [&] { return mkdir(real.c_str(), 0777) == 0; }))
      return false;
    fd = open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    KitFileOwnChange({KitOwnNameChangeOf(real, true)}, [&] {
      fd = open(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      return fd >= 0;
    });
  }
  if (fd < 0) return false;
  // Refused: a sweep took the new path before this lock (and removes it), or, for a folder, another
  // maker took the name after a sweep removed this one. Any other failure is a file system without
  // locks, where no sweep can take the path either (kit_scratch.h).
  const int locked = LockNow(fd);
  if (locked == EWOULDBLOCK || !NamesOpenFile(fd, real, folder)) {
    close(fd);
    return false;
  }
  hold->fd_ = fd;
  return true;
}

void KitScratchSweep(const std::string& folder, const std::function<KitScratchKind(const std::string& name)>& kindOf) {
  std::string real = KitPathResolve(folder);
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  DIR* d = opendir(real.c_str());
  if (d == nullptr) return;
  std::vector<std::pair<std::string, KitScratchKind>> found;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const KitScratchKind kind = kindOf(name);
    if (kind != KitScratchKind::kNone) found.emplace_back(name, kind);
  }
  closedir(d);
  for (const auto& [name, kind] : found) SweepOne((real == "/" ? "" : real) + "/" + name, kind == KitScratchKind::kFolder);
}
