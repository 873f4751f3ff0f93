#include "events/interpreter/preprocess.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "data/common_event.h"
#include "data/fast_codes.h"
#include "data/game_database.h"
#include "events/interpreter/command_args.h"
#include "events/store/game_variables.h"
#include "catalogue/message_catalogue.h"
#include "core/globals.h"
#include "platform/system/kit_system.h"

PreprocessLookups preprocessLookups = PreprocessLookups::kAuto;

namespace {

constexpr int kEndless = 2000000000;

int Code(const EventCommand& c) { return c.args.empty() ? 0 : c.args[0]; }
void SetCode(EventCommand& c, int code) {
  if (c.args.empty()) c.args.push_back(code);
  else c.args[0] = code;
}
// Writes a fast code only when the command holds everything that form reads (arguments, targets,
// operands, a usable indent); otherwise the command keeps its ordinary code and the general path.
// A condition operator above 6 has no fast code: such a condition keeps code 111 and its targets.
void SetFastCode(EventCommand& c, int code) {
  const FastCodeForm* form = FastCodeFind(code);
  if (form == nullptr) return;
  SetCode(c, code);
  if (!FastFormComplete(c)) SetCode(c, form->ordinary);
}
bool IndentOk(const EventCommand& c) { return c.indent >= 0 && c.indent < 50; }
bool IsLoopStart(int code) { return code == 170 || code == 179 || code == 179000; }
bool IsLoopEnd(int code) { return code == 498 || code == 498000 || code == 498001; }
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

int32_t* Literal(int32_t value) { return const_cast<int32_t*>(LiteralCell(value)); }

// Index of the next command after `index` with the same indent; the last command when there is none.
int NextSameIndent(const std::vector<EventCommand>& list, int index) {
  const int size = static_cast<int>(list.size());
  for (int i = index + 1; i < size; ++i)
    if (list[i].indent == list[index].indent) return i;
  return size - 1;
}

// Gives the cases of the condition at `index` their ordinary targets (after the condition lost, or
// never got, its fast form).
void ResetCases(std::vector<EventCommand>& list, int index) {
  const int size = static_cast<int>(list.size());
  const int indent = list[index].indent;
  for (int i = index + 1; i < size; ++i) {
    EventCommand& c = list[i];
    if (c.indent != indent) continue;
    const int code = Code(c);
    if (code == 499) break;
    if (code == 401 || code == 420 || code == 420000) {
      c.targets = {1, NextSameIndent(list, i)};
      if (code == 420 && IndentOk(c)) SetFastCode(c, 420000);
    } else {
      break;
    }
  }
}

bool IsSkippable(const EventCommand& c) {
  const int code = Code(c);
  if (code == 103 || code == 103000) return true;
  if (testPlay) return false;
  if (code == 107) return true;
  if (code == 106) return c.strings.empty() || !StartsWith(c.strings[0], "MessageBox:");
  return false;
}

void PassSkippableRuns(std::vector<EventCommand>& list) {
  const int size = static_cast<int>(list.size());
  int i = 0;
  while (i < size) {
    if (!IsSkippable(list[i])) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < size && IsSkippable(list[j + 1])) ++j;
    if (j + 1 < size && j > i) {
      list[i].targets = {j};
      SetFastCode(list[i], 103000);
    }
    i = j + 1;
  }
}

void PassContinueTargets(std::vector<EventCommand>& list) {
  std::vector<int> stack{-1};
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const int code = Code(list[i]);
    if (IsLoopStart(code)) {
      stack.push_back(i);
    } else if (IsLoopEnd(code)) {
      if (stack.size() > 1) stack.pop_back();
    } else if (code == 176 && stack.back() != -1) {
      list[i].targets = {stack.back(), 0};
      SetFastCode(list[i], 176000);
    }
  }
}

void PassLoopEnds(std::vector<EventCommand>& list) {
  std::vector<int> stack{-1};
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    EventCommand& c = list[i];
    const int code = Code(c);
    if (IsLoopEnd(code)) {
      stack.push_back(i);
    } else if (code == 170) {
      const int z = stack.back();
      if (stack.size() > 1) stack.pop_back();
      if (z != -1) {
        list[z].targets = {i};
        SetFastCode(list[z], 498000);
      }
    } else if (code == 171) {
      if (stack.back() != -1) {
        c.targets = {stack.back()};
        SetFastCode(c, 171000);
      }
    } else if (code == 179 || code == 179000) {
      if (Arg(c, 1) == 0 && stack.back() != -1) {
        c.targets = {stack.back()};
        SetFastCode(c, 179000);
      }
      const int z = stack.back();
      if (stack.size() > 1) stack.pop_back();
      if (z != -1) {
        list[z].targets = {i};
        SetFastCode(list[z], 498001);
      }
    } else if (code == 176000) {
      if (stack.back() == -1 || c.targets.size() < 2) {
        SetCode(c, 176);
        c.targets.clear();
      } else {
        c.targets[1] = stack.back();
      }
    }
  }
}

// Operands of a number condition; false when one does not resolve.
bool ResolveConditionOperands(EventCommand& c, int n, int commonIndex) {
  c.operands.assign(2 * n, nullptr);
  for (int k = 0; k < n; ++k) {
    const int left = Arg(c, 2 + 3 * k);
    const int right = Arg(c, 3 + 3 * k);
    const int op = Arg(c, 4 + 3 * k);
    if (left >= 1100000000) return false;
    int32_t* l = gameVariables.SlotPointer(left, commonIndex);
    if (!l) return false;
    int32_t* r = nullptr;
    if (!(op & 16) && right >= 1000000) {
      r = gameVariables.SlotPointer(right, commonIndex);
      if (!r) return false;
    } else {
      r = Literal(right);
    }
    c.operands[2 * k] = l;
    c.operands[2 * k + 1] = r;
  }
  return true;
}

bool IsCaseOrBranchEnd(int code) { return code == 401 || code == 420 || code == 420000 || code == 499; }

// For each command, the next one at its indent that is a case (401, 420) or a branch end (499); the
// list's size when there is none. A condition's cases are found along it, past the other commands of
// its indent, instead of by a walk to its branch end. The pass that reads it changes codes only within
// those kinds (420 and 420000) or outside them.
std::vector<int> NextCaseOrBranchEnd(const std::vector<EventCommand>& list) {
  const int size = static_cast<int>(list.size());
  std::vector<int> next(list.size(), size);
  std::array<int, 256> ahead;
  ahead.fill(size);
  for (int i = size - 1; i >= 0; --i) {
    const size_t indent = static_cast<uint8_t>(list[static_cast<size_t>(i)].indent);
    next[static_cast<size_t>(i)] = ahead[indent];
    if (IsCaseOrBranchEnd(Code(list[static_cast<size_t>(i)]))) ahead[indent] = i;
  }
  return next;
}

// What the pass over one list has built for its lookups (see PreprocessLookups).
struct ListLookups {
  // A condition's walk to its cases gives up after this many commands and uses the chain instead.
  static constexpr int kWalkLimit = 64;
  // The first jumps of a list walk from its top; the later ones use the index.
  static constexpr int kWalkedJumps = 4;
  std::vector<int> chain;  // NextCaseOrBranchEnd of the list, once a condition needs it
  bool chained = false;
  std::unique_ptr<LabelJumpIndex> jumps;  // once a jump needs it
  int jumpsWalked = 0;
};

// The first command after `from` at `from`'s indent that is a case or a branch end (see above), by the
// chain when `chain` is given, else by a walk that gives up (-1) after `limit` commands.
int NextCaseAfter(const std::vector<EventCommand>& list, const std::vector<int>* chain, int from, int limit) {
  if (chain) return (*chain)[static_cast<size_t>(from)];
  const int size = static_cast<int>(list.size());
  const int end = limit < size - from ? from + 1 + limit : size;
  for (int i = from + 1; i < end; ++i)
    if (list[i].indent == list[from].indent && IsCaseOrBranchEnd(Code(list[i]))) return i;
  return end == size ? size : -1;
}

void PrepareCondition(std::vector<EventCommand>& list, int index, int commonIndex, ListLookups& lookups) {
  EventCommand& c = list[index];
  c.targets.clear();
  c.operands.clear();
  const int n = Arg(c, 1) & 15;
  auto noFastForm = [&] {
    c.targets.clear();
    c.operands.clear();
    ResetCases(list, index);
  };
  if (n > 4 || n < 1 || !IndentOk(c) || c.args.size() < static_cast<size_t>(2 + 3 * n)) return noFastForm();
  if (!ResolveConditionOperands(c, n, commonIndex)) return noFastForm();
  std::vector<int32_t> t(12, 0);
  t[1] = n;
  for (int k = 0; k < n; ++k) t[2 + k] = Arg(c, 4 + 3 * k) & 15;
  std::vector<int> cases;
  int w = 6, stop = -1;
  const int size = static_cast<int>(list.size());
  // Up to six cases or branch ends, by a short walk or else along the chain.
  std::array<int, 6> found;
  size_t count = 0;
  const PreprocessLookups mode = preprocessLookups;
  if (mode != PreprocessLookups::kIndex) {
    const int limit = mode == PreprocessLookups::kWalk ? size : ListLookups::kWalkLimit;
    for (int i = index; count < found.size();) {
      i = NextCaseAfter(list, nullptr, i, limit - (i - index));
      if (i < 0) {
        count = 0;
        break;
      }
      found[count++] = i;
      if (i >= size || Code(list[i]) == 499) break;
    }
  }
  if (count == 0) {
    if (!lookups.chained) lookups.chain = NextCaseOrBranchEnd(list), lookups.chained = true;
    for (int i = index; count < found.size();) {
      i = NextCaseAfter(list, &lookups.chain, i, 0);
      found[count++] = i;
      if (i >= size || Code(list[i]) == 499) break;
    }
  }
  for (size_t k = 0; k < count && found[k] < size; ++k) {
    const int i = found[k];
    const int code = Code(list[i]);
    if (code == 401 || code == 420 || code == 420000) {
      if (cases.size() == 5) return noFastForm();
      cases.push_back(i);
      if (code == 401) t[w] = i;
      ++w;
    } else {
      stop = i;
      break;
    }
  }
  if (stop < 0) return noFastForm();  // a condition without its branch end keeps the ordinary path
  for (int i : cases) list[i].targets = {2, stop};
  for (size_t k = 0; k < count; ++k) {
    if (Code(list[found[k]]) != 401) {
      t[10] = found[k];
      break;
    }
  }
  t[0] = 1;
  t[kCompareGenerationSlot] = static_cast<int32_t>(variableLayoutGeneration);
  c.targets = std::move(t);
  if (n == 1) SetFastCode(c, 111000 + c.targets[2]);
}

bool ResolveVariableOperands(EventCommand& c, int commonIndex) {
  c.operands.assign(3, nullptr);
  c.operands[0] = gameVariables.SlotPointer(Arg(c, 1), commonIndex);
  for (int k = 1; k <= 2; ++k) {
    const int v = Arg(c, 1 + k);
    c.operands[k] = v < 1000000 ? Literal(v) : gameVariables.SlotPointer(v, commonIndex);
  }
  return c.operands[0] && c.operands[1] && c.operands[2];
}

void PrepareVariableOperation(EventCommand& c, int commonIndex) {
  c.targets.clear();
  c.operands.clear();
  if (c.args.size() < 5) return;
  const int target = c.args[1], a = c.args[2], b = c.args[3], option = c.args[4];
  if (target == 1100000000 || (option & 0xFF) != 0 || (option & 0x10000) != 0) return;
  if (!Game_Variables::IsNumberId(a) || !Game_Variables::IsNumberId(b)) return;
  if (a >= 1000000000 || b >= 1000000000) return;
  c.targets.assign(8, 0);
  c.targets[kVariableGenerationSlot] = static_cast<int32_t>(variableLayoutGeneration);
  if (!ResolveVariableOperands(c, commonIndex)) {
    c.operands.clear();
    return;
  }
  const int assign = (option >> 8) & 15, calc = (option >> 12) & 15;
  c.targets[1] = assign;
  c.targets[2] = calc;
  c.targets[0] = (calc <= 1 && b == 0) ? 2 : 1;
  if (assign < 4 && calc < 3) {
    SetFastCode(c, 210000 + 10 * assign + calc);
  } else if (assign == 4 && a < 1000000 && b < 1000000 && calc <= 1) {
    const uint32_t divisor = calc == 0 ? static_cast<uint32_t>(a) + static_cast<uint32_t>(b)
                                       : static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
    if (divisor != 0) SetFastCode(c, 210040 + calc);
  }
}

bool ResolveDatabaseOperands(EventCommand& c, int commonIndex) {
  const int data = Arg(c, 2), value = Arg(c, 5);
  const int direction = (Arg(c, 4) >> 12) & 15;
  c.operands.assign(2, nullptr);
  c.operands[0] = data < 1000000 ? Literal(data) : gameVariables.SlotPointer(data, commonIndex);
  if (value < 1000000) {
    // A literal cannot receive the cell: that form stays on the ordinary path.
    if (direction == 1) return false;
    c.operands[1] = Literal(value);
  } else {
    c.operands[1] = gameVariables.SlotPointer(value, commonIndex);
  }
  return c.operands[0] && c.operands[1];
}

Game_Database* DatabaseBySelector(int selector) {
  switch (selector) {
    case 0: return &variableDatabase;
    case 1: return &systemDatabase;
    case 2: return &userDatabase;
    default: return nullptr;
  }
}

void PrepareDatabaseOperation(EventCommand& c, int commonIndex) {
  if (c.args.size() < 5) return;
  const int selector = (c.args[4] >> 8) & 15;
  Game_Database* db = DatabaseBySelector(selector);
  // Names are resolved once, into the arguments.
  if (db && selector <= 2) {
    const DbNameIndex& names = dbNameIndex[selector];
    if ((c.args[4] & 0x10000) && c.strings.size() >= 2) {
      auto it = names.typeNames.find(c.strings[1]);
      if (it != names.typeNames.end()) {
        c.args[1] = it->second;
        if (c.args[2] != -3 && c.args[3] != -3) c.args[4] &= ~0x10000;
      }
    }
    const int type = c.args[1];
    if (type >= 0 && type <= 999999 && c.strings.size() >= 2) {
      if ((c.args[4] & 0x20000) && (selector == 1 || selector == 2) && type < db->GetTypeCount()) {
        if (c.strings.size() < 3 || type >= static_cast<int>(names.dataNames.size())) return;
        auto it = names.dataNames[type].find(c.strings[2]);
        if (it == names.dataNames[type].end()) return;
        c.args[2] = it->second;
        if (c.args[3] != -3) c.args[4] &= ~0x20000;
      }
      if ((c.args[4] & 0x40000) && type < db->GetTypeCount()) {
        if (c.strings.size() < 4 || type >= static_cast<int>(names.itemNames.size())) return;
        auto it = names.itemNames[type].find(c.strings[3]);
        if (it == names.itemNames[type].end()) return;
        c.args[3] = it->second;
        if (c.args[2] != -3) c.args[4] &= ~0x40000;
      }
    }
  }
  if (selector > 2 || !db) return;
  c.targets.clear();
  c.operands.clear();
  if (c.args.size() < 6) return;
  const int type = c.args[1], data = c.args[2], item = c.args[3], option = c.args[4], value = c.args[5];
  const int direction = (option >> 12) & 15;
  if (!Game_Variables::IsNumberId(value) || value >= 1000000000) return;
  if (type < 0 || type > 999999 || item < 0 || item > 999999 || data < 0) return;
  if ((option & 15) != 0 || (option & 0x20000) != 0) return;
  if (type >= db->GetTypeCount() || item >= db->GetItemCount(type)) return;
  const int itemCode = db->types[type].itemCodes[item];
  if (!DbIsNumberCode(itemCode)) return;
  if (direction > 1) return;
  if (!ResolveDatabaseOperands(c, commonIndex)) {
    c.operands.clear();
    return;
  }
  c.targets = {1, itemCode - 1000, (option >> 4) & 15, direction, 0, static_cast<int32_t>(variableLayoutGeneration)};
  if (data < 1000000 && data < db->GetDataCount(type) && (selector == 1 || selector == 2)) c.targets[4] = 1;
  SetFastCode(c, 250100 + direction);
}

void PrepareLabelJump(std::vector<EventCommand>& list, int index, ListLookups& lookups) {
  EventCommand& c = list[index];
  c.targets.assign(3, 0);
  const std::string label = ArgString(c, 0);
  if (label.find('\\') != std::string::npos) {
    c.targets.clear();
    return;
  }
  LabelJumpPlan plan;
  bool found = false;
  const PreprocessLookups mode = preprocessLookups;
  if (mode == PreprocessLookups::kWalk ||
      (mode == PreprocessLookups::kAuto && lookups.jumpsWalked < ListLookups::kWalkedJumps)) {
    ++lookups.jumpsWalked;
    found = LabelJumpFindRaw(list, index, label, [](const EventCommand& d) { return ArgString(d, 0); }, plan);
  } else {
    if (!lookups.jumps) lookups.jumps = std::make_unique<LabelJumpIndex>(list);
    found = lookups.jumps->Find(index, label, plan);
  }
  if (!found) {
    c.targets.clear();
    return;
  }
  c.targets = {1, plan.labelIndex, static_cast<int32_t>(plan.pairs.size())};
  for (const auto& [d, n] : plan.pairs) {
    c.targets.push_back(d);
    c.targets.push_back(n);
  }
}

// Pass D; false when the value watch is in use (the whole pass must be undone).
bool PassCommands(std::vector<EventCommand>& list, int commonIndex) {
  ListLookups lookups;
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    EventCommand& c = list[i];
    const int code = Code(c);
    const FastCodeForm* form = FastCodeFind(code);
    if (code == 106) {
      if (!testPlay) {
        if (!c.strings.empty() && !StartsWith(c.strings[0], "MessageBox:")) SetCode(c, 103);
      } else if (!c.strings.empty() && StartsWith(c.strings[0], "ValWatch:")) {
        return false;
      }
    } else if (code == 213) {
      PrepareLabelJump(list, i, lookups);
    } else if (code == 250) {
      PrepareDatabaseOperation(c, commonIndex);
    } else if (code == 401) {
      if (c.targets.empty()) c.targets = {1, NextSameIndent(list, i)};
    } else if (code == 420) {
      if (c.targets.empty()) {
        c.targets = {1, NextSameIndent(list, i)};
        if (IndentOk(c)) SetFastCode(c, 420000);
      }
    } else if (code == 111 || (form != nullptr && form->ordinary == 111)) {
      // Fast conditions (111006 too) are built again from their arguments on every pass.
      SetCode(c, 111);
      PrepareCondition(list, i, commonIndex, lookups);
    } else if (code == 121 || (form != nullptr && form->ordinary == 121)) {
      SetCode(c, 121);
      PrepareVariableOperation(c, commonIndex);
    }
  }
  return true;
}

// The loop steps a jump's search collected, as the plan's pairs: -1 stays (-1, -1); a loop, written
// 10 x indent + 1 when endless and 10 x indent when counted, becomes its indent with kEndless or 0.
void PlanPairs(const std::deque<int>& ops, LabelJumpPlan& plan) {
  plan.pairs.clear();
  for (int v : ops) {
    if (v == -1) plan.pairs.emplace_back(-1, -1);
    else if (v % 10 == 0) plan.pairs.emplace_back(v / 10, 0);
    else plan.pairs.emplace_back(v / 10, kEndless);
  }
}

}  // namespace

bool LabelJumpFindRaw(const std::vector<EventCommand>& list, int jumpIndex, const std::string& labelText,
                      const std::function<std::string(const EventCommand&)>& labelTextOf, LabelJumpPlan& plan) {
  enum { kBefore, kAfter, kBack } phase = kBefore;
  std::vector<int> open;  // 10 x indent + 1 for an endless loop, 10 x indent for a counted loop
  std::deque<int> ops;
  int label = -1;
  const int size = static_cast<int>(list.size());
  for (int i = 0; i < size; ++i) {
    const EventCommand& c = list[i];
    const int code = Code(c);
    if (phase == kBefore) {
      if (i == jumpIndex) {
        phase = kAfter;
        continue;
      }
      if (IsLoopStart(code)) open.push_back(10 * c.indent + (code == 170 ? 1 : 0));
      else if (IsLoopEnd(code)) {
        if (!open.empty()) open.pop_back();
      } else if (code == 212 && labelTextOf(c) == labelText) {
        label = i;
        phase = kBack;
      }
    } else if (phase == kAfter) {
      if (IsLoopStart(code)) {
        open.push_back(10 * c.indent + (code == 170 ? 1 : 0));
        ops.push_back(open.back());
      } else if (IsLoopEnd(code)) {
        if (!open.empty()) open.pop_back();
        ops.push_back(-1);
      } else if (code == 212 && labelTextOf(c) == labelText) {
        label = i;
        break;
      }
    } else {
      if (i == jumpIndex) break;
      if (IsLoopStart(code)) {
        open.push_back(10 * c.indent + (code == 170 ? 1 : 0));
        ops.push_front(-1);
      } else if (IsLoopEnd(code)) {
        if (!open.empty()) {
          ops.push_front(open.back());
          open.pop_back();
        }
      }
    }
  }
  if (label < 0) return false;
  plan.labelIndex = label;
  PlanPairs(ops, plan);
  return true;
}

LabelJumpIndex::LabelJumpIndex(const std::vector<EventCommand>& list) : list_(list) {
  const int size = static_cast<int>(list.size());
  opens_.push_back({0, -1});
  openBefore_.resize(list.size());
  int open = 0;
  for (int i = 0; i < size; ++i) {
    const EventCommand& c = list[static_cast<size_t>(i)];
    openBefore_[static_cast<size_t>(i)] = open;
    const int code = Code(c);
    if (IsLoopStart(code)) {
      opens_.push_back({10 * c.indent + (code == 170 ? 1 : 0), open});
      open = static_cast<int>(opens_.size()) - 1;
    } else if (IsLoopEnd(code)) {
      if (open != 0) open = opens_[static_cast<size_t>(open)].below;
    } else if (code == 212) {
      firstLabel_.emplace(ArgString(c, 0), i);
    }
  }
  nextLoop_.assign(list.size(), size);
  nextStart_.assign(list.size(), size);
  for (int i = size - 2; i >= 0; --i) {
    const int after = Code(list[static_cast<size_t>(i) + 1]);
    const size_t at = static_cast<size_t>(i);
    nextLoop_[at] = IsLoopStart(after) || IsLoopEnd(after) ? i + 1 : nextLoop_[at + 1];
    nextStart_[at] = IsLoopStart(after) ? i + 1 : nextStart_[at + 1];
  }
}

bool LabelJumpIndex::Find(int jumpIndex, const std::string& labelText, LabelJumpPlan& plan) const {
  const auto found = firstLabel_.find(labelText);
  if (found == firstLabel_.end()) return false;
  const int label = found->second;
  auto value = [this](int i) {
    const EventCommand& c = list_[static_cast<size_t>(i)];
    return 10 * c.indent + (Code(c) == 170 ? 1 : 0);
  };
  std::deque<int> ops;
  if (label > jumpIndex) {
    // Forward: each loop entered is recorded, each loop end as a loop left.
    for (int i = nextLoop_[static_cast<size_t>(jumpIndex)]; i < label; i = nextLoop_[static_cast<size_t>(i)])
      ops.push_back(IsLoopStart(Code(list_[static_cast<size_t>(i)])) ? value(i) : -1);
  } else {
    // Back: the loops open at the label, then those started on the way to the jump. A loop end with
    // no loop open does nothing, so from an empty stack the walk goes on at the next loop start.
    std::vector<int> started;
    int open = openBefore_[static_cast<size_t>(label)];
    for (int i = label;;) {
      const bool none = started.empty() && open == 0;
      i = none ? nextStart_[static_cast<size_t>(i)] : nextLoop_[static_cast<size_t>(i)];
      if (i >= jumpIndex) break;
      if (IsLoopStart(Code(list_[static_cast<size_t>(i)]))) {
        started.push_back(value(i));
        ops.push_front(-1);
      } else if (!started.empty()) {
        ops.push_front(started.back());
        started.pop_back();
      } else {
        ops.push_front(opens_[static_cast<size_t>(open)].value);
        open = opens_[static_cast<size_t>(open)].below;
      }
    }
  }
  plan.labelIndex = label;
  PlanPairs(ops, plan);
  return true;
}

void PreprocessCommonEvents() {
  // The value watch needs every common event on the ordinary path. Looking for it first gives the
  // same lists as undoing a partly done run, without copying every list aside.
  if (testPlay) {
    for (const auto& common : commonEventList)
      for (const auto& c : common.commands)
        if (Code(c) == 106 && !c.strings.empty() && StartsWith(c.strings[0], "ValWatch:")) {
          // The author sees why the game starts slower: the notice stays in the caption while the
          // start-up goes on.
          DxWindowSetTitle(MessageTranslate("* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
          DxProcessMessages();
          DxTimeWait(400);
          return;
        }
  }
  for (int index = 0; index < static_cast<int>(commonEventList.size()); ++index) {
    // A large game takes a while here: the window keeps answering.
    if (index % 40 == 0) DxProcessMessages();
    std::vector<EventCommand>& list = commonEventList[index].commands;
    PassSkippableRuns(list);
    PassContinueTargets(list);
    PassLoopEnds(list);
    PassCommands(list, index);
  }
}

bool EventCommandResolve(std::vector<EventCommand>& list, int index, int commonIndex) {
  if (index < 0 || index >= static_cast<int>(list.size())) return false;
  EventCommand& c = list[index];
  const int code = Code(c);
  if ((code >= 111000 && code <= 111006) || (code == 111 && c.targets.size() >= 12)) {
    const int n = c.targets.size() >= 2 ? c.targets[1] : 0;
    if (n >= 1 && n <= 4 && ResolveConditionOperands(c, n, commonIndex)) {
      c.targets[kCompareGenerationSlot] = static_cast<int32_t>(variableLayoutGeneration);
      return true;
    }
    SetCode(c, 111);
    c.targets.clear();
    c.operands.clear();
    ResetCases(list, index);
    return false;
  }
  if ((code >= 210000 && code <= 210041) || (code == 121 && c.targets.size() >= 8)) {
    if (ResolveVariableOperands(c, commonIndex)) {
      c.targets[kVariableGenerationSlot] = static_cast<int32_t>(variableLayoutGeneration);
      return true;
    }
    SetCode(c, 121);
    c.targets.clear();
    c.operands.clear();
    return false;
  }
  if (code == 250100 || code == 250101) {
    if (ResolveDatabaseOperands(c, commonIndex)) {
      c.targets[kDatabaseGenerationSlot] = static_cast<int32_t>(variableLayoutGeneration);
      return true;
    }
    SetCode(c, 250);
    c.targets.clear();
    c.operands.clear();
    return false;
  }
  return false;
}
