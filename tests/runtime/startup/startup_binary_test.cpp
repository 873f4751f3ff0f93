/*
 * Checks start-up and restart from outside, through what a finished process leaves behind: its
 * exit code, its printed text and the files in its game folder. Each test first fills "game" in
 * its own temporary folder, then calls Run, which blocks until the program ends and stores the
 * text in output_. The checks must come after Run, since output_ is empty before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "restart_game.h"
#include "support/temp_dir.h"

namespace {

// Runs the pyrel program (built next to this test) in a game folder under the dummy drivers; its
// message boxes go to standard error, which is kept in "out.txt" beside the game folder.
class StartupBinaryTest : public ::testing::Test {
 protected:
  int Run(const std::string& args = "") {
    // The link names the running test executable, so pyrel is found whatever the current folder
    // is.
    std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pyrel";
    // The shell splits args into words, as they stand unquoted. A run that hangs is ended after
    // 120 seconds, and timeout then gives exit code 124.
    std::string command = "cd '" + (dir_.path() / "game").string() +
                          "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 '" + binary.string() + "' " + args +
                          " > '" + (dir_.path() / "out.txt").string() + "' 2>&1";
    int status = std::system(command.c_str());
    output_ = dir_.Read("out.txt");
    // The wait status holds the exit code in bits 8 to 15: a status of 256 gives 1.
    return (status >> 8) & 0xFF;
  }
  pyrel_test::TempDir dir_;
  std::string output_;
};

TEST_F(StartupBinaryTest, MissingDatabaseFilesEndTheProgramWithAFailure) {
  // The file makes the data folder exist, so the run gets past the check that StopsWithoutData
  // meets and fails at the databases.
  dir_.Write("game/Data/BasicData/readme.txt", "no databases here");
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(output_.find("Failed to read database file"), std::string::npos) << output_;
}

TEST_F(StartupBinaryTest, AFailedPreviousStartIsReportedAndTheNextStartIsWindowed) {
  dir_.Write("game/Data/BasicData/readme.txt", "x");
  dir_.Write("game/Game.ini", "[DEFAULT]\r\r\nStart=1\r\nWindowModeFlag=0\r\n");
  // The exit code is left unchecked: this folder has no databases either, and the report and the
  // rewritten Game.ini are what counts.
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
  // The unchanged text shows that the run stopped before it wrote Game.ini.
  EXPECT_EQ(dir_.Read("game/Game.ini"), "keep me");
}

// The game restarts itself once: the first run writes a save value, keeps a mark in memory and
// restarts; the new run finds the value in the save, makes "fresh" (the mark is gone: a new process)
// and ends the game.
TEST_F(StartupBinaryTest, RestartsOnceWithItsPendingSaveWritten) {
  using restart_game::Op;
  using restart_game::V;
  const int equal = 2 | 16;
  // First run: slot 1 has no save, so variable 1 is not 1 and the outer else branch sets variable
  // 1 to 1 and variable 2 to 5, saves variable 1 alone and restarts. Second run: variable 1 comes
  // back as 1, and variable 2 tells the processes apart: still 5 would make "same", while a new
  // process has 0 and makes "fresh".
  restart_game::Write((dir_.path() / "game").string() + "/", {
                                                                 Op({221, V + 1, 1, V + 1}),
                                                                 Op({111, 1, V + 1, 1, equal}),
                                                                 Op({401, 1}),
                                                                 Op({111, 1, V + 2, 5, equal}, 1),
                                                                 Op({401, 1}, 1),
                                                                 Op({1000, 1}, 2, {"same"}),
                                                                 Op({420, 0}, 1),
                                                                 Op({1000, 1}, 2, {"fresh"}),
                                                                 Op({499}, 1),
                                                                 Op({175}, 1),
                                                                 Op({420, 0}),
                                                                 Op({121, V + 1, 1, 0, 0}, 1),
                                                                 Op({121, V + 2, 5, 0, 0}, 1),
                                                                 Op({222, V + 1, 1, V + 1}, 1),
                                                                 Op({1001}, 1),
                                                                 Op({499}),
                                                                 Op({-1}),
                                                             });
  EXPECT_EQ(Run("Hello"), 0) << output_;
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "game/fresh")) << output_;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "game/same"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "game/Save/SaveData01.sav"));
  // A Start=1 left here would make the next start report a boot failure.
  EXPECT_NE(dir_.Read("game/Game.ini").find("\r\nStart=0\r\n"), std::string::npos);
}

}  // namespace
