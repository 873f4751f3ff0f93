/*
 * Runs the command-line scan on made-up argument lists and checks the globals it leaves: the
 * test-play flag, the data folder, the joined line and the token list.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"

namespace {

struct Scan {
  std::vector<std::string> args;
  void Run() {
    std::vector<const char*> argv{"pyrel"};
    // The pointers borrow from args, which must stay unchanged until the scan returns.
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Keeps one run's folder from reaching the next. testPlay is not reset here, so a later 0
    // shows that the scan clears it.
    dataFolder = "Data/";
    CommandLineScan(static_cast<int>(argv.size()), argv.data());
  }
};

TEST(CommandLine, TokensChooseTestPlayDataFolderAndDebugWindow) {
  Scan s{{"Test_Of_Main", "-f", "MyData", "Use_Debug_Window"}};
  s.Run();
  EXPECT_EQ(testPlay, 1);
  EXPECT_EQ(dataFolder, "MyData/");
  EXPECT_TRUE(CommandLineWantsDebugWindow());
  EXPECT_EQ(commandLine, "Test_Of_Main -f MyData Use_Debug_Window");

  // With no name after -f, the slash is still appended to an empty name.
  s = Scan{{"-f"}};
  s.Run();
  EXPECT_EQ(dataFolder, "/");
  EXPECT_EQ(testPlay, 0);
  EXPECT_FALSE(CommandLineWantsDebugWindow());

  s = Scan{{"", "Test_Of_Main"}};  // the scan stops at the first empty token
  s.Run();
  EXPECT_EQ(testPlay, 0);

  s = Scan{{"-f", "Test_Of_Main"}};  // the folder name is not examined itself
  s.Run();
  EXPECT_EQ(testPlay, 0);
  EXPECT_EQ(dataFolder, "Test_Of_Main/");
}

TEST(CommandLine, OnlyFortyTokensAreExaminedButTheFolderNameMayBeTheFortyFirst) {
  Scan s;
  // 39 fillers make -f the 40th token, Late the 41st and Test_Of_Main the 42nd.
  for (int i = 0; i < 39; ++i) s.args.push_back("x");
  s.args.push_back("-f");
  s.args.push_back("Late");
  s.args.push_back("Test_Of_Main");
  s.Run();
  EXPECT_EQ(dataFolder, "Late/");
  EXPECT_EQ(testPlay, 0);
}

TEST(CommandLine, AtMostFiftyTokensOfAtMost255Bytes) {
  Scan s;
  s.args.push_back(std::string(1000, 'a'));
  for (int i = 0; i < 60; ++i) s.args.push_back("t");
  s.Run();
  // Of 61 arguments 50 are kept, and index 0 is the long one, so the program name is not counted.
  ASSERT_EQ(commandLineTokens.size(), 50u);
  EXPECT_EQ(commandLineTokens[0].size(), 255u);
}

}  // namespace
