#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pyrel_test {

// A fresh folder under the system temp folder, removed with everything in it when the object dies in
// the process that made it. A child forked by a test that ends through exit() destroys its copies of
// the parent's objects: it leaves their folders (the test's own, the program's current folder) alone.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file below the folder, creating the folders on the way; returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
  std::filesystem::path Write(const std::string& relative, const std::vector<unsigned char>& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::filesystem::path path_;
  int owner_;  // the process that made the folder
};

// Path of a file kept in the repository below tests/ (fixtures, golden images).
std::filesystem::path TestDataPath(const std::string& relative);

}  // namespace pyrel_test
