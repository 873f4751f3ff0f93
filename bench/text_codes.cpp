// The cost of expanding texts with special codes: a typical four-line message, a long text full of
// codes (rewritten in place, each code would move the text behind it: codes x length), and codes
// without their "]" that insert the text itself over two passes (each such code looks for a "]" up
// to the end of a text that grows with every code). The long-output cases run the in-place
// reference expander of the tests beside the fast one: the first must come out linear, the second
// shows what it replaced.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "text/encoded_text.h"
#include "text/special_codes.h"
#include "text/text_services.h"
#include "events/event_world.h"
#include "support/reference_encoded_text.h"
#include "support/reference_text_codes.h"

namespace {

constexpr int kSelfCellId = ((1000 + 0) * 10000 + 2) * 100 + 0;  // "\udb[0:2:0]"

class BenchServices final : public TextCodeServices {
 public:
  std::string selfText;
  std::string selfCell;
  int GetNumber(int id) override { return id % 1000; }
  int GetNumberOnMap(int id, int /*mapId*/) override { return id % 1000; }
  // String variable 1 reads `selfText` and the user-database cell (type 0, data 2, item 0) reads
  // `selfCell`, each when one is set.
  std::string GetString(int id) override {
    if (id == 3000001 && !selfText.empty()) return selfText;
    if (id == kSelfCellId && !selfCell.empty()) return selfCell;
    return "Alice";
  }
  void SetNumber(int /*id*/, int /*value*/) override {}
  std::string GetTypeName(int /*database*/, int /*type*/) override { return "Items"; }
  std::string GetDataName(int /*database*/, int /*type*/, int /*data*/) override { return "Potion"; }
  std::string GetPictureText(int /*number*/) override { return "<<NotFound>>"; }
  std::string GetErrorLocation() override { return std::string(); }
  void ReportError(std::string /*line1*/, std::string /*line2*/, std::string /*line3*/) override {}
  std::string Translate(std::string_view source) override { return std::string(source); }
};

const std::string kMessage =
    "@3\n\\c[2]\\s[1]\\c[0]「こんにちは、\\v[10]ゴールドです。」\r\n"
    "\\f[24]\\udb[2:5]を\\v[11]個手に入れた！\\.\\.\r\n"
    "<C>\\r[漢字,かんじ]\\i[12]\\sys[8]\\!\r\n"
    "最後の行です。\\^";

void BM_ExpandMessage(benchmark::State& state) {
  BenchServices services;
  const std::string prefix = "\\E";
  const std::string suffix = "\\N";
  for (auto _ : state) {
    EncodedText out = ExpandTextCodes(services, kMessage, 1, 2, 3, false, true, &prefix, &suffix, true);
    benchmark::DoNotOptimize(out);
  }
}

void BM_ExpandManyCodes(benchmark::State& state) {
  BenchServices services;
  std::string text;
  for (int i = 0; i < state.range(0); ++i) text += "\\c[3]ab\\v[7]\\.";
  for (auto _ : state) {
    EncodedText out = ExpandTextCodes(services, text, 0, 0, 0, false, false, nullptr, nullptr, false);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}

// A string variable that holds N codes "\s[1" (no "]") and reads itself, after a database code that
// asks for a second pass: the second pass sees about N x N codes in a text of about N x N x 4 bytes.
void BM_ExpandCodesWithoutClose(benchmark::State& state) {
  BenchServices services;
  for (int i = 0; i < state.range(0); ++i) services.selfText += "\\s[1";
  const std::string text = "\\udb[1:2:3]" + services.selfText;
  for (auto _ : state) {
    EncodedText out = ExpandTextCodes(services, text, 0, 0, 0, false, false, nullptr, nullptr, false);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}

void BM_PlainAndCodesOfMessage(benchmark::State& state) {
  BenchServices services;
  const EncodedText encoded = ExpandTextCodes(services, kMessage, 1, 2, 3, false, false, nullptr, nullptr, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodedTextToPlain(encoded));
    benchmark::DoNotOptimize(EncodedToTextCodes(encoded));
    benchmark::DoNotOptimize(EncodedTextFind(encoded, "こ", 0));
  }
}

// The plain text of N ruby escapes with no "," after them (a string command's "plain text" of a text
// the game wrote): each ruby once looked for its "," to the end of the text.
template <std::string (*plain)(const std::string&)>
void BM_PlainOfRubiesWithoutComma(benchmark::State& state) {
  std::string text;
  for (int64_t k = 0; k < state.range(0); ++k) text += "\x01\x02\x09x";
  for (auto _ : state) benchmark::DoNotOptimize(plain(text));
  state.SetComplexityN(state.range(0));
}

using Expander = EncodedText (*)(TextCodeServices&, std::string, int, int, int, bool, bool, const std::string*,
                                 const std::string*, bool);

// N codes "\s[1]" that each put in a 1,000-byte string variable, in one pass: N x 1,000 bytes out.
// The in-place expander moves everything after a code for each code, N x N x 1,000 / 2 bytes.
template <Expander expand>
void BM_InsertLongStrings(benchmark::State& state) {
  constexpr size_t kInserted = 1000;
  BenchServices services;
  services.selfText.assign(kInserted, 'a');
  std::string text;
  for (int i = 0; i < state.range(0); ++i) text += "\\s[1]";
  const size_t expected = static_cast<size_t>(state.range(0)) * kInserted;
  size_t made = 0;
  for (auto _ : state) {
    EncodedText out = expand(services, text, 0, 0, 0, false, false, nullptr, nullptr, false);
    made = out.size();
    benchmark::DoNotOptimize(out);
  }
  if (made != expected) state.SkipWithError("the expanded text has the wrong size");
  state.counters["bytes"] = static_cast<double>(made);
  state.SetComplexityN(state.range(0));
}

// N codes "\c[1\s[1]" in one pass, each inserting 999 bytes of escapes ("\x01\x02A", the escape
// of the next three bytes) and then looking for a "]" that no code has: every escape byte that goes in
// is marked with where a walk from it ends, and every search crosses all the escapes after it. The
// output is N x 1,008 bytes (the colour escape, "[1" and the inserted escapes).
void BM_InsertEscapesAndSearchPastThem(benchmark::State& state) {
  BenchServices services;
  for (int k = 0; k < 333; ++k) services.selfText += std::string("\x01\x02" "A", 3);
  std::string text;
  for (int i = 0; i < state.range(0); ++i) text += "\\c[1\\s[1]";
  size_t made = 0;
  for (auto _ : state) {
    EncodedText out = ExpandTextCodes(services, text, 0, 0, 0, false, false, nullptr, nullptr, false);
    made = out.size();
    benchmark::DoNotOptimize(out);
  }
  if (made != static_cast<size_t>(state.range(0)) * 1008) state.SkipWithError("the expanded text has the wrong size");
  state.counters["bytes"] = static_cast<double>(made);
  state.SetComplexityN(state.range(0));
}

// A user-database cell that holds "\udb[0:2:0]" N times, that is N codes naming the cell itself, and
// a literal of that code twice set into a string variable as the string command does it: the literal
// is expanded, then the result is expanded again. Each call runs two passes and each pass multiplies
// the codes by N, so the text ends as 2 x 11 x N^4 bytes. The work of a linear expander follows those bytes, not N, so the output
// size is the complexity parameter: O(N) here means linear in the bytes made.
template <Expander expand>
void BM_SelfNamingCell(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  BenchServices services;
  for (uint64_t i = 0; i < n; ++i) services.selfCell += "\\udb[0:2:0]";
  const std::string literal = "\\udb[0:2:0]\\udb[0:2:0]";
  const uint64_t expected = 2 * 11 * n * n * n * n;
  size_t made = 0;
  for (auto _ : state) {
    EncodedText once = expand(services, literal, 0, 0, 0, false, false, nullptr, nullptr, false);
    EncodedText twice = expand(services, std::move(once), 0, 0, 0, false, false, nullptr, nullptr, false);
    made = twice.size();
    benchmark::DoNotOptimize(twice);
  }
  if (made != expected) state.SkipWithError("the expanded text has the wrong size");
  state.counters["bytes"] = static_cast<double>(made);
  state.SetComplexityN(static_cast<int64_t>(made));
}

void Counts(benchmark::internal::Benchmark* b, std::initializer_list<int> counts) {
  for (int n : counts) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity();
}

// 10,000 inserts make 10 MB and 40,000 make 40 MB; the reference stops at 4 MB to keep its runs short.
void InsertCounts(benchmark::internal::Benchmark* b) { Counts(b, {2500, 5000, 10000, 20000, 40000}); }
void ReferenceInsertCounts(benchmark::internal::Benchmark* b) { Counts(b, {500, 1000, 2000, 4000}); }
// 25 codes make 8.6 MB and 30 make 17.8 MB; the reference stays below 4 MB (20 codes).
void CellCounts(benchmark::internal::Benchmark* b) { Counts(b, {10, 15, 20, 25, 30}); }
void ReferenceCellCounts(benchmark::internal::Benchmark* b) { Counts(b, {8, 12, 16, 20}); }

// The string command of a map event sets string variable 0 to a literal of the self-naming code m
// times, the cell holding the code n times: the whole command as the running game does it, with the
// game's own variables, database and error channel. Arguments n, m: 25 x 2 makes 8,593,750 bytes,
// 30 x 2 makes 17,820,000; 200 x 6 would ask for about 10^11 and is stopped by the bound: one report,
// and 2,640,000 bytes (what the first expansion made) are stored.
void BM_StringCommandWithSelfNamingCell(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const auto m = static_cast<int>(state.range(1));
  std::string literal;
  for (int k = 0; k < m; ++k) literal += "\\udb[0:2:0]";
  size_t stored = 0;
  size_t reports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world::Reset();
    userDatabase.ResizeTypeCount(1);
    userDatabase.types[0].rows.resize(3);
    std::string cell;
    for (int k = 0; k < n; ++k) cell += "\\udb[0:2:0]";
    userDatabase.types[0].rows[2].strings[0] = cell;
    world::Program program;
    program.Op({122, world::S + 0, 0, 0}, {literal, ""});
    state.ResumeTiming();
    world::RunAsMapEvent(program);
    stored = gameVariables.GetString(world::S + 0).size();
    reports = world::reports.size();
  }
  const uint64_t asked = 11ULL * static_cast<uint64_t>(m) * static_cast<uint64_t>(n) * n * n * n;
  const uint64_t expected = asked <= kExpandedTextLimit ? asked : 11ULL * static_cast<uint64_t>(m) * n * n;
  if (stored != expected || reports != (asked <= kExpandedTextLimit ? 0U : 1U)) {
    state.SkipWithError("the stored text or the reports are not what the command makes");
  }
  state.counters["bytes"] = static_cast<double>(stored);
  state.counters["reports"] = static_cast<double>(reports);
}

}  // namespace

BENCHMARK(BM_ExpandMessage);
BENCHMARK(BM_ExpandManyCodes)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
BENCHMARK(BM_ExpandCodesWithoutClose)->RangeMultiplier(2)->Range(8, 64);
BENCHMARK(BM_PlainAndCodesOfMessage);
BENCHMARK(BM_PlainOfRubiesWithoutComma<EncodedTextToPlain>)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity();
BENCHMARK(BM_PlainOfRubiesWithoutComma<ReferenceEncodedTextToPlain>)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();
BENCHMARK(BM_InsertLongStrings<ExpandTextCodes>)->Apply(InsertCounts);
BENCHMARK(BM_InsertLongStrings<ReferenceExpandTextCodes>)->Apply(ReferenceInsertCounts);
BENCHMARK(BM_InsertEscapesAndSearchPastThem)->Apply(InsertCounts);
BENCHMARK(BM_SelfNamingCell<ExpandTextCodes>)->Apply(CellCounts);
BENCHMARK(BM_SelfNamingCell<ReferenceExpandTextCodes>)->Apply(ReferenceCellCounts);
BENCHMARK(BM_StringCommandWithSelfNamingCell)->Args({25, 2})->Args({30, 2})->Args({200, 6})->Unit(benchmark::kMillisecond);
