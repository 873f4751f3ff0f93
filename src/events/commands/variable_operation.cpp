// Command 121: combines two operands with a calculation and stores the result with an assignment
// operator. The general path clamps to +-2,000,000,000; the resolved path of preprocessed lists wraps
// in 32 bits, as the fast codes do.
#include <cmath>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "events/interpreter/preprocess.h"
#include "events/commands/variable_operation_quick.h"
#include "core/error_report.h"
#include "core/game_random.h"
#include "core/runtime_state.h"

namespace {

// Runs one arithmetic or text command of an event. Control first tries a short path over operand
// pointers prepared in the command itself; when those are absent or cannot be resolved, the
// arguments and option bits are decoded for one destination or a range of them. In that slower
// path a single string destination gets joined text, while number destinations pass through
// integer or floating-point arithmetic. The helpers above the method supply angles, random draws
// and wrapping division to both paths or to the short one.
constexpr double kPi = 3.1415926535;

int64_t ClampToTwoBillion(int64_t v) { return VariableClampToTwoBillion(v); }
int64_t ClampToMillion(bool on, int64_t v) { return VariableClampToMillion(on, v); }
int32_t Low32(int64_t v) { return VariableLow32(v); }


// Gives the direction of the vector (a, b) in tenths of a degree, 0 to 3599. For a = 0, b = 1 the
// quotient makes t = -900, and (3600 + 900) % 3600 is 900; b = -1 gives t = 900 and so 2700.
// Subtracting from 3600 keeps the left side of the remainder from going negative.
int Angle(int a, int b) {
  const double phi = std::atan2(static_cast<double>(b), static_cast<double>(a));
  const int t = static_cast<int>(phi / -kPi * 1800);
  return (3600 - t) % 3600;
}

// Both ends are included and their order does not matter: 5 and 2 give span 3, an offset of 0 to 3
// and a result of 2 to 5. The distance is taken unsigned because a signed difference could
// overflow.
int RandomBetween(int32_t a, int32_t b) {
  const uint32_t span = static_cast<uint32_t>(a > b ? static_cast<uint32_t>(a) - static_cast<uint32_t>(b)
                                                    : static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
  const uint32_t draw = static_cast<uint32_t>(GameRandom(0, 0));
  // For the full 32-bit range span + 1 would wrap to 0 and the remainder would divide by zero, so
  // the draw is used whole.
  const uint32_t offset = span == 0xFFFFFFFFu ? draw : draw % (span + 1u);
  return Low32(static_cast<int64_t>(std::min(a, b)) + offset);
}

// 32-bit wrapping forms of the resolved path.
int32_t W(uint32_t v) { return static_cast<int32_t>(v); }
// INT_MIN / -1 overflows in C++, so division by -1 is an unsigned negation, which leaves INT_MIN
// as it is. Callers must rule out b == 0 first; the same holds for WMod.
int32_t WDiv(int32_t a, int32_t b) { return b == -1 ? W(0u - static_cast<uint32_t>(a)) : a / b; }
int32_t WMod(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

}  // namespace

// Returns false on every path, errors included. The prepared path handles one destination and
// leaves at once; everything below it is the general path.
bool Game_EventRunner::CommandVariableOperation() {
  EventCommand& c = *currentCommand;
  if (c.targets.size() >= 8 && (c.targets[0] == 1 || c.targets[0] == 2) && c.operands.size() >= 3) {
    bool resolved = true;
    // A differing generation means the operand pointers belong to another variable layout, so they
    // must be resolved again before they are dereferenced. If that fails, the general path does
    // the work.
    if (static_cast<uint32_t>(c.targets[kVariableGenerationSlot]) != variableLayoutGeneration)
      resolved = EventCommandResolve(*commandList, pc, commonId);
    if (resolved) {
      int32_t& t = *c.operands[0];
      // Both operands are copied before t is written, since t may refer to the same variable as
      // one of them.
      const int32_t a = *c.operands[1], b = *c.operands[2];
      // Kind 2 has no calculation, so its first operand goes to the assignment unchanged.
      int32_t r = a;
      if (c.targets[0] == 1) {
        switch (c.targets[2]) {
          case 0: r = W(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); break;
          case 1: r = W(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); break;
          case 2: r = W(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); break;
          // A zero divisor leaves a as the result, while the remainder by zero below gives 0.
          case 3: r = b == 0 ? a : WDiv(a, b); break;
          case 4: r = b == 0 ? 0 : WMod(a, b); break;
          case 5: r = a & b; break;
          case 6: r = RandomBetween(a, b); break;
          default: r = 0; break;
        }
      }
      switch (c.targets[1]) {
        case 0: t = r; break;
        case 1: t = W(static_cast<uint32_t>(t) + static_cast<uint32_t>(r)); break;
        case 2: t = W(static_cast<uint32_t>(t) - static_cast<uint32_t>(r)); break;
        case 3: t = W(static_cast<uint32_t>(t) * static_cast<uint32_t>(r)); break;
        case 4: if (r != 0) t = WDiv(t, r); break;
        case 5: t = r == 0 ? 0 : WMod(t, r); break;
        case 6: t = std::max(t, r); break;
        case 7: t = std::min(t, r); break;
        case 8: t = r < 0 ? W(0u - static_cast<uint32_t>(r)) : r; break;
        // The angle is taken from the operands themselves, not from r; kind 2 has no second
        // operand to use, so 0 stands in for it.
        case 9: t = c.targets[0] == 2 ? Angle(a, 0) : Angle(a, b); break;
        // r counts tenths of a degree and the result is in thousandths, cut toward zero: 900 gives
        // 1000, 450 gives 707.
        case 10: t = static_cast<int32_t>(std::sin(r * kPi / 1800) * 1000); break;
        case 11: t = static_cast<int32_t>(std::cos(r * kPi / 1800) * 1000); break;
        default: break;
      }
      return false;
    }
  }

  const int X = Arg(c, 1), option = Arg(c, 4);
  const bool million = option & 1, real = option & 2;
  // Bits 8 to 11 select the assignment and bits 12 to 15 the calculation. Option 0x1204 gives
  // assign 2 and calc 1 with a literal first operand: the destination is reduced by (a - b).
  const int assign = (option >> 8) & 15, calc = (option >> 12) & 15;
  int n = 0;
  // n counts the destinations after the first, so 3 covers X to X + 3; a negative count becomes 0.
  if (option & 0x10000) n = std::max(0, Arg(c, 5));
  // A range ends at the first destination that reports an error (an error ends the command), and
  // each further destination counts as one step of the frame's step guard: a huge stored count then
  // ends at the guard's limit, which reports the runaway, instead of stalling the frame.
  const unsigned reportsBefore = eventErrorReportCount;
  for (int k = 0; k <= n; ++k) {
    if (k > 0 && (eventErrorReportCount != reportsBefore || ++runtimeState.stepCounter >= Game_EventRunner::kStepLimit))
      return false;
    int D = Low32(static_cast<int64_t>(X) + k);
    // This X is a marker: the real id is put together from three arguments that are read as
    // numbers. Values 3, 12 and 5 give 1100000000 + 3000000 + 1200 + 5 = 1103001205.
    if (X == 1100000000)
      D = W(1100000000u + static_cast<uint32_t>(GetNumber(Arg(c, 5))) * 1000000u +
            static_cast<uint32_t>(GetNumber(Arg(c, 6))) * 100u + static_cast<uint32_t>(GetNumber(Arg(c, 7))));
    // With bit 16 the destination is indirect, so the type test must look at the place whose id is
    // stored there, not at the place holding the id.
    const int T = (option & 16) ? GetNumber(Low32(static_cast<int64_t>(X) + k)) : D;
    if (!Game_Variables::IsNumberId(T)) {
      // Within a range, string destinations are passed over; text is stored only when there is a
      // single destination.
      if (n != 0) continue;
      // The destination holds a string.
      std::string s1, s2;
      // Assignment 1 appends, so the old text is kept in front; other assignments replace it.
      if (assign == 1) s1 = GetString(T);
      int A = Arg(c, 2), B = Arg(c, 3);
      if (option & 32) A = GetNumber(A);
      if (option & 64) B = GetNumber(B);
      if (A != 0) {
        if (Game_Variables::IsNumberId(A) || (option & 4)) {
          EventErrorReport(MessageTranslate("エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                           MessageTranslate("格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"), ErrorLocationText());
          return false;
        }
        const std::string v = GetString(A);
        if (v != "<<ERROR>>") s2 += v;
      }
      // The second text is joined only for calculation 0; an id of 0 adds nothing.
      if (calc == 0 && B != 0) {
        const std::string v = GetString(B);
        if (v != "<<ERROR>>") s2 += v;
      }
      // Only the new part is expanded; the old text in s1 is put in front of it afterwards as it
      // stands.
      s2 = EventExpandText(s2, eventId, commonId, mapId);
      SetString(T, s1 + s2);
      return false;
    }
    int64_t cur = GetNumber(D);
    // A literal is used as it is; an id is read as a number, or through the leading integer of its
    // text when it names a string.
    auto operand = [&](int raw, bool literal) -> int {
      if (literal) return raw;
      return Game_Variables::IsNumberId(raw) ? GetNumber(raw) : LeadingInteger(GetString(raw));
    };
    int64_t a = operand(Arg(c, 2), option & 4);
    int64_t b = operand(Arg(c, 3), option & 8);
    // Here the value just read is itself an id to read from. Values below 1000000 are refused as
    // ids, which ends the command.
    if (option & 32) {
      if (a < 1000000) {
        EventErrorReport(TranslateFormat("変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d", {static_cast<int>(a)}),
                         ErrorLocationText(), "");
        return false;
      }
      a = operand(static_cast<int>(a), false);
    }
    if (option & 64) {
      if (b < 1000000) {
        EventErrorReport(TranslateFormat("変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d", {static_cast<int>(b)}),
                         ErrorLocationText(), "");
        return false;
      }
      b = operand(static_cast<int>(b), false);
    }
    int target = D;
    if (option & 16) {
      target = static_cast<int>(cur);
      if (cur < 1000000) {
        EventErrorReport(TranslateFormat("変数操作エラーD：999999以下の場所に格納しようとしました > %d", {static_cast<int>(cur)}),
                         ErrorLocationText(), "");
        return false;
      }
      // The old value must now come from the final target, because cur held only its id until
      // here.
      cur = GetNumber(target);
    }
    gameMap.pageRefreshRequest = true;
    if (!real) {
      const int64_t r = calc == 6 ? RandomBetween(static_cast<int32_t>(a), static_cast<int32_t>(b))
                                  : VariableCalculate(calc, a, b);
      int64_t v = 0;
      switch (assign) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
          v = VariableAssign(assign, cur, r);
          break;
        // The result lies within 0 to 3599, so it is stored directly without the clamps.
        case 9: SetNumber(target, Angle(static_cast<int>(a), static_cast<int>(b))); continue;
        case 10: v = static_cast<int64_t>(std::sin(static_cast<double>(r) * kPi / 1800) * 1000); break;
        case 11: v = static_cast<int64_t>(std::cos(static_cast<double>(r) * kPi / 1800) * 1000); break;
        default: continue;
      }
      SetNumber(target, Low32(ClampToMillion(million, v)));
      continue;
    }
    // Fractions survive here until the store: with a = 7, b = 2, a multiplying assignment to 10
    // gives 10 * 3.5 = 35, not 30.
    const double da = static_cast<double>(a), db = static_cast<double>(b), dc = static_cast<double>(cur);
    double r = 0;
    switch (calc) {
      case 0: r = da + db; break;
      case 1: r = da - db; break;
      case 2: {
        // The integer product decides whether the bound is reached; 100000 * 100000 continues as
        // 2000000000 into the assignment.
        const int64_t p = ClampToTwoBillion(a * b);
        r = (p == 2000000000 || p == -2000000000) ? static_cast<double>(p) : da * db;
        break;
      }
      case 3: r = da / (db == 0 ? 1.0 : db); break;
      case 4: r = static_cast<double>(a % (b == 0 ? 1 : b)); break;
      case 5: r = static_cast<double>(a & b); break;
      default: r = 0; break;
    }
    auto store = [&](double x) {
      // Converting NaN or a double outside the int64_t range is undefined, so NaN becomes 0 and
      // the rest is held within 9.0e18 before the cast cuts the fraction.
      const double bounded = std::isnan(x) ? 0.0 : std::max(-9.0e18, std::min(9.0e18, x));
      SetNumber(target, Low32(ClampToMillion(million, ClampToTwoBillion(static_cast<int64_t>(bounded)))));
    };
    switch (assign) {
      case 0: store(r); break;
      case 1: store(dc + r); break;
      case 2: store(dc - r); break;
      case 3: {
        const double tr = std::max(-9.0e18, std::min(9.0e18, std::trunc(r)));
        const int64_t p = ClampToTwoBillion(static_cast<int64_t>(tr) * std::max<int64_t>(-3000000000LL, std::min<int64_t>(3000000000LL, cur)));
        store((p == 2000000000 || p == -2000000000) ? static_cast<double>(p) : dc * r);
        break;
      }
      case 4: store(dc / (r == 0.0 ? 1.0 : r)); break;
      case 5: {
        const double tr = std::max(-2147483648.0, std::min(2147483647.0, std::trunc(r)));
        // The remainder works on whole numbers: r = 3.5 gives q = 3, and 10 % 3 stores 1. A q of 0
        // becomes 1, so the result is 0.
        int q = static_cast<int>(tr);
        if (q == 0) q = 1;
        SetNumber(target, Low32(ClampToMillion(million, q == -1 ? 0 : cur % q)));
        break;
      }
      case 6:
        if (r > dc) store(r);
        else SetNumber(target, Low32(ClampToMillion(million, cur)));
        break;
      case 7:
        if (r < dc) store(r);
        else SetNumber(target, Low32(ClampToMillion(million, cur)));
        break;
      case 8:
        if (r < 0) {
          // The fraction is cut before the sign is turned: -3.7 becomes -3 and is stored as 3.
          const double tr = std::max(-9.0e18, std::trunc(r));
          SetNumber(target, Low32(ClampToMillion(million, -ClampToTwoBillion(static_cast<int64_t>(tr)))));
        } else {
          store(r);
        }
        break;
      case 9: SetNumber(target, Angle(static_cast<int>(a), static_cast<int>(b))); break;
      case 10: store(std::sin(r * kPi / 1800) * 1000); break;
      case 11: store(std::cos(r * kPi / 1800) * 1000); break;
      default: break;
    }
  }
  return false;
}
