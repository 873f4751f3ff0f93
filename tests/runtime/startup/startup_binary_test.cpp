#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

// Runs the pyrel program (built next to this test) in a game folder under the dummy drivers; its
// message boxes go to standard error, which is kept in "out.txt" beside the game folder.
class StartupBinaryTest : public ::testing::Test {
 protected:
  int Run(const std::string& args = "") {
    std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pyrel";
    std::string command = "cd '" + (dir_.path() / "game").string() +
                          "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + binary.string() + "' " + args +
                          " > '" + (dir_.path() / "out.txt").string() + "' 2>&1";
    int status = std::system(command.c_str());
    output_ = dir_.Read("out.txt");
    return (status >> 8) & 0xFF;
  }
  pyrel_test::TempDir dir_;
  std::string output_;
};

TEST_F(StartupBinaryTest, MissingDatabaseFilesEndTheProgramWithAFailure) {
  dir_.Write("game/Data/BasicData/readme.txt", "no databases here");
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(output_.find("Failed to read database file"), std::string::npos) << output_;
}

TEST_F(StartupBinaryTest, AFailedPreviousStartIsReportedAndTheNextStartIsWindowed) {
  dir_.Write("game/Data/BasicData/readme.txt", "x");
  dir_.Write("game/Game.ini", "[DEFAULT]\r\r\nStart=1\r\nWindowModeFlag=0\r\n");
  Run();
  EXPECT_NE(output_.find("A previous boot failure detected."), std::string::npos) << output_;
  std::string ini = dir_.Read("game/Game.ini");
  EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\r\nWindowModeFlag=1\r\n"), std::string::npos) << ini;
}

TEST_F(StartupBinaryTest, StopsWithoutData) {
  dir_.Write("game/Game.ini", "keep me");
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(output_.find("[Error!] The following game data folder could not be found"), std::string::npos) << output_;
  EXPECT_EQ(dir_.Read("game/Game.ini"), "keep me");
}

}  // namespace
