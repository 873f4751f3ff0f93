#include "datawriter/demo_quit.h"

#include <string>

#include "datawriter/demo_events.h"

namespace {

EventCommand Command(std::vector<int32_t> args, int indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c = DemoCommand(std::move(args), std::move(strings));
  c.indent = static_cast<int8_t>(indent);
  return c;
}

}  // namespace

void DemoQuitAdd(std::vector<Game_CommonEvent>& events) {
  constexpr int kEscape = 2000070, kNever = 2000072, kWasHeld = 2000073;
  constexpr int kRequest = kDemoQuitRequestVariable;
  constexpr int kKeyEscape = 100 + 0x01;                    // keyboard code
  constexpr int kMessageShown = 9000012, kMainRunning = 9000013;  // system values
  constexpr int kEquals = 2 | 16;                           // condition "equals a literal"

  // Parallel while variable 2,000,072 equals 0 (always).
  Game_CommonEvent watch = DemoCommonEvent(events, "Way out", 0x22, kNever, 0);
  // Once a frame (the list starts again each frame): a press of Esc is Esc held now and not at the
  // read before, so that an Esc still held after it closed a choice does not ask at once. Esc is
  // read by itself: the plain key read never answers with it.
  watch.commands = {
      Command({123, kEscape, 0x100 | 0x1000, kKeyEscape}),
      Command({111, 1, kEscape, kKeyEscape, kEquals}),
      Command({401, 1}),
      Command({111, 1, kWasHeld, 0, kEquals}, 1),
      Command({401, 1}, 1),
      // Only on the map: Esc that answers a message, a choice or the key keeper's wait belongs to
      // them, and while an event runs the main runner could not ask anyway.
      Command({111, 1, kMessageShown, 0, kEquals}, 2),
      Command({401, 1}, 2),
      Command({111, 1, kMainRunning, 0, kEquals}, 3),
      Command({401, 1}, 3),
      Command({121, kRequest, 1, 0, 0}, 4),
      Command({499}, 3),
      Command({499}, 2),
      Command({499}, 1),
      Command({499}),
      Command({121, kWasHeld, kEscape, 0, 0}),
      EventCommand(),
  };
  events.push_back(watch);

  Game_CommonEvent ask = DemoCommonEvent(events, "Quit?", 0x21, kRequest, 1);  // auto start while asked
  ask.commands = {
      Command({121, kRequest, 0, 0, 0}),
      Command({101}, 0, {"Quit the demo?"}),
      // "Play on" first, where the cursor starts, so that a confirm pressed twice does not end the
      // game; cancel picks it too.
      Command({102, 2 | (0 + 2) << 4}, 0, {"Play on", "Quit"}),
      Command({401, 3}),
      Command({175}, 1),
      Command({499}),
      EventCommand(),
  };
  events.push_back(ask);
}
