#include "events/saves/save_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "catalogue/message_catalogue.h"
#include "core/file_helpers.h"
#include "core/game_random.h"
#include "core/globals.h"
#include "core/replay.h"
#include "core/runtime_state.h"
#include "data/data_notice.h"
#include "data/game_database.h"
#include "data/data_reader.h"
#include "data/game_basic_info.h"
#include "data/save_stream.h"
#include "events/saves/save_cache.h"
#include "platform/files/kit_file.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"

LoadIntoGameCalls loadIntoGameCalls;
int64_t (*saveDiskFreeHook)(const std::string& folder) = nullptr;

namespace {

// The set that a load into the running game staged, applied when the frame's update has ended.
std::unique_ptr<GameStateSet> stagedLoad;

std::string GameTitle() { return gameBasicInfo.texts.empty() ? std::string() : gameBasicInfo.texts[0]; }

std::string Location() { return DataErrorLocation(); }

// A damaged or other game's file that could not be renamed aside: it still holds its bytes under
// its own name, so nothing may be written over it and its cached set (if any) is no longer its content.
void KeepUnreadable(const std::string& key) {
  saveCache.keptFiles[key] = true;
  saveCache.loadedFiles[key] = false;
}

const char* KeptDamagedText(SaveReadFor purpose) {
  return purpose == SaveReadFor::Writing
             ? MessageTranslate("セーブデータが破損していますが、ファイル名を変更できなかったため、上書きせずに書き込みを中止しました")
             : MessageTranslate("セーブデータが破損していますが、ファイル名を変更できなかったため、そのまま残しました");
}

template <typename F, typename... A>
void Call(F f, A&&... args) {
  if (f) f(std::forward<A>(args)...);
}

// The part of a path below the game folder (the whole path when it lies elsewhere).
std::string BelowGameFolder(const std::string& path) {
  if (!gameFolder.empty() && path.compare(0, gameFolder.size(), gameFolder) == 0) return path.substr(gameFolder.size());
  return path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

std::string SaveFileName(int slot, const std::string& name) {
  if (slot < 0) return std::string();
  if (slot == 0) return name;
  char number[16];
  std::snprintf(number, sizeof number, "%.2i", slot);
  return name + number + ".sav";
}

std::string SaveNormalName(const std::string& name) {
  std::string out;
  // A name that starts at the root stays there (the path gate refuses it before it gets here).
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) out = "/";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part(name.data() + start, end - start);
    // ".." is kept as it is: taking it away lexically could turn a refused name into another file's.
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

std::string SaveFilePath(int slot, const std::string& name) {
  if (slot < 0) return std::string();
  return gameFolder + SaveNormalName(SaveFileName(slot, name));
}

std::string SaveShownPath(int slot, const std::string& name) {
  if (slot < 0) return std::string();
  return gameFolder + SaveFileName(slot, name);
}

void SaveLiveValuesTake(SaveLiveValues* values, bool withTitle) {
  if (withTitle) values->title = GameTitle();
  values->randomState = GameRandomPeek();
  values->soundRows[0] = SystemSoundRows(1);
  values->soundRows[1] = SystemSoundRows(2);
  values->saveWithoutTiles = gameSystem.saveWithoutTiles;
}

void SaveHeaderWrite() {
  SaveStream& s = saveStream;
  const std::string title = DataTextBound(s.live != nullptr ? s.live->title : GameTitle(), 32767);
  s.WriteInt16(static_cast<int16_t>(title.size() + 1));
  s.WriteBytes(title.data(), static_cast<int>(title.size()));
  s.WriteByte(0);
  s.WriteInt16(kSaveVersion);
  s.saveVersion = kSaveVersion;
}

std::vector<uint8_t> SaveFileEncode(GameStateSet& set, const uint8_t* seeds) {
  SaveCacheLock lock;  // for saveStream
  SaveStream& s = saveStream;
  int counted = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass has room for what the first one counted; the writes never go past it.
    if (pass == 0) s.BeginCount();
    else s.BeginWrite(counted);
    s.position = kSaveHeaderSize;
    s.WriteByte(kSaveMark);
    SaveHeaderWrite();
    set.WriteSave();
    s.WriteByte(kSaveMark);
    counted = s.position;
  }
  std::vector<uint8_t> bytes(s.buffer.begin(), s.buffer.begin() + counted);
  s.Release();

  CrtRandom random;
  random.Seed(static_cast<uint32_t>(std::time(nullptr)));
  uint8_t seed[3];
  if (seeds) {
    for (int k = 0; k < 3; ++k) seed[k] = seeds[k];
  } else {
    for (int round = 0; round < 2; ++round) {
      for (uint8_t& v : seed) v = static_cast<uint8_t>(random.Next() & 0xFF);
      if (seed[0] != 0 || seed[1] != 0 || seed[2] != 0) break;
    }
  }
  uint8_t sum = DataByteSum(bytes.data(), kSaveHeaderSize, counted);
  DataFileDescramble(bytes.data(), kSaveHeaderSize, counted, 3, seed, 0, sum, std::string());
  for (int i = 0; i < kSaveHeaderSize; ++i) bytes[i] = static_cast<uint8_t>(random.Next() & 0xFF);
  bytes[0] = seed[0];
  bytes[3] = seed[1];
  bytes[9] = seed[2];
  bytes[2] = sum;
  bytes[8] = 0;
  bytes[6] = 'U';
  return bytes;
}

SaveCheck SaveFileDecode(std::vector<uint8_t> bytes, GameStateSet& into, std::string* savedTitle) {
  SaveCacheLock lock;  // for saveStream
  if (bytes.size() <= static_cast<size_t>(kSaveHeaderSize)) return SaveCheck::Damaged;
  const int size = static_cast<int>(bytes.size());
  const uint8_t seeds[3] = {bytes[0], bytes[3], bytes[9]};
  const uint8_t sumByte = bytes[2];
  const bool utf8 = bytes[6] == 'U';
  uint8_t unused = sumByte;
  DataFileDescramble(bytes.data(), kSaveHeaderSize, size, 3, seeds, 0, unused, std::string());

  SaveStream& s = saveStream;
  s.BeginRead(std::move(bytes), 0, utf8);
  s.position = kSaveHeaderSize;
  struct Release {
    ~Release() { saveStream.Release(); }
  } release;

  uint8_t start = 0;
  s.ReadByte(start);
  if (start != kSaveMark) return SaveCheck::WrongMark;
  int16_t titleLength = 0;
  if (!s.ReadInt16(titleLength) || titleLength < 0 || !s.Has(titleLength)) return SaveCheck::Damaged;
  const char* p = reinterpret_cast<const char*>(s.buffer.data() + s.position);
  std::string title(p, strnlen(p, static_cast<size_t>(titleLength)));
  s.position += titleLength;
  if (!utf8 && !title.empty()) title = DataTextToUtf8KeepCodes(title);
  int16_t version = 0;
  if (!s.ReadInt16(version)) return SaveCheck::Damaged;
  s.saveVersion = version;
  if (savedTitle) *savedTitle = title;
  if (title != GameTitle()) return SaveCheck::OtherGame;
  if (version > kSaveVersion) return SaveCheck::NewerVersion;

  into.ReadSave();
  if (s.overflow) return SaveCheck::Damaged;
  uint8_t end = 0;
  if (!s.ReadByte(end)) return SaveCheck::Damaged;
  if (end != kSaveMark) return SaveCheck::WrongMark;
  if (s.Remaining() > kSaveTrailingLimit) return SaveCheck::Damaged;
  // Decision: a sum that does not match marks the file damaged like any other damage; the program
  // goes on.
  if ((seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0) && DataByteSum(s.buffer.data(), kSaveHeaderSize, s.position) != sumByte)
    return SaveCheck::Damaged;
  into.Link();
  into.system.loadResult = 1;
  return SaveCheck::Ok;
}

bool SaveFileWrite(bool reportErrors, const std::string& path, const std::string& shownPath) {
  SaveCacheLock lock;
  const std::string& shown = shownPath.empty() ? path : shownPath;
  SaveCache& cache = saveCache;
  const std::string key = SavePathKey(path);
  auto it = cache.savedSets.find(key);
  if (it == cache.savedSets.end() || !it->second) return false;
  if (cache.IsKept(key)) {
    if (reportErrors) DataErrorReport(false, KeptDamagedText(SaveReadFor::Writing), shown, Location());
    return false;
  }
  const std::vector<uint8_t> bytes = SaveFileEncode(*it->second);

  CreatePathFolders(BelowGameFolder(path), gameFolder);
  // The old file stays until the new one replaces it, so the whole new size must fit.
  const int64_t free = saveDiskFreeHook ? saveDiskFreeHook(FolderOf(path)) : KitDiskFreeSpaceGet(FolderOf(path));
  if (free >= 0 && free < static_cast<int64_t>(bytes.size())) {
    if (reportErrors)
      DataErrorReport(true, MessageTranslate("セーブ処理エラー：ハードディスク容量が足りませんでした"),
                      MessageTranslate("不要なデータを削除して、ファイル容量を増やしてください"), Location());
    return false;
  }
  if (!KitFileWriteAtomic(path, bytes.data(), bytes.size())) {
    // Refused because the process is ending, the old file stays and the report is dropped.
    if (reportErrors)
      DataErrorReport(false, MessageTranslate("エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                      shown, Location());
    return false;
  }
  cache.loadedFiles[key] = true;
  cache.missingFiles[key] = false;
  cache.ClearDirty(path);
  return true;
}

bool SaveSlotWrite(int slot, const std::string& name) {
  SaveCacheLock lock;
  if (replayPlaying) return true;
  // Decision: a negative slot names no file, as for reading; nothing is written.
  if (slot < 0) return false;
  if (slot == 0 && (name.find(':') != std::string::npos || name.find("..") != std::string::npos)) {
    if (testPlay)
      DataErrorReport(false, MessageTranslate("[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                      MessageTranslate("ゲームフォルダ外部にはファイル出力できません。"), Location());
    return false;
  }
  const std::string path = SaveFilePath(slot, name);
  const std::string key = SavePathKey(path);
  if (saveCache.IsKept(key)) {
    // Looked at again: it may have been mended, or a name freed for the rename, since it was kept.
    SaveFileRead(slot, false, false, name, SaveReadFor::Writing);
    if (saveCache.IsKept(key)) return false;
  }
  GameStateSet& set = saveCache.SetFor(key);
  set.Capture();
  gameSystem.saveNumber = slot;
  return SaveFileWrite(true, path, SaveShownPath(slot, name));
}

bool SaveFileRead(int slot, bool intoGame, bool asReplay, const std::string& name, SaveReadFor purpose) {
  SaveCacheLock lock;
  if (slot < 0) return false;
  SaveCache& cache = saveCache;
  const std::string path = SaveFilePath(slot, name);
  const std::string key = SavePathKey(path);
  if (!intoGame && !asReplay) {
    if (cache.IsLoaded(key)) return true;
    if (cache.IsMissing(key)) return false;
    // A kept file was reported when it was found; a save menu reading it value by value must not
    // report it again each time. A write looks again, and is reported each time it is refused.
    if (cache.IsKept(key) && purpose == SaveReadFor::Reading) return false;
  }
  // Only the reports below name the file: a value read from the cache does not build its name.
  const std::string shown = SaveShownPath(slot, name);
  cache.lastPath = key;
  std::vector<unsigned char> bytes;
  if (!KitPathExists(path) || KitPathIsFolder(path) || !KitFileReadAll(path, &bytes)) {
    cache.missingFiles[key] = true;
    cache.keptFiles.erase(key);
    return false;
  }
  cache.missingFiles[key] = false;

  // Everything is read into a set of its own and checked whole before anything else changes.
  auto read = std::make_unique<GameStateSet>();
  std::string savedTitle;
  const SaveCheck check = SaveFileDecode(std::move(bytes), *read, &savedTitle);
  switch (check) {
    case SaveCheck::Ok:
      cache.keptFiles.erase(key);
      break;
    case SaveCheck::Damaged:
    case SaveCheck::WrongMark:
      // The mark is set before the report, whose flush must not write over the file either.
      if (DataFileRenameBroken(path, ".broken").empty()) {
        KeepUnreadable(key);
        DataErrorReport(true, KeptDamagedText(purpose), shown, std::string());
        return false;
      }
      cache.keptFiles.erase(key);
      DataErrorReport(true, MessageTranslate("セーブデータが破損しています、.brokenファイルに置き換えました"),
                      check == SaveCheck::Damaged ? SavePathKey(shown) : std::string(), std::string());
      return false;
    case SaveCheck::OtherGame:
    case SaveCheck::NewerVersion: {
      const std::string renamed = DataFileRenameBroken(path, ".anotherGame");
      const bool other = check == SaveCheck::OtherGame;
      // The second line says the file will be renamed only when it was: otherwise the third line
      // says, once, that it could not be and what became of it.
      std::string line2, line3;
      if (renamed.empty()) {
        KeepUnreadable(key);
        line2 = other ? DataFormat(MessageTranslate("異なるゲーム「%s」のセーブデータをロードしようとしました。"), savedTitle.c_str())
                      : std::string(MessageTranslate("新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めません。"));
        line3 = DataFormat(purpose == SaveReadFor::Writing
                               ? MessageTranslate("ファイル 「%s」 の名前を変更できなかったため、上書きせずに書き込みを中止しました")
                               : MessageTranslate("ファイル 「%s」 の名前を変更できなかったため、そのまま残しました"),
                           shown.c_str());
      } else {
        cache.keptFiles.erase(key);
        line2 = other ? DataFormat(MessageTranslate("異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"),
                                   savedTitle.c_str())
                      : std::string(MessageTranslate(
                            "新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"));
        line3 = DataFormat(MessageTranslate("ファイル 「%s」 を削除して下さい"), renamed.c_str());
      }
      DataErrorReport(true, MessageTranslate("【セーブエラー】"), line2, line3);
      return false;
    }
  }

  if (asReplay) {
    runtimeState.gameState = 0;
    replayPlaying = 1;
    replayEnded = 0;
    replayRecorder = read->replay;
    cache.savedSets[key] = std::move(read);
    cache.loadedFiles[key] = true;
    return true;
  }
  if (intoGame) {
    if (read->variableDb.types.empty()) {
      // A save built only by single-value writes holds no game to load: nothing is applied and the
      // game ends the ordinary way (pending saves written, Game.ini kept).
      DataErrorReport(true, MessageTranslate("マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します"),
                      Location(), std::string());
      runtimeState.gameState = -1;
      return false;
    }
    read->system.saveNumber = slot;
    stagedLoad = std::move(read);
    cache.Clear();
    // The runners stop after this command; the frame applies the set when its update has ended.
    runtimeState.abortFlag = true;
    return true;
  }
  cache.savedSets[key] = std::move(read);
  cache.loadedFiles[key] = true;
  return true;
}

bool SaveLoadPending() { return stagedLoad != nullptr; }

void SaveDropStaged() { stagedLoad.reset(); }

void SaveApplyLoaded() {
  if (!stagedLoad) return;
  std::unique_ptr<GameStateSet> set = std::move(stagedLoad);
  SaveApplyToGame(*set);
}

void SaveApplyToGame(GameStateSet& set) {
  LoadIntoGameCalls& calls = loadIntoGameCalls;
  Call(calls.stopMusic);
  Call(calls.clearImages);
  Call(calls.createScreenBuffers);
  runtimeState.abortFlag = true;
  // The windows' owners are runners of the state that is replaced now.
  runtimeState.messageOwner = nullptr;
  runtimeState.choiceOwner = nullptr;
  Call(calls.resetFonts);
  if (testPlay) Call(calls.reloadCommonEvents);
  Call(calls.releaseSounds);
  // Decision: the variable database's own file is not read again here: the save's copy replaces it at
  // once, and the start-up read already keeps what later saves need of that file.
  DatabaseLoadAll(true);
  DatabaseBuildNameMaps();

  if (const SavePartState* map = set.Part(kSavePartMap)) {
    SaveCacheLock lock;  // the map's part reads its characters again through saveStream
    SavePartApply(kSavePartMap, *map);
  }
  // The effect buffer is the screen's, not the saved state's: the loaded record (which holds none)
  // takes the running one's, or every load with filters on would leave a screen-size image behind.
  const int effectBuffer = gameSystem.effectBuffer;
  gameSystem = std::move(set.system);
  if (gameSystem.effectBuffer == -1) gameSystem.effectBuffer = effectBuffer;
  // The loaded record holds the level the program ran at when it was built (the save's own is skipped
  // by the reader); the load applies it.
  SetFrameSkipLevel(gameSystem.skipLevel);
  gameVariables = set.variables;
  gameVariables.gameSystem = &gameSystem;
  GameRandom(2, set.randomSeed);
  if (const SavePartState* player = set.Part(kSavePartPlayer)) SavePartApply(kSavePartPlayer, *player);
  if (const SavePartState* pictures = set.Part(kSavePartPictures)) SavePartApply(kSavePartPictures, *pictures);
  variableDatabase = std::move(set.variableDb);
  DatabaseLinkAll();
  BumpVariableLayout();

  Call(calls.setTransitionImage, gameSystem.transitionNumber, gameSystem.transitionFrames,
       static_cast<int>(gameSystem.transitionFlag));
  Call(calls.setFontSlots, gameSystem.fontNames);
  if (!testPlay) runtimeState.infoMode = -10;
  // What reading the system state means for the running game.
  if (gameSystem.languageSetting > 0) uiLanguage = 1;
  else if (gameSystem.languageSetting != -1) uiLanguage = 0;
  DxMouseSetVisible(gameSystem.mouseCursorShown ? 1 : 0);
  if (gameSystem.filtersOn != 0 && gameSystem.effectBuffer == -1) Call(calls.createEffectBuffer);
  if (set.inputEnablesKnown) SavedInputEnablesToLive(set.inputEnables);
  replayRecorder = std::move(set.replay);
}
