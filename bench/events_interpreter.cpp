// Commands per second of the event interpreter: fast loops and comparisons of preprocessed common
// events, the general variable operation on a map-event page, common-event calls with arguments and a
// return value, and the preprocessing of a large game. Then the string command's remove and replace
// (command 122, operators 0x800 and 0x900) on long texts: the one-pass edits beside the in-place
// loops of the tests that they replaced, and the whole command as the running game runs it; the
// search of long patterns and the visible characters of ruby escapes beside their first forms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench_world.h"
#include "events/event_world.h"
#include "support/reference_encoded_edits.h"
#include "text/encoded_text.h"
#include "data/common_event.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "events/interpreter/preprocess.h"
#include "core/runtime_state.h"

namespace {

constexpr int V = 2000000;

EventCommand Cmd(std::vector<int> args, int indent, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = static_cast<int8_t>(indent);
  c.strings = std::move(strings);
  return c;
}

EventCommand Add(int target, int a, int b, int indent) { return Cmd({121, target, a, b, 1 << 8}, indent); }

void World() {
  BenchRunningGame();
  commonEventList.assign(1, Game_CommonEvent());
  gameMap = Game_Map();
  gameVariables = Game_Variables();
  gameVariables.Reset();
}

int AddCommon(std::vector<EventCommand> list) {
  Game_CommonEvent ce;
  ce.id = static_cast<int>(commonEventList.size());
  ce.commands = std::move(list);
  commonEventList.push_back(std::move(ce));
  gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
  return ce.id;
}

// Runs frames of one runner, each up to the 5,000,000-command guard, and reports commands per second.
void RunFrames(benchmark::State& state, Game_EventRunner& runner) {
  int64_t commands = 0;
  for (auto _ : state) {
    runner.waitFrames = 0;
    runtimeState.stepCounter = 0;
    runner.ExecuteCommands();
    commands += runtimeState.stepCounter;
    runner.pc += 1;
  }
  state.SetItemsProcessed(commands);
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}

// loop { V0 += V1 + 1 } as 210010 and 498000.
void BM_FastLoop(benchmark::State& state) {
  World();
  const int index = AddCommon({Cmd({170}, 0), Add(V + 0, V + 1, 1, 1), Cmd({498}, 0), Cmd({-1}, 0)});
  PreprocessCommonEvents();
  if (commonEventList[index].commands[1].GetCode() != 210010) state.SkipWithError("no fast form");
  Game_EventRunner runner;
  runner.Init(false);
  runner.Start(&commonEventList[index].commands, -1, index);
  RunFrames(state, runner);
}
BENCHMARK(BM_FastLoop)->Unit(benchmark::kMillisecond);

// loop { if V0 > 5 { V1 += 1 } else { V2 += 1 }; V0 += 1 } with 111000, its case, else and end.
void BM_FastCompare(benchmark::State& state) {
  World();
  const int index = AddCommon({
      Cmd({170}, 0),
      Cmd({111, 1, V + 0, 5, 0 | 16}, 1),
      Cmd({401, 1}, 1),
      Add(V + 1, 1, 0, 2),
      Cmd({420, 0}, 1),
      Add(V + 2, 1, 0, 2),
      Cmd({499}, 1),
      Add(V + 0, 1, 0, 1),
      Cmd({498}, 0),
      Cmd({-1}, 0),
  });
  PreprocessCommonEvents();
  if (commonEventList[index].commands[1].GetCode() != 111000) state.SkipWithError("no fast form");
  Game_EventRunner runner;
  runner.Init(false);
  runner.Start(&commonEventList[index].commands, -1, index);
  RunFrames(state, runner);
}
BENCHMARK(BM_FastCompare)->Unit(benchmark::kMillisecond);

// The same kind of loop on a map-event page: every command takes the general path (with the clamps,
// the one-shot map override and the reports of unpreprocessed lists). The label carries the figure
// of the same loop in Lua 5.4 measured on the reference machine, to read this one against.
void BM_GeneralVariableOperationOnMapPage(benchmark::State& state) {
  World();
  gameMap.mapId = 1;
  std::vector<EventCommand> page{Cmd({170}, 0), Add(V + 0, V + 1, 1, 1), Cmd({498}, 0), Cmd({-1}, 0)};
  Game_EventRunner runner;
  runner.Init(false);
  runner.ownList = page;
  runner.Start(&runner.ownList, 0, -1);
  RunFrames(state, runner);
  state.SetLabel("Lua 5.4 loop: about 234M/s");
}
BENCHMARK(BM_GeneralVariableOperationOnMapPage)->Unit(benchmark::kMillisecond);

// loop { V3 = call(V0, 7) } where the callee returns self 2 = self 0 + self 1.
void BM_CommonEventCallWithArguments(benchmark::State& state) {
  World();
  const int callee = AddCommon({Cmd({121, 1600002, 1600000, 1600001, 0}, 0), Cmd({-1}, 0)});
  commonEventList[callee].returnSelfVariable = 2;
  const int caller = AddCommon({Cmd({170}, 0), Cmd({210, 500000 + callee, 2 | 1 << 24, V + 0, 7, V + 3}, 1),
                                Add(V + 0, 1, 0, 1), Cmd({498}, 0), Cmd({-1}, 0)});
  PreprocessCommonEvents();
  Game_EventRunner runner;
  runner.Init(false);
  runner.Start(&commonEventList[caller].commands, -1, caller);
  int64_t commands = 0;
  for (auto _ : state) {
    runner.waitFrames = 0;
    runtimeState.stepCounter = 0;
    runner.Update();
    commands += runtimeState.stepCounter == 0 ? 5000000 : runtimeState.stepCounter;
  }
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(commands) / 5.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommonEventCallWithArguments)->Unit(benchmark::kMillisecond);

// PreprocessCommonEvents over 10,000 common events of 500 commands.
void BM_PreprocessCommonEvents(benchmark::State& state) {
  World();
  std::vector<EventCommand> list;
  while (list.size() < 499) {
    list.push_back(Cmd({103}, 0, {"note"}));
    list.push_back(Cmd({103}, 0, {"note"}));
    list.push_back(Cmd({179, 3}, 0));
    list.push_back(Add(V + 0, V + 1, 2, 1));
    list.push_back(Cmd({111, 1, V + 0, 5, 0 | 16}, 1));
    list.push_back(Cmd({401, 1}, 1));
    list.push_back(Cmd({171}, 2));
    list.push_back(Cmd({499}, 1));
    list.push_back(Cmd({498}, 0));
  }
  list[0] = Cmd({212}, 0, {"label"});
  list[11] = Cmd({213}, 0, {"label"});
  list.resize(499);
  list.push_back(Cmd({-1}, 0));
  for (int i = 0; i < 10000; ++i) AddCommon(list);
  const std::vector<Game_CommonEvent> pristine = commonEventList;
  for (auto _ : state) {
    state.PauseTiming();
    commonEventList = pristine;
    state.ResumeTiming();
    PreprocessCommonEvents();
  }
  state.counters["commands/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000 * 500, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreprocessCommonEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string Repeat(const std::string& piece, int64_t count) {
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) out += piece;
  return out;
}

// Removes "," from "a," N times (2N bytes; N = 2^21 is 4 MB). The in-place loop erases at each comma
// and walks again from the beginning: N x N.
template <bool kReference>
void BM_RemoveCommas(benchmark::State& state) {
  const std::string text = Repeat("a,", state.range(0));
  size_t left = 0;
  for (auto _ : state) {
    std::string out = kReference ? ReferenceEncodedTextRemoveAll(text, ",") : EncodedTextRemoveAll(text, ",");
    left = out.size();
    benchmark::DoNotOptimize(out);
  }
  if (left != static_cast<size_t>(state.range(0))) state.SkipWithError("the text left has the wrong size");
  state.SetComplexityN(state.range(0));
}

// Replaces "," by ";;" in "a," N times. The in-place loop moves the rest of the text at each comma.
template <bool kReference>
void BM_ReplaceCommas(benchmark::State& state) {
  const std::string text = Repeat("a,", state.range(0));
  size_t made = 0;
  for (auto _ : state) {
    std::string out =
        kReference ? ReferenceEncodedTextReplaceAll(text, ",", ";;") : EncodedTextReplaceAll(text, ",", ";;");
    made = out.size();
    benchmark::DoNotOptimize(out);
  }
  if (made != 3 * static_cast<size_t>(state.range(0))) state.SkipWithError("the text made has the wrong size");
  state.SetComplexityN(state.range(0));
}

// Removes a pattern that each removal joins anew: "ab" from "a" N times and "b" N times (the walk over
// escapes), "abcd" from "ab" N times and "cd" N times (the byte search). Everything goes; the in-place
// loop walks about N bytes for each of the N removals.
template <bool kReference, bool kLongPattern>
void BM_RemoveNested(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string text = kLongPattern ? Repeat("ab", n) + Repeat("cd", n) : Repeat("a", n) + Repeat("b", n);
  const std::string pattern = kLongPattern ? "abcd" : "ab";
  size_t left = 1;
  for (auto _ : state) {
    std::string out = kReference ? ReferenceEncodedTextRemoveAll(text, pattern) : EncodedTextRemoveAll(text, pattern);
    left = out.size();
    benchmark::DoNotOptimize(out);
  }
  if (left != 0) state.SkipWithError("the nested text is not all removed");
  state.SetComplexityN(n);
}

// Removes and replaces a 4,097-byte pattern ("a" 4,096 times, then "b") that "a" N times never holds
// but matches up to its last byte almost everywhere. A search that compares the pattern at each place
// reads N x 4,096 bytes.
template <bool kReference>
void BM_LongPatternNotFound(benchmark::State& state) {
  const std::string text = Repeat("a", state.range(0));
  const std::string pattern = Repeat("a", 4096) + "b";
  size_t made = 0;
  for (auto _ : state) {
    std::string removed =
        kReference ? ReferenceEncodedTextRemoveAll(text, pattern) : EncodedTextRemoveAll(text, pattern);
    std::string replaced = kReference ? ReferenceEncodedTextReplaceAll(text, pattern, ";;")
                                      : EncodedTextReplaceAll(text, pattern, ";;");
    made = removed.size() + replaced.size();
    benchmark::DoNotOptimize(removed);
    benchmark::DoNotOptimize(replaced);
  }
  if (made != 2 * text.size()) state.SkipWithError("the texts changed");
  state.SetComplexityN(state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b, std::initializer_list<int> sizes) {
  for (int n : sizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity();
}
// 2^21 commas make 4 MB; the in-place loops stop at 32 KB (2^14) to keep their runs short.
void EditSizes(benchmark::internal::Benchmark* b) { Sizes(b, {1 << 15, 1 << 17, 1 << 19, 1 << 21}); }
void ReferenceEditSizes(benchmark::internal::Benchmark* b) { Sizes(b, {1 << 10, 1 << 12, 1 << 14}); }
void ReferenceNestedSizes(benchmark::internal::Benchmark* b) { Sizes(b, {1 << 9, 1 << 11, 1 << 13}); }
// Above the pattern's length; the search of the loops is linear in N here, 4,096 bytes read per byte.
void LongPatternReferenceSizes(benchmark::internal::Benchmark* b) { Sizes(b, {1 << 13, 1 << 15, 1 << 17}); }

BENCHMARK(BM_RemoveCommas<false>)->Apply(EditSizes);
BENCHMARK(BM_RemoveCommas<true>)->Apply(ReferenceEditSizes);
BENCHMARK(BM_ReplaceCommas<false>)->Apply(EditSizes);
BENCHMARK(BM_ReplaceCommas<true>)->Apply(ReferenceEditSizes);
BENCHMARK(BM_RemoveNested<false, false>)->Apply(EditSizes);
BENCHMARK(BM_RemoveNested<true, false>)->Apply(ReferenceNestedSizes);
BENCHMARK(BM_RemoveNested<false, true>)->Apply(EditSizes);
BENCHMARK(BM_RemoveNested<true, true>)->Apply(ReferenceNestedSizes);
BENCHMARK(BM_LongPatternNotFound<false>)->Apply(EditSizes);
BENCHMARK(BM_LongPatternNotFound<true>)->Apply(LongPatternReferenceSizes);

// Finds "a" N / 2 times and then "b" in "a" N times and then "b" (the search of 122's 0xA00 and
// 0xB00 and of the string condition): found once, at N / 2. A search that compares the pattern at
// each place reads N / 2 bytes at each of N / 2 places: N x N / 4.
template <bool kReference>
void BM_FindLongRun(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string text = Repeat("a", n) + "b";
  const std::string pattern = Repeat("a", n / 2) + "b";
  int found = -1;
  for (auto _ : state) {
    found = kReference ? ReferenceEncodedTextFind(text, pattern, 0) : EncodedTextFind(text, pattern, 0);
    benchmark::DoNotOptimize(found);
  }
  if (found != n / 2) state.SkipWithError("the run is not found where it is");
  state.SetComplexityN(n);
}
// 2^22 makes a 4 MB text; the search of the loops stops at 64 KB.
BENCHMARK(BM_FindLongRun<false>)->Apply([](benchmark::internal::Benchmark* b) {
  Sizes(b, {1 << 16, 1 << 18, 1 << 20, 1 << 22});
});
BENCHMARK(BM_FindLongRun<true>)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, {1 << 12, 1 << 14, 1 << 16}); });

// The visible characters of N ruby escapes, each followed by "a" and no "," anywhere (the string
// command's and the picture texts' plain text): the first walk searched the rest of the text for a
// "," at each ruby escape.
template <bool kReference>
void BM_PlainOfRubiesWithoutComma(benchmark::State& state) {
  const std::string text = Repeat(std::string("\x01\x02\x09") + "a", state.range(0));
  size_t made = 0;
  for (auto _ : state) {
    std::string plain = kReference ? ReferenceEncodedTextToPlain(text) : EncodedTextToPlain(text);
    made = plain.size();
    benchmark::DoNotOptimize(plain);
  }
  if (made != static_cast<size_t>(state.range(0))) state.SkipWithError("the plain text has the wrong size");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlainOfRubiesWithoutComma<false>)->Apply(EditSizes);
BENCHMARK(BM_PlainOfRubiesWithoutComma<true>)->Apply(ReferenceEditSizes);

// Times the preprocessing of one common event made of `list`, from the same unprocessed list on every
// run, with the walks of old or the game's own lookups.
void TimePreprocess(benchmark::State& state, const std::vector<EventCommand>& list, bool walk) {
  AddCommon(list);
  const std::vector<Game_CommonEvent> pristine = commonEventList;
  preprocessLookups = walk ? PreprocessLookups::kWalk : PreprocessLookups::kAuto;
  for (auto _ : state) {
    state.PauseTiming();
    commonEventList = pristine;
    state.ResumeTiming();
    PreprocessCommonEvents();
  }
  preprocessLookups = PreprocessLookups::kAuto;
}

// The string command of a map event on string variable 0 holding "a," N times: operator 0x800 removes
// the literal ",", operator 0x900 replaces it by ";;". The whole command as the game runs it: the
// text read, its backslashes encoded, the edit, the text stored.
void BM_StringCommandOnCommas(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0));
  const int64_t n = state.range(1);
  const std::string text = Repeat("a,", n);
  size_t stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world::Reset();
    gameVariables.SetString(world::S + 0, nullptr, text);
    world::Program program;
    program.Op({122, world::S + 0, op, 0}, {",", ";;"});
    state.ResumeTiming();
    world::RunAsMapEvent(program);
    stored = gameVariables.GetString(world::S + 0).size();
  }
  const size_t expected = op == 0x800 ? static_cast<size_t>(n) : 3 * static_cast<size_t>(n);
  if (stored != expected || !world::reports.empty()) {
    state.SkipWithError("the stored text is not what the command makes");
  }
  state.counters["bytes"] = static_cast<double>(stored);
}
BENCHMARK(BM_StringCommandOnCommas)
    ->Args({0x800, 1 << 19})
    ->Args({0x800, 1 << 21})
    ->Args({0x900, 1 << 19})
    ->Args({0x900, 1 << 21})
    ->Unit(benchmark::kMillisecond);
// One common event of N / 2 conditions at one indent, each followed by a plain command, with no case
// and no branch end after any of them: a condition's cases are looked for along the cases of its
// indent (here none). Beside it the walk to the end of the list that each condition made before.
void PreprocessConditionsWithoutEnd(benchmark::State& state, bool walk) {
  World();
  std::vector<EventCommand> list;
  for (int64_t k = 0; k < state.range(0) / 2; ++k) {
    list.push_back(Cmd({111, 1, V + 0, 5, 0 | 16}, 0));
    list.push_back(Cmd({101}, 0));
  }
  list.push_back(Cmd({-1}, 0));
  TimePreprocess(state, list, walk);
  state.SetComplexityN(state.range(0));
}
void BM_PreprocessConditionsWithoutEnd(benchmark::State& state) { PreprocessConditionsWithoutEnd(state, false); }
void BM_PreprocessConditionsWithoutEndWalked(benchmark::State& state) { PreprocessConditionsWithoutEnd(state, true); }
BENCHMARK(BM_PreprocessConditionsWithoutEnd)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreprocessConditionsWithoutEndWalked)->RangeMultiplier(4)->Range(1 << 12, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);

// One common event of N / 2 jumps, each after a plain command, to the one label at its end: each
// jump's plan is read from the index of the list's labels and loops. Beside it the walk from the top
// of the list that each jump made before.
void PreprocessJumpsToTheEnd(benchmark::State& state, bool walk) {
  World();
  std::vector<EventCommand> list;
  for (int64_t k = 0; k < state.range(0) / 2; ++k) {
    list.push_back(Cmd({101}, 0));
    list.push_back(Cmd({213}, 0, {"end"}));
  }
  list.push_back(Cmd({212}, 0, {"end"}));
  list.push_back(Cmd({-1}, 0));
  TimePreprocess(state, list, walk);
  if (commonEventList.back().commands[1].targets != std::vector<int>{1, static_cast<int>(list.size()) - 2, 0})
    state.SkipWithError("the jump does not land on the label");
  state.SetComplexityN(state.range(0));
}
void BM_PreprocessJumpsToTheEnd(benchmark::State& state) { PreprocessJumpsToTheEnd(state, false); }
void BM_PreprocessJumpsToTheEndWalked(benchmark::State& state) { PreprocessJumpsToTheEnd(state, true); }
BENCHMARK(BM_PreprocessJumpsToTheEnd)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreprocessJumpsToTheEndWalked)->RangeMultiplier(4)->Range(1 << 12, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
