// The screen commands: colour tone and flash (151), transitions (160-162), the frozen map display
// (177, 178).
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

bool Game_EventRunner::CommandTransitionSetting() { return true; }
bool Game_EventRunner::CommandTransitionPrepare() { return true; }
bool Game_EventRunner::CommandTransitionExecute() { return true; }
bool Game_EventRunner::CommandMapDisplayFreeze() { return true; }
bool Game_EventRunner::CommandMapDisplayResume() { return true; }
