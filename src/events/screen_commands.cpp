// The screen commands: colour tone and flash (151), transitions (160-162), the frozen map display
// (177, 178).
#include "core/runtime_state.h"
#include "events/command_args.h"
#include "events/game_event_runner.h"
#include "events/game_system.h"
#include "media/screen_effects.h"

bool Game_EventRunner::CommandScreenColor() {
  const EventCommand& c = *currentCommand;
  const int word = Arg(c, 1);
  int percent[3];
  for (int k = 0; k < 3; ++k) {
    percent[k] = c.args.size() < 4 ? (word >> (8 * k)) & 0xFF : GetNumber(Arg(c, 3 + static_cast<size_t>(k)));
  }
  const int r = ScreenColorChannel(percent[0]);
  const int g = ScreenColorChannel(percent[1]);
  const int b = ScreenColorChannel(percent[2]);
  const int frames = GetNumber(Arg(c, 2));
  if (word & (1 << 24)) {
    gameSystem.SetFlash(r, g, b, frames);
  } else {
    gameSystem.SetTone(r, g, b, frames);
  }
  return true;
}

bool Game_EventRunner::CommandTransitionSetting() {
  const EventCommand& c = *currentCommand;
  Game_System& s = gameSystem;
  s.transitionNumber = Arg(c, 1);
  // Decision: the short form's frame count is the low 16 bits taken unsigned (0..65535).
  s.transitionFrames = c.args.size() >= 4 ? GetNumber(Arg(c, 3)) : Arg(c, 2) & 0xFFFF;
  s.transitionFlag = static_cast<uint8_t>((Arg(c, 2) >> 16) & 1);
  runtimeState.SetTransitionImage(s.transitionNumber, s.transitionFrames, s.transitionFlag != 0);
  return true;
}

// Not done (tried again next frame) while a message or choice window is open or a transition runs.
bool Game_EventRunner::CommandTransitionPrepare() { return runtimeState.PrepareTransition(); }

bool Game_EventRunner::CommandTransitionExecute() {
  RuntimeState& rs = runtimeState;
  if (!rs.transitionPrepared) rs.PrepareTransition();  // its outcome does not matter
  if (rs.transitionRunning) return false;
  rs.StartTransition();
  return true;
}

bool Game_EventRunner::CommandMapDisplayFreeze() {
  gameSystem.mapShown = 0;
  runtimeState.FreezeMapDisplay();
  return true;
}

bool Game_EventRunner::CommandMapDisplayResume() {
  gameSystem.mapShown = 1;
  return true;
}
