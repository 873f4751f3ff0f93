// Commands 220 (save, load, replay), 221 (read one value of a save) and 222 (write one value into a
// save), and the save subsystem's hooks in the frame, the title point and the error report.
#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/file_helpers.h"
#include "core/frame_hooks.h"
#include "core/runtime_state.h"
#include "data/common_event.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "events/interpreter/parallel_common_event.h"
#include "events/interpreter/preprocess.h"
#include "events/saves/save_cache.h"
#include "events/saves/save_file.h"
#include "events/saves/save_commands.h"
#include "events/commands/string_operation.h"
#include "text/encoded_text.h"

namespace {

// A file name given as text: escaped backslashes, then doubled ones, become single backslashes.
std::string UnescapeName(std::string text) {
  text = DecodeBackslashOps(std::move(text));
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

// The path gate of every save name: a strictly relative name whose file lies inside the game folder.
bool SaveNameAllowed(int slot, const std::string& name) {
  if (IsSafeRelativePath(1, name) && (slot < 0 || GamePathAllowed(SaveFileName(slot, name)))) return true;
  EventErrorReport(MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), name,
                   ErrorLocationText());
  return false;
}

// Slot and name of commands 221 and 222: a number id gives the slot, otherwise the string names the file.
void ValueFile(Game_EventRunner& runner, const EventCommand& c, int* slot, std::string* name) {
  *name = kSaveDefaultName;
  *slot = 0;
  if (Game_Variables::IsNumberId(Arg(c, 2))) {
    *slot = runner.GetNumber(Arg(c, 2));
  } else {
    *name = UnescapeName(runner.GetString(Arg(c, 2)));
  }
}

int ValueId(Game_EventRunner& runner, const EventCommand& c) {
  if (c.args.size() >= 5 && (Arg(c, 4) & 1) != 0) return runner.GetNumber(Arg(c, 3));
  return Arg(c, 3);
}

void FlushSaves() { saveCache.FlushDirty(); }

// Common events read and preprocessed again (a load in test play, and the rebuild after every load).
void ReloadCommonEvents() {
  CommonEventListClear();
  if (CommonEventLoad("BasicData/CommonEvent.dat")) CommonEventBuildNameIndex();
  PreprocessCommonEvents();
}

void RestartMainRunner() {
  gameSystem.mainRunner.Init(true);
  ParallelCommonEventsBuild();
}

}  // namespace

bool Game_EventRunner::CommandSaveLoadGame() {
  const EventCommand& c = *currentCommand;
  saveCache.FlushDirty();
  std::string name = kSaveDefaultName;
  int slot = 0;
  const std::string named = GetString(Arg(c, 2));
  if (named == "<<ERROR>>") {
    slot = GetNumber(Arg(c, 2));
  } else {
    name = UnescapeName(named);
  }
  if (!SaveNameAllowed(slot, name)) return true;
  switch (Arg(c, 1)) {
    case 0:
      SaveSlotWrite(slot, name);
      break;
    case 1:
      if (isParallel) {
        EventErrorReport(MessageTranslate("【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                         ErrorLocationText(), "");
        break;
      }
      // The set is checked and staged here; the frame loads it once every runner has stopped, so that
      // the runner running this command is never freed under it.
      if (SaveFileRead(slot, true, false, name)) {
        CommandTransitionExecute();
        loadedThisFrame = 1;
      }
      break;
    case 2:
      if (SaveFileRead(slot, false, true, name)) loadedThisFrame = 1;
      break;
    default:
      break;
  }
  return true;
}

bool Game_EventRunner::CommandSaveValueRead() {
  const EventCommand& c = *currentCommand;
  int slot = 0;
  std::string name;
  ValueFile(*this, c, &slot, &name);
  const int id = ValueId(*this, c);
  if (!SaveNameAllowed(slot, name)) return true;
  const int destination = Arg(c, 1);
  if (Game_Variables::IsNumberId(destination)) {
    SetNumber(destination, SaveFileGetNumber(slot, id, name));
  } else {
    SetString(destination, SaveFileGetString(slot, id, name));
  }
  return true;
}

bool Game_EventRunner::CommandSaveValueWrite() {
  const EventCommand& c = *currentCommand;
  int slot = 0;
  std::string name;
  ValueFile(*this, c, &slot, &name);
  const int id = ValueId(*this, c);
  if (!SaveNameAllowed(slot, name)) return true;
  const int source = Arg(c, 1);
  if (Game_Variables::IsNumberId(source)) {
    SaveFileSetNumber(slot, id, GetNumber(source), name);
  } else {
    SaveFileSetString(slot, id, GetString(source), name);
  }
  return true;
}

void SaveCommandsInstall() {
  InstallIfEmpty(frameCalls.flushSaves, &FlushSaves);
  InstallIfEmpty(frameCalls.applyLoadedSave, &SaveApplyLoaded);
  InstallIfEmpty(frameCalls.rebuild.reloadCommonEvents, &ReloadCommonEvents);
  InstallIfEmpty(frameCalls.rebuild.restartMainRunner, &RestartMainRunner);
  InstallIfEmpty(loadIntoGameCalls.reloadCommonEvents, &ReloadCommonEvents);
  if (!errorReportFlushSavesHook) errorReportFlushSavesHook = &FlushSaves;
}

// Decision: the writer waits for the main thread's save work, which ends by itself (a read of a save
// of hundreds of megabytes takes seconds), and gives up behind a report that waits for the player.
// The minute is a last bound for a disk that never answers: the end of the process is not held up for
// ever.
void SaveWriteQueuedAtClose() { SaveCacheWriteAtClose(std::chrono::minutes(1)); }
