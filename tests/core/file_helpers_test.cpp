#include "core/file_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pyrel_test::TempDir;

// Puts gameFolder on a temporary folder for one test and restores it.
class GameFolderScope {
 public:
  explicit GameFolderScope(const fs::path& folder) : savedGame_(gameFolder), savedData_(dataPath) {
    gameFolder = folder.string() + "/";
    dataPath = gameFolder + "Data/";
  }
  ~GameFolderScope() {
    gameFolder = savedGame_;
    dataPath = savedData_;
  }

 private:
  std::string savedGame_, savedData_;
};

TEST(SafePath, HostilePathsAreRefused) {
  const std::string withNul("save/a\0b.txt", 12);
  const char* const refused[] = {
      "",              // nothing
      "/etc/passwd",   // Linux absolute
      "\\etc\\passwd", // the same with "\"
      "//server/x",    // network forms
      "\\\\server\\x",
      "../x",          // leaving the game folder
      "..\\x",
      "..",
      "save/../../x",
      "save\\..\\..\\x",
      "save/..x",      // two dots after the first character
      "C:\\x.txt",     // drive letters and streams
      "c:x",
      "a.txt:stream",
      "%APPDATA%\\x",  // environment expansion
      "save/%2e%2e/x",
      "./x",
      ".\\x",
      "a/./b",
  };
  for (const char* path : refused) {
    EXPECT_FALSE(IsSafeRelativePath(0, path)) << path;
    EXPECT_FALSE(IsSafeRelativePath(1, path)) << path;
  }
  EXPECT_FALSE(IsSafeRelativePath(0, withNul));
  EXPECT_FALSE(IsSafeRelativePath(0, static_cast<const char*>(nullptr)));
}

TEST(SafePath, OrdinaryPathsPass) {
  for (const char* path : {"save/a.txt", "Save\\Slot01.sav", "a.txt", "Data/Picture/x.png", ".hidden", "a.b.c"}) {
    EXPECT_TRUE(IsSafeRelativePath(0, path)) << path;
  }
  // Only strict mode refuses a leading "..\" that is not a whole ".." component.
  EXPECT_TRUE(IsSafeRelativePath(0, "..x"));
  EXPECT_FALSE(IsSafeRelativePath(1, "..\\x"));
}

TEST(PathFolders, CreatesEachFolderAndReturnsTheFileName) {
  TempDir dir;
  const std::string base = dir.path().string() + "/";
  EXPECT_EQ(CreatePathFolders("a\\b\\c.txt", base), "c.txt");
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b"));
  // ".." is removed, so nothing is created outside the base.
  EXPECT_EQ(CreatePathFolders("../up/f.txt", base), "f.txt");
  EXPECT_TRUE(fs::is_directory(dir.path() / "up"));
  // An existing folder is reused whatever its letter case.
  EXPECT_EQ(CreatePathFolders("A/B/d.txt", base), "d.txt");
  EXPECT_FALSE(fs::exists(dir.path() / "A"));
  EXPECT_EQ(CreatePathFolders("x", base), "x");
  // The process's current folder is never changed.
  const std::string before = KitCurrentFolderGet();
  CreatePathFolders("q/r/s.txt", base);
  EXPECT_EQ(KitCurrentFolderGet(), before);
}

TEST(SafePath, LengthAndDepthBounds) {
  // At most 1,024 bytes and 64 components ("/" and "\\" both separate).
  const std::string longest = "f/" + std::string(kGamePathMaxBytes - 2, 'x');
  EXPECT_TRUE(IsSafeRelativePath(1, longest));
  EXPECT_FALSE(IsSafeRelativePath(0, longest + "x"));
  std::string deepest = "f";
  for (size_t i = 1; i < kGamePathMaxComponents; ++i) deepest += i % 2 ? "/f" : "\\f";
  EXPECT_TRUE(IsSafeRelativePath(1, deepest));
  EXPECT_FALSE(IsSafeRelativePath(0, deepest + "/f"));
  EXPECT_FALSE(IsSafeRelativePath(0, deepest + "/"));
}

TEST(GamePath, RealPathMustStayInsideTheGameFolder) {
  TempDir dir;
  dir.Write("outside/secret.txt", "secret");
  dir.Write("game/in/a.txt", "a");
  fs::create_symlink(dir.path() / "outside", dir.path() / "game/out");
  fs::create_symlink(dir.path() / "outside/secret.txt", dir.path() / "game/secret.txt");
  fs::create_symlink(dir.path() / "game/in", dir.path() / "game/in_link");
  fs::create_symlink(dir.path() / "nothing", dir.path() / "game/dangling");
  GameFolderScope scope(dir.path() / "game");
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"in/a.txt", true},
      {"IN/A.TXT", true},            // letter case matched
      {"in/new/deeper/b.txt", true}, // missing components below an inside folder
      {"in_link/a.txt", true},       // a link that stays inside
      {"out/secret.txt", false},     // a folder link that points out
      {"out/new.txt", false},
      {"secret.txt", false},         // a file link that points out
      {"dangling", false},           // a link that points nowhere
      {"dangling/x.txt", false},
      {"../outside/secret.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(GamePathAllowed(c.path), c.allowed) << c.path;
  EXPECT_EQ(GameFolderPath("x/y.txt"), (dir.path() / "game/x/y.txt").string());
}

TEST(GamePath, WritesNeverFollowALinkInTheFilesPlace) {
  TempDir dir;
  dir.Write("game/target.txt", "keep");
  fs::create_symlink(dir.path() / "game/target.txt", dir.path() / "game/link.txt");
  GameFolderScope scope(dir.path() / "game");
  // The link points inside, so the gate lets it pass; the write itself still refuses it, so a link
  // swapped in after the gate cannot redirect the write.
  EXPECT_TRUE(GamePathAllowed("link.txt"));
  EXPECT_FALSE(GameFileWrite("link.txt", "new"));
  EXPECT_EQ(dir.Read("game/target.txt"), "keep");
  EXPECT_TRUE(GameFileWrite("Sub/Deeper/w.txt", "w"));
  EXPECT_EQ(dir.Read("game/Sub/Deeper/w.txt"), "w");
  EXPECT_TRUE(GameFileWrite("target.txt", "x"));
  EXPECT_EQ(dir.Read("game/target.txt"), "x");
  EXPECT_FALSE(GameFileWrite("Sub", "a folder"));
}

TEST(PathFolders, DeepestAllowedPathIsMadeInOneWalk) {
  TempDir dir;
  const std::string base = dir.path().string() + "/";
  std::string path;
  for (size_t i = 1; i < kGamePathMaxComponents; ++i) path += "d/";
  EXPECT_EQ(CreatePathFolders(path + "f.txt", base), "f.txt");
  fs::path deepest = dir.path();
  for (size_t i = 1; i < kGamePathMaxComponents; ++i) deepest /= "d";
  EXPECT_TRUE(fs::is_directory(deepest));
  // One component more is beyond the bounds: nothing is made.
  EXPECT_EQ(CreatePathFolders("e/" + path + "f.txt", base), "f.txt");
  EXPECT_FALSE(fs::exists(dir.path() / "e"));
}

TEST(TextFile, WritesCrLfLineEnds) {
  TempDir dir;
  GameFolderScope scope(dir.path());
  ASSERT_TRUE(TextFileWrite("a\nb\r\nc", "out.txt"));
  EXPECT_EQ(dir.Read("out.txt"), "a\r\nb\r\r\nc");
  ASSERT_TRUE(TextFileWrite("", "out.txt"));
  EXPECT_EQ(dir.Read("out.txt"), "");
  KitTestClearMessageBoxes();
  EXPECT_FALSE(TextFileWrite("x", "missing/folder/out.txt"));
  ASSERT_EQ(KitTestGetMessageBoxes().size(), 1u);
  EXPECT_NE(KitTestGetMessageBoxes()[0].text.find("missing/folder/out.txt"), std::string::npos);
  KitTestClearMessageBoxes();
}

TEST(MoveTree, MovesReplacesAndRemovesFolders) {
  TempDir dir;
  GameFolderScope scope(dir.path());
  dir.Write("src/Picture/a.png", "new");
  dir.Write("src/top.txt", "t");
  dir.Write("src/.git/keep", "k");
  dir.Write("dst/Picture/a.png", "old");
  ASSERT_TRUE(MoveFolderTree("src", "dst"));
  EXPECT_EQ(dir.Read("dst/Picture/a.png"), "new");
  EXPECT_EQ(dir.Read("dst/top.txt"), "t");
  EXPECT_FALSE(fs::exists(dir.path() / "src" / "Picture"));
  EXPECT_TRUE(fs::exists(dir.path() / "src" / ".git" / "keep"));  // dot entries stay
  EXPECT_FALSE(MoveFolderTree("", "dst"));
  EXPECT_FALSE(MoveFolderTree("nothing", "dst"));
  EXPECT_FALSE(MoveFolderTree("dst", "DST"));      // the same folder
  EXPECT_FALSE(MoveFolderTree("dst", "dst/inner"));  // into itself
}

TEST(MoveTree, PathsLongerThanTheOldSystemLimitMove) {
  TempDir dir;
  GameFolderScope scope(dir.path());
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += std::string(30, static_cast<char>('a' + i)) + "/";
  dir.Write("src/" + deep + "f.txt", "deep");
  ASSERT_GT((dir.path() / "src" / deep).string().size(), 260u);
  ASSERT_TRUE(MoveFolderTree("src", "dst"));
  EXPECT_EQ(dir.Read("dst/" + deep + "f.txt"), "deep");
}

TEST(MoveTree, DownloadsMergeIntoTheDataFolder) {
  TempDir dir;
  GameFolderScope scope(dir.path());
  dir.Write("Data/Picture/a.png", "old");
  dir.Write("Data/_NetDownloadData/Picture/a.png", "new");
  NetDownloadMerge();
  EXPECT_EQ(dir.Read("Data/Picture/a.png"), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "Data" / "_NetDownloadData"));
  NetDownloadMerge();  // nothing to do now
  EXPECT_EQ(dir.Read("Data/Picture/a.png"), "new");
}

TEST(Encoders, Base64UrlAndMovieNames) {
  const unsigned char abc[] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(Base64Encode(abc, 3), "YWJj");
  EXPECT_EQ(Base64Encode(abc, 4), "YWJjZA==");
  EXPECT_EQ(Base64Encode(abc, 0), "");
  const unsigned char high[] = {0xFB, 0xFF};
  EXPECT_EQ(Base64Encode(high, 2), "+/8=");
  EXPECT_EQ(UrlEncode("a b&c/"), "a+b&c%2F");
  EXPECT_EQ(UrlEncode("*-._=~\xE3\x81\x82"), "*-._=%7E%E3%81%82");
  EXPECT_TRUE(IsMovieFile("op.MP4"));
  EXPECT_TRUE(IsMovieFile("a.ogv"));
  EXPECT_FALSE(IsMovieFile("op.mp3"));
  EXPECT_FALSE(IsMovieFile("mp4"));
  EXPECT_FALSE(IsMovieFile(nullptr));
}

TEST(Clipboard, HeadlessClipboardIsEmpty) {
  EXPECT_FALSE(SetClipboardText("text"));
  EXPECT_FALSE(SetClipboardText(""));
  EXPECT_TRUE(GetClipboardText().empty());
}

}  // namespace
