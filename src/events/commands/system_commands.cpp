// Commands 1000 (screenshots, folders, file copy and delete, extra frame wait), 1001 (restart), 1002
// (abort of the main event) and 10001 (the extended system forms: restart, folder, screenshot, copy,
// tile image lists).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/http_request.h"
#include "core/program_restart.h"
#include "core/runtime_state.h"
#include "core/text_encoding.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_system.h"
#include "events/interpreter/preprocess.h"
#include "events/saves/save_cache.h"
#include "media/pictures/picture_image_cache.h"
#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_file.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "text/encoded_text.h"

namespace {

// Decision: the tile image lists grow to the entry a game names; entries above this bound would make
// one command allocate lists of any size, so they are refused.
constexpr int kMaxMapSettingEntry = 100000;

void Report(const std::string& line1, const std::string& line2 = std::string()) {
  EventErrorReport(line1, line2, ErrorLocationText());
}

std::string Name(Game_EventRunner& runner, const std::string& text) {
  return EncodedToTextCodes(EventExpandText(text, runner.eventId, runner.commonId, runner.mapId));
}

// The path gate of every name a game gives; a refused name is reported.
bool Allowed(const std::string& name) {
  if (IsSafeRelativePath(1, name) && GamePathAllowed(name)) return true;
  Report(MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), name);
  return false;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Pictures that show the file show the new image.
void ReloadPictures(const std::string& name) {
  std::string key = SlashedPath(name);
  if (Lower(key).rfind(Lower(SlashedPath(dataFolder)), 0) != 0) key = "../" + key;
  pictureImageCache.ReloadByName(key);
}

bool Screenshot(const std::string& name, bool png, int quality) {
  const std::string path = GameFolderPath(name);
  return (png ? DxImageSavePng(-2, path.c_str(), 6) : DxImageSaveJpeg(-2, path.c_str(), quality)) == 0;
}

// A copy that never loses the destination: the source must be another existing file; the bytes reach
// the destination through a temporary file renamed over it (KitFileCopy).
bool CopyFile(const std::string& source, const std::string& destination) {
  const std::string from = GameFolderPath(source), to = GameFolderPath(destination);
  if (!KitPathExists(from) || KitPathIsFolder(from) || KitPathResolve(from) == KitPathResolve(to)) return false;
  return KitFileCopy(from, to, true);
}

void CopyOrReport(const std::string& source, const std::string& destination) {
  if (!CopyFile(source, destination))
    Report(MessageTranslate("ファイルのコピーに失敗しました。"), source + " => " + destination);
}

// The text up to the first separator; the rest follows it (the whole text stays when there is none).
std::string Field(std::string& rest, char separator, bool emptyWithout) {
  const size_t at = rest.find(separator);
  if (at == std::string::npos) {
    std::string all = rest;
    if (emptyWithout) rest.clear();
    return all;
  }
  std::string field = rest.substr(0, at);
  rest.erase(0, at + 1);
  return field;
}

void MapSetting(const std::string& text) {
  Game_System& s = gameSystem;
  if (text == "RESET") {
    s.mapSettingNames.clear();
    s.mapSettingOffsetsX.clear();
    s.mapSettingOffsetsY.clear();
    s.mapSettingFrameCounts.clear();
    s.mapSettingFrameWaits.clear();
    return;
  }
  const size_t arrow = text.find("=>");
  if (arrow == std::string::npos) {
    Report("[MapSetting Error] Not found \"=>\"");
    return;
  }
  const std::string name = text.substr(0, arrow);
  std::string r = text.substr(arrow + 2);
  const int f1 = LeadingInteger(Field(r, ',', false));
  const int f2 = LeadingInteger(Field(r, ',', false));
  // Decision: the y offset ends at a "/" ("P=>3,16,8/4,10"); five numbers separated by "," alone
  // give the y offset the rest of the text, so the frame count and wait fall back to 1.
  const int f3 = LeadingInteger(Field(r, '/', true));
  const int f4 = LeadingInteger(Field(r, ',', true));
  const int f5 = LeadingInteger(Field(r, ',', false));
  if (f1 <= 0) return;
  if (f1 >= kMaxMapSettingEntry) {
    Report("[MapSetting Error] Number too large");
    return;
  }
  const size_t entry = static_cast<size_t>(f1) + 1;
  if (s.mapSettingNames.size() <= entry) {
    s.mapSettingNames.resize(entry + 1);
    s.mapSettingOffsetsX.resize(entry + 1, 0);
    s.mapSettingOffsetsY.resize(entry + 1, 0);
    s.mapSettingFrameCounts.resize(entry + 1, 0);
    s.mapSettingFrameWaits.resize(entry + 1, 0);
  }
  s.mapSettingNames[entry] = name;
  s.mapSettingOffsetsX[entry] = f2;
  s.mapSettingOffsetsY[entry] = f3;
  s.mapSettingFrameCounts[entry] = std::max(1, f4);
  s.mapSettingFrameWaits[entry] = std::max(1, f5);
  runtimeState.graphicsReloadRequest = true;
}

// Both restarts: the request stopped (a worker that does not end within the stop's short pauses is
// left behind; the restart waits for a commit it has begun and removes its scratch files), every
// pending save written, then the shell starts the program anew. When that fails the game is reported
// and goes on. A close asked before the new program was decided on (the window's, a signal) makes the
// restart give way, and there is no failure to report. The game must then not go on past the
// restart: the commands after it were never meant to run (they may write saves and files), so the
// game stops as on a close during an error report's wait: every runner stops for the rest of the
// frame, and the game ends as after any close.
void Restart() {
  httpRequest.Stop();
  saveCache.FlushDirty();
  if (programRestartHook && programRestartHook()) return;
  // The end guard's word is read as well: the restart gives way to a close marked there, whatever
  // the kit has seen of it so far.
  if (KitCloseAsked() || KitEndCloseAsked()) {
    runtimeState.StopForClose();
    return;
  }
  Report(MessageTranslate("ゲームを再起動できませんでした。"));
}

}  // namespace

bool Game_EventRunner::CommandRestartGame() {
  Restart();
  return false;
}

bool Game_EventRunner::CommandFileOperation() {
  const EventCommand& c = *currentCommand;
  switch (Arg(c, 1)) {
    case 0:
    case 4: {
      const std::string name = Name(*this, ArgString(c, 0));
      if (!Allowed(name)) break;
      if (!Screenshot(name, Arg(c, 1) == 4, 85)) {
        Report(MessageTranslate("スクリーンショットの保存に失敗しました."), name);
        break;
      }
      ReloadPictures(name);
      break;
    }
    case 1: {
      const std::string name = Name(*this, ArgString(c, 0));
      if (Allowed(name)) KitFolderCreate(GameFolderPath(name));
      break;
    }
    case 2: {
      const std::string source = Name(*this, ArgString(c, 0));
      const std::string destination = Name(*this, ArgString(c, 1));
      if (Allowed(source) && Allowed(destination)) CopyOrReport(source, destination);
      break;
    }
    case 3: {
      const std::string name = Name(*this, ArgString(c, 0));
      if (!Allowed(name)) break;
      if (Lower(SlashedPath(name)).rfind(Lower(SlashedPath(dataFolder)), 0) == 0) {
        Report(MessageTranslate("Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。"), name);
        break;
      }
      {
        // One step under the save lock: the close writer, which writes the pending saves on another
        // thread, neither writes the file between its removal and the forgetting of its pending
        // write, nor has a write of it under way that would land after the removal.
        SaveCacheLock lock;
        KitFileDelete(GameFolderPath(name));
        saveCache.Forget(name);
      }
      break;
    }
    case 5: {
      const int64_t sum = int64_t{runtimeState.extraWaitMillis} + GetNumber(Arg(c, 2));
      runtimeState.extraWaitMillis = static_cast<int>(std::clamp<int64_t>(sum, 0, INT_MAX));
      break;
    }
    default:
      break;
  }
  return false;
}

bool Game_EventRunner::CommandAbortMainEvent() {
  if (gameSystem.mainRunner.HasCommandList()) runtimeState.mainAbortRequest = true;
  return true;
}

bool Game_EventRunner::CommandExtendedSystem() {
  const EventCommand& c = *currentCommand;
  switch (Arg(c, 1)) {
    case 14:
      Restart();
      break;
    case 16: {
      // The folder name is taken as it stands (not expanded), but it passes the path gate.
      const std::string& name = ArgString(c, 0);
      if (Allowed(name)) KitFolderCreate(GameFolderPath(name));
      break;
    }
    case 17: {
      const std::string name = Name(*this, ArgString(c, 0));
      if (Allowed(name)) Screenshot(name, false, 95);
      break;
    }
    case 18: {
      const std::string text = Name(*this, ArgString(c, 0));
      const size_t at = text.find(">>");
      if (at == std::string::npos) {
        Report("[Copy Error] Not found \">>\"");
        break;
      }
      const std::string source = text.substr(0, at), destination = text.substr(at + 2);
      if (Allowed(source) && Allowed(destination)) CopyOrReport(source, destination);
      break;
    }
    case 20:
      MapSetting(Name(*this, ArgString(c, 0)));
      break;
    default:
      break;
  }
  return true;
}
