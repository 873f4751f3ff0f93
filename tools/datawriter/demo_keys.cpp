#include "datawriter/demo_keys.h"

#include <string>

namespace {

EventCommand Command(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  return c;
}

}  // namespace

void DemoKeysAdd(std::vector<Game_CommonEvent>& events) {
  constexpr int kDone = 2000002, kKey = 2000010;
  constexpr int kDirections = 0x10 | 0x20 | 0x40 | 0x80;
  Game_CommonEvent keys;
  keys.id = static_cast<int>(events.size());
  keys.name = "Key configuration";
  keys.startByte = 0x22;  // parallel while variable 2,000,002 equals 0
  keys.conditionVariable = kDone;
  keys.conditionValue = 0;
  keys.commands = {
      Command({126, 0x100 | kDirections}),       // the player does not walk meanwhile
      Command({123, kKey, 0x100 | 0x80}),        // wait for a keyboard key
      Command({121, 9000052, kKey, 0, 0}),       // it becomes the confirm key
      Command({101}, {"Confirm key: \\sysS[1]"}),
      Command({126, kDirections}),               // walking again
      Command({121, kDone, 1, 0, 0}),
      EventCommand(),
  };
  events.push_back(keys);
}
