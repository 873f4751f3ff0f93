// Conditions and cases, loops, labels, stopping and erasing, leaving the game, reservations and calls.
#include "catalogue/message_catalogue.h"
#include "core/file_helpers.h"
#include "data/common_event.h"
#include "events/interpreter/command_args.h"
#include "events/store/game_system.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "events/interpreter/number_compare.h"
#include "map/game_map.h"
#include "events/store/pending_commands.h"
#include "events/interpreter/preprocess.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

namespace {


// The turn count of a loop without a limit. The loop end takes one off it like any other count, so
// it needs no special case.
constexpr int kEndlessCount = 2000000000;

}  // namespace

std::string EventExpandText(const std::string& text, int eventId, int commonId, int mapId) {
  return ExpandTextCodes(text, eventId, commonId, mapId, false, false, nullptr, nullptr, false);
}

// ---- conditions and cases ----

bool Game_EventRunner::CommandConditionNumber() {
  EventCommand& c = *currentCommand;
  // branchResults is indexed by indent, so a refused indent must leave before anything is read or
  // stored there.
  if (!IndentIsValid(c)) return false;
  const int n = Arg(c, 1) & 15;
  // In the prepared form, targets hold the operators from slot 2, the jump positions from slot 6
  // and the no-match position in slot 10, and operands hold left and right pointers in pairs. The
  // second condition compares operands 2 and 3 and jumps to targets[7].
  if (c.targets.size() >= 12 && c.targets[0] == 1 && c.operands.size() >= static_cast<size_t>(2 * n)) {
    bool resolved = true;
    // The operand pointers hold for one variable layout only. After a layout change they are
    // resolved again before use, and if that fails the stored arguments are read below.
    if (static_cast<uint32_t>(c.targets[kCompareGenerationSlot]) != variableLayoutGeneration)
      resolved = EventCommandResolve(*commandList, pc, commonId);
    if (resolved) {
      branchResults[c.indent] = -100;
      for (int i = 0; i < n && i < 4; ++i) {
        if (CompareNumbers(c.targets[2 + i], *c.operands[2 * i], *c.operands[2 * i + 1])) {
          pc = c.targets[6 + i];
          return false;
        }
      }
      pc = c.targets[10];
      return false;
    }
  }
  // The first condition that holds stores its number counted from 1, and 0 means none held; the
  // case commands at this indent compare against it. Each condition takes three arguments, so the
  // second reads 5, 6 and 7.
  int result = 0;
  for (int i = 0; i < n; ++i) {
    const int left = GetNumber(Arg(c, 2 + 3 * i));
    const int op = Arg(c, 4 + 3 * i);
    const int rawRight = Arg(c, 3 + 3 * i);
    // Bit 16 makes the right side a plain number: 18 is operator 2 against the argument as it
    // stands.
    const int right = (op & 16) ? rawRight : GetNumber(rawRight);
    if (CompareNumbers(op & 15, left, right)) {
      result = i + 1;
      break;
    }
  }
  branchResults[c.indent] = result;
  return false;
}

bool Game_EventRunner::CommandConditionString() {
  EventCommand& c = *currentCommand;
  if (!IndentIsValid(c)) return false;
  const int n = Arg(c, 1) & 15;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    // The low 24 bits name the left string, the next four tell whether the right one is a
    // reference, and the top four choose the comparison. 0x31000005 tests whether string 5 begins
    // with a referenced text.
    const int word = Arg(c, 2 + i);
    const std::string left = GetString(word & 0xFFFFFF);
    // References follow all n condition words, while literal texts are stored under the
    // condition's own index. With two conditions, the first reference is argument 4.
    std::string right = ((word >> 24) & 15) ? GetString(Arg(c, 2 + n + i))
                                            : ArgString(c, static_cast<size_t>(i));
    right = EventExpandText(right, eventId, commonId, mapId);
    bool holds = false;
    switch ((static_cast<uint32_t>(word) >> 28) & 15) {
      case 0: holds = left == right; break;
      case 1: holds = left != right; break;
      // An empty right text is found at position 0: it is contained in every text and begins it.
      case 2: holds = right.empty() || EncodedTextFind(left, right, 0) >= 0; break;
      // The search finds a pattern at 0 exactly when the text begins with it: a walk that steps over
      // escapes compares first at 0 unless the text begins with 0x01, which a pattern it steps for
      // does not. So a prefix compare answers alike without searching the rest of the text.
      case 3: holds = left.starts_with(right); break;
      default: break;
    }
    if (holds) {
      result = i + 1;
      break;
    }
  }
  branchResults[c.indent] = result;
  return false;
}

bool Game_EventRunner::CommandCase() {
  EventCommand& c = *currentCommand;
  if (!IndentIsValid(c)) return false;
  if (c.targets.size() >= 2 && c.targets[0] == 2) {
    // The dispatcher advances before it fetches, so pc is set one short of the command to run
    // next.
    pc = c.targets[1] - 1;
    return false;
  }
  if (branchResults[c.indent] == Arg(c, 1)) {
    // Clearing the result lets one case run per branch: after case 1 matches, case 2 compares
    // against -100 and is skipped.
    branchResults[c.indent] = -100;
    return false;
  }
  if (c.targets.size() >= 2) {
    pc = c.targets[1] - 1;
  } else {
    SkipToSameIndent();
  }
  return false;
}

bool Game_EventRunner::CommandCaseOther() {
  EventCommand& c = *currentCommand;
  if (!IndentIsValid(c)) return false;
  // Given an argument of 0, this branch takes the result that the conditions store when none of
  // them held.
  if (branchResults[c.indent] == Arg(c, 1)) {
    branchResults[c.indent] = -100;
  } else {
    SkipToSameIndent();
  }
  return false;
}

bool Game_EventRunner::CommandBranchEnd() {
  EventCommand& c = *currentCommand;
  if (!IndentIsValid(c)) return false;
  // A result left here could select a case of a later branch at the same indent.
  branchResults[c.indent] = -100;
  return false;
}

// ---- loops ----

bool Game_EventRunner::CommandLoop() {
  // loopIndents and loopCounts form one stack in two vectors. Both must be pushed and popped
  // together, because the code tests one for emptiness and then uses the other.
  loopIndents.push_back(currentCommand->indent);
  loopCounts.push_back(kEndlessCount);
  return false;
}

bool Game_EventRunner::CommandLoopCount() {
  loopIndents.push_back(currentCommand->indent);
  const int n = GetNumber(Arg(*currentCommand, 1));
  // The stored count is the turns left after the current one: 3 is stored as 2, the loop end goes
  // back at 2 and at 1, and closes the loop at 0. Unsigned arithmetic lets the smallest n wrap.
  loopCounts.push_back(static_cast<int32_t>(static_cast<uint32_t>(n) - 1u));
  // The entry must be pushed first, since LoopExit takes the indent from the top of the stack and
  // pops it.
  if (n <= 0) LoopExit();
  return false;
}

// Walks pc back to the nearest command at the loop's indent, which is the loop start when the body
// is indented deeper. The dispatcher then moves on to the command after it, so the loop command
// does not run again and push a second entry.
void Game_EventRunner::LoopContinue() {
  if (loopIndents.empty() || !commandList) return;
  loopCounts.back() -= 1;
  const int indent = loopIndents.back();
  while (pc > 0 && (*commandList)[pc].indent != indent) --pc;
}

// Looks forward for the end of the innermost loop, in its ordinary or fast form; the indent test
// passes over the ends of deeper loops. pc rests on the end itself, so the dispatcher steps past
// it and the entry is popped only here. When no end is found, pc and the stacks stay as they are.
void Game_EventRunner::LoopExit() {
  if (loopIndents.empty() || !commandList) return;
  const int indent = loopIndents.back();
  const int last = static_cast<int>(commandList->size()) - 2;
  for (int i = pc + 1; i <= last; ++i) {
    const EventCommand& c = (*commandList)[i];
    const int code = c.GetCode();
    if ((code == 498 || (code >= 498000 && code <= 498999)) && c.indent == indent) {
      pc = i;
      loopIndents.pop_back();
      loopCounts.pop_back();
      return;
    }
  }
}

bool Game_EventRunner::CommandLoopBreak() {
  LoopExit();
  return false;
}

bool Game_EventRunner::CommandLoopContinue() {
  // A count of 0 means this was the last turn, so continuing leaves the loop.
  if (!loopCounts.empty() && loopCounts.back() <= 0) {
    LoopExit();
  } else {
    LoopContinue();
  }
  return false;
}

bool Game_EventRunner::CommandLoopEnd() {
  // Decision: an end with no open loop (an unbalanced list) is passed over.
  if (loopCounts.empty()) return false;
  if (loopCounts.back() <= 0) {
    loopIndents.pop_back();
    loopCounts.pop_back();
    return false;
  }
  loopCounts.back() -= 1;
  const int indent = currentCommand->indent;
  // The end command has the indent being looked for, so the search must begin before it.
  int i = pc - 1;
  while (i > 0 && (*commandList)[i].indent != indent) --i;
  pc = i < 0 ? 0 : i;
  return false;
}

// ---- labels ----

bool Game_EventRunner::CommandJumpToLabel() {
  EventCommand& c = *currentCommand;
  // A prepared jump stores the label position, the number of pairs and the pairs, which are
  // applied in order to bring the loop stack to its state at the label. Targets {1, 40, 2, -1, -1,
  // 3, 5} close one loop, open one at indent 3 with count 5, and set pc to 40.
  if (c.targets.size() >= 3 && c.targets[0] == 1) {
    const int pairs = c.targets[2];
    for (int k = 0; k < pairs && 4 + 2 * k < static_cast<int>(c.targets.size()); ++k) {
      const int d = c.targets[3 + 2 * k], n = c.targets[4 + 2 * k];
      if (d == -1 && n == -1) {
        if (!loopIndents.empty()) {
          loopIndents.pop_back();
          loopCounts.pop_back();
        }
      } else {
        loopIndents.push_back(d);
        loopCounts.push_back(n);
      }
    }
    pc = c.targets[1];
    return false;
  }
  const std::string label = EventExpandText(ArgString(c, 0), eventId, commonId, mapId);
  LabelJumpPlan plan;
  auto labelText = [&](const EventCommand& command) {
    return EventExpandText(ArgString(command, 0), eventId, commonId, mapId);
  };
  // An unknown label leaves pc alone, so the list goes on with the next command.
  if (!LabelJumpFind(*commandList, pc, label, labelText, plan)) return false;
  for (const auto& [d, n] : plan.pairs) {
    if (d == -1 && n == -1) {
      if (!loopIndents.empty()) {
        loopIndents.pop_back();
        loopCounts.pop_back();
      }
    } else {
      loopIndents.push_back(d);
      loopCounts.push_back(n);
    }
  }
  pc = plan.labelIndex;
  return false;
}

// ---- ending commands ----

bool Game_EventRunner::CommandStopEvent() {
  EndCommandList();
  return true;
}

bool Game_EventRunner::CommandReturnToTitle() {
  runtimeState.gameState = 0;
  SystemValueSet(120, 2);
  EndCommandList();
  return true;
}

// Decision: the end of the game leaves through the main loop, which sees game state -1 at once and
// runs the exit routine; the runner itself never ends the process.
bool Game_EventRunner::CommandEndGame() {
  runtimeState.gameState = -1;
  EndCommandList();
  return true;
}

bool Game_EventRunner::CommandEraseEvent() {
  EventCommand& c = *currentCommand;
  const int raw = Arg(c, 1);
  const int id = GetNumber(raw);
  int fade = GetNumber(Arg(c, 2));
  if (fade < 0) fade = 0;
  // The sign is tested on the stored argument, not on the value it resolves to: a negative one
  // means the running event itself.
  if (raw >= 0) {
    if (Game_Event* e = gameMap.FindEvent(id)) e->StartEraseFade(fade);
    // The dispatcher returns after this command and a new batch starts fetching at pc itself, so
    // the step past it is made here.
    ++pc;
    return false;
  }
  if (eventId != -1) {
    // After a map change the same id may belong to another event, so nothing is erased.
    if (mapId != gameMap.mapId) {
      EndCommandList();
      return false;
    }
    if (Game_Event* e = gameMap.FindEvent(eventId)) e->StartEraseFade(fade);
    EndCommandList();
    if (isMain && callDepth == 0) StartNextEvent();
    return false;
  }
  if (commonId != -1)
    EventErrorReport(MessageTranslate("【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                     ErrorLocationText(), "");
  ++pc;
  return false;
}

// ---- reservations and calls ----

namespace {
// 600,000 and up name a common event relative to the running one: 600,100 is itself.
int RelativeCommonId(int id, int commonId) {
  if (id < 600000) return id;
  const int count = static_cast<int>(commonEventList.size());
  // While common event 12 runs, 600103 gives index 15 and so 500015. Results outside the list move
  // to its nearest end; an empty list still gives 500000, so callers must test the index.
  int64_t index = static_cast<int64_t>(commonId) + id - 600100;
  if (index > count - 1) index = count - 1;
  if (index < 0) index = 0;
  return 500000 + static_cast<int>(index);
}
}  // namespace

bool Game_EventRunner::CommandReserveEvent() {
  EventCommand& c = *currentCommand;
  int id = GetNumber(Arg(c, 1));
  if (id >= 500000) {
    id = RelativeCommonId(id, commonId);
    const int index = id % 500000;
    // Decision: a reservation of a common event beyond the list is dropped, so the stored index
    // always names an existing common event.
    if (index < static_cast<int>(commonEventList.size())) runtimeState.pendingCommonEventId = index;
    return true;
  }
  Game_Event* e = gameMap.FindEvent(id);
  const int page = GetNumber(Arg(c, 2));
  if (e && page < e->PageCount()) e->RequestStart();
  return true;
}

bool Game_EventRunner::CommandCallEvent() {
  EventCommand& c = *currentCommand;
  int id = GetNumber(Arg(c, 1));
  if (id < 500000) {
    if (id == -1) id = eventId;
    Game_Event* e = id >= 0 ? gameMap.FindEvent(id) : nullptr;
    const int page = GetNumber(Arg(c, 2));
    if (!e || page >= e->PageCount()) {
      if (testPlay)
        EventErrorReport(MessageTranslate("【テストプレイ専用エラー】"),
                         TranslateFormat("存在しないマップEv%d,ページ%dを呼び出そうとしました", {id, page + 1}), ErrorLocationText());
      return true;
    }
    // A map event that calls itself must stop somewhere: the same depth limit as common events.
    if (callDepth > kMaxCallDepth) {
      EventErrorReport("【エラー】マップイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。",
                       MessageFormat(MessageTranslate("マップEv %d "), id), ErrorLocationText());
      return true;
    }
    auto child = std::make_unique<Game_EventRunner>();
    // The child runs its own copy of the commands, so its list stays valid whatever the event does
    // meanwhile. A negative page takes the list the event holds now.
    if (page < 0) child->ownList = e->commandList;
    else child->ownList = e->definition.pages[static_cast<size_t>(page)].commands;
    // An empty page gets a lone end mark, so the child ends in the usual way.
    if (child->ownList.empty()) {
      child->ownList.emplace_back();
      child->ownList.back().args = {-1};
    }
    child->Start(&child->ownList, id, -1);
    child->parent = this;
    child->isMain = isMain;
    child->isParallel = isParallel;
    child->callDepth = callDepth + 1;
    children.push_back(std::move(child));
    return true;
  }
  id = RelativeCommonId(id, commonId);
  const int index = id % 500000;
  if (index >= static_cast<int>(commonEventList.size())) {
    if (testPlay)
      EventErrorReport(MessageTranslate("【テストプレイ専用エラー】"),
                       TranslateFormat("存在しないコモンEv%dを呼び出そうとしました", {GetNumber(Arg(c, 1)) % 500000}),
                       ErrorLocationText());
    return true;
  }
  if (callDepth > kMaxCallDepth) {
    EventErrorReport(MessageTranslate("【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
                     TranslateFormat("コモンイベント %d [%s]", {index, commonEventList[index].name}), ErrorLocationText());
    return true;
  }
  CallCommonEvent(index, false);
  return true;
}

bool Game_EventRunner::CallCommonEvent(int index, bool) {
  EventCommand& c = *currentCommand;
  // Bits 0-3 count the numbers, bits 4-7 the texts, bits 12 and up mark literal texts, and bit 24
  // asks for a return value. 0x01001012 passes arguments 3 and 4 as numbers and string 1 as text,
  // and stores the result where argument 6 says.
  const int word = Arg(c, 2);
  // The stored counts give the argument positions; the self-variable layout bounds what is stored:
  // numbers go to slots 0-4 and strings to slots 5-9, further arguments are passed over.
  const int numbers = word & 15;
  const int texts = (word >> 4) & 15;
  const int base = 15000000 + 100 * index;
  // Values are read in the caller's view before the callee exists.
  for (int k = 0; k < numbers && k < 5; ++k) gameVariables.SetNumber(base + k, GetNumber(Arg(c, 3 + k)));
  for (int k = 0; k < texts && k < 5; ++k) {
    std::string value;
    if ((word >> (12 + k)) & 1) {
      value = ArgString(c, static_cast<size_t>(k + 1));
      value = EventExpandText(value, eventId, commonId, mapId);
    } else {
      // The full stored count is used, even above five, or the positions would shift: after seven
      // numbers the first text is argument 10.
      value = GetString(Arg(c, 3 + numbers + k));
    }
    gameVariables.SetString(base + 5 + k, nullptr, value);
  }
  calledCommon = index;
  auto child = std::make_unique<Game_EventRunner>();
  child->Start(&commonEventList[index].commands, eventId, index);
  child->callDepth = callDepth + 1;
  child->isMain = isMain;
  child->isParallel = isParallel;
  child->parent = this;
  children.push_back(std::move(child));

  // Clearing this first keeps a call without a return value from inheriting the destination of an
  // earlier one.
  returnTarget = 0;
  const int slot = commonEventList[index].returnSelfVariable;
  if (((word >> 24) & 1) && slot >= 0) {
    int destination = Arg(c, 3 + numbers + texts);
    bool ok = true;
    // Relative destinations are made absolute while the caller's ids are at hand. In common event
    // 12, 1600007 becomes 15001207; for map event 3, 1100004 becomes 1000034 and 9190002 becomes
    // 9100032.
    if (destination >= 1600000 && destination <= 1699999) {
      destination = 15000000 + 100 * commonId + destination % 100;
    } else if (destination >= 1100000 && destination <= 1199999) {
      if (eventId == -1) {
        EventErrorReport(
            TranslateFormat("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", {destination}),
            ErrorLocationText(), "");
        ok = false;
      } else {
        destination = 1000000 + 10 * eventId + destination % 10;
      }
    } else if (destination >= 9190000 && destination <= 9199999) {
      destination = 9100000 + 10 * eventId + destination % 10;
    }
    if (ok) {
      returnSource = base + slot;
      returnTarget = destination;
    }
  }
  return true;
}

bool Game_EventRunner::CommandCommonFileInsert() {
  EventCommand& c = *currentCommand;
  std::string name = ArgString(c, 0);
  if ((Arg(c, 2) >> 8) & 1) name = EventExpandText(name, eventId, commonId, mapId);
  int index = -1;
  if (name.find(".common") == std::string::npos) {
    auto it = commonEventNameIndex.find(name);
    if (it == commonEventNameIndex.end()) return true;
    index = it->second;
  } else {
    if (!isMain) {
      EventErrorReport(MessageTranslate("【エラー】並列イベント中では.commonファイルの読み込みはできません。"), ErrorLocationText(), "");
      return true;
    }
    // The file name passes the gate of every file name the game gives.
    if (!GamePathAllowed(name)) {
      EventErrorReport(MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), name,
                       ErrorLocationText());
      return true;
    }
    if (testPlay)
      EventErrorReport(MessageTranslate("【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
                       MessageTranslate("正常動作は保証できませんのでご了承ください"), ErrorLocationText());
    // A file already inserted is not read again; its first event is called from the list.
    if (auto known = insertedCommonFiles.find(name); known != insertedCommonFiles.end()) index = known->second;
    if (index < 0) {
      const int first = static_cast<int>(commonEventList.size());
      const int read = CommonEventInsertFromFile(GameFolderPath(name), first);
      if (read <= 0) return true;
      // The variables must cover the new events before the call below writes arguments into their
      // slots.
      gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
      insertedCommonFiles[name] = first;
      for (int i = first; i < static_cast<int>(commonEventList.size()); ++i)
        if (!commonEventList[i].name.empty()) commonEventNameIndex[commonEventList[i].name] = i;
      PreprocessCommonEvents();
      // Runners find their common-event lists again by index (the list storage may have moved).
      RefreshListPointer();
      // CallCommonEvent reads its arguments through currentCommand, so it is pointed into the
      // refreshed list. The reference c may be stale from here on and must not be used below.
      currentCommand = &(*commandList)[pc];
      index = first;
    }
  }
  if (index < 0 || index >= static_cast<int>(commonEventList.size())) return true;
  if (callDepth > kMaxCallDepth) {
    EventErrorReport(MessageTranslate("コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"), ErrorLocationText(), "");
    return true;
  }
  CallCommonEvent(index, true);
  return true;
}
