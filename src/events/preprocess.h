#pragma once

#include <vector>

#include "data/event_command.h"

// Rewrites the command lists of every common event in place: collapses comment runs, pairs loops,
// breaks and continues, precomputes case and label targets, and turns simple conditions, variable
// operations and database operations into fast codes with operands resolved once. Safe to run
// again over lists it already processed.
void PreprocessCommonEvents();

// Where a fast form keeps the layout generation its operands were resolved at.
inline constexpr int kCompareGenerationSlot = 11;
inline constexpr int kVariableGenerationSlot = 7;
inline constexpr int kDatabaseGenerationSlot = 5;

// Resolves the operands of the preprocessed command at `index` again after a layout change. When an
// operand no longer resolves, the command goes back to its ordinary form (its case commands too) and
// the answer is false.
bool EventCommandResolve(std::vector<EventCommand>& list, int index, int commonIndex);
