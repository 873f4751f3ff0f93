#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/kit_archive.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "runtime/run_game.h"
#include "support/temp_dir.h"

namespace {

// Start-ups that must stop: each shows its message, ends with exit code 1, leaves Game.ini byte for
// byte as it was and never opens the window.
class StartupStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.path().string() + "/";
    // The start-up moves into the game folder, which goes with the test: a later test that starts a
    // process (RanInANewProcess) would start it in a folder that no longer exists.
    savedFolder_ = KitCurrentFolderGet();
    dir_.Write("Game.ini", kIni);
    KitProcessFolderOverride(folder_);
    KitTestClearMessageBoxes();
    dataFolder = "Data/";
  }
  void TearDown() override {
    KitProcessFolderOverride("");
    KitCurrentFolderSet(savedFolder_);
    dataFolder = "Data/";
    dataPath = "Data/";
    gameFolder.clear();
  }
  int Run(std::vector<const char*> args = {}) {
    args.insert(args.begin(), "pyrel");
    return RunGame(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }
  void Archive(const std::string& relative, int kindWord, const std::string& key = "") {
    dir_.Write("src/a.txt", "a");
    std::string error;
    ASSERT_TRUE(KitArchiveWrite(folder_ + relative, {{"a.txt", folder_ + "src/a.txt"}}, kindWord, key, &error)) << error;
  }
  void ExpectStopped(int rc, const std::string& textPart) {
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(KitTestGetMessageBoxes().size(), 1u);
    const KitMessageBoxRecord& box = KitTestGetMessageBoxes()[0];
    EXPECT_EQ(box.caption, "Error!");
    EXPECT_NE(box.text.find(textPart), std::string::npos) << box.text;
    EXPECT_EQ(dir_.Read("Game.ini"), kIni);
    EXPECT_FALSE(KitSystemIsRunning());
  }
  static constexpr const char* kIni = "[DEFAULT]\r\r\nStart=0\r\nWindowModeFlag=1\r\n odd bytes kept \r\n";
  pyrel_test::TempDir dir_;
  std::string folder_;
  std::string savedFolder_;
};

TEST_F(StartupStopTest, NoDataFolderNorArchive) {
  ExpectStopped(Run(), "The following game data folder could not be found, abort startup.\r\n\r\n " + folder_ + "Data/");
}

TEST_F(StartupStopTest, DataFolderChosenOnTheCommandLine) {
  dir_.Write("Data/BasicData/x", "x");
  ExpectStopped(Run({"-f", "Other"}), " " + folder_ + "Other/");
}

TEST_F(StartupStopTest, ArchiveOfAnUnknownKind) {
  Archive("Data.yarb", 0);
  // Another kind word (the high 16 bits of the word at 44), with the header's own checksum made good.
  std::string bytes = dir_.Read("Data.yarb");
  bytes[46] = 0x09;
  bytes[47] = 0x03;
  for (int i = 40; i < 44; ++i) bytes[i] = 0;
  uint32_t crc = KitCrc32(bytes.data(), 64);
  for (int i = 0; i < 4; ++i) bytes[40 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  dir_.Write("Data.yarb", bytes);
  ExpectStopped(Run(), "Failed to load the following game data. Abort startup.\r\n\r\n " + folder_ + "Data.yarb");
}

TEST_F(StartupStopTest, ArchivesOfMixedKindsInTheDataFolder) {
  dir_.Write("Data/BasicData/x", "x");
  Archive("Data/A.yarb", 0);
  Archive("Data/B.yarb", 1000, "key");
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(KitTestGetMessageBoxes().size(), 1u);
  const std::string& text = KitTestGetMessageBoxes()[0].text;
  EXPECT_NE(text.find("encryption versions are unified"), std::string::npos) << text;
  // The two names, in listing order.
  bool ab = text.find(" A.yarb\r\n\r\n B.yarb") != std::string::npos;
  bool ba = text.find(" B.yarb\r\n\r\n A.yarb") != std::string::npos;
  EXPECT_TRUE(ab || ba) << text;
  EXPECT_EQ(dir_.Read("Game.ini"), kIni);
}

TEST_F(StartupStopTest, LastFileOfTheArchiveExtensionIsNotGameData) {
  dir_.Write("Data/BasicData/x", "x");
  dir_.Write("Data/Notes.yarb", "not an archive at all, just some text that is long enough to be read");
  ExpectStopped(Run(), "could not be read or recognized as game data due to too old versions. Abort startup.\r\n\r\n Data/Notes.yarb");
}

TEST_F(StartupStopTest, ArchiveOfAnUnknownFormatVersionInTheDataFolder) {
  dir_.Write("Data/BasicData/x", "x");
  Archive("Data/Old.yarb", 0);
  // Change the format version of the header (bytes 2 and 3) to one this program cannot read.
  std::string bytes = dir_.Read("Data/Old.yarb");
  bytes[2] = 5;
  dir_.Write("Data/Old.yarb", bytes);
  ExpectStopped(Run(), "The following encrypted data is too old format");
}

}  // namespace
