// Every command that takes a file name, tried with names aimed outside the game folder: absolute
// names, "..", drive letters, "%", NUL, names made by \s[n], links inside the game folder that point
// out, and paths too long or too deep. Each refusal leaves everything outside the game folder as it
// was and creates nothing. Commands that take file names add their rows to the command table.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/file_helpers.h"
#include "datawriter/data_writer.h"
#include "events/event_world.h"
#include "events/commands/string_operation.h"
#include "platform/files/kit_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using world::Program;
using world::S;
using world::V;

std::string Str(int n) { return gameVariables.GetString(S + n); }
void SetStr(int n, const std::string& v) { gameVariables.SetString(S + n, nullptr, v); }

// One command on a map page run by the main runner (which may also insert ".common" files).
void RunCommand(std::vector<int> args, std::vector<std::string> strings = {}) {
  Program p;
  p.Op(std::move(args), std::move(strings));
  world::RunAsMapEvent(p);
}

int soundLengthCalls = 0;
int CountSoundLength(const std::string&) {
  ++soundLengthCalls;
  return 1000;
}

constexpr int kLiteral = 0, kVariable = 1;

// A command that takes a file name. Strings 1 and 2 are free for the name: the name is in string
// variable 1, or, with `expanded`, made by "\s[2]" from string variable 2. `refused` tells whether
// the command's own result shows a refusal.
struct NameCommand {
  const char* label;
  std::function<void(bool expanded)> run;
  std::function<bool()> refused;
};

// 122 with the name as its source: variable 1, or the literal "\s[2]" (literals are expanded).
void StringCommand(int op, bool expanded, const std::string& prefix = "") {
  SetStr(0, "unchanged");
  if (prefix.empty()) {
    if (expanded) RunCommand({122, S + 0, op | kLiteral, 0}, {"\\s[2]", ""});
    else RunCommand({122, S + 0, op | kVariable, S + 1}, {"", ""});
  } else {
    // A keyword query: the keyword, then the name.
    SetStr(3, prefix + (expanded ? Str(2) : Str(1)));
    RunCommand({122, S + 0, op | kVariable, S + 3}, {"", ""});
  }
}

std::vector<NameCommand> Commands() {
  return {
      {"122 read", [](bool e) { StringCommand(0x500, e); }, [] { return Str(0) == "unchanged"; }},
      {"122 write",
       [](bool e) {
         StringCommand(0x600, e);  // writes "unchanged" into the named file
       },
       [] { return true; }},  // judged by the files outside
      {"122 folder list", [](bool e) { StringCommand(0x700, e); }, [] { return Str(0) == "<<ERROR>>"; }},
      {"122 Base64", [](bool e) { StringCommand(0xE00, e); }, [] { return Str(0) == "unchanged"; }},
      {"122 file exists", [](bool e) { StringCommand(0x500, e, "<<GET_FILE_EXIST>>"); },
       [] { return Str(0) == "0"; }},
      {"122 sound length",
       [](bool e) {
         soundLengthCalls = 0;
         StringCommand(0x500, e, "<<GET_SOUNDTIME>>");
       },
       [] { return Str(0) == "-1" && soundLengthCalls == 0; }},
      {"300 common file insert",
       [](bool e) {
         world::reports.clear();
         if (e) RunCommand({300, 0, 1 << 8}, {"\\s[2]"});
         else RunCommand({300, 0, 0}, {Str(1)});
       },
       [] { return commonEventList.size() == 1 && !world::reports.empty(); }},
  };
}

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    world::Reset();
    testPlay = 1;  // the strictest reports; refusals must hold in test play too
    savedUtf8 = gameBasicInfo.utf8;
    gameBasicInfo.utf8 = 1;
    soundFileLengthMillis = &CountSoundLength;
    Game_CommonEvent evil;
    evil.name = "Evil";
    evil.commands.resize(2);
    evilBytes = CommonEventInsertFileWrite({evil}, true);
    outsideFile = dir.Write("outside/evil.common", std::string(evilBytes.begin(), evilBytes.end()));
    fs::create_directories(dir.path() / "game");
    fs::create_symlink(dir.path() / "outside", dir.path() / "game/out_dir");
    fs::create_symlink(dir.path() / "outside/evil.common", dir.path() / "game/out_file.common");
    fs::create_symlink(dir.path() / "outside/missing", dir.path() / "game/nowhere");
    gameFolder = (dir.path() / "game").string() + "/";
  }
  // Everything SetUp and the commands changed: the inserted ".common" files are remembered by name
  // (a later test's game folder would find "in.common" already inserted, at an index its list lacks),
  // and the kit keeps listings of this game folder, which goes with the test.
  void TearDown() override {
    CommonEventListClear();
    KitFileCacheClear();
    gameFolder.clear();
    testPlay = 0;
    gameBasicInfo.utf8 = savedUtf8;
    soundFileLengthMillis = nullptr;
    eventErrorSink = nullptr;
  }
  std::set<std::string> OutsideNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "outside")) names.insert(e.path().string());
    return names;
  }
  pyrel_test::TempDir dir;
  int savedUtf8 = 0;
  std::vector<uint8_t> evilBytes;
  fs::path outsideFile;
};

TEST_F(HostileNames, EveryCommandRefusesNamesThatLeaveTheGameFolder) {
  const std::string outside = (dir.path() / "outside/evil.common").string();
  std::string deep;
  for (int i = 0; i < 2500; ++i) deep += "a/";
  deep += "evil.common";  // 5,011 bytes, 2,501 components
  std::string tooMany;
  for (int i = 0; i < 64; ++i) tooMany += "b/";
  tooMany += "evil.common";  // 65 components in 139 bytes
  const std::string names[] = {
      "../outside/evil.common",
      outside,  // absolute
      "..\\outside\\evil.common",
      "a/../../outside/evil.common",
      "//outside/evil.common",
      "\\\\outside\\evil.common",
      "C:\\outside\\evil.common",
      "%TEMP%/evil.common",
      std::string("in.common\0/../../outside/evil.common", 36),  // NUL would cut the name
      "out_dir/evil.common",     // a folder link that points out
      "out_file.common",         // a file link that points out
      "nowhere/evil.common",     // a link that points nowhere
      deep,
      tooMany,
  };
  const std::set<std::string> before = OutsideNames();
  for (const NameCommand& command : Commands()) {
    for (const std::string& name : names) {
      for (bool expanded : {false, true}) {
        SCOPED_TRACE(std::string(command.label) + " with " + name.substr(0, 60) + (expanded ? " via \\s[2]" : ""));
        commonEventList.resize(1);
        SetStr(1, name);
        SetStr(2, name);
        command.run(expanded);
        EXPECT_TRUE(command.refused());
        EXPECT_EQ(dir.Read("outside/evil.common"), std::string(evilBytes.begin(), evilBytes.end()));
        EXPECT_EQ(OutsideNames(), before);
        EXPECT_FALSE(fs::exists(dir.path() / "game/a"));
        EXPECT_FALSE(fs::exists(dir.path() / "game/b"));
        EXPECT_FALSE(fs::exists(dir.path() / "game/outside"));
      }
    }
  }
}

TEST_F(HostileNames, NamesInsideTheGameFolderStillWork) {
  dir.Write("game/in.common", std::string(evilBytes.begin(), evilBytes.end()));
  dir.Write("game/sub/in.txt", "in");
  fs::create_symlink(dir.path() / "game/sub", dir.path() / "game/sub_link");
  SetStr(1, "sub_link/in.txt");  // a link that stays inside
  StringCommand(0x500, false);
  EXPECT_EQ(Str(0), "in");
  SetStr(0, "written");
  RunCommand({122, S + 0, 0x600 | kLiteral, 0}, {"new/deeper/w.txt", ""});
  EXPECT_EQ(dir.Read("game/new/deeper/w.txt"), "written");
  RunCommand({300, 0, 0}, {"in.common"});
  EXPECT_EQ(commonEventList.size(), 2u);
  EXPECT_EQ(commonEventList[1].name, "Evil");
}

}  // namespace
