/*
 * Copies the program's arguments into two globals and reads the switches from that copy, so
 * CommandLineScan has to run before CommandLineWantsDebugWindow, which looks only at the kept
 * tokens.
 */
#include "runtime/command_line.h"

#include "core/globals.h"

std::vector<std::string> commandLineTokens;
std::string commandLine;

namespace {
constexpr size_t kMaxTokens = 50;
constexpr size_t kMaxTokenBytes = 255;
constexpr size_t kExaminedTokens = 40;

// Past the end this gives an empty string, which ends both scan loops and lets "-f" look one token
// ahead without a bounds check.
const std::string& Token(size_t i) {
  static const std::string empty;
  return i < commandLineTokens.size() ? commandLineTokens[i] : empty;
}
}  // namespace

void CommandLineScan(int argc, const char* const* argv) {
  commandLineTokens.clear();
  commandLine.clear();
  testPlay = 0;
  for (int i = 1; i < argc && commandLineTokens.size() < kMaxTokens; ++i) {
    std::string token = argv[i] ? argv[i] : "";
    if (token.size() > kMaxTokenBytes) token.resize(kMaxTokenBytes);
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += token;
    commandLineTokens.push_back(std::move(token));
  }
  for (size_t i = 0; i < kExaminedTokens && !Token(i).empty(); ++i) {
    if (Token(i) == "Test_Of_Main") {
      testPlay = 1;
    } else if (Token(i) == "-f") {
      // The next token names the folder even past the 40th; "-f" at the end gives "/".
      dataFolder = Token(i + 1) + "/";
      // Steps over the name, so "-f Test_Of_Main" sets the folder without starting test play.
      ++i;
    }
  }
}

bool CommandLineWantsDebugWindow() {
  for (size_t i = 0; i < kExaminedTokens && !Token(i).empty(); ++i) {
    if (Token(i) == "Use_Debug_Window") return true;
  }
  return false;
}
