#pragma once

#include <string>
#include <vector>

// The command line: the program's arguments, at most 50 tokens of at most 255 bytes each (longer
// tokens are cut). Only the first 40 are examined, and the scan stops at the first empty token.
//   "Test_Of_Main"      test play
//   "-f" Name           the data folder "Name/" instead of "Data/" (the name token is not examined)
//   "Use_Debug_Window"  open the debug window at the end of start-up

extern std::vector<std::string> commandLineTokens;
extern std::string commandLine;  // the tokens joined by single spaces, for the restart commands

// Keeps the tokens and applies "Test_Of_Main" and "-f" to testPlay and dataFolder.
void CommandLineScan(int argc, const char* const* argv);

// True when an examined token asks for the debug window.
bool CommandLineWantsDebugWindow();
