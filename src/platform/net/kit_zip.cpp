/*
 * Lists a zip archive's entries and extracts them below a folder. The listing hands out names in
 * archive order; the extraction walks the archive again in that order and pairs entries with the
 * caller's names purely by position. All names are split and checked before the archive is opened.
 * The handle closes itself on every return path, while a file descriptor is closed by hand once
 * its entry's read loop ends.
 */
#include "platform/net/kit_zip.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_file.h"

namespace {

constexpr size_t kNameBytes = 4096;
constexpr unsigned kUtf8Flag = 1u << 11;

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

ZipHandle Open(const std::string& path) { return ZipHandle(unzOpen64(KitPathResolve(path).c_str())); }

// Splits at each "/" and clears ok on the first bad component: "a/b/" gives {"a", "b"}, while
// "a//b" fails on its empty middle part.
std::vector<std::string> Components(const std::string& name, bool* ok) {
  std::vector<std::string> parts;
  *ok = !name.empty() && name[0] != '/';
  size_t start = 0;
  while (*ok && start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (end == name.size() && part.empty() && !parts.empty()) break;  // a folder's trailing "/"
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) *ok = false;
    parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// write may take only part of the data, so each round goes on from the bytes already done.
bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t w = write(fd, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

// On failure entries may still hold those read before the bad one.
bool KitZipList(const std::string& zipPath, std::vector<KitZipEntry>* entries) {
  entries->clear();
  ZipHandle zip = Open(zipPath);
  if (!zip) return false;
  for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
    unz_file_info64 info{};
    char name[kNameBytes + 1] = {};
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // size_filename is the stored length, not the count copied, so a longer name must be refused
    // before assign reads that many bytes from the buffer.
    if (info.size_filename >= kNameBytes) return false;
    KitZipEntry entry;
    entry.name.assign(name, info.size_filename);
    for (char& c : entry.name) {
      if (c == '\\') c = '/';
    }
    entry.utf8 = (info.flag & kUtf8Flag) != 0;
    // Tested after the slashes are turned, so a stored "maps\" counts as a folder too.
    entry.isFolder = !entry.name.empty() && entry.name.back() == '/';
    entries->push_back(std::move(entry));
  }
  return true;
}

bool KitZipExtract(const std::string& zipPath, const std::string& folder, const std::vector<std::string>& names,
                   const std::atomic<bool>* cancel) {
  auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
  std::vector<std::vector<std::string>> paths;
  for (const std::string& name : names) {
    bool ok = false;
    paths.push_back(Components(name, &ok));
    if (!ok) return false;
  }
  ZipHandle zip = Open(zipPath);
  if (!zip) return false;
  const std::string base = KitPathResolve(folder);
  std::vector<char> chunk(81920);
  size_t index = 0;
  for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get()), ++index) {
    if (index >= paths.size() || cancelled()) return false;
    const std::vector<std::string>& parts = paths[index];
    const bool isFolder = names[index].back() == '/';
    // "a/b.txt" leaves {"a"} to create; "a/b/" leaves {"a", "b"}.
    const std::vector<std::string> folders(parts.begin(), parts.end() - (isFolder ? 0 : 1));
    // Opened before anything is created, so an unreadable entry leaves no empty file behind.
    if (!isFolder && unzOpenCurrentFile(zip.get()) != UNZ_OK) return false;
    int fd = -1;
    {
      // Only the creation is guarded: bytes written afterwards into a file that the end of the
      // process removed with its folder go nowhere.
      KitEndGuard guard;
      if (!guard.granted()) return false;
      const std::string parent = folders.empty() ? base : KitFolderCreateBelow(base, folders);
      if (parent.empty()) return false;
      if (isFolder) continue;
      std::string target = parent;
      if (target.back() != '/') target += '/';
      target += parts.back();
      KitFileOwnChange({KitOwnNameChangeOf(target, true)}, [&] {
        // O_EXCL makes an existing file an error, so a second entry under the same name fails.
        fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd >= 0;
      });
    }
    bool ok = fd >= 0;
    while (ok) {
      if (cancelled()) {
        ok = false;
        break;
      }
      const int n = unzReadCurrentFile(zip.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
      if (n == 0) break;
      // A negative n is a read error; the test stops it before the cast to size_t.
      ok = n > 0 && WriteAll(fd, chunk.data(), static_cast<size_t>(n));
    }
    if (fd >= 0 && close(fd) != 0) ok = false;
    // A damaged entry shows only here, as a checksum error when it is closed.
    if (unzCloseCurrentFile(zip.get()) != UNZ_OK) ok = false;
    if (!ok) return false;
  }
  // With three names but two entries, index ends at 2 and the result is false.
  return index == paths.size();
}
