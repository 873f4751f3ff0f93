// The small text helpers over long texts, each beside the loop it replaced: replace-all on the debug
// log's line ends as its save does it and on the line ends the string command's width keyword drops,
// and the graphic name of a system string whose runs of slashes become one. The replaced loops
// rewrite the text in place, or search again from its start after each change: (changes x length).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/text_encoding.h"
#include "events/event_world.h"
#include "events/store/system_values.h"
#include "support/reference_text_helpers.h"

namespace {

using Replace = std::string (*)(std::string, const std::string&, const std::string&);

// Times make(), which gives a text, on every run; the benchmark fails when the text is not `expected`
// bytes long.
template <typename Make>
void TimeText(benchmark::State& state, Make&& make, size_t expected, const char* wrongSize) {
  size_t made = 0;
  for (auto _ : state) {
    std::string out = make();
    made = out.size();
    benchmark::DoNotOptimize(out);
  }
  if (made != expected) state.SkipWithError(wrongSize);
  state.SetComplexityN(state.range(0));
}

// A debug log of N bytes in 16-byte lines ending in "\r\n", saved with "\n" line ends: N / 16
// replacements, N x 15 / 16 bytes out.
template <Replace replace>
void BM_DebugLogLineEnds(benchmark::State& state) {
  std::string log;
  while (log.size() < static_cast<size_t>(state.range(0))) log += "0123456789abcd\r\n";
  const std::string from = "\r\n";
  const std::string to = "\n";
  TimeText(state, [&] { return replace(log, from, to); }, log.size() / 16 * 15, "the saved log has the wrong size");
}

// The width keyword of the string command removes line ends after making backslashes countable: on
// "a\n" N times, N line feeds go, N bytes out.
template <Replace replace>
void BM_WidthKeywordLineEnds(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += "a\n";
  TimeText(
      state,
      [&] {
        std::string x = replace(text, "\\\\", "X");
        x = replace(std::move(x), std::string("\x01\x02\x01", 3), "X");
        x = replace(std::move(x), "\r\n", "");
        return replace(std::move(x), "\n", "");
      },
      static_cast<size_t>(state.range(0)), "the text has the wrong size");
}

using Clean = std::string (*)(std::string);

// A graphic name of "a//" N times: N runs of slashes to make one each, 2 x N bytes out.
template <Clean clean>
void BM_GraphicNameSlashRuns(benchmark::State& state) {
  std::string name;
  for (int64_t i = 0; i < state.range(0); ++i) name += "a//";
  TimeText(state, [&] { return clean(name); }, name.size() / 3 * 2, "the cleaned name has the wrong size");
}

// The same name set into system string 10 by the string command of a map event, as the running
// game does it: the literal is expanded, cleaned and given to the player's graphic.
void BM_SystemStringGraphicName(benchmark::State& state) {
  std::string name;
  for (int64_t i = 0; i < state.range(0); ++i) name += "a//";
  size_t stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world::Reset();
    world::Program program;
    program.Op({122, 9900010, 0, 0}, {name, ""});
    state.ResumeTiming();
    world::RunAsMapEvent(program);
    stored = gamePlayer.graphicName.size();
  }
  if (stored != name.size() / 3 * 2) state.SkipWithError("the player's graphic name has the wrong size");
  state.SetComplexityN(state.range(0));
}

}  // namespace

// 1 MB to 16 MB; the in-place loop stops at 1 MB (16 MB would take it minutes).
BENCHMARK(BM_DebugLogLineEnds<ReplaceAll>)
    ->RangeMultiplier(4)->Range(1 << 20, 1 << 24)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DebugLogLineEnds<ReferenceReplaceAll>)
    ->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
// 65,536 to 1,048,576 lines; the in-place loop stops at 65,536 (262,144 would take it seconds).
BENCHMARK(BM_WidthKeywordLineEnds<ReplaceAll>)
    ->RangeMultiplier(4)->Range(1 << 16, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_WidthKeywordLineEnds<ReferenceReplaceAll>)
    ->RangeMultiplier(4)->Range(1 << 12, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();
// 16,384 to 1,048,576 runs; the restarting loop stops at 16,384 (65,536 takes it about 12 s).
BENCHMARK(BM_GraphicNameSlashRuns<CleanGraphicName>)
    ->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_GraphicNameSlashRuns<ReferenceCleanGraphicName>)
    ->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SystemStringGraphicName)
    ->RangeMultiplier(4)->Range(1 << 14, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity();
