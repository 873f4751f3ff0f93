// The cost of expanding texts with special codes: a typical four-line message, a long text full of
// codes (each code rewrites the text behind it, so the cost grows with codes x length), and codes
// without their "]" that insert the text itself over two passes (each such code looks for a "]" up
// to the end of a text that grows with every code).
#include <benchmark/benchmark.h>

#include <string>

#include "text/encoded_text.h"
#include "text/special_codes.h"
#include "text/text_services.h"

namespace {

class BenchServices final : public TextCodeServices {
 public:
  std::string selfText;
  int GetNumber(int id) override { return id % 1000; }
  int GetNumberOnMap(int id, int /*mapId*/) override { return id % 1000; }
  // String variable 1 reads `selfText` when one is set.
  std::string GetString(int id) override { return id == 3000001 && !selfText.empty() ? selfText : "Alice"; }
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

}  // namespace

BENCHMARK(BM_ExpandMessage);
BENCHMARK(BM_ExpandManyCodes)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
BENCHMARK(BM_ExpandCodesWithoutClose)->RangeMultiplier(2)->Range(8, 64);
BENCHMARK(BM_PlainAndCodesOfMessage);
