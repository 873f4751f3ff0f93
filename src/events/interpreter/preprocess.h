#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/event_command.h"

// Rewrites the command lists of every common event in place: collapses comment runs, pairs loops,
// breaks and continues, precomputes case and label targets, and turns simple conditions, variable
// operations and database operations into fast codes with operands resolved once. Safe to run
// again over lists it already processed.
void PreprocessCommonEvents();

// When set, a condition's cases are found by walking the list to its branch end instead of along the
// precomputed cases of each indent: the tests run both.
extern bool preprocessScanOnly;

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

// Text codes of a command text expanded for the runner's ids (the string condition, labels, literal
// string arguments of calls).
std::string EventExpandText(const std::string& text, int eventId, int commonId, int mapId);
