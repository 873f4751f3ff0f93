#include "platform/files/kit_file_rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/files/kit_file.h"

namespace {

FileRenameResult RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return FileRenameResult::Done;
  if (errno == EEXIST) return FileRenameResult::NameTaken;
  if (errno != EINVAL && errno != ENOSYS) return FileRenameResult::Failed;
  // File systems without the no-replace rename: a hard link fails on a taken name, then the old
  // name goes.
  if (link(from.c_str(), to.c_str()) != 0) {
    return errno == EEXIST ? FileRenameResult::NameTaken : FileRenameResult::Failed;
  }
  if (unlink(from.c_str()) != 0) {
    unlink(to.c_str());
    return FileRenameResult::Failed;
  }
  return FileRenameResult::Done;
}

// The change of one name of a path taken from the current folder: the folder as the layer resolves
// it, the name as given (the system call takes it so).
KitOwnNameChange NameChange(const std::string& path, bool added) {
  KitOwnNameChange c = KitOwnNameChangeOf(KitPathResolve(path), added);
  const size_t slash = path.find_last_of('/');
  c.name = slash == std::string::npos ? path : path.substr(slash + 1);
  return c;
}

}  // namespace

FileRenameResult FileRenameNoReplace(const std::string& from, const std::string& to) {
  FileRenameResult result = FileRenameResult::Failed;
  KitFileOwnChange({NameChange(from, false), NameChange(to, true)}, [&] {
    result = RenameNoReplace(from, to);
    return result == FileRenameResult::Done;
  });
  return result;
}
