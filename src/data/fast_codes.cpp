/*
 * Looks command codes up in the table of fast codes and builds two guards on the result: a test
 * that a command carries all that its fast form reads, and a rewrite that turns a stored fast code
 * into one the dispatcher passes over.
 */
#include "data/fast_codes.h"

const FastCodeForm* FastCodeFind(int32_t code) {
  // Every fast code lies in 103000 .. 498001: the common codes leave at the first test.
  if (code < 103000 || code > 498001) return nullptr;
  for (const FastCodeForm& form : kFastCodeForms)
    if (form.code == code) return &form;
  return nullptr;
}

bool FastFormComplete(const EventCommand& command) {
  const FastCodeForm* form = FastCodeFind(command.GetCode());
  if (form == nullptr) return false;
  // The sizes are tested first, so the loop below can index operands up to the form's count.
  if (command.args.size() < form->args || command.targets.size() < form->targets ||
      command.operands.size() < form->operands)
    return false;
  for (size_t i = 0; i < form->operands; ++i)
    if (command.operands[i] == nullptr) return false;
  if (form->indexesIndent && (command.indent < 0 || command.indent >= kBranchIndents)) return false;
  return true;
}

void FastCodeRefuseStored(EventCommand& command) {
  if (!command.args.empty() && IsFastCode(command.args[0])) command.args[0] = kPassedOverCode;
}
