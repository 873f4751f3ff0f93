#pragma once

#include <cstddef>
#include <cstdint>

#include "data/event_command.h"

// The internal fast codes: command codes that only the preprocessing of common-event lists writes,
// in place of an ordinary command, with jump targets and resolved operand cells that the dispatcher
// follows without checking them. This one table is shared by the preprocessing (which forms it may
// write, and what makes a form complete), the dispatcher (which codes it runs inline) and the readers
// of stored command lists (which codes a file may never bring in).

struct FastCodeForm {
  int32_t code;
  int32_t ordinary;   // the code the fast form stands for (its general path)
  uint8_t args;       // int arguments the inline form reads, the code included
  uint8_t targets;    // entries of `targets` it reads
  uint8_t operands;   // entries of `operands` it dereferences (each must be set)
  bool indexesIndent; // indexes the runner's per-indent branch results by `indent`
};

inline constexpr FastCodeForm kFastCodeForms[] = {
    {103000, 103, 1, 1, 0, false},  // skip a run of comments: [last of the run]
    {111000, 111, 5, 12, 2, true},  // one number condition, operator in the last digit:
    {111001, 111, 5, 12, 2, true},  //   [1, n, op, .., case index at 6, else-or-end at 10, generation]
    {111002, 111, 5, 12, 2, true},
    {111003, 111, 5, 12, 2, true},
    {111004, 111, 5, 12, 2, true},
    {111005, 111, 5, 12, 2, true},
    {111006, 111, 5, 12, 2, true},
    {171000, 171, 1, 1, 0, false},  // loop break: [loop end]
    {176000, 176, 1, 2, 0, false},  // loop continue: [loop start, loop end]
    {179000, 179, 1, 1, 0, false},  // counted loop of count 0: [loop end]
    {210000, 121, 5, 8, 3, false},  // variable operation, 210000 + 10 x assign + calc:
    {210001, 121, 5, 8, 3, false},  //   [mode, assign, calc, .., generation at 7], (target, a, b)
    {210002, 121, 5, 8, 3, false},
    {210010, 121, 5, 8, 3, false},
    {210011, 121, 5, 8, 3, false},
    {210012, 121, 5, 8, 3, false},
    {210020, 121, 5, 8, 3, false},
    {210021, 121, 5, 8, 3, false},
    {210022, 121, 5, 8, 3, false},
    {210030, 121, 5, 8, 3, false},
    {210031, 121, 5, 8, 3, false},
    {210032, 121, 5, 8, 3, false},
    {210040, 121, 5, 8, 3, false},
    {210041, 121, 5, 8, 3, false},
    {250100, 250, 6, 6, 2, false},  // database cell, 250100 + direction: [1, column, assign, direction,
    {250101, 250, 6, 6, 2, false},  //   row known, generation], (data number, value)
    {420000, 420, 2, 2, 0, true},   // else case: [1, next command of its indent]
    {498000, 498, 1, 1, 0, false},  // end of an endless loop: [loop start]
    {498001, 498, 1, 1, 0, false},  // end of a counted loop: [loop start]
};

// Entries of the runner's per-indent branch results (indents 0 .. 49).
inline constexpr int kBranchIndents = 50;

// What a reader makes of a stored fast code: a code without a handler, which the dispatcher passes
// over as it passes over any unknown code (0 is also the code of a new, empty command).
inline constexpr int32_t kPassedOverCode = 0;

// The form of a fast code, or nullptr for every other code.
const FastCodeForm* FastCodeFind(int32_t code);
inline bool IsFastCode(int32_t code) { return FastCodeFind(code) != nullptr; }

// True when the command holds everything its fast form reads: the arguments, the targets, set
// operands, and an indent inside the branch results when the form indexes them. False for a command
// whose code is not a fast code.
bool FastFormComplete(const EventCommand& command);

// Readers call this for every command they read from a file: a stored fast code becomes
// kPassedOverCode (its targets and operands were never stored, so it cannot run).
void FastCodeRefuseStored(EventCommand& command);
