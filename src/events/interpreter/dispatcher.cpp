// The inner loop of a runner: fetches the commands of its list one after the other, calls the handler
// of each code and runs the fast codes of preprocessed common events inline.
#include <climits>

#include "catalogue/message_catalogue.h"
#include "events/interpreter/command_args.h"
#include "events/store/db_link.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "events/interpreter/number_compare.h"
#include "events/interpreter/preprocess.h"
#include "events/commands/variable_operation_quick.h"
#include "core/globals.h"
#include "core/runtime_state.h"

namespace {

// Fast arithmetic is 32-bit two's complement and wraps (done in unsigned, so it is defined).
inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
inline int32_t Add(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Sub(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Mul(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Division by 0 leaves the value; INT_MIN / -1 wraps to INT_MIN (it would trap on x86).
inline int32_t Div(int32_t a, int32_t b) {
  if (b == 0) return a;
  if (b == -1) return Wrap(0u - static_cast<uint32_t>(a));
  return a / b;
}
// The remainder by 0 is 0; by -1 it is 0 (INT_MIN % -1 would trap).
inline int32_t Mod(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// The eight operators of the fast database operation.
inline void ApplyOperator(int op, int32_t& cell, int32_t value) {
  switch (op) {
    case 0: cell = value; break;
    case 1: cell = Add(cell, value); break;
    case 2: cell = Sub(cell, value); break;
    case 3: cell = Mul(cell, value); break;
    case 4: if (value != 0) cell = Div(cell, value); break;
    case 5: cell = Mod(cell, value); break;
    case 6: if (value > cell) cell = value; break;
    case 7: if (value < cell) cell = value; break;
    default: break;
  }
}

// The most rows a database type may hold.
constexpr int kMaxDatabaseRows = 10000;

}  // namespace

bool Game_EventRunner::FastDatabaseOperation(EventCommand& command, int code) {
  const int32_t* const* ops = command.operands.data();
  const int32_t* t = command.targets.data();
  const int data = *ops[0];
  if (data < 0) {
    EventErrorReport(TranslateFormat("DB操作：データ番号がマイナスです！ => データ %d", {data}), "", ErrorLocationText());
    return false;
  }
  const int selector = (Arg(command, 4) >> 8) & 15;
  Game_Database* db = selector == 0 ? DbVariable() : (selector == 1 ? DbSystem() : DbUser());
  if (!db) return false;
  const int type = Arg(command, 1);
  const int item = Arg(command, 3);
  const bool rowKnown = t[4] == 1;
  if (code == 250100) {
    if (!rowKnown && DbDataCount(db, type) <= data) {
      // Never past the row limit: the write is dropped and reported as a miss of the database.
      if (data >= kMaxDatabaseRows) {
        DbMissFlag() = 1;
        return false;
      }
      DbResizeType(db, type, data + 1);
    }
    int32_t cell = DbGetNumber(db, type, data, item);
    ApplyOperator(t[2], cell, *ops[1]);
    DbSetNumber(db, type, data, item, cell);
  } else {
    int32_t source;
    if (rowKnown || data < DbDataCount(db, type)) {
      source = DbGetNumber(db, type, data, item);
    } else {
      source = DbItemDefault(db, type, item);
    }
    int32_t* variable = const_cast<int32_t*>(ops[1]);
    ApplyOperator(t[2], *variable, source);
  }
  return true;
}

bool Game_EventRunner::ExecuteCommands() {
  RefreshListPointer();
  if (!commandList) return true;
  std::vector<EventCommand>* list = commandList;
  int size = static_cast<int>(list->size());
  EventCommand* commands = list->data();
  int steps = runtimeState.stepCounter;
  int at = pc - 1;
  QuickVariableView quickView = MakeQuickView();
  // The batch stops at the step guard or once the abort mark is up. Only a handler or a resolve can
  // raise the mark, and each is followed by reload(), so the mark is folded into this bound there
  // and the loop tests one number per command.
  int stepBound = runtimeState.abortFlag ? INT_MIN : kStepLimit;

  // Before anything outside this loop runs, the runner's position and the step counter are
  // published; afterwards the list is fetched again (a handler may have replaced it).
  auto sync = [&] {
    pc = at;
    runtimeState.stepCounter = steps;
    currentCommandIndex = at;
  };
  auto reload = [&] {
    at = pc;
    steps = runtimeState.stepCounter;
    RefreshListPointer();
    list = commandList;
    if (list) {
      size = static_cast<int>(list->size());
      commands = list->data();
    }
    quickView = MakeQuickView();
    stepBound = runtimeState.abortFlag ? INT_MIN : kStepLimit;
  };

  for (;;) {
    if (steps >= stepBound) {
      sync();
      return true;
    }
    ++at;
    if (static_cast<unsigned>(at) >= static_cast<unsigned>(size)) {
      // Decision: a position outside the list (no final end mark, or a damaged jump target) ends
      // the list as its end mark would.
      sync();
      EndCommandList();
      return true;
    }
    EventCommand& command = commands[at];
    const int code = command.args.empty() ? 0 : command.args[0];
    switch (code) {
      // ---- fast codes ----
      // Only the preprocessing writes them, and only in complete forms (data/fast_codes.h); the
      // readers turn stored ones into a code without handler. So targets and operands are read
      // here without checks.
      case 103000:
        at = command.targets[0];
        break;
      case 111000: case 111001: case 111002: case 111003: case 111004: case 111005: case 111006: {
        if (static_cast<uint32_t>(command.targets[kCompareGenerationSlot]) != variableLayoutGeneration) {
          sync();
          const bool resolved = EventCommandResolve(*list, at, commonId);
          reload();
          if (!resolved) {
            --at;  // run the command again in its ordinary form
            break;
          }
        }
        branchResults[command.indent] = -100;
        const int32_t left = *command.operands[0];
        const int32_t right = *command.operands[1];
        at = CompareNumbers(code - 111000, left, right) ? command.targets[6] : command.targets[10];
        break;
      }
      case 171000:
        at = command.targets[0];
        if (!loopIndents.empty()) {
          loopIndents.pop_back();
          loopCounts.pop_back();
        }
        break;
      case 176000:
        if (loopCounts.empty() || loopCounts.back() <= 0) {
          at = command.targets[1];
          if (!loopIndents.empty()) {
            loopIndents.pop_back();
            loopCounts.pop_back();
          }
        } else {
          at = command.targets[0];
          loopCounts.back() -= 1;
        }
        break;
      case 179000:
        at = command.targets[0];
        break;
      case 498000:
        at = command.targets[0];
        break;
      case 498001:
        if (loopCounts.empty() || loopCounts.back() <= 0) {
          if (!loopIndents.empty()) {
            loopIndents.pop_back();
            loopCounts.pop_back();
          }
        } else {
          loopCounts.back() -= 1;
          at = command.targets[0];
        }
        break;
      case 420000:
        if (branchResults[command.indent] == Arg(command, 1)) {
          branchResults[command.indent] = -100;
        } else {
          at = command.targets[1] - 1;
        }
        break;
      case 210000: case 210001: case 210002: case 210010: case 210011: case 210012: case 210020: case 210021:
      case 210022: case 210030: case 210031: case 210032: case 210040: case 210041: {
        if (static_cast<uint32_t>(command.targets[kVariableGenerationSlot]) != variableLayoutGeneration) {
          sync();
          const bool resolved = EventCommandResolve(*list, at, commonId);
          reload();
          if (!resolved) {
            --at;
            break;
          }
        }
        int32_t* const* ops = command.operands.data();
        int32_t& target = *ops[0];
        const int32_t a = *ops[1];
        const int32_t b = *ops[2];
        switch (code) {
          case 210000: target = Add(a, b); break;
          case 210001: target = Sub(a, b); break;
          case 210002: target = Mul(a, b); break;
          case 210010: target = Add(target, Add(a, b)); break;
          case 210011: target = Add(target, Sub(a, b)); break;
          case 210012: target = Add(target, Mul(a, b)); break;
          case 210020: target = Sub(target, Add(a, b)); break;
          case 210021: target = Sub(target, Sub(a, b)); break;
          case 210022: target = Sub(target, Mul(a, b)); break;
          case 210030: target = Mul(target, Add(a, b)); break;
          case 210031: target = Mul(target, Sub(a, b)); break;
          case 210032: target = Mul(target, Mul(a, b)); break;
          case 210040: target = Div(target, Add(a, b)); break;
          case 210041: target = Div(target, Sub(a, b)); break;
        }
        break;
      }
      case 250100: case 250101: {
        sync();
        currentCommand = &command;
        if (static_cast<uint32_t>(command.targets[kDatabaseGenerationSlot]) != variableLayoutGeneration &&
            !EventCommandResolve(*list, at, commonId)) {
          reload();
          --at;
          break;
        }
        FastDatabaseOperation(command, code);
        reload();
        break;
      }

      // ---- commands with handlers ----
      case -1:
        sync();
        currentCommand = &command;
        EndCommandList();
        return true;
      // The common shapes of cases and branch ends run inline; the rest goes to their handlers.
      case 401:
      case 420:
        if (command.targets.size() >= 2 && command.targets[0] == 2 && static_cast<uint8_t>(command.indent) < kIndents) {
          at = command.targets[1] - 1;  // the body of an earlier case ended: on to the branch end
          break;
        }
        [[fallthrough]];
      case 499:
        if (code == 499 && static_cast<uint8_t>(command.indent) < kIndents) {
          branchResults[command.indent] = -100;
          break;
        }
        [[fallthrough]];
      // The plainest variable operations of unpreprocessed lists, and the end of a loop, run inline as
      // their handlers would run them (no report, no list change is possible on these paths).
      case 121:
        if (code == 121 && QuickVariableOperation(command, quickView)) break;
        [[fallthrough]];
      case 498:
        if (code == 498) {
          // The loop-end handler's work with this loop's position: an end with no open loop is passed
          // over; the last turn closes the loop; otherwise back to the loop's start at the same indent.
          if (!loopCounts.empty()) {
            if (loopCounts.back() <= 0) {
              loopIndents.pop_back();
              loopCounts.pop_back();
            } else {
              loopCounts.back() -= 1;
              const int indent = command.indent;
              int i = at - 1;
              while (i > 0 && commands[i].indent != indent) --i;
              at = i < 0 ? 0 : i;
            }
          }
          break;
        }
        [[fallthrough]];
      default: {
        sync();
        currentRunner = this;
        currentCommand = &command;
        bool yields = false;
        bool result = false;
        switch (code) {
          case 101: yields = true, result = CommandMessage(); break;
          case 102: yields = true, result = CommandChoices(); break;
          case 104: yields = true, result = CommandChoiceClose(); break;
          case 105: yields = true, result = CommandMessageClose(); break;
          case 106: CommandDebugText(); break;
          case 107: CommandDebugTextClear(); break;
          case 111: CommandConditionNumber(); break;
          case 112: CommandConditionString(); break;
          case 121: CommandVariableOperation(); break;
          case 122: yields = true, result = CommandStringOperation(); break;
          case 123: yields = true, result = CommandKeyInput(); break;
          case 124: CommandVariableOperationPlus(); break;
          case 125: CommandAutoInput(); break;
          case 126: CommandInputControl(); break;
          case 130: yields = true, result = CommandMoveLocation(); break;
          case 140: CommandSound(); break;
          case 141: CommandSynthesizedVoice(); break;
          case 150: CommandPicture(); break;
          case 151: yields = true, result = CommandScreenColor(); break;
          case 160: yields = true, result = CommandTransitionSetting(); break;
          case 161: yields = true, result = CommandTransitionPrepare(); break;
          case 162: yields = true, result = CommandTransitionExecute(); break;
          case 170: CommandLoop(); break;
          case 171: CommandLoopBreak(); break;
          case 172: yields = true, result = CommandStopEvent(); break;
          case 173: yields = true, result = CommandEraseEvent(); break;
          case 174: yields = true, result = CommandReturnToTitle(); break;
          case 175: yields = true, result = CommandEndGame(); break;
          case 176: CommandLoopContinue(); break;
          case 177: yields = true, result = CommandMapDisplayFreeze(); break;
          case 178: yields = true, result = CommandMapDisplayResume(); break;
          case 179: CommandLoopCount(); break;
          case 180: yields = true, result = CommandWait(); break;
          case 201: yields = true, result = CommandSetMoveRoute(); break;
          case 202: yields = true, result = CommandWaitAllMoves(); break;
          case 210: yields = true, result = CommandCallEvent(); break;
          case 211: yields = true, result = CommandReserveEvent(); break;
          case 213: CommandJumpToLabel(); break;
          case 220: yields = true, result = CommandSaveLoadGame(); break;
          case 221: yields = true, result = CommandSaveValueRead(); break;
          case 222: yields = true, result = CommandSaveValueWrite(); break;
          case 230: yields = true, result = CommandMoveDuringEventsOn(); break;
          case 231: yields = true, result = CommandMoveDuringEventsOff(); break;
          case 240: yields = true, result = CommandChipSetting(); break;
          case 241: yields = true, result = CommandTilesetChange(); break;
          case 242: yields = true, result = CommandMapChipWrite(); break;
          case 250: CommandDatabaseOperation(); break;
          case 251: CommandDatabaseManagement(); break;
          case 252: CommandDatabaseRowEdit(); break;
          case 260: yields = true, result = CommandInternetAccess(); break;
          case 270: yields = true, result = CommandPartyOperation(); break;
          case 280: yields = true, result = CommandScreenShake(); break;
          case 281: yields = true, result = CommandScrollMap(); break;
          case 290: yields = true, result = CommandEffect(); break;
          case 300: yields = true, result = CommandCommonFileInsert(); break;
          case 401: case 420: CommandCase(); break;
          case 402: case 421: CommandCaseOther(); break;
          case 498: CommandLoopEnd(); break;
          case 499: CommandBranchEnd(); break;
          case 1000: CommandFileOperation(); break;
          case 1001: CommandRestartGame(); break;
          case 1002: CommandAbortMainEvent(); yields = true, result = true; break;
          case 10001: yields = true, result = CommandExtendedSystem(); break;
          default: break;  // comments, labels and codes without a handler
        }
        if (yields) return result;
        reload();
        break;
      }
    }
    ++steps;  // the bound is tested at the top of the next turn
  }
}
