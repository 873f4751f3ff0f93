#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/event_command.h"

// Rewrites the command lists of every common event in place: collapses comment runs, pairs loops,
// breaks and continues, precomputes case and label targets, and turns simple conditions, variable
// operations and database operations into fast codes with operands resolved once. Safe to run
// again over lists it already processed.
void PreprocessCommonEvents();

// How the pass finds a condition's cases and a label jump's plan. kWalk: a condition walks the list to
// its branch end, a jump walks it from the top (LabelJumpFindRaw). kIndex: a condition follows the
// cases and branch ends of its indent, precomputed once per list, and a jump asks a LabelJumpIndex of
// the list. kAuto, the game's: short walks and a list's first jumps walk, the others use the index,
// so that a list full of conditions or jumps costs no walk per command. The tests run all three.
enum class PreprocessLookups { kAuto, kWalk, kIndex };
extern PreprocessLookups preprocessLookups;

// Where a fast form keeps the layout generation its operands were resolved at.
inline constexpr int kCompareGenerationSlot = 11;
inline constexpr int kVariableGenerationSlot = 7;
inline constexpr int kDatabaseGenerationSlot = 5;

// Resolves the operands of the preprocessed command at `index` again after a layout change. When an
// operand no longer resolves, the command goes back to its ordinary form (its case commands too) and
// the answer is false.
bool EventCommandResolve(std::vector<EventCommand>& list, int index, int commonIndex);

// Where a jump to a label lands and which loops it leaves (-1, -1) or enters (indent, count) on the way.
struct LabelJumpPlan {
  int labelIndex = -1;
  std::vector<std::pair<int, int>> pairs;
};

// Finds the label of the jump at jumpIndex: the first label 212 from the top of the list whose text
// (labelTextOf) equals labelText, with the loop operations between the jump and it.
template <typename TextOf>
bool LabelJumpFind(const std::vector<EventCommand>& list, int jumpIndex, const std::string& labelText, TextOf labelTextOf,
                   LabelJumpPlan& plan);
bool LabelJumpFindRaw(const std::vector<EventCommand>& list, int jumpIndex, const std::string& labelText,
                      const std::function<std::string(const EventCommand&)>& labelTextOf, LabelJumpPlan& plan);

template <typename TextOf>
bool LabelJumpFind(const std::vector<EventCommand>& list, int jumpIndex, const std::string& labelText, TextOf labelTextOf,
                   LabelJumpPlan& plan) {
  return LabelJumpFindRaw(list, jumpIndex, labelText, labelTextOf, plan);
}

// The labels and loops of one list, read once for all its jumps: LabelJumpFindRaw with the label's
// own text (its first string), at a cost of the loop operations the plan records instead of a walk
// from the top of the list. Valid while no command of the list changes its code or text.
class LabelJumpIndex {
 public:
  explicit LabelJumpIndex(const std::vector<EventCommand>& list);
  bool Find(int jumpIndex, const std::string& labelText, LabelJumpPlan& plan) const;

 private:
  struct Open {
    int value;  // 10 x indent + 1 for an endless loop, 10 x indent for a counted loop
    int below;  // the loop open under it; -1 under the empty stack
  };
  const std::vector<EventCommand>& list_;
  std::unordered_map<std::string, int> firstLabel_;
  std::vector<Open> opens_;      // [0] is the empty stack
  std::vector<int> openBefore_;  // the open loops before each command, as an entry of opens_
  std::vector<int> nextLoop_;    // the next loop start or end after each command; the size when none
  std::vector<int> nextStart_;   // the next loop start after each command; the size when none
};

// Text codes of a command text expanded for the runner's ids (the string condition, labels, literal
// string arguments of calls).
std::string EventExpandText(const std::string& text, int eventId, int commonId, int mapId);
