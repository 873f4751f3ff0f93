#include "events/interpreter/event_system.h"

#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "events/commands/internet_command.h"
#include "events/commands/string_operation.h"
#include "events/commands/move_routes.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "events/interpreter/parallel_common_event.h"
#include "events/store/system_values.h"
#include "events/interpreter/preprocess.h"
#include "events/saves/save_commands.h"
#include "core/game_random.h"
#include "core/input.h"
#include "core/frame_hooks.h"
#include "core/replay.h"
#include "core/start_settings.h"
#include "data/game_basic_info.h"
#include "core/runtime_state.h"

namespace {

void ResetReplay() {
  if (!replayPlaying) {
    replayRecorder = ReplayRecorder();
    return;
  }
  // Decision: a replay log without entries keeps the generator's state (there is no seed to take).
  if (!replayRecorder.values.empty()) GameRandom(2, replayRecorder.values[0]);
}

void ResetGameObjects() {
  gameVariables = Game_Variables();
  gameVariables.Reset();
  gameSystem = Game_System();
  // A fresh player, in the graphic Game.dat gives the hero (a game may name it nowhere else), and a
  // fresh map that keeps the tileset list, which the title point reloads next.
  gamePlayer = Game_Player();
  gamePlayer.SetGraphic(gameBasicInfo.GetText(7));
  std::vector<TilesetRecord> tilesets = std::move(gameMap.tilesetList);
  gameMap = Game_Map();
  gameMap.tilesetList = std::move(tilesets);
  if (gameMap.tilesetList.empty()) gameMap.tilesetList.resize(1);
  // The message and choice windows start at their default positions.
  for (int n = 1; n <= 4; ++n) SystemValueSet(n, -1);
  // Game.dat was read again just before: its pattern count, step size and collision height hold.
  gamePlayer.ApplySystemSettings();
}

void StartMainRunner() {
  gameSystem.mainRunner.Init(true);
  ParallelCommonEventsBuild();
}

void MainRunnerUpdate() { gameSystem.mainRunner.Update(); }

bool ReplayHasEnded() {
  if (!(replayPlaying && replayEnded)) return false;
  replayPlaying = 0;
  replayEnded = 0;
  return true;
}

// The poll reads the repeat delays, the key configuration and the cursor, hat and stick settings of the
// running game's system state.
void InputSettingsFromSystem(InputSettings* out) {
  const Game_System& s = gameSystem;
  out->keyRepeatDelay = s.keyRepeatDelay;
  out->keyRepeatInterval = s.keyRepeatInterval;
  out->keyCodes[0] = s.confirmKeyCode;
  out->keyCodes[1] = s.cancelKeyCode;
  out->keyCodes[2] = s.subKeyCode;
  out->padMasks[0] = s.confirmPadMask;
  out->padMasks[1] = s.cancelPadMask;
  out->padMasks[2] = s.subPadMask;
  out->mouseCursorShown = s.mouseCursorShown != 0;
  out->povMoves = s.povMoves != 0;
  out->stickMoves = s.stickMoves != 0;
}

}  // namespace

void EventSystemInstall() {
  SaveCommandsInstall();
  InternetCommandsInstall();
  StringInputDrawInstall();
  MoveRoutesInstall();
  InstallIfEmpty(inputSettingsSource, &InputSettingsFromSystem);
  InstallIfEmpty(frameCalls.inputPoll, &InputPoll);
  InstallIfEmpty(titlePointCalls.resetReplay, &ResetReplay);
  InstallIfEmpty(titlePointCalls.resetGameObjects, &ResetGameObjects);
  InstallIfEmpty(titlePointCalls.preprocessCommonEvents, &PreprocessCommonEvents);
  InstallIfEmpty(titlePointCalls.startMainRunner, &StartMainRunner);
  InstallIfEmpty(frameCalls.mainRunnerUpdate, &MainRunnerUpdate);
  InstallIfEmpty(frameCalls.parallelCommonEvents, &ParallelCommonEventsRun);
  InstallIfEmpty(frameCalls.replayEnded, &ReplayHasEnded);
}
