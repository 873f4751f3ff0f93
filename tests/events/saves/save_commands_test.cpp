/*
 * Checks reading and writing single values in save files, and the event commands 220 (save, load,
 * replay), 221 (read a value) and 222 (write a value) built on that. A value write changes a
 * cached copy of the save and marks its file as changed; FlushDirty, run at the end of a frame,
 * then writes each marked file once. Many tests therefore replace saveCache with an empty one
 * before their last reads, so that the answers come from disk. The later tests damage a save and
 * check that it is either renamed aside or left with its bytes untouched.
 */
#include <gtest/gtest.h>

#include "catalogue/message_catalogue.h"
#include "events/save_world.h"

namespace {

using saves::dataReports;
using saves::SaveGame;
using world::Program;
using world::S;
using world::V;
using world::Var;

// Counted in a global because the writer's hook is a plain function with no place for state of its
// own.
int writes = 0;

// Files whose single-value writes wait for the flush.
size_t Pending() { return saveCache.changedFiles.size(); }
// The hook is called at several stages of one atomic write; counting only the rename gives one
// count per file. Returning false lets the write go on.
bool CountWrites(KitAtomicStage stage) {
  if (stage == KitAtomicStage::Rename) ++writes;
  return false;
}

// The file writes of one end-of-frame flush.
int FlushCountingWrites() {
  // The count starts at 0 and the hook is in place only around the flush, so files written earlier
  // in the test are not counted.
  writes = 0;
  kitAtomicWriteFaultHook = &CountWrites;
  saveCache.FlushDirty();
  kitAtomicWriteFaultHook = nullptr;
  return writes;
}

// These tests call the save functions directly, without running a program.
class SaveValues : public SaveGame {};

TEST_F(SaveValues, CacheTable) {
  // A read of a missing save gives 0 and marks it missing; the disk is not asked again.
  EXPECT_EQ(SaveFileGetNumber(4, V + 1, "Save/SaveData"), 0);
  EXPECT_TRUE(saveCache.IsMissing(SavePathKey(gameFolder + "Save/SaveData04.sav")));
  gameVariables.SetNumber(V + 1, 31);
  // The save is written under another name and then copied into slot 4's place by the file system,
  // so the cache cannot learn of it and its missing mark still answers.
  ASSERT_TRUE(SaveSlotWrite(0, "elsewhere.sav"));
  std::filesystem::create_directories(Path("Save"));
  std::filesystem::copy_file(Path("elsewhere.sav"), Path("Save/SaveData04.sav"));
  EXPECT_EQ(SaveFileGetNumber(4, V + 1, "Save/SaveData"), 0) << "answered from the missing mark";
  EXPECT_EQ(SaveFileGetString(4, S + 1, "Save/SaveData"), "");

  // Negative slots and the running event's own values.
  EXPECT_EQ(SaveFileGetNumber(-1, V + 1, "Save/SaveData"), 0);
  // A negative slot gives a number read 0, but a string read gets an error text as its value.
  EXPECT_EQ(SaveFileGetString(-1, S + 1, "Save/SaveData"), MessageTranslate("ERROR -1番目以下のデータを読みに行っています"));
  // These ids name values of the running event, which a save has no answer for: numbers read 0 and
  // strings read empty, although V1 of the same file gives 31.
  EXPECT_EQ(SaveFileGetNumber(0, 1100001, "elsewhere.sav"), 0);
  EXPECT_EQ(SaveFileGetNumber(0, 1600001, "elsewhere.sav"), 0);
  EXPECT_EQ(SaveFileGetString(0, 1600005, "elsewhere.sav"), "");
  EXPECT_EQ(SaveFileGetNumber(0, V + 1, "elsewhere.sav"), 31);
  EXPECT_EQ(SaveFileGetNumber(0, 9000024, "elsewhere.sav"), 1) << "the set's own system state";

  // Writes: a number to the running event's self variable is ignored, a string is passed on.
  SaveFileSetNumber(0, 1100005, 3, "elsewhere.sav");
  EXPECT_EQ(Pending(), 0u);
  SaveFileSetString(0, 1100005, "x", "elsewhere.sav");
  EXPECT_EQ(Pending(), 1u);
  // Drops the mark left by the string write, so the flush below counts the two number writes
  // alone.
  saveCache.changedFiles.clear();

  // Two writes in one frame: one file write holding both.
  writes = 0;
  kitAtomicWriteFaultHook = &CountWrites;
  SaveFileSetNumber(0, V + 2, 5, "elsewhere.sav");
  SaveFileSetNumber(0, V + 3, 6, "elsewhere.sav");
  EXPECT_EQ(writes, 0);
  saveCache.FlushDirty();
  EXPECT_EQ(writes, 1);
  kitAtomicWriteFaultHook = nullptr;
  // With the cache emptied, the reads below have to come from the written file. V1 is still 31, so
  // a value write keeps the rest of the save.
  saveCache = SaveCache();
  EXPECT_EQ(SaveFileGetNumber(0, V + 2, "elsewhere.sav"), 5);
  EXPECT_EQ(SaveFileGetNumber(0, V + 3, "elsewhere.sav"), 6);
  EXPECT_EQ(SaveFileGetNumber(0, V + 1, "elsewhere.sav"), 31);
}

// Two letter-case spellings of one file written in one frame are one file: one write at the flush,
// holding both values, under the spelling of the write that came first. Taken away before the flush,
// the file is created again by the flush itself, still under that first spelling.
TEST_F(SaveValues, TwoSpellingsOfOneFileAreOneWriteUnderTheFirstSpelling) {
  for (const bool goneBeforeFlush : {false, true}) {
    SCOPED_TRACE(goneBeforeFlush ? "file gone before the flush" : "file left as created");
    // The second round must find neither the folder nor the cached set of the first, or its first
    // write would not be the one that creates the file.
    std::filesystem::remove_all(Path("Mixed"));
    saveCache = SaveCache();
    SaveFileSetNumber(0, V + 2, 5, "Mixed/Case.sav");
    SaveFileSetNumber(0, V + 3, 6, "MIXED/case.SAV");
    // The key folds letter case, so the second spelling finds the first one's set and adds its
    // value there.
    EXPECT_EQ(Pending(), 1u);
    if (goneBeforeFlush) std::filesystem::remove_all(Path("Mixed"));
    EXPECT_EQ(FlushCountingWrites(), 1);
    EXPECT_EQ(saves::FolderNames(Path("Mixed")), std::vector<std::string>{"Case.sav"});
    EXPECT_FALSE(Exists("MIXED"));
    saveCache = SaveCache();
    EXPECT_EQ(SaveFileGetNumber(0, V + 2, "Mixed/Case.sav"), 5);
    EXPECT_EQ(SaveFileGetNumber(0, V + 3, "Mixed/Case.sav"), 6);
  }
}

TEST_F(SaveValues, AWriteIntoAMissingSaveBuildsAFreshOneAtTheFlush) {
  // The running game's V1 is 8, so the 0 read from the new save further down shows that the set
  // was not copied from the running game.
  gameVariables.SetNumber(V + 1, 8);
  writes = 0;
  kitAtomicWriteFaultHook = &CountWrites;
  // The first write does two things: it puts an empty file on disk at once, and it builds a set in
  // the cache that holds the value. The content follows at the flush, so the count goes 1, 1, 2
  // over the two writes and the flush.
  SaveFileSetNumber(2, V + 4, 44, "New/Slot");
  ASSERT_TRUE(Exists("New/Slot02.sav")) << "the first write creates the file at once";
  EXPECT_EQ(std::filesystem::file_size(Path("New/Slot02.sav")), 0u);
  EXPECT_EQ(writes, 1) << "through the atomic writer";
  SaveFileSetNumber(2, V + 5, 55, "New/Slot");
  EXPECT_EQ(writes, 1) << "only the write that builds the set creates the file";
  saveCache.FlushDirty();
  EXPECT_EQ(writes, 2);
  kitAtomicWriteFaultHook = nullptr;
  EXPECT_GT(std::filesystem::file_size(Path("New/Slot02.sav")), 0u);
  saveCache = SaveCache();
  EXPECT_EQ(SaveFileGetNumber(2, V + 4, "New/Slot"), 44);
  EXPECT_EQ(SaveFileGetNumber(2, V + 5, "New/Slot"), 55);
  EXPECT_EQ(SaveFileGetNumber(2, V + 1, "New/Slot"), 0) << "a fresh game state, not the running game";
  // Cleared first, so that the flag checked below can only come from this read. The running game's
  // variable database does have rows, so the error belongs to the fresh set.
  dbAccessError = 0;
  EXPECT_EQ(SaveFileGetNumber(2, 1100000000 + 100 * 1, "New/Slot"), 0);
  EXPECT_EQ(dbAccessError, 1) << "its variable database is empty";

  // Loading it into the game applies nothing and ends the game the ordinary way.
  dataReports.clear();
  // The file was built from single values and has no map or variable database. The read refuses
  // it, V1 stays 8, the game state goes to -1 and one report gives the reason.
  EXPECT_FALSE(SaveFileRead(2, true, false, "New/Slot"));
  EXPECT_FALSE(SaveLoadPending());
  EXPECT_EQ(Var(1), 8);
  EXPECT_EQ(runtimeState.gameState, -1);
  ASSERT_EQ(dataReports.size(), 1u);
  EXPECT_EQ(dataReports[0][0],
            MessageTranslate("マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します"));
}

TEST_F(SaveValues, AFolderThatCannotBeWrittenIsReportedAndTheValueKept) {
  // A plain file in the folder's place makes creating anything below it fail, without the test
  // having to change access rights.
  dir.Write("Blocked", std::string("a file where the folder would be"));
  SaveFileSetNumber(1, V + 1, 5, "Blocked/S");
  ASSERT_EQ(dataReports.size(), 1u);
  EXPECT_EQ(dataReports[0][0],
            MessageTranslate("エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"));
  // The value lives on in the cache even though its file could not be created.
  EXPECT_EQ(SaveFileGetNumber(1, V + 1, "Blocked/S"), 5);
  saveCache.FlushDirty();
  EXPECT_EQ(dataReports.size(), 1u) << "the flush fails silently";
}

TEST_F(SaveValues, ALoadClearsTheCacheAndForgetDropsAPendingWrite) {
  gameVariables.SetNumber(V + 1, 1);
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  ASSERT_TRUE(SaveSlotWrite(2, "Save/SaveData"));
  EXPECT_EQ(SaveFileGetNumber(1, V + 1, "Save/SaveData"), 1);
  // Slot 1 changes on disk behind the cache.
  gameVariables.SetNumber(V + 1, 2);
  ASSERT_TRUE(SaveSlotWrite(0, "tmp.sav"));
  std::filesystem::copy_file(Path("tmp.sav"), Path("Save/SaveData01.sav"), std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(SaveFileGetNumber(1, V + 1, "Save/SaveData"), 1) << "still the cached set";
  // Slot 2 is loaded, yet slot 1 is read afresh afterwards: a load empties the whole cache and not
  // just the entry of the loaded file. SaveFileRead only stages the set; SaveApplyLoaded puts it
  // in place.
  ASSERT_TRUE(SaveFileRead(2, true, false, "Save/SaveData"));
  SaveApplyLoaded();
  EXPECT_EQ(SaveFileGetNumber(1, V + 1, "Save/SaveData"), 2) << "read again after the load";

  SaveFileSetNumber(1, V + 1, 3, "Save/SaveData");
  std::filesystem::remove(Path("Save/SaveData01.sav"));
  // Forget finds the entry in another letter case and tells whether there was one. It drops the
  // changed mark too, which is why the flush below has nothing to write.
  EXPECT_TRUE(saveCache.Forget("SAVE/savedata01.sav"));
  EXPECT_FALSE(saveCache.Forget("Save/None.sav"));
  saveCache.FlushDirty();
  EXPECT_FALSE(Exists("Save/SaveData01.sav")) << "a pending write does not bring the deleted file back";
  EXPECT_EQ(SaveFileGetNumber(1, V + 1, "Save/SaveData"), 0);
}

// ---- commands ----

class SaveCommands : public SaveGame {
 protected:
  void SetUp() override {
    SaveGame::SetUp();
    // Errors raised by the commands then land in world::reports, while those of the save code
    // itself go to dataReports.
    eventErrorSink = &world::Sink;
  }
  // One frame as the game loop runs it: a load staged by a command is applied when the runners stop.
  void GameFrameLike() {
    world::Frame();
    if (loadedThisFrame) SaveApplyLoaded();
  }
};

TEST_F(SaveCommands, SaveToSlotAndToANamedFile) {
  Program p;
  // The first argument of 220 is 0 to save, 1 to load and 2 to replay. The second is a slot
  // number, 3 giving "SaveData03.sav", or the id of a string variable that holds a file name.
  p.Op({220, 0, 3});
  p.Op({122, S + 1, 0, 0}, {"Named\\\\File.sav"});  // a doubled backslash, kept as an escape by the string command
  p.Op({220, 0, S + 1});
  world::RunAsCommon(p);
  EXPECT_TRUE(Exists("Save/SaveData03.sav"));
  EXPECT_TRUE(Exists("Named/File.sav")) << "the doubled backslash becomes one, a folder separator";
}

TEST_F(SaveCommands, UnsafeNamesAreRefused) {
  const std::string refusal = MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
  // Each name is tried by a save and by a value write, so two reports are expected. "./x.sav"
  // stays inside the game folder and is refused all the same.
  for (const std::string name : {"../x.sav", "/tmp/x.sav", "C:x.sav", "./x.sav", "a/../../x.sav"}) {
    SCOPED_TRACE(name);
    world::Reset();
    eventErrorSink = &world::Sink;
    Program p;
    p.Op({122, S + 1, 0, 0}, {name});
    p.Op({220, 0, S + 1});
    p.Op({222, V + 1, S + 1, V + 2});
    world::RunAsCommon(p);
    ASSERT_EQ(world::reports.size(), 2u);
    EXPECT_EQ(world::reports[0][0], refusal);
    EXPECT_EQ(world::reports[0][1], name);
    EXPECT_EQ(Pending(), 0u);
  }
  // Looked at once after all names: the folder still holds just the fixture's "Data".
  EXPECT_EQ(saves::FolderNames(dir.path()), std::vector<std::string>{"Data"});
}

TEST_F(SaveCommands, ReadAndWriteValues) {
  gameVariables.SetNumber(V + 7, 70);
  gameVariables.SetString(S + 3, nullptr, "saved text");
  ASSERT_TRUE(SaveSlotWrite(5, "Save/SaveData"));
  Program p;
  // V10 receives the id of V7, not its value 70. The extra argument 1 of the second read then
  // leads from V10 to V7 and on to 70.
  p.LetAny(V + 10, V + 7);
  p.Op({221, V + 20, 5, V + 7});                 // direct id
  p.Op({221, V + 21, 5, V + 10, 1});             // id held in V10
  p.Op({221, S + 4, 5, S + 3});                  // string destination
  p.Op({221, S + 5, 5, V + 7});                  // string destination, number id in the save
  p.Op({222, V + 20, 5, V + 8});                 // 70 into the save's V8
  p.Op({222, V + 20, 5, V + 9});
  world::RunAsCommon(p);
  EXPECT_EQ(Var(20), 70);
  EXPECT_EQ(Var(21), 70);
  EXPECT_EQ(gameVariables.GetString(S + 4), "saved text");
  // Reading a number id into a string must give the same text as the save's own variables would.
  // The cache holds a single set here, so begin() is slot 5.
  EXPECT_EQ(gameVariables.GetString(S + 5), saveCache.savedSets.begin()->second->variables.GetString(V + 7));
  EXPECT_EQ(Pending(), 1u) << "both writes wait for one flush";
  EXPECT_EQ(FlushCountingWrites(), 1);
  saveCache = SaveCache();
  EXPECT_EQ(SaveFileGetNumber(5, V + 8, "Save/SaveData"), 70);
  EXPECT_EQ(SaveFileGetNumber(5, V + 9, "Save/SaveData"), 70);
}

// The prefix is changed after saving, so the two states differ: the read must bring back the saved
// one, and the write must reach the file without touching gameSystem.
TEST_F(SaveCommands, SystemStringsOfASaveAreTheSavesOwn) {
  constexpr int SS = 9900000;
  gameSystem.messagePrefix = "saved prefix";
  ASSERT_TRUE(SaveSlotWrite(5, "Save/SaveData"));
  gameSystem.messagePrefix = "running prefix";
  gameVariables.SetString(S + 6, nullptr, "into the save");
  Program p;
  p.Op({221, S + 4, 5, SS + 26});
  p.Op({222, S + 6, 5, SS + 27});
  world::RunAsCommon(p);
  EXPECT_EQ(gameVariables.GetString(S + 4), "saved prefix");
  EXPECT_EQ(gameSystem.messagePrefix, "running prefix");
  EXPECT_EQ(gameSystem.messageSuffix, "") << "the running game is left alone";
  saveCache.FlushDirty();
  saveCache = SaveCache();
  EXPECT_EQ(SaveFileGetString(5, SS + 27, "Save/SaveData"), "into the save");
  EXPECT_EQ(SaveFileGetString(5, SS + 26, "Save/SaveData"), "saved prefix");
}

// The load comes from an event called by another, so two command lists are under way when it
// happens. Neither may go on: V2 would be set by the called list and V3 by the caller.
TEST_F(SaveCommands, LoadFromACalledCommonEvent) {
  gameVariables.SetNumber(V + 1, 5);
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  gameVariables.SetNumber(V + 1, 6);
  Program loader;
  loader.Op({220, 1, 1}).Let(V + 2, 1).End();
  const int loaderIndex = world::AddCommon(loader);
  Program caller;
  caller.Call(500000 + loaderIndex, {}, {}).Let(V + 3, 1).Let(V + 99, 1).End();
  Game_CommonEvent ce;
  ce.id = static_cast<int>(commonEventList.size());
  // Start byte 0x21 with V99 makes the caller start by itself while V99 is 0; its list sets V99 to
  // 1 at the end so that it would run once.
  ce.startByte = 0x21;
  ce.conditionVariable = V + 99;
  ce.commands = caller.list;
  commonEventList.push_back(ce);
  gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
  PreprocessCommonEvents();
  gameSystem.mainRunner.Init(true);

  world::Frame();
  EXPECT_EQ(loadedThisFrame, 1);
  EXPECT_TRUE(runtimeState.abortFlag);
  // The command only stages the loaded state. Applying it inside the command would free the runner
  // that is still executing it.
  EXPECT_TRUE(SaveLoadPending());
  SaveApplyLoaded();  // frees the runners that ran the command
  EXPECT_EQ(Var(1), 5);
  EXPECT_EQ(Var(2), 0) << "the runner stopped after the load";
  EXPECT_EQ(Var(3), 0);
  EXPECT_EQ(gameVariables.GetNumber(9000024), 1);
  EXPECT_FALSE(gameSystem.mainRunner.HasCommandList()) << "the loaded state's main runner starts idle";
  // The next frame rebuilds and runs on.
  runtimeState.abortFlag = false;
  loadedThisFrame = 0;
  gameSystem.mainRunner.Init(true);
  world::Frame();
  world::Frame();
}

TEST_F(SaveCommands, LoadFromAParallelCommonEventIsRefused) {
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  Program p;
  p.Op({220, 1, 1}).Let(V + 2, 1).End();
  // Start byte 0x23 makes the event a parallel one, in place of 0x21 for an auto-start. Its
  // runners are built before the frame that is to run them.
  world::AddCommon(p, 0x23);
  PreprocessCommonEvents();
  ParallelCommonEventsBuild();
  world::Frame();
  EXPECT_EQ(loadedThisFrame, 0);
  EXPECT_FALSE(SaveLoadPending());
  // The refused load is passed over and the next command of the same list still runs.
  EXPECT_EQ(Var(2), 1) << "the game goes on";
  ASSERT_FALSE(world::reports.empty());
  EXPECT_EQ(world::reports[0][0], MessageTranslate("【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"));
}

TEST_F(SaveCommands, ReplayGoesBackToTheTitle) {
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  Program p;
  p.Op({220, 2, 1});
  world::RunAsCommon(p, 3);
  // Like a load, a replay marks the frame in loadedThisFrame, but it sets the game state to 0 and
  // turns replayPlaying on.
  EXPECT_EQ(runtimeState.gameState, 0);
  EXPECT_EQ(replayPlaying, 1);
  EXPECT_EQ(loadedThisFrame, 1);
}

// ---- one file, one spelling ----

TEST(SaveNames, EachFileHasOneSpelling) {
  // Works on the text alone, with no files. Backslashes become slashes first, then runs of slashes
  // shrink to one and "." parts and trailing slashes go: "Save\/SaveData03.sav" turns into
  // "Save//SaveData03.sav" and then "Save/SaveData03.sav".
  const struct {
    const char* given;
    const char* normal;
  } cases[] = {
      {"Save/SaveData03.sav", "Save/SaveData03.sav"},
      {"Save//SaveData03.sav", "Save/SaveData03.sav"},
      {"Save///SaveData03.sav", "Save/SaveData03.sav"},
      {"Save\\/SaveData03.sav", "Save/SaveData03.sav"},
      {"Save\\SaveData03.sav", "Save/SaveData03.sav"},
      {"Save/SaveData03.sav/", "Save/SaveData03.sav"},
      {"Save/SaveData03.sav//", "Save/SaveData03.sav"},
      {"./Save/./SaveData03.sav", "Save/SaveData03.sav"},
      {"Save/SaveData03.sav/.", "Save/SaveData03.sav"},
      {"SAVE/SaveData03.sav", "SAVE/SaveData03.sav"},  // letters are the key's business, not the name's
      {"Save/.hidden.sav", "Save/.hidden.sav"},
      {"a/../b.sav", "a/../b.sav"},  // ".." is never taken away (the path gate refuses it)
      {"a//..//b.sav", "a/../b.sav"},
      {"/abs//x.sav", "/abs/x.sav"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveNormalName(c.given), c.normal) << c.given;
  // The slot number and ending are added without tidying the given name; the normal form serves to
  // find the file, not to show it.
  EXPECT_EQ(SaveFileName(3, "Save//SaveData"), "Save//SaveData03.sav") << "the shown name is the game's";
}

TEST_F(SaveCommands, EverySpellingOfAFileIsOneCacheEntryAndOneMark) {
  gameVariables.SetNumber(V + 1, 33);
  ASSERT_TRUE(SaveSlotWrite(3, "Save/SaveData"));
  saveCache = SaveCache();
  // Spellings the path gate lets through; "./" parts are refused there, and below it they are the
  // same file too (the table above).
  const std::vector<std::string> spellings = {"Save/SaveData03.sav",  "Save//SaveData03.sav", "Save///SaveData03.sav",
                                              "Save\\/SaveData03.sav", "Save\\SaveData03.sav", "Save/SaveData03.sav/",
                                              "Save/SaveData03.sav/."};
  // Grows by one per spelling, 101 to 107, so a value left by the spelling before cannot pass for
  // the new one.
  int value = 100;
  for (const std::string& name : spellings) {
    SCOPED_TRACE(name);
    world::Reset();
    gameVariables.SetString(S + 1, nullptr, name);
    gameVariables.SetNumber(V + 5, ++value);
    Program p;
    p.Op({221, V + 20, S + 1, V + 1});
    p.Op({222, V + 5, S + 1, V + 2});
    p.Op({221, V + 21, 3, V + 2});  // the plain slot sees the write at once
    world::RunAsCommon(p);
    EXPECT_TRUE(world::reports.empty());
    EXPECT_EQ(Var(20), 33);
    EXPECT_EQ(Var(21), value);
    EXPECT_EQ(saveCache.savedSets.size(), 1u);
    EXPECT_EQ(Pending(), 1u) << "one changed mark";
  }
  // Seven spellings wrote to the save, but there is one mark and so one file write, which holds
  // the last value, 107.
  EXPECT_EQ(FlushCountingWrites(), 1);
  EXPECT_EQ(saves::FolderNames(Path("Save")), std::vector<std::string>{"SaveData03.sav"});
  saveCache = SaveCache();
  EXPECT_EQ(SaveFileGetNumber(3, V + 2, "Save/SaveData"), value);
  EXPECT_EQ(SaveFileGetNumber(3, V + 1, "Save/SaveData"), 33);

  // A deleted file is forgotten under any spelling: its pending write does not bring it back.
  SaveFileSetNumber(0, V + 2, 1, "Save//SaveData03.sav");
  std::filesystem::remove(Path("Save/SaveData03.sav"));
  EXPECT_TRUE(saveCache.Forget("Save\\SaveData03.sav/"));
  saveCache.FlushDirty();
  EXPECT_FALSE(Exists("Save/SaveData03.sav"));
}

// ---- a damaged save that cannot be renamed aside ----

constexpr const char* kSlot3 = "Save/SaveData03.sav";
// The reports are compared with these texts as they stand, so the tests need uiLanguage 0,
// Japanese. They tell three outcomes apart: the file was renamed, a read left it in place, or a
// write was refused.
const std::string kRenamedText = "セーブデータが破損しています、.brokenファイルに置き換えました";
const std::string kLeftText = "セーブデータが破損していますが、ファイル名を変更できなかったため、そのまま残しました";
const std::string kRefusedText =
    "セーブデータが破損していますが、ファイル名を変更できなかったため、上書きせずに書き込みを中止しました";

// A damaged save is normally renamed to ".broken", with an "x" added for each name already taken.
// By filling that series beforehand, the tests choose whether the rename can succeed.
class DamagedSlot : public SaveCommands {
 protected:
  // Slot 3 holds a save whose start byte is changed; the first `taken` names of its ".broken" series
  // (".broken", ".brokenx", ...) are in use. Returns the damaged bytes.
  std::vector<uint8_t> DamageSlot3(int taken) {
    gameVariables.SetNumber(V + 1, 33);
    EXPECT_TRUE(SaveSlotWrite(3, "Save/SaveData"));
    std::vector<uint8_t> bytes = saves::ReadBytes(Path(kSlot3));
    // XOR with a value other than 0 changes the byte whatever it was, so the damage cannot fail to
    // happen.
    bytes[20] ^= 0x5A;
    dir.Write(kSlot3, bytes);
    std::string name = std::string(kSlot3) + ".broken";
    // Name number i ends in i letters "x" and holds "older i", so a test can tell if one of them
    // was overwritten.
    for (int i = 0; i < taken; ++i, name += "x") dir.Write(name, "older " + std::to_string(i));
    // The next access has to find the damaged file on disk and not a good set remembered from
    // writing it. V1 goes back to 0 so that a 33 could come only from the save.
    saveCache = SaveCache();
    gameVariables.SetNumber(V + 1, 0);
    dataReports.clear();
    return bytes;
  }
  std::string BrokenName(int xs) const { return std::string(kSlot3) + ".broken" + std::string(static_cast<size_t>(xs), 'x'); }
};

TEST_F(DamagedSlot, WhenEveryNewNameIsTakenTheFileIsKeptAndNoWriteReplacesIt) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> ops;
    std::vector<std::string> reports;  // first lines, in order
  };
  // A read reports the damage the first time and is silent afterwards, because the file is then
  // marked as kept. A write is refused with a report each time, since its value would otherwise be
  // lost without a word.
  const Case cases[] = {
      {"221 twice: reported once", {{221, V + 20, 3, V + 1}, {221, V + 21, 3, V + 1}}, {kLeftText}},
      {"222 twice: each write refused", {{222, V + 5, 3, V + 1}, {222, V + 5, 3, V + 2}}, {kRefusedText, kRefusedText}},
      {"221 then 222", {{221, V + 20, 3, V + 1}, {222, V + 5, 3, V + 1}}, {kLeftText, kRefusedText}},
      {"220 load", {{220, 1, 3}}, {kLeftText}},
      {"220 replay", {{220, 2, 3}}, {kLeftText}},
      {"221 then 220 save", {{221, V + 20, 3, V + 1}, {220, 0, 3}}, {kLeftText, kRefusedText}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world::Reset();
    std::filesystem::remove_all(Path("Save"));
    // With 64 names taken the series is full and no rename is possible. The folder then holds 65
    // files: those 64 and the save itself.
    const std::vector<uint8_t> damaged = DamageSlot3(64);
    const std::vector<std::string> namesBefore = saves::FolderNames(Path("Save"));
    ASSERT_EQ(namesBefore.size(), 65u);
    Program p;
    p.Let(V + 5, 1234);
    for (const std::vector<int>& op : c.ops) p.Op(op);
    world::RunAsCommon(p);
    saveCache.FlushDirty();  // the end of the frame
    EXPECT_EQ(saves::ReadBytes(Path(kSlot3)), damaged) << "the damaged save keeps its bytes";
    EXPECT_EQ(saves::FolderNames(Path("Save")), namesBefore) << "nothing renamed, nothing added";
    // BrokenName(63) is the last name of the series; its old text "older 63" shows that the search
    // did not end by overwriting it.
    EXPECT_EQ(saves::ReadBytes(Path(BrokenName(63))), std::vector<uint8_t>({'o', 'l', 'd', 'e', 'r', ' ', '6', '3'}));
    EXPECT_EQ(FirstLines(), c.reports) << "no report claims a rename";
    for (const auto& r : dataReports) EXPECT_EQ(r[1], gameFolder + kSlot3) << "the report names the file";
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(Var(20), 0);
    // A load or replay of the kept file stages nothing, and the game stays in state 1.
    EXPECT_EQ(loadedThisFrame, 0);
    EXPECT_FALSE(SaveLoadPending());
    EXPECT_EQ(runtimeState.gameState, 1);
    EXPECT_EQ(replayPlaying, 0);
  }
}

TEST_F(DamagedSlot, AnotherGamesSaveThatCannotBeRenamedIsKeptToo) {
  gameVariables.SetNumber(V + 1, 33);
  ASSERT_TRUE(SaveSlotWrite(0, "other.sav"));
  std::vector<uint8_t> bytes = saves::ReadBytes(Path("other.sav"));
  // The bytes of the file are in order; changing the running game's title is enough to make it
  // another game's save.
  gameBasicInfo.texts[0] = "Best Game";  // the file now names another game's title
  std::string name = "other.sav.anotherGame";
  for (int i = 0; i < 64; ++i, name += "x") dir.Write(name, std::string("older"));
  saveCache = SaveCache();
  gameVariables.SetString(S + 1, nullptr, "other.sav");
  Program p;
  p.Op({221, V + 20, S + 1, V + 1});
  p.Op({222, V + 1, S + 1, V + 2});
  world::RunAsCommon(p);
  saveCache.FlushDirty();
  EXPECT_EQ(saves::ReadBytes(Path("other.sav")), bytes);
  ASSERT_EQ(dataReports.size(), 2u);
  const std::string file = gameFolder + "other.sav";
  // Both reports share their first line, and the third tells them apart: the read left the file,
  // the write was refused.
  EXPECT_EQ(dataReports[0][0], "【セーブエラー】");
  EXPECT_EQ(dataReports[0][2], "ファイル 「" + file + "」 の名前を変更できなかったため、そのまま残しました");
  EXPECT_EQ(dataReports[1][2], "ファイル 「" + file + "」 の名前を変更できなかったため、上書きせずに書き込みを中止しました");
  EXPECT_EQ(Pending(), 0u);
}

TEST_F(DamagedSlot, AKeptFileIsKeptUnderEverySpelling) {
  for (const std::string name : {"Save//SaveData03.sav", "Save///SaveData03.sav", "Save\\/SaveData03.sav",
                                  "Save/SaveData03.sav/", "Save/SaveData03.sav/.", "save/savedata03.SAV"}) {
    SCOPED_TRACE(name);
    world::Reset();
    std::filesystem::remove_all(Path("Save"));
    const std::vector<uint8_t> damaged = DamageSlot3(64);
    const std::vector<std::string> namesBefore = saves::FolderNames(Path("Save"));
    gameVariables.SetString(S + 1, nullptr, name);
    Program p;
    // The damage is found through the plain slot, and the commands after it use the other
    // spelling. They must meet the same kept mark, or the save command would replace the file.
    p.Op({221, V + 20, 3, V + 1});  // found damaged and kept
    p.Op({220, 0, S + 1});
    p.Let(V + 5, 1234);
    p.Op({222, V + 5, S + 1, V + 2});
    p.Op({221, V + 21, S + 1, V + 1});  // a kept file is not reported again to a read
    world::RunAsCommon(p);
    saveCache.FlushDirty();
    EXPECT_EQ(saves::ReadBytes(Path(kSlot3)), damaged);
    EXPECT_EQ(saves::FolderNames(Path("Save")), namesBefore);
    // Four commands touch the file and three report: the first read, the save and the value write.
    // The last read finds the mark and says nothing.
    EXPECT_EQ(FirstLines(), (std::vector<std::string>{kLeftText, kRefusedText, kRefusedText}));
    ASSERT_EQ(dataReports.size(), 3u);
    EXPECT_EQ(dataReports[0][1], gameFolder + kSlot3);
    EXPECT_EQ(dataReports[1][1], gameFolder + name) << "a report shows the name as the game gave it";
    EXPECT_EQ(dataReports[2][1], gameFolder + name);
    EXPECT_EQ(saveCache.keptFiles.size(), 1u);
    EXPECT_EQ(Pending(), 0u);
  }
}

TEST_F(DamagedSlot, AnUnreadableSaveThatCannotBeRenamedSaysSoOnce) {
  GameStateSet set;
  set.Capture();
  const uint8_t noSeeds[3] = {0, 0, 0};
  const std::vector<uint8_t> good = SaveFileEncode(set, noSeeds);
  const std::string file = gameFolder + "u.sav";
  struct Case {
    const char* what;
    bool newer;  // else another game's
    int language;
    std::string line2;
  };
  const Case cases[] = {
      {"other game", false, 0, "異なるゲーム「Test Game」のセーブデータをロードしようとしました。"},
      {"other game", false, 1, "Attempted to load save data from a different game [Test Game]"},
      {"newer version", true, 0, "新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めません。"},
      {"newer version", true, 1, "Attempted to load save data made by a newer executable.\nIt cannot be read."},
  };
  // The third line, by language: after a read, and after a write.
  const std::string line3[2][2] = {
      {"ファイル 「" + file + "」 の名前を変更できなかったため、そのまま残しました",
       "ファイル 「" + file + "」 の名前を変更できなかったため、上書きせずに書き込みを中止しました"},
      {"File [" + file + "] could not be renamed, so it has been left as it is.",
       "File [" + file + "] could not be renamed, so the write was refused to keep it from being overwritten."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.language ? " (English)" : " (Japanese)"));
    gameBasicInfo.texts[0] = "Test Game";
    std::vector<uint8_t> bytes = good;
    // "Test Game" has nine letters and takes ten bytes in the file, which puts the version at byte
    // 33. A title of another length would move it.
    if (c.newer) bytes[23 + 10] = 142;  // the version after the 10-byte title
    else gameBasicInfo.texts[0] = "Best Game";
    // FolderNames returns a finished list, so files can be removed while looping over it. The
    // prefix test also catches the names set up by the round before.
    for (const std::string& name : saves::FolderNames(dir.path()))
      if (name.rfind("u.sav", 0) == 0) std::filesystem::remove(Path(name));
    dir.Write("u.sav", bytes);
    // A save from a newer version is set aside under ".anotherGame" names as well, so one series
    // blocks both kinds of case.
    std::string taken = "u.sav.anotherGame";
    for (int i = 0; i < 64; ++i, taken += "x") dir.Write(taken, std::string("older"));
    saveCache = SaveCache();
    dataReports.clear();
    uiLanguage = c.language;
    EXPECT_FALSE(SaveFileRead(0, false, false, "u.sav"));
    SaveFileSetNumber(0, V + 1, 5, "u.sav");
    // Back to Japanese before the first check: a failing ASSERT leaves the test at once, and the
    // fixture does not restore the language.
    uiLanguage = 0;
    EXPECT_EQ(saves::ReadBytes(Path("u.sav")), bytes);
    ASSERT_EQ(dataReports.size(), 2u);
    EXPECT_EQ(dataReports[0][0], c.language ? "[Save Error]" : "【セーブエラー】");
    EXPECT_EQ(dataReports[0][1], c.line2) << "no word of a rename that did not happen";
    EXPECT_EQ(dataReports[0][2], line3[c.language][0]);
    EXPECT_EQ(dataReports[1][1], c.line2);
    EXPECT_EQ(dataReports[1][2], line3[c.language][1]);
  }
  gameBasicInfo.texts[0] = "Test Game";
}

TEST_F(DamagedSlot, WhenANameIsFreeTheFileIsSetAsideAsBefore) {
  // Three names taken: the fourth is used, and the write builds a fresh save in the old place.
  const std::vector<uint8_t> damaged = DamageSlot3(3);
  Program p;
  p.Op({221, V + 20, 3, V + 1});
  p.Let(V + 5, 1234);
  p.Op({222, V + 5, 3, V + 2});
  world::RunAsCommon(p);
  // The names with 0, 1 and 2 letters "x" are taken, so the damaged bytes move to the one with 3.
  EXPECT_EQ(saves::ReadBytes(Path(BrokenName(3))), damaged);
  EXPECT_EQ(FirstLines(), std::vector<std::string>{kRenamedText}) << "one rename; the write then builds a new save";
  saveCache.FlushDirty();
  saveCache = SaveCache();
  // The read moved the file away, so the write found no save and began a new one: V2 is 1234 and
  // V1 is 0 in place of the damaged save's 33.
  EXPECT_EQ(SaveFileGetNumber(3, V + 2, "Save/SaveData"), 1234);
  EXPECT_EQ(SaveFileGetNumber(3, V + 1, "Save/SaveData"), 0) << "a fresh game state, not the damaged one";

  // A kept file is looked at again by the next write: once a name is free it is set aside and the
  // write goes on; so does a save.
  for (int save : {0, 1}) {
    SCOPED_TRACE(save ? "220 save" : "222");
    std::filesystem::remove_all(Path("Save"));
    const std::vector<uint8_t> again = DamageSlot3(64);
    // This write is refused and its value 1 is dropped; its purpose is to leave the kept mark
    // behind.
    SaveFileSetNumber(3, V + 2, 1, "Save/SaveData");
    ASSERT_TRUE(saveCache.IsKept(SavePathKey(gameFolder + kSlot3)));
    // Frees one name, the last of the series. The mark alone must not block the next write, which
    // has to try the rename again.
    std::filesystem::remove(Path(BrokenName(63)));
    dataReports.clear();
    // The save command takes 77 from the running game, while the value write is handed 77
    // directly, so both rounds end with the same check.
    gameVariables.SetNumber(V + 2, 77);
    if (save) {
      EXPECT_TRUE(SaveSlotWrite(3, "Save/SaveData"));
    } else {
      SaveFileSetNumber(3, V + 2, 77, "Save/SaveData");
      saveCache.FlushDirty();
    }
    EXPECT_EQ(saves::ReadBytes(Path(BrokenName(63))), again);
    ASSERT_EQ(dataReports.size(), 1u);
    EXPECT_EQ(dataReports[0][0], kRenamedText);
    saveCache = SaveCache();
    EXPECT_EQ(SaveFileGetNumber(3, V + 2, "Save/SaveData"), 77);
  }
}

}  // namespace
