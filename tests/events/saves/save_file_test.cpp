#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <optional>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/game_random.h"
#include "core/input.h"
#include "core/frame_hooks.h"
#include "core/start_settings.h"
#include "data/save_stream.h"
#include "events/save_world.h"
#include "platform/base/kit_end_guard.h"
#include "support/child_process.h"

namespace {

using saves::SaveGame;
using world::V;
using saves::dataReports;

constexpr uint8_t kSeeds[3] = {17, 99, 201};
constexpr uint8_t kNoSeeds[3] = {0, 0, 0};

// The running game's state that a refused load must leave alone.
struct Snapshot {
  int var1;
  int playTime;
  int cell;
  size_t cached;
  static Snapshot Take() {
    return {world::Var(1), gameSystem.playTime, variableDatabase.GetNumber(0, 1, 0), saveCache.savedSets.size()};
  }
  bool operator==(const Snapshot&) const = default;
};

class SaveFiles : public SaveGame {
 protected:
  // A set captured from a game with recognisable values.
  GameStateSet Captured() {
    gameVariables.SetNumber(V + 1, 77);
    gameVariables.SetString(world::S + 2, nullptr, "名前");
    gameSystem.playTime = 3600;
    variableDatabase.SetNumber(0, 1, 0, 5);
    GameStateSet set;
    set.Capture();
    return set;
  }
  std::vector<uint8_t> GoodFile(const uint8_t* seeds = kSeeds) {
    GameStateSet set = Captured();
    return SaveFileEncode(set, seeds);
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) { dir.Write(name, bytes); }
  // The running game with other values than the file's.
  void Diverge() {
    gameVariables.SetNumber(V + 1, 1);
    gameSystem.playTime = 5;
    variableDatabase.SetNumber(0, 1, 0, 9);
  }
};

TEST_F(SaveFiles, WrittenBytes) {
  const std::vector<uint8_t> plain = GoodFile(kNoSeeds);
  ASSERT_GT(plain.size(), 40u);
  EXPECT_EQ(plain[6], 'U');
  EXPECT_EQ(plain[8], 0);
  EXPECT_EQ(plain[20], kSaveMark);
  const int16_t titleLength = static_cast<int16_t>(plain[21] | plain[22] << 8);
  EXPECT_EQ(titleLength, 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&plain[23])), "Test Game");
  EXPECT_EQ(plain[23 + titleLength] | plain[24 + titleLength] << 8, 141);
  EXPECT_EQ(plain.back(), kSaveMark);

  const std::vector<uint8_t> scrambled = GoodFile(kSeeds);
  ASSERT_EQ(scrambled.size(), plain.size()) << "the writer writes just the counted bytes";
  EXPECT_EQ(scrambled[0], kSeeds[0]);
  EXPECT_EQ(scrambled[3], kSeeds[1]);
  EXPECT_EQ(scrambled[9], kSeeds[2]);
  EXPECT_EQ(scrambled[2], DataByteSum(plain.data(), 20, static_cast<int>(plain.size())))
      << "the sum covers the plain bytes from 20 to the end byte";
  EXPECT_NE(std::vector<uint8_t>(scrambled.begin() + 20, scrambled.end()),
            std::vector<uint8_t>(plain.begin() + 20, plain.end()));
}

TEST_F(SaveFiles, SetRoundTripsEqual) {
  for (const uint8_t* seeds : {kSeeds, kNoSeeds}) {
    GameStateSet set = Captured();
    set.inputEnables.keyEnabled[40] = 0;
    set.system.messagePrefix = std::string(40000, 'a') + "é";  // longer than a text16 holds
    std::vector<uint8_t> bytes = SaveFileEncode(set, seeds);
    GameStateSet back;
    ASSERT_EQ(SaveFileDecode(bytes, back), SaveCheck::Ok);
    EXPECT_EQ(back.variables.GetNumber(V + 1), 77);
    EXPECT_EQ(back.variables.GetString(world::S + 2), "名前");
    EXPECT_EQ(back.system.playTime, 3600);
    EXPECT_EQ(back.system.loadResult, 1);
    EXPECT_EQ(back.variableDb.GetNumber(0, 1, 0), 5);
    EXPECT_EQ(back.inputEnables.keyEnabled[40], 0);
    EXPECT_EQ(back.system.messagePrefix.size(), 32766u) << "cut to fit the int16 length";
    EXPECT_EQ(back.variables.gameSystem, &back.system);
    // Written again, the set gives the same bytes. The header's filler bytes are drawn from a clock
    // seed, so only the seeds, the sum, byte 8 and everything past the header are compared.
    const std::vector<uint8_t> again = SaveFileEncode(back, seeds);
    ASSERT_EQ(again.size(), bytes.size());
    for (int at : {0, 2, 3, 8, 9}) EXPECT_EQ(again[at], bytes[at]) << "header byte " << at;
    EXPECT_TRUE(std::equal(again.begin() + kSaveHeaderSize, again.end(), bytes.begin() + kSaveHeaderSize));
  }
}

TEST_F(SaveFiles, CopiedSetKeepsItsOwnLink) {
  GameStateSet source = Captured();
  GameStateSet copy(source);
  EXPECT_EQ(copy.variables.gameSystem, &copy.system);
  copy = source;
  EXPECT_EQ(copy.variables.gameSystem, &copy.system);
  copy.system.playTime = 1;
  EXPECT_EQ(copy.variables.GetNumber(9000029), 1) << "play time through the set's own system state";
}

// The offsets in a file (seeds 0) where each part of the set begins, and the end byte's offset.
std::vector<int> PartBoundaries(GameStateSet& set) {
  SaveStream& s = saveStream;
  std::vector<int> at;
  s.BeginWrite(0);
  s.position = 20;
  s.WriteByte(kSaveMark);
  SaveHeaderWrite();
  at.push_back(s.position);
  set.system.SaveStateRecord(set.inputEnables);
  at.push_back(s.position);
  set.variables.Save();
  at.push_back(s.position);
  set.variableDb.DatabaseSaveVariable();
  at.push_back(s.position);
  ReplaySaveNone();
  at.push_back(s.position);
  s.Release();
  return at;
}

TEST_F(SaveFiles, ReaderTable) {
  GameStateSet set = Captured();
  const std::vector<uint8_t> good = SaveFileEncode(set, kSeeds);
  const std::string brokenText = MessageTranslate("セーブデータが破損しています、.brokenファイルに置き換えました");
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    std::string renamedTo;  // "" when accepted
    std::string line2;      // of the report
  };
  const std::string key = SavePathKey(gameFolder + "s.sav");
  std::vector<Case> cases;
  cases.push_back({"exact", good, "", ""});
  auto plus = [&](int n) {
    auto b = good;
    b.insert(b.end(), static_cast<size_t>(n), 0x19);
    return b;
  };
  cases.push_back({"+200", plus(200), "", ""});
  cases.push_back({"+201", plus(201), "s.sav.broken", key});
  {
    auto b = GoodFile(kNoSeeds);
    b[20] = 0x18;
    cases.push_back({"start byte", b, "s.sav.broken", ""});
    b = GoodFile(kNoSeeds);
    b.back() = 0x18;
    cases.push_back({"end byte", b, "s.sav.broken", ""});
  }
  for (int cut : PartBoundaries(set)) {
    auto b = GoodFile(kSeeds);
    b.resize(static_cast<size_t>(cut));
    cases.push_back({"cut at " + std::to_string(cut), b, "s.sav.broken", key});
  }
  {
    auto b = good;
    b[b.size() / 2] ^= 0x40;
    cases.push_back({"flipped byte", b, "s.sav.broken", key});
    auto tiny = std::vector<uint8_t>(good.begin(), good.begin() + 12);
    cases.push_back({"shorter than the header", tiny, "s.sav.broken", key});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path() / "s.sav");
    std::filesystem::remove_all(dir.path() / "s.sav.broken");
    Put("s.sav", c.bytes);
    Diverge();
    saveCache = SaveCache();
    dataReports.clear();
    const Snapshot before = Snapshot::Take();
    const bool ok = SaveFileRead(0, true, false, "s.sav");
    EXPECT_EQ(ok, c.renamedTo.empty());
    EXPECT_EQ(SaveLoadPending(), ok);
    EXPECT_EQ(Snapshot::Take(), before) << "nothing changes before the frame applies a load";
    if (ok) {
      SaveApplyLoaded();
      EXPECT_EQ(world::Var(1), 77);
      EXPECT_EQ(gameSystem.playTime, 3600);
      EXPECT_EQ(variableDatabase.GetNumber(0, 1, 0), 5);
      EXPECT_TRUE(dataReports.empty());
      continue;
    }
    EXPECT_TRUE(Exists(c.renamedTo));
    EXPECT_FALSE(Exists("s.sav"));
    ASSERT_EQ(dataReports.size(), 1u);
    EXPECT_EQ(dataReports[0][0], brokenText);
    EXPECT_EQ(dataReports[0][1], c.line2);
  }
}

TEST_F(SaveFiles, OtherGameAndNewerVersionAreRenamedAside) {
  const std::vector<uint8_t> good = GoodFile(kNoSeeds);
  const std::string rename = MessageTranslate("ファイル 「%s」 を削除して下さい");
  {
    auto b = good;
    b[23] = 'B';  // "Best Game"
    Put("o.sav", b);
    Put("o.sav.anotherGame", std::vector<uint8_t>{1});
    Diverge();
    const Snapshot before = Snapshot::Take();
    EXPECT_FALSE(SaveFileRead(0, true, false, "o.sav"));
    EXPECT_EQ(Snapshot::Take(), before);
    EXPECT_TRUE(Exists("o.sav.anotherGamex")) << "one x while the name is taken";
    ASSERT_EQ(dataReports.size(), 1u);
    EXPECT_EQ(dataReports[0][0], MessageTranslate("【セーブエラー】"));
    EXPECT_NE(dataReports[0][1].find("Best Game"), std::string::npos);
    EXPECT_NE(dataReports[0][2].find("o.sav.anotherGamex"), std::string::npos);
  }
  for (int version : {141, 142}) {
    auto b = good;
    const int at = 23 + 10;
    b[at] = static_cast<uint8_t>(version);
    Put("v.sav", b);
    dataReports.clear();
    saveCache = SaveCache();
    EXPECT_EQ(SaveFileRead(0, false, false, "v.sav"), version == 141);
    EXPECT_EQ(Exists("v.sav.anotherGame"), version == 142);
    if (version == 142) {
      ASSERT_EQ(dataReports.size(), 1u);
      EXPECT_EQ(dataReports[0][1], MessageTranslate("新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"));
    }
  }
}

TEST_F(SaveFiles, SlotWriteNamesAndRefusals) {
  gameVariables.SetNumber(V + 1, 12);
  EXPECT_TRUE(SaveSlotWrite(7, "Save/SaveData"));
  EXPECT_TRUE(Exists("Save/SaveData07.sav")) << "the folder is made";
  EXPECT_EQ(gameSystem.saveNumber, 7);
  EXPECT_TRUE(SaveSlotWrite(120, "Save/SaveData"));
  EXPECT_TRUE(Exists("Save/SaveData120.sav"));
  EXPECT_EQ(saves::FolderNames(Path("Save")), (std::vector<std::string>{"SaveData07.sav", "SaveData120.sav"}))
      << "no temporary file is left";

  // An existing file is replaced under its real spelling.
  EXPECT_TRUE(SaveSlotWrite(0, "save/savedata07.SAV"));
  EXPECT_EQ(saves::FolderNames(Path("Save")), (std::vector<std::string>{"SaveData07.sav", "SaveData120.sav"}));

  for (int play : {0, 1}) {
    testPlay = play;
    dataReports.clear();
    EXPECT_FALSE(SaveSlotWrite(0, "../out.sav"));
    EXPECT_FALSE(SaveSlotWrite(0, "C:x.sav"));
    EXPECT_EQ(dataReports.size(), play ? 2u : 0u) << "the refusal is shown in test play only";
  }
  testPlay = 0;
  EXPECT_FALSE(SaveSlotWrite(-1, "Save/SaveData"));

  replayPlaying = 1;
  EXPECT_TRUE(SaveSlotWrite(9, "Save/SaveData"));
  EXPECT_FALSE(Exists("Save/SaveData09.sav")) << "nothing is saved while a replay plays";
}

TEST_F(SaveFiles, SystemValue24AndSaveNumberAfterALoad) {
  EXPECT_TRUE(SaveSlotWrite(2, "Save/SaveData"));
  gameSystem.saveNumber = -1;
  ASSERT_TRUE(SaveFileRead(2, true, false, "Save/SaveData"));
  EXPECT_TRUE(runtimeState.abortFlag);
  SaveApplyLoaded();
  EXPECT_EQ(gameVariables.GetNumber(9000024), 1);
  EXPECT_EQ(gameSystem.saveNumber, 2);
  EXPECT_FALSE(SaveLoadPending());
}

TEST_F(SaveFiles, LoadIntoGameAppliesTheLiveEffects) {
  GameStateSet set = Captured();
  set.system.languageSetting = 5;
  set.inputEnables.keyEnabled[30] = 0;
  Put("l.sav", SaveFileEncode(set, kSeeds));
  uiLanguage = 0;
  const int seedBefore = GameRandom(1, 0);
  ASSERT_TRUE(SaveFileRead(0, false, false, "l.sav"));
  EXPECT_EQ(uiLanguage, 0) << "a cached read changes nothing live";
  EXPECT_EQ(inputState.keyEnabled[30], 1);
  EXPECT_EQ(GameRandom(1, 0), seedBefore);
  gameSystem.CreateEffectBuffer();
  const int buffer = gameSystem.effectBuffer;
  ASSERT_GT(buffer, 0);
  ASSERT_TRUE(SaveFileRead(0, true, false, "l.sav"));
  SaveApplyLoaded();
  EXPECT_EQ(uiLanguage, 1);
  EXPECT_EQ(inputState.keyEnabled[30], 0);
  EXPECT_EQ(static_cast<int>(gameSystem.effectBuffer), buffer) << "the screen's buffer is kept, not leaked";
  uiLanguage = 0;
  InputReset();
}

TEST_F(SaveFiles, AsReplayLeavesTheGameUntilTheTitlePoint) {
  EXPECT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  Diverge();
  const Snapshot before = Snapshot::Take();
  ASSERT_TRUE(SaveFileRead(1, false, true, "Save/SaveData"));
  EXPECT_EQ(runtimeState.gameState, 0);
  EXPECT_EQ(replayPlaying, 1);
  EXPECT_EQ(replayEnded, 0);
  EXPECT_EQ(Snapshot::Take().var1, before.var1);
  EXPECT_FALSE(SaveLoadPending());
}

// ---- atomic replace ----

KitAtomicStage failingStage;
bool FailStage(KitAtomicStage stage) { return stage == failingStage; }

TEST_F(SaveFiles, AFaultAtEveryStageKeepsTheOldSave) {
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  const std::vector<uint8_t> old = saves::ReadBytes(Path("Save/SaveData01.sav"));
  gameVariables.SetNumber(V + 1, 4321);
  for (KitAtomicStage stage : {KitAtomicStage::Create, KitAtomicStage::Write, KitAtomicStage::ReadBack,
                               KitAtomicStage::Sync, KitAtomicStage::Rename}) {
    SCOPED_TRACE(static_cast<int>(stage));
    failingStage = stage;
    kitAtomicWriteFaultHook = &FailStage;
    dataReports.clear();
    EXPECT_FALSE(SaveSlotWrite(1, "Save/SaveData"));
    kitAtomicWriteFaultHook = nullptr;
    EXPECT_EQ(saves::ReadBytes(Path("Save/SaveData01.sav")), old);
    EXPECT_EQ(saves::FolderNames(Path("Save")), std::vector<std::string>{"SaveData01.sav"});
    ASSERT_EQ(dataReports.size(), 1u);
    EXPECT_EQ(dataReports[0][0],
              MessageTranslate("エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"));
    // A deferred write fails silently.
    saveCache.MarkDirty(gameFolder + "Save/SaveData01.sav");
    kitAtomicWriteFaultHook = &FailStage;
    dataReports.clear();
    saveCache.FlushDirty();
    kitAtomicWriteFaultHook = nullptr;
    EXPECT_TRUE(dataReports.empty());
    EXPECT_EQ(saves::ReadBytes(Path("Save/SaveData01.sav")), old);
  }
}

TEST_F(SaveFiles, FreeSpaceMustHoldTheWholeNewFile) {
  static int64_t freeBytes = 0;
  freeBytes = int64_t{1} << 40;
  saveDiskFreeHook = [](const std::string&) { return freeBytes; };
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  const int64_t size = static_cast<int64_t>(saves::ReadBytes(Path("Save/SaveData01.sav")).size());
  for (int64_t room : {size + 1, size, size - 1, size - 150}) {
    freeBytes = room;
    dataReports.clear();
    EXPECT_EQ(SaveSlotWrite(1, "Save/SaveData"), room >= size) << room;
    EXPECT_EQ(dataReports.size(), room >= size ? 0u : 1u);
  }
  saveDiskFreeHook = nullptr;
  EXPECT_EQ(dataReports[0][0], MessageTranslate("セーブ処理エラー：ハードディスク容量が足りませんでした"));
}

TEST_F(SaveFiles, TheFrameSkipLevelStaysTheRunningProgramsAcrossASaveAndALoad) {
  // The file holds level 1; the program runs at level 2 when it reads and loads it.
  SetFrameSkipLevel(1);
  GameStateSet set = Captured();
  EXPECT_EQ(set.system.skipLevel, 1);
  const std::vector<uint8_t> bytes = SaveFileEncode(set, kNoSeeds);
  const size_t at = static_cast<size_t>(PartBoundaries(set)[0]) + 22;  // the level in the system part
  ASSERT_LT(at + 3, bytes.size());
  EXPECT_EQ(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24, 1) << "written";
  Put("Save/SaveData03.sav", bytes);
  SetFrameSkipLevel(2);

  constexpr int kSkipLevel = 9000033;
  EXPECT_EQ(SaveFileGetNumber(3, kSkipLevel, "Save/SaveData"), 2) << "a save read for its values";
  ASSERT_TRUE(SaveFileRead(3, true, false, "Save/SaveData"));
  SaveApplyLoaded();
  EXPECT_EQ(gameVariables.GetNumber(kSkipLevel), 2);
  EXPECT_EQ(gameSystem.skipLevel, 2);
  EXPECT_EQ(gameSystem.drawRate, 0.25f);
  EXPECT_EQ(frameClock.drawRate, 0.25f);
  EXPECT_EQ(gameIniFrameSkip, 2) << "Game.ini keeps the running level";
  EXPECT_EQ(SaveFileGetNumber(3, kSkipLevel, "Save/SaveData"), 2) << "the file read again after the load";

  // A new play (the title point builds a fresh system state) goes on at the program's level too.
  gameSystem = Game_System();
  EXPECT_EQ(gameVariables.GetNumber(kSkipLevel), 2);
  EXPECT_EQ(frameClock.skipLevel, 2);
  SetFrameSkipLevel(0);
}

int pausePipe = -1;
bool PauseBeforeSync(KitAtomicStage stage) {
  if (stage == KitAtomicStage::Sync) {
    const char c = 1;
    if (write(pausePipe, &c, 1) != 1) _exit(3);
    for (;;) pause();
  }
  return false;
}

TEST_F(SaveFiles, KilledInTheMiddleOfAWriteLeavesTheOldSave) {
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  const std::vector<uint8_t> old = saves::ReadBytes(Path("Save/SaveData01.sav"));
  gameVariables.SetNumber(V + 1, 999);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    pausePipe = fds[1];
    kitAtomicWriteFaultHook = &PauseBeforeSync;
    SaveSlotWrite(1, "Save/SaveData");
    _exit(2);  // never reached: the parent kills the child in the middle of the write
  }
  close(fds[1]);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(saves::ReadBytes(Path("Save/SaveData01.sav")), old);
  for (const std::string& name : saves::FolderNames(Path("Save")))
    if (name != "SaveData01.sav") {
      EXPECT_FALSE(name.size() >= 4 && name.compare(name.size() - 4, 4, ".sav") == 0) << name;
    }
}

// Once the end of the process is decided (the watchdog ends it a moment later), no save write starts:
// a slot save, a single-value write to a save not yet there (which creates it empty at once) and the
// deferred write of the flush are each dropped without a report, and the files stay as they were.
// Decided in a child, as the decision holds for the rest of the process.
TEST_F(SaveFiles, AfterTheEndIsDecidedNoSaveIsWrittenNorReported) {
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  const std::vector<uint8_t> old = saves::ReadBytes(Path("Save/SaveData01.sav"));
  gameVariables.SetNumber(V + 1, 999);
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([] {
    const bool decided = KitEndDecide();
    const bool saved = SaveSlotWrite(1, "Save/SaveData");
    SaveFileSetNumber(2, V + 1, 5, "Save/SaveData");
    saveCache.MarkDirty(gameFolder + "Save/SaveData01.sav");
    saveCache.FlushDirty();
    std::printf("decided %d, saved %d, reports %zu\n", decided, saved, dataReports.size() + world::reports.size());
    return 0;
  });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_EQ(end.output, "decided 1, saved 0, reports 0\n");
  EXPECT_EQ(saves::ReadBytes(Path("Save/SaveData01.sav")), old);
  EXPECT_EQ(saves::FolderNames(Path("Save")), std::vector<std::string>{"SaveData01.sav"});
}

// The close writer (the exit watchdog's last writes) writes a queued save as the frame's flush
// would, from its own thread, but with the running game's values as they were when the save was
// queued: the game goes on changing them meanwhile. The frame's own flush still reads them live.
TEST_F(SaveFiles, TheCloseWriterWritesTheQueuedSaveWithTheValuesOfItsQueuing) {
  const std::string file = "Save/SaveData04.sav";
  auto saved = [&](int* seed) {
    GameStateSet set;
    EXPECT_EQ(SaveFileDecode(saves::ReadBytes(Path(file)), set), SaveCheck::Ok);
    *seed = set.randomSeed;
    return set.variables.GetNumber(V + 1);
  };
  int seed = 0;
  SaveFileSetNumber(4, V + 1, 4242, "Save/SaveData");
  saveCache.FlushDirty();
  ASSERT_EQ(saved(&seed), 4242);

  GameRandom(2, 12345);
  SaveFileSetNumber(4, V + 1, 5353, "Save/SaveData");
  GameRandom(2, 999);
  gameBasicInfo.texts[0] = "Another Title";
  bool written = false;
  std::thread([&] { written = SaveCacheWriteAtClose(std::chrono::seconds(60)); }).join();
  gameBasicInfo.texts[0] = "Test Game";
  EXPECT_TRUE(written);
  EXPECT_TRUE(saveCache.changedFiles.empty());
  EXPECT_EQ(saved(&seed), 5353) << "under the title of its queuing, or it would not read back";
  EXPECT_EQ(seed, 12345);

  SaveFileSetNumber(4, V + 1, 6464, "Save/SaveData");
  GameRandom(2, 777);
  saveCache.FlushDirty();
  EXPECT_EQ(saved(&seed), 6464);
  EXPECT_EQ(seed, 777);
}

// The close writer's thread, and where it is in its encoding: 1 inside it, 2 once a write of the main
// thread into the same save returned meanwhile.
std::thread::id closerThread;
std::atomic<int> closerStage{0};
bool changedWhileEncoding = false;

// A save part that holds nothing: on the writer's thread it waits inside the encoding for the main
// thread's write to return. With the cache's lock that write cannot return before the encoding ends:
// the wait runs out (the bound only ends it; a busy machine cannot make the test fail).
void WriteWaitingPart(const SavePartState&) {
  if (std::this_thread::get_id() != closerThread) return;
  closerStage = 1;
  for (int i = 0; i < 300 && closerStage.load() != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  changedWhileEncoding = closerStage.load() == 2;
}

TEST_F(SaveFiles, AWriteOfTheGameWaitsForTheCloseWriterToEndItsEncoding) {
  SavePartHooks hooks;
  hooks.create = [] { return std::make_unique<SavePartState>(); };
  hooks.clone = [](const SavePartState&) { return std::make_unique<SavePartState>(); };
  hooks.write = &WriteWaitingPart;
  hooks.read = [](SavePartState&) { return true; };
  SavePartRegister(kSavePartPictures, hooks);
  closerStage = 0;
  changedWhileEncoding = false;
  SaveFileSetNumber(4, V + 1, 5353, "Save/SaveData");
  std::thread closer([] {
    closerThread = std::this_thread::get_id();
    SaveCacheWriteAtClose(std::chrono::seconds(60));
  });
  for (int i = 0; i < 60000 && closerStage.load() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(closerStage.load(), 1) << "the writer never encoded";
  SaveFileSetNumber(4, V + 1, 6464, "Save/SaveData");
  closerStage = 2;
  closer.join();
  closerThread = std::thread::id();
  SavePartUnregister(kSavePartPictures);
  EXPECT_FALSE(changedWhileEncoding) << "the set changed under the writer";
  GameStateSet set;
  ASSERT_EQ(SaveFileDecode(saves::ReadBytes(Path("Save/SaveData04.sav")), set), SaveCheck::Ok);
  EXPECT_EQ(set.variables.GetNumber(V + 1), 5353);
  EXPECT_EQ(saveCache.changedFiles.size(), 1u) << "6464 waits for the next flush";
}

// How long the close writer waits for the main thread's save work. The main thread holds the save
// lock for longer than the old one-second bound (a read of a save of hundreds of megabytes decodes for
// seconds): the writer waits and writes the queued value. Behind a report that waits for the player
// it gives up once the report has waited for longer than its grace, and writes nothing.
TEST_F(SaveFiles, TheCloseWriterWaitsForSaveWorkButNotForThePlayer) {
  const std::string file = "Save/SaveData04.sav";
  auto saved = [&] {
    GameStateSet set;
    if (SaveFileDecode(saves::ReadBytes(Path(file)), set) != SaveCheck::Ok) return -1;
    return set.variables.GetNumber(V + 1);
  };
  SaveFileSetNumber(4, V + 1, 4242, "Save/SaveData");
  saveCache.FlushDirty();
  for (const bool reportWaits : {false, true}) {
    SCOPED_TRACE(reportWaits ? "a report waits for the player" : "a long read");
    SaveFileSetNumber(4, V + 1, reportWaits ? 6464 : 5353, "Save/SaveData");
    std::atomic<int> result{-1};
    std::thread closer;
    {
      SaveCacheLock busy;  // the main thread's save work
      std::optional<ErrorReportPlayerWait> player;
      if (reportWaits) player.emplace();
      closer = std::thread([&] { result = SaveCacheWriteAtClose(std::chrono::seconds(60), std::chrono::milliseconds(300)); });
      if (reportWaits) {
        // The writer gives up by itself; a minute would mean it waited for the player.
        for (int i = 0; i < 60000 && result.load() == -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(result.load(), 0);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(result.load(), -1) << "the writer gave up behind save work";
      }
    }
    closer.join();
    EXPECT_EQ(result.load(), reportWaits ? 0 : 1);
    EXPECT_EQ(saved(), 5353) << "the queued value, written once the work ended; nothing behind the report";
  }
  saveCache.FlushDirty();
  EXPECT_EQ(saved(), 6464);
}

// A game that reads or writes saves back to back does not keep the waiting close writer out: the
// main thread lets one round of the writer go first before it takes the lock again.
TEST_F(SaveFiles, SaveWorkBackToBackDoesNotKeepTheCloseWriterOut) {
  SaveFileSetNumber(4, V + 1, 5353, "Save/SaveData");
  std::atomic<bool> done{false};
  std::thread closer([&] { done = SaveCacheWriteAtClose(std::chrono::seconds(60)); });
  // Each round holds the lock for a while and takes it again at once.
  for (int i = 0; i < 12000 && !done.load(); ++i) {
    SaveCacheLock busy;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(done.load()) << "the writer never got the lock in a minute";
  closer.join();
  EXPECT_TRUE(saveCache.changedFiles.empty());
}

// The close writer runs on the watchdog's thread while the main thread goes on writing values into
// the same save, flushing it and dropping the whole cache (the title point). Each file it writes is
// whole and holds the values of one moment: the number i with the text of i, or of i - 1 when it came
// between the two writes (no text yet after the first number). Under the address sanitizer a set read
// while it changes, or freed under the reader, fails the run.
TEST_F(SaveFiles, TheCloseWriterNeverSeesASetHalfChanged) {
  const std::string file = "Save/SaveData04.sav";
  // Texts of tens of kilobytes, of another length each time: the writer's encoding takes a while, and
  // each new text replaces the old one's memory.
  auto text = [](int i) {
    return std::string(static_cast<size_t>(20000 + i * 7919 % 40000), static_cast<char>('a' + i % 26)) + std::to_string(i);
  };
  std::atomic<bool> stop{false};
  std::vector<std::vector<uint8_t>> seen;
  std::atomic<int> snapshots{0};
  std::thread closer([&] {
    while (!stop.load()) {
      if (!SaveCacheWriteAtClose(std::chrono::seconds(60))) continue;
      std::vector<uint8_t> bytes = saves::ReadBytes(Path(file));
      if (!bytes.empty() && (seen.empty() || seen.back() != bytes) && seen.size() < 200) {
        seen.push_back(std::move(bytes));
        ++snapshots;
      }
      std::this_thread::yield();
    }
  });
  constexpr int kWrites = 300;
  for (int i = 1; i <= kWrites; ++i) {
    SaveFileSetNumber(4, V + 1, i, "Save/SaveData");
    SaveFileSetString(4, world::S + 2, text(i), "Save/SaveData");
    // However busy the machine, the writer writes at least once while the game writes.
    for (int wait = 0; i == 1 && snapshots.load() == 0 && wait < 60000; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (i % 10 == 0) {
      saveCache.FlushDirty();
      SaveCacheReset();  // once written: the set read again holds a pair
    }
  }
  stop = true;
  closer.join();
  saveCache.FlushDirty();
  seen.push_back(saves::ReadBytes(Path(file)));
  ASSERT_GE(seen.size(), 2u) << "the writer never wrote";
  for (const std::vector<uint8_t>& bytes : seen) {
    GameStateSet set;
    ASSERT_EQ(SaveFileDecode(bytes, set), SaveCheck::Ok);
    const int n = set.variables.GetNumber(V + 1);
    const std::string s = set.variables.GetString(world::S + 2, &set.variableDb);
    const std::string before = n == 1 ? std::string() : text(n - 1);  // the first text not written yet
    EXPECT_TRUE(n >= 1 && n <= kWrites && (s == text(n) || s == before)) << n << " with a text of " << s.size() << " bytes";
  }
  GameStateSet last;
  ASSERT_EQ(SaveFileDecode(seen.back(), last), SaveCheck::Ok);
  EXPECT_EQ(last.variables.GetNumber(V + 1), kWrites);
}

}  // namespace
