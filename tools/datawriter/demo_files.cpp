#include "datawriter/demo_files.h"

#include <string>

#include "datawriter/demo_events.h"
#include "datawriter/demo_keys.h"

namespace {

EventCommand Command(std::vector<int32_t> args, int indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = static_cast<int8_t>(indent);
  c.strings = std::move(strings);
  return c;
}

}  // namespace

void DemoFilesAdd(std::vector<Game_CommonEvent>& events) {
  constexpr int kKey = 2000050, kNever = 2000051;
  constexpr int kKeyE = 100 + 0x12, kKeyP = 100 + 0x19;  // keyboard codes
  constexpr int kEquals = 2 | 16;                        // condition "equals a literal"
  constexpr int kExport = 1 << 12, kImport = 0;          // command 251: variable database, CSV
  // Parallel while variable 2,000,051 equals 0 (always).
  Game_CommonEvent corner = DemoCommonEvent(events, "File corner", 0x22, kNever, 0);
  corner.commands = {
      Command({170}),                                     // loop
      Command({123, kKey, 0x100 | 0x80}, 1),              // wait for a keyboard key
      // A key pressed while the key keeper chooses one is her answer, not this corner's.
      Command({111, 1, kDemoKeeperChoosingVariable, 1, kEquals}, 1),
      Command({401, 1}, 1),
      Command({121, kKey, 0, 0, 0}, 2),
      Command({499}, 1),
      Command({111, 1, kKey, kKeyE, kEquals}, 1),         // E: the party type out and back in
      Command({401, 1}, 1),
      Command({251, 0, 0, 0, kExport, 100}, 2, {"Export/Party.csv"}),
      Command({251, 0, 0, 0, kImport, 100}, 2, {"Export/Party.csv"}),
      Command({101}, 2, {"E: the party was written to Export/Party.csv\nin the game folder, and read back from it."}),
      Command({499}, 1),
      Command({111, 1, kKey, kKeyP, kEquals}, 1),         // P: a PNG screenshot
      Command({401, 1}, 1),
      Command({1000, 4}, 2, {"Shot.png"}),
      Command({101}, 2, {"P: the screen was saved as Shot.png in the game folder."}),
      Command({499}, 1),
      Command({498}),                                     // end of loop
      EventCommand(),
  };
  events.push_back(corner);
}
