#include "datawriter/demo_saves.h"

#include <string>

#include "datawriter/demo_events.h"
#include "datawriter/demo_keys.h"
#include "datawriter/demo_pictures.h"

namespace {

EventCommand Command(std::vector<int32_t> args, int indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = static_cast<int8_t>(indent);
  c.strings = std::move(strings);
  return c;
}

}  // namespace

void DemoSavesAdd(std::vector<Game_CommonEvent>& events) {
  constexpr int kCount = 2000020, kSlotTimes = 2000021, kKey = 2000024, kNever = 2000025, kSaved = 2000027;
  constexpr int kLoad = kDemoLoadRequestVariable;
  constexpr int kShowKeyLine = 2000028;                  // 1: the key line is to be shown again
  constexpr int kStarted = 2000000;                      // 1 in every save: the start event set it
  constexpr int kPlayTime = 9000029;                     // system value: play time in seconds
  constexpr int kKeyS = 100 + 0x1F, kKeyL = 100 + 0x26;  // keyboard codes
  constexpr int kEquals = 2 | 16;                        // condition "equals a literal"
  // Parallel while variable 2,000,025 equals 0 (always): on the main runner its endless wait would
  // hold the player still.
  Game_CommonEvent corner = DemoCommonEvent(events, "Save corner", 0x22, kNever, 0);
  corner.commands = {
      Command({170}),                                        // loop
      Command({221, kSlotTimes + 0, 1, kPlayTime}, 1),       // the save menu's line: slots 1-3
      Command({221, kSlotTimes + 1, 2, kPlayTime}, 1),
      Command({221, kSlotTimes + 2, 3, kPlayTime}, 1),
      Command({123, kKey, 0x100 | 0x80}, 1),                 // wait for a keyboard key
      Command({121, kCount, 1, 0, 1 << 8}, 1),               // count it
      // A key pressed while the key keeper chooses one is her answer, not this corner's.
      Command({111, 1, kDemoKeeperChoosingVariable, 1, kEquals}, 1),
      Command({401, 1}, 1),
      Command({121, kKey, 0, 0, 0}, 2),
      Command({499}, 1),
      Command({111, 1, kKey, kKeyS, kEquals}, 1),            // S: save slot 1
      Command({401, 1}, 1),
      Command({121, kShowKeyLine, 1, 0, 0}, 2),              // the mark every save holds
      Command({220, 0, 1}, 2),
      Command({101}, 2, {"Saved in slot 1. Press L to come back to this moment."}),
      Command({499}, 1),
      Command({111, 1, kKey, kKeyL, kEquals}, 1),            // L: load slot 1
      Command({401, 1}, 1),
      // A missing file reads as 0: only a real save is asked for, so that L before S explains itself
      // instead of raising an error report.
      Command({221, kSaved, 1, kStarted}, 2),
      Command({111, 1, kSaved, 1, kEquals}, 2),
      Command({401, 1}, 2),
      Command({121, kLoad, 1, 0, 0}, 3),
      Command({420, 0}, 2),
      Command({101}, 3, {"Nothing is saved in slot 1 yet: press S first."}),
      Command({499}, 2),
      Command({499}, 1),
      Command({498}),                                        // end of loop
      EventCommand(),
  };
  events.push_back(corner);

  // The load itself, on the main runner, where loading is allowed. The request is cleared first, so
  // that a failed load does not start it again; the loaded play holds it at 0 as it was saved.
  Game_CommonEvent load = DemoCommonEvent(events, "Load", 0x21, kLoad, 1);  // auto start while asked
  load.commands = {
      Command({121, kLoad, 0, 0, 0}),
      Command({220, 1, 1}),
      EventCommand(),
  };
  events.push_back(load);

  // The key line again after every load: the loaded play may have another confirm key than the one the
  // line named when it was loaded (the key keeper changed it after the save). The loaded play goes on
  // from where it was saved, parallel events included, so the save itself leaves the mark: variable
  // 2,000,028 is 1 in every save, and this event, on the main runner while the mark is up, clears it
  // and shows the line. In the play that saved it also runs once, the frame after: the same line again.
  Game_CommonEvent keyLine = DemoCommonEvent(events, "Key line after a load", 0x21, kShowKeyLine, 1);
  keyLine.commands = {
      Command({121, kShowKeyLine, 0, 0, 0}),
      DemoKeyLineShow(0),
      EventCommand(),
  };
  events.push_back(keyLine);
}
