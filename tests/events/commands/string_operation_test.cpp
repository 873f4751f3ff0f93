// The string command: every operator and keyword, cuts over line breaks, Japanese characters and
// escapes, replace without re-searching its insertion, text files with their encodings, folder lists,
// Base64, refused paths and the keyboard entry driven by scripted input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/input.h"
#include "events/event_world.h"
#include "events/commands/string_operation.h"
#include "platform/fonts/kit_font.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "text/special_codes.h"

namespace {

using world::Program;
using world::S;
using world::V;

const std::string kBackslash("\x01\x02\x01", 3);
const std::string kColour("\x01\x03\x02\x0F", 4);  // a colour escape with one argument digit

enum Kind { kLiteral = 0, kVariable = 1, kIndirect = 2, kKeyboard = 3 };

class StringOperation : public ::testing::Test {
 protected:
  void SetUp() override {
    world::Reset();
    gameBasicInfo.utf8 = 1;
    charSetIndex = 0;
    gameFolder = dir.path().string() + "/";
  }
  void TearDown() override {
    gameFolder.clear();
    testPlay = 0;
  }
  static std::string Str(int n) { return gameVariables.GetString(S + n); }
  static void SetStr(int n, const std::string& v) { gameVariables.SetString(S + n, nullptr, v); }
  // One command: destination, operator | kind, source id, literal source, replacement, file option.
  static void Run(int destination, int word, int source, const std::string& literal = "",
                  const std::string& replacement = "", int fileOption = -1) {
    std::vector<int> args{122, destination, word, source};
    if (fileOption >= 0) args.push_back(fileOption);
    Program p;
    p.Op(args, {literal, replacement});
    world::RunAsMapEvent(p);
  }
  pyrel_test::TempDir dir;
};

TEST_F(StringOperation, OperatorsOnTexts) {
  struct Case {
    const char* destination;
    int op;
    const char* source;
    const char* replacement;
    std::string expected;
  } cases[] = {
      {"old", 0x000, "new", "", "new"},
      {"a", 0x100, "bc", "", "abc"},
      {"a", 0xF00, "bc", "", "abc"},
      {"a", 0xC00, "bc", "", "bc"},  // unlisted operators set
      {"banana", 0x800, "a", "", "bnn"},
      {"aabb", 0x800, "ab", "", ""},
      {"banana", 0x900, "an", "AN", "bANANa"},
      {"aa", 0x900, "a", "aa", "aaaa"},
      {"abc", 0xA00, "x", "", "<<NotFound>>"},
      {"abc", 0xA00, "c", "", "ab"},
      {"abcb", 0xB00, "b", "", "cb"},
      {"abc", 0x800, "", "", "abc"},  // an empty pattern finds nothing
      {"x", 0x200, "one\r\ntwo", "", "one"},
      {"x", 0x40000, "plain", "", "plain"},
  };
  for (const auto& c : cases) {
    world::Reset();
    gameBasicInfo.utf8 = 1;
    SetStr(0, c.destination);
    SetStr(1, c.source);
    Program p;
    p.Op({122, S + 0, c.op | kVariable, S + 1}, {"", c.replacement});
    world::RunAsMapEvent(p);
    EXPECT_EQ(Str(0), c.expected) << std::hex << c.op << " " << c.destination;
  }
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(StringOperation, BackslashesAndPlainText) {
  SetStr(0, "a");
  Run(S + 0, 0x100 | kLiteral, 0, "\\\\");
  EXPECT_EQ(Str(0), "a" + kBackslash);
  // The destination's own backslashes compare with the encoded ones of the source.
  SetStr(0, "x\\y");
  SetStr(1, "\\");
  Run(S + 0, 0x800 | kLiteral, 0, "\\\\");
  EXPECT_EQ(Str(0), "xy");
  SetStr(1, "a" + kColour + "b" + kBackslash);
  Run(S + 2, 0x40000 | kVariable, S + 1);
  EXPECT_EQ(Str(2), "ab" + kBackslash);  // plain "\" is expanded again when stored
}

TEST_F(StringOperation, CutsWriteTheRestBack) {
  SetStr(1, "ab\r\ncd\r\nef");
  Run(S + 0, 0x300 | kVariable, S + 1);
  EXPECT_EQ(Str(0), "ab");
  EXPECT_EQ(Str(1), "cd\nef");

  SetStr(1, "single");
  Run(S + 0, 0x300 | kVariable, S + 1);
  EXPECT_EQ(Str(0), "single");
  EXPECT_EQ(Str(1), "");

  SetStr(1, "あい");
  Run(S + 0, 0x400 | kVariable, S + 1);
  EXPECT_EQ(Str(0), "あ");
  EXPECT_EQ(Str(1), "い");
  SetStr(1, "");
  Run(S + 0, 0x400 | kVariable, S + 1);
  EXPECT_EQ(Str(0), "");
  EXPECT_EQ(Str(1), "");

  SetStr(1, "ab" + kColour);
  Run(S + 0, 0x40100 | kVariable, S + 1);
  EXPECT_EQ(Str(0), kColour);
  EXPECT_EQ(Str(1), "ab");
  SetStr(1, "xあ");
  Run(S + 0, 0x40100 | kVariable, S + 1);
  EXPECT_EQ(Str(0), "あ");
  EXPECT_EQ(Str(1), "x");

  // Indirect source: variable 5 names string variable 1.
  gameVariables.SetNumber(V + 5, S + 1);
  SetStr(1, "p\nq");
  Run(S + 0, 0x300 | kIndirect, V + 5);
  EXPECT_EQ(Str(0), "p");
  EXPECT_EQ(Str(1), "q");
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(StringOperation, WalksOverBrokenEscapesAlwaysAdvance) {
  // An escape without its length byte, one that claims more bytes than there are, and one whose
  // length byte reads negative: every walk ends, nothing is read past the end.
  const std::string broken[] = {std::string("a\x01", 2), std::string("a\x01\x7F", 3), std::string("a\x01\xF0z", 4),
                                std::string("\x01\xF0z", 3)};
  for (const auto& text : broken) {
    SetStr(1, text);
    Run(S + 0, 0x40100 | kVariable, S + 1);
    EXPECT_EQ(Str(1) + Str(0), text);
    SetStr(1, text);
    Run(S + 0, 0x400 | kVariable, S + 1);
    EXPECT_EQ(Str(0) + Str(1), text);
    EXPECT_FALSE(Str(0).empty());
  }
  // The negative length of the last text is reported once, and the cut still takes one byte.
  EXPECT_EQ(world::reports.size(), 1u);
}

// A text code's error is one of the events' errors: it takes their channel, so an installed sink
// receives it and nothing reaches the error log beside the game.
TEST_F(StringOperation, TextCodeErrorsGoWhereTheEventsErrorsGo) {
  Run(S + 0, 0x000 | kLiteral, 0, "a\\v[1");
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_NE(world::reports[0][0].find("\\v["), std::string::npos) << world::reports[0][0];
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Game_ErrorLog.txt"));
}

// A user-database cell (type 0, data 2, item 0) that names itself n times: setting a string to the
// literal code expands the literal twice, and each expansion runs a second pass for the cell it
// inserted, so a literal of the code m times grows to 11 x m x n^4 bytes.
void SelfNamingCell(int n) {
  userDatabase.ResizeTypeCount(1);
  userDatabase.types[0].rows.resize(3);
  std::string cell;
  for (int k = 0; k < n; ++k) cell += "\\udb[0:2:0]";
  userDatabase.types[0].rows[2].strings[0] = cell;
}

TEST_F(StringOperation, ACellThatNamesItselfGrowsOverBothExpansions) {
  SelfNamingCell(20);
  Run(S + 0, 0x000 | kLiteral, 0, "\\udb[0:2:0]\\udb[0:2:0]");
  EXPECT_EQ(Str(0).size(), 3520000u);
  EXPECT_EQ(Str(0).substr(0, 22), "\\udb[0:2:0]\\udb[0:2:0]");
  EXPECT_TRUE(world::reports.empty());
}

// A text that would pass 64 MiB is refused: the expansion that crosses the bound stops with one report
// and keeps the text from before the crossing pass. Here the first expansion makes 2,640,000 bytes and
// the second one's first pass would make 528,000,000.
TEST_F(StringOperation, AnExpansionPastTheBoundStopsWithOneReport) {
  SelfNamingCell(200);
  std::string literal;
  for (int k = 0; k < 6; ++k) literal += "\\udb[0:2:0]";
  Run(S + 0, 0x000 | kLiteral, 0, literal);
  EXPECT_EQ(Str(0).size(), 2640000u);
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], kExpandedTextTooLongError);
  EXPECT_NE(world::reports[0][1], "");  // where the command stands
  // The game goes on: the next command runs as usual.
  Run(S + 1, 0x000 | kLiteral, 0, "after");
  EXPECT_EQ(Str(1), "after");
}

// Here the literal's own expansion crosses the bound: its first pass makes 440,000 bytes, its second
// would make 88,000,000. The command stores those 440,000 bytes as they stand and reports once; it does
// not expand them a second time (which would cross the bound again).
TEST_F(StringOperation, ALiteralStoppedByTheBoundIsStoredWithOneReport) {
  SelfNamingCell(200);
  std::string literal;
  for (int k = 0; k < 200; ++k) literal += "\\udb[0:2:0]";
  // Set, append onto "x", and a cut at the first line end that finds none: each leaves the stopped
  // text as it is, so it is stored without a second expansion.
  struct Case {
    int op;
    size_t stored;
  };
  for (const Case& c : {Case{0x000, 440000u}, Case{0x100, 440001u}, Case{0x200, 440000u}}) {
    SCOPED_TRACE(c.op);
    world::reports.clear();
    SetStr(0, "x");
    Run(S + 0, c.op | kLiteral, 0, literal);
    EXPECT_EQ(Str(0).size(), c.stored);
    EXPECT_EQ(Str(0).substr(c.stored - 440000u, 11), "\\udb[0:2:0]");
    ASSERT_EQ(world::reports.size(), 1u);
    EXPECT_EQ(world::reports[0][0], kExpandedTextTooLongError);
  }
}

TEST_F(StringOperation, NumberDestinationsTakeTheLeadingInteger) {
  Run(V + 3, 0x000 | kLiteral, 0, "  42abc");
  EXPECT_EQ(world::Var(3), 42);
  Run(V + 3, 0x000 | kLiteral, 0, "-17");
  EXPECT_EQ(world::Var(3), -17);
  Run(V + 3, 0x500 | kLiteral, 0, "missing.txt");
  EXPECT_EQ(world::Var(3), 0);
  // Indirect destination: variable 4 names string variable 2.
  gameVariables.SetNumber(V + 4, S + 2);
  Run(V + 4, 0x000 | kLiteral | 16, 0, "via");
  EXPECT_EQ(Str(2), "via");
}

TEST_F(StringOperation, TextFilesWithTheirEncodings) {
  dir.Write("t/utf8bom.txt", std::string("\xEF\xBB\xBFhello\r\nworld"));
  dir.Write("t/sjis.txt", std::string("\x82\xA0", 2));  // あ in code page 932
  dir.Write("t/utf8.txt", std::string("あ"));
  Run(S + 0, 0x500 | kLiteral, 0, "t/utf8bom.txt");
  EXPECT_EQ(Str(0), "hello\nworld");
  Run(S + 0, 0x500 | kLiteral, 0, "t/sjis.txt", "", 0);  // automatic: not UTF-8, converted
  EXPECT_EQ(Str(0), "あ");
  Run(S + 0, 0x500 | kLiteral, 0, "t/utf8.txt", "", 0);
  EXPECT_EQ(Str(0), "あ");
  Run(S + 0, 0x500 | kLiteral, 0, "t/sjis.txt", "", 2);  // the game's code page asked for
  EXPECT_EQ(Str(0), "あ");
  Run(S + 0, 0x500 | kLiteral, 0, "T/UTF8.TXT", "", 1);  // any letter case
  EXPECT_EQ(Str(0), "あ");
  Run(S + 0, 0x500 | kLiteral, 0, "t/none.txt");
  EXPECT_EQ(Str(0), "<NoFile>");
  Run(S + 0, 0x500 | kLiteral, 0, "<<NO_SUCH_KEYWORD>>");
  EXPECT_EQ(Str(0), "<NoFile>");
  // Data in a code page: every file is read as the code page.
  gameBasicInfo.utf8 = 0;
  Run(S + 0, 0x500 | kLiteral, 0, "t/sjis.txt", "", 1);
  EXPECT_EQ(Str(0), "あ");
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(StringOperation, WritingFiles) {
  SetStr(0, "line1\nline2");
  Run(S + 0, 0x600 | kLiteral, 0, "new/deeper/w.txt");
  EXPECT_EQ(dir.Read("new/deeper/w.txt"), "line1\r\nline2");
  EXPECT_EQ(Str(0), "line1\nline2");
  Run(S + 0, 0x600 | kLiteral, 0, "bom.txt", "", 1);
  EXPECT_EQ(dir.Read("bom.txt"), "\xEF\xBB\xBFline1\r\nline2");
  // Refused inside any folder named BasicData; the folders of the path are made all the same.
  Run(S + 0, 0x600 | kLiteral, 0, "Data/basicdata/Game.DAT");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Data/basicdata/Game.DAT"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Data/basicdata"));
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][1], "Data/basicdata/Game.DAT");
  Run(S + 0, 0x600 | kLiteral, 0, "Mod/BasicData/Sub/x.project");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Mod/BasicData/Sub/x.project"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Mod/BasicData/Sub"));
  ASSERT_EQ(world::reports.size(), 2u);
  // Code-page data is written in the code page.
  gameBasicInfo.utf8 = 0;
  SetStr(0, "あ");
  Run(S + 0, 0x600 | kLiteral, 0, "sjis.txt");
  EXPECT_EQ(dir.Read("sjis.txt"), std::string("\x82\xA0", 2));
}

TEST_F(StringOperation, EveryFilePathPassesOneGate) {
  dir.Write("inside.txt", "in");
  const std::filesystem::path outside = dir.path().parent_path() / "eventops_outside.txt";
  const char* refused[] = {"../eventops_outside.txt", "/etc/hostname", "\\x.txt", "C:x.txt", "a%b.txt",
                           "a/../../eventops_outside.txt", "sub\\..\\..\\x.txt", "a:b"};
  testPlay = 1;
  for (const char* path : refused) {
    world::reports.clear();
    SetStr(0, "unchanged");
    Run(S + 0, 0x500 | kLiteral, 0, path);
    EXPECT_EQ(Str(0), "unchanged") << path;
    EXPECT_EQ(world::reports.size(), 1u) << path;
    Run(S + 0, 0x600 | kLiteral, 0, path);
    Run(S + 0, 0xE00 | kLiteral, 0, path);
    EXPECT_EQ(Str(0), "unchanged") << path;
    Run(S + 0, 0x700 | kLiteral, 0, path);
    EXPECT_EQ(Str(0), "<<ERROR>>") << path;
    Run(S + 0, 0x500 | kLiteral, 0, std::string("<<GET_FILE_EXIST>>") + path);
    EXPECT_EQ(Str(0), "0") << path;
    Run(S + 0, 0x500 | kLiteral, 0, std::string("<<GET_SOUNDTIME>>") + path);
    EXPECT_EQ(Str(0), "-1") << path;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  // Outside test play the same paths are refused without a report.
  testPlay = 0;
  world::reports.clear();
  SetStr(0, "unchanged");
  Run(S + 0, 0x500 | kLiteral, 0, "../x.txt");
  EXPECT_EQ(Str(0), "unchanged");
  EXPECT_TRUE(world::reports.empty());
  Run(S + 0, 0x500 | kLiteral, 0, "inside.txt");
  EXPECT_EQ(Str(0), "in");
}

TEST_F(StringOperation, FolderListsAndBase64) {
  dir.Write("list/b.txt", "");
  dir.Write("list/A.txt", "");
  dir.Write("list/c/d.txt", "");
  dir.Write("abc.bin", "abc");
  const std::string before = KitCurrentFolderGet();
  Run(S + 0, 0x700 | kLiteral, 0, "list");
  EXPECT_EQ(Str(0), "A.txt\nb.txt\nc");
  EXPECT_EQ(KitCurrentFolderGet(), before);
  Run(S + 0, 0x700 | kLiteral, 0, "list/c");
  EXPECT_EQ(Str(0), "d.txt");
  Run(S + 0, 0x700 | kLiteral, 0, "nothing");
  EXPECT_EQ(Str(0), "<<ERROR>>");
  Run(S + 0, 0x700 | kLiteral, 0, "abc.bin");
  EXPECT_EQ(Str(0), "<<ERROR>>");

  Run(S + 0, 0xE00 | kLiteral, 0, "abc.bin");
  EXPECT_EQ(Str(0), "YWJj");
  Run(S + 0, 0xE00 | kLiteral, 0, "none.bin");
  EXPECT_EQ(Str(0), "<NoFile>");
  dir.Write("Data/BasicData/CDataBase.dat", "secret");
  SetStr(0, "unchanged");
  Run(S + 0, 0xE00 | kLiteral, 0, "Data/BasicData/CDATABASE.DAT");
  EXPECT_EQ(Str(0), "unchanged");
  EXPECT_EQ(world::reports.size(), 1u);
}

// A temporary file that a replacing write left when its process was killed (or one under way, of
// this process) is not a file of the game: neither the folder list nor the file search shows it, while
// names that only look similar are game files like any other.
TEST_F(StringOperation, TheTemporaryFilesOfReplacingWritesAreNeitherListedNorFound) {
  const std::string ended = std::to_string(pyrel_test::EndedProcessId());
  const std::string stale = ".SaveData01.sav." + ended + "-0.tmp";
  const std::string underWay = ".SaveData02.sav." + std::to_string(getpid()) + "-3.tmp";
  dir.Write("Save/SaveData01.sav", "save");
  dir.Write("Save/" + stale, "cut");
  dir.Write("Save/" + underWay, "cut");
  Run(S + 0, 0x700 | kLiteral, 0, "Save");
  EXPECT_EQ(Str(0), "SaveData01.sav");
  struct Case {
    std::string query;
    std::string expected;
  } cases[] = {
      {"Save/" + stale, "0"},
      {"Save/.*", "0"},
      {"Save/*.tmp", "0"},
      {"Save/*", "1"},
  };
  for (const auto& c : cases) {
    SetStr(1, "<<GET_FILE_EXIST>>" + c.query);
    Run(S + 0, 0x500 | kVariable, S + 1);
    EXPECT_EQ(Str(0), c.expected) << c.query;
  }
  const std::string lookAlikes[] = {"SaveData01.sav." + ended + "-0.tmp", ".SaveData01.sav." + ended + "-0.tmp.txt",
                                    ".SaveData01.sav.0" + ended + "-0.tmp"};
  for (const std::string& name : lookAlikes) dir.Write("Save/" + name, "game file");
  Run(S + 0, 0x700 | kLiteral, 0, "Save");
  EXPECT_EQ(Str(0), lookAlikes[2] + "\n" + lookAlikes[1] + "\nSaveData01.sav\n" + lookAlikes[0]);
  for (const char* query : {"Save/.*", "Save/*.tmp"}) {
    SetStr(1, std::string("<<GET_FILE_EXIST>>") + query);
    Run(S + 0, 0x500 | kVariable, S + 1);
    EXPECT_EQ(Str(0), "1") << query;
  }
}

TEST_F(StringOperation, KeywordQueries) {
  dir.Write("Data/here.txt", "x");
  commonEventNameIndex["Walk"] = 4;
  gamePlayer.SetGraphic("hero.png");
  struct Case {
    std::string query;
    std::string expected;
  } cases[] = {
      {"<<GET_FILE_EXIST>>Data/here.txt", "1"},
      {"<<GET_FILE_EXIST>>data/HERE.TXT", "1"},
      {"<<GET_FILE_EXIST>>Data", "1"},
      {"<<GET_FILE_EXIST>>Data/none.txt", "0"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Walk", "4"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Run", "-1"},
      {"<<GET_STRING_WIDTH_COUNT>>abあい", "6"},
      {"<<GET_STRING_WIDTH_COUNT>>a\r\nb", "2"},
      {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>-1", "<<NotFound>>"},
      {"<<GET_MAPEV_FILENAME>>-1", "<<NotFound>>"},
      {"<<GET_MAPEV_FILENAME>>-2", "hero.png"},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>nobody", "-1"},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>77", "<<NotFound>>"},
      {"<<GET_FILENAME_FROM_PICTURE>>3", "<<NotFound>>"},
      {"<<GET_SOUNDTIME>>Data/here.txt", "-1"},
  };
  for (const auto& c : cases) {
    SetStr(1, c.query);
    Run(S + 0, 0x500 | kVariable, S + 1);
    EXPECT_EQ(Str(0), c.expected) << c.query;
  }
}

class KeyboardEntry : public StringOperation {
 protected:
  void TearDown() override {
    KitTestInputStop();
    StringEntryClose();
    StringOperation::TearDown();
  }
  // Map event 0 opens an entry into string variable 3 with the given option bits.
  void Start(int bits, int length = 20) {
    Program p;
    p.Op({122, S + 3, kKeyboard | bits, length});
    p.Let(V + 99, 1).End();
    world::SetUpMap(1, {p.list});
    gameMap.events[0].startRequest = 1;
    gameSystem.mainRunner.Init(true);
    world::Frame();
  }
  static void Type(const std::string& text, std::vector<int> keys = {}) {
    KitInputFrame f;
    f.text = text;
    f.keys = std::move(keys);
    KitTestInputSetFrame(f);
    world::Frame();
  }
};

TEST_F(KeyboardEntry, TypedTextIsStoredOnEnter) {
  SetStr(3, "before");
  Start(0);
  EXPECT_EQ(runtimeState.textEntryOpen, 1);
  EXPECT_EQ(gameVariables.GetNumber(9000039), 1);
  EXPECT_EQ(Str(3), "");  // set: the destination is emptied at once
  Type("hi\\");
  Type("あ");
  Type("", {0x0E});  // Backspace removes the last character
  EXPECT_EQ(world::Var(99), 0);
  Type("", {0x1C});
  EXPECT_EQ(Str(3), "hi" + kBackslash);
  EXPECT_EQ(gameVariables.GetNumber(9000039), 0);
  EXPECT_EQ(runtimeState.textEntryOpen, 0);
  EXPECT_EQ(world::Var(99), 1);  // the runner went on
}

TEST_F(KeyboardEntry, CancelRestoresAndLengthIsLimited) {
  SetStr(3, "keep");
  Start(0x100 | 0x1000, 4);  // append, cancel allowed, at least 4 bytes
  Type("abcdefgh");
  Type("", {0x01});
  EXPECT_EQ(Str(3), "keep");
  EXPECT_EQ(gameVariables.GetNumber(9000039), -1);

  SetStr(3, "start");
  Start(0x2000 | 0x1000, 6);  // begins with the current text
  Type("xyz");
  Type("", {0x1C});
  EXPECT_EQ(Str(3), "startx");
}

// The length is a game number: older data (and data not in UTF-8) widen it by half, and either way
// it ends up in 4..5000 bytes, a huge or very negative one too.
TEST_F(KeyboardEntry, TheLengthIsWidenedForOlderDataAndClamped) {
  struct Case {
    int version;
    int length;
    size_t typed;
    size_t kept;
  };
  const Case cases[] = {
      {350, 5, 8, 5},          {220, 4, 8, 6},           {220, 7, 20, 10},
      {220, 2000000000, 5001, 5000}, {220, -2000000000, 8, 4}, {350, 2000000000, 5001, 5000},
      {220, 2147483647, 5001, 5000}, {220, -2147483647 - 1, 8, 4},
  };
  for (const Case& c : cases) {
    StringEntryClose();
    runtimeState.textEntryOpen = 0;
    dataVersion = c.version;
    SetStr(3, "");
    gameVariables.SetNumber(V + 5, c.length);
    Start(0, V + 5);  // through a variable: a literal this large would name a variable itself
    Type(std::string(c.typed, 'a'));
    Type("", {0x1C});
    EXPECT_EQ(Str(3).size(), c.kept) << "version " << c.version << ", length " << c.length;
  }
}

TEST_F(KeyboardEntry, AnInjectedEnterEndsTheEntry) {
  Start(0);
  Type("ab");
  KitTestInputSetFrame(KitInputFrame{});
  inputState.autoInput.autoKeys[0x1C] = 1;  // Enter from the automatic input
  InputPoll();
  world::Frame();
  EXPECT_EQ(Str(3), "ab");
  EXPECT_EQ(runtimeState.textEntryOpen, 0);
  InputPoll();  // the injection is gone at the next poll
  EXPECT_EQ(inputState.autoEnterLast, 0);
}

// The field types with the game's message font: its size at the screen's scale, the family of the
// keyboard-entry slot, the game's weight, smoothed unless Game.dat byte 14 asks for hard pixels.
TEST_F(KeyboardEntry, TheFieldTypesWithTheGamesFont) {
  struct Case {
    int fontSize, scale, weight, byte14;
    std::string slotFamily;
    int size, type;
  };
  const Case cases[] = {
      {18, 1, 5, 0, "Entry Family", 18, 2},
      {12, 2, 8, 1, "Other Family", 24, 0},
      // A size past what the kit takes, doubled at scale 2, leaves the size before it.
      {2147483647, 2, 5, 0, "Entry Family", 24, 2},
      {-2000000000, 2, 5, 0, "Entry Family", 24, 2},
  };
  const KitFontDefaults before = KitFontGetDefaults();
  const int savedScale = screenScale;
  for (const Case& c : cases) {
    gameSystem.fontSize = c.fontSize;
    gameSystem.fontWeight = c.weight;
    gameSystem.fontSlotDefault = c.slotFamily;
    screenScale = c.scale;
    gameBasicInfo.settingBytes.resize(35, 0);
    gameBasicInfo.settingBytes[14] = static_cast<uint8_t>(c.byte14);
    StringEntryClose();
    runtimeState.textEntryOpen = 0;
    Start(0);
    ASSERT_NE(gameSystem.mainRunner.keyInputHandle, 0);
    const KitFontDefaults d = KitFontGetDefaults();
    EXPECT_EQ(d.size, c.size) << c.slotFamily;
    EXPECT_EQ(d.name, c.slotFamily);
    EXPECT_EQ(d.thickness, c.weight);
    EXPECT_EQ(d.type, c.type) << c.slotFamily;
  }
  screenScale = savedScale;
  DxFontSetDefaultSize(before.size);
  DxFontSetDefaultName(before.name.c_str(), 7);
  DxFontSetDefaultThickness(before.thickness);
  DxFontSetDefaultType(before.type);
}

TEST_F(KeyboardEntry, AnotherEntryWaitsWhileOneIsOpen) {
  runtimeState.textEntryOpen = 1;
  Start(0);
  Type("abc", {0x1C});
  EXPECT_EQ(world::Var(99), 0);
  EXPECT_EQ(gameSystem.mainRunner.keyInputHandle, 0);
  runtimeState.textEntryOpen = 0;
  world::Frame();
  EXPECT_NE(gameSystem.mainRunner.keyInputHandle, 0);
}

}  // namespace
