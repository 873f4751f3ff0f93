#include "datawriter/demo_saves.h"

#include <string>

namespace {

EventCommand Command(std::vector<int32_t> args, int indent = 0) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = static_cast<int8_t>(indent);
  return c;
}

}  // namespace

void DemoSavesAdd(std::vector<Game_CommonEvent>& events) {
  constexpr int kKey = 2000011, kCount = 2000020, kSlotTimes = 2000021, kNever = 2000012;
  constexpr int kPlayTime = 9000029;              // system value: play time in seconds
  constexpr int kKeyS = 100 + 0x1F, kKeyL = 100 + 0x26;  // keyboard codes
  constexpr int kEquals = 2 | 16;                 // condition "equals a literal"
  Game_CommonEvent corner;
  corner.id = static_cast<int>(events.size());
  corner.name = "Save corner";
  // Parallel while variable 2,000,012 equals 0 (always): on the main runner its endless wait would
  // hold the player still.
  corner.startByte = 0x22;
  corner.conditionVariable = kNever;
  corner.conditionValue = 0;
  corner.commands = {
      Command({170}),                                        // loop
      Command({221, kSlotTimes + 0, 1, kPlayTime}, 1),       // the save menu's line: slots 1-3
      Command({221, kSlotTimes + 1, 2, kPlayTime}, 1),
      Command({221, kSlotTimes + 2, 3, kPlayTime}, 1),
      Command({123, kKey, 0x100 | 0x80}, 1),                 // wait for a keyboard key
      Command({121, kCount, 1, 0, 1 << 8}, 1),               // count it
      Command({111, 1, kKey, kKeyS, kEquals}, 1),            // S: save slot 1
      Command({401, 1}, 1),
      Command({220, 0, 1}, 2),
      Command({499}, 1),
      Command({111, 1, kKey, kKeyL, kEquals}, 1),            // L: load slot 1
      Command({401, 1}, 1),
      Command({220, 1, 1}, 2),
      Command({499}, 1),
      Command({498}),                                        // end of loop
      EventCommand(),
  };
  events.push_back(corner);
}
