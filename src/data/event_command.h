#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Most steps a move route may hold.
inline constexpr int kMaxRouteSteps = 65536;

// One step of a move route.
struct RouteCommand {
  int32_t code = 0;
  std::vector<int32_t> args;
  std::string text;  // the stored bytes as they are (no code-page conversion)

  // From dataReader (fromSave false; throws -1 on malformed data) or saveStream (true; false when it
  // ran out).
  bool Read(bool fromSave);
  // Appends the step to saveStream. Code and argument count are stored in one byte each; a text of
  // 255 bytes or more is cut to 254 so that its length with the NUL fits the length byte.
  void WriteSave() const;
};

// A move route as stored in data files and saves. Note the stored order of the six bytes: animation
// speed, move speed, frequency, move type, option flags, route flags.
struct MoveRoute {
  uint8_t moveType = 0;
  uint8_t animSpeed = 3;
  uint8_t moveSpeed = 3;
  uint8_t moveFrequency = 3;
  uint8_t optionFlags = 3;  // bit 0 step animation, 1 walk animation, 2 direction fix, 3 pass through,
                            // 4 always on top, 5 tall, 6 half a tile up, 7 half a tile left
  uint8_t routeFlags = 2;   // bit 0 repeat, 1 skip steps that cannot move, 2 wait until done
  std::vector<RouteCommand> steps;
  // The arguments were replaced by their values when the route was given (command 201): they are
  // taken as they are when the steps run. Saves keep the mark in bit 7 of the route flags, which the
  // stored form leaves unused; a route read from a data file never carries it (the bit is cleared).
  bool prepared = false;

  bool GetFlagBit0() const { return (optionFlags & 0x01) != 0; }
  bool GetFlagBit1() const { return (optionFlags & 0x02) != 0; }
  bool GetFlagBit2() const { return (optionFlags & 0x04) != 0; }
  bool GetFlagBit3() const { return (optionFlags & 0x08) != 0; }
  bool GetFlagBit4() const { return (optionFlags & 0x10) != 0; }
  bool GetFlagBit5() const { return (optionFlags & 0x20) != 0; }
  bool GetFlagBit6() const { return (optionFlags & 0x40) != 0; }
  bool GetFlagBit7() const { return (optionFlags & 0x80) != 0; }

  // False when the save stream ran out or the step count is above kMaxRouteSteps (steps not read).
  // From a data file a malformed route throws -1 as every data-file read does.
  bool Read(bool fromSave);
  void WriteSave() const;
};

// One command of a command list.
struct EventCommand {
  std::vector<int32_t> args{0};         // args[0] is the command code
  int8_t indent = 0;                     // nesting depth in its list
  std::vector<std::string> strings;      // UTF-8
  std::vector<MoveRoute> routes;         // empty or one route
  // Filled by the preprocessing of common-event lists; empty as read from a file.
  std::vector<int32_t> targets;
  std::vector<int32_t*> operands;

  int GetCode() const { return args.empty() ? 0 : args[0]; }
  // Reads one stored command from dataReader. Argument, string counts and route markers of 128 and
  // above (negative as signed bytes) are malformed and throw -1.
  void Read();
};

// Reads the int32 count into count and that many commands into list (emptied first); the last
// command's code becomes -1, the end mark the runners stop at. A count of 0 gives a list of one
// command with code -1.
void CommandListRead(int32_t& count, std::vector<EventCommand>& list);
