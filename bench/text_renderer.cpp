// The text renderer: (1) one frame of a fully typed message window, four lines of mixed Japanese and
// ASCII with two colours, a ruby group, two icons and the shadow on, typing step and draw pass;
// (2) a layout pass (Measure) of a 1,000-character mixed text with escapes. Installed fonts.
#include <benchmark/benchmark.h>

#include <string>

#include "core/globals.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_screen.h"
#include "text/encoded_text.h"
#include "text/font_cache.h"
#include "text/text_link.h"
#include "text/text_object.h"

namespace {

// Fixed answers keep a run independent of any game's settings. The colour formula stays within 0
// to 255: row 2, item 1 gives (74 + 91) % 256 = 165.
class BenchLink final : public TextGameLink {
 public:
  int DataVersion() override { return 300; }
  int DefaultFontSize() override { return 22; }
  int ShadowOffset() override { return 1; }
  int RubyFontSize() override { return 10; }
  int TextColorCount() override { return 14; }
  int TextColorComponent(int row, int item) override { return (row * 37 + item * 91) % 256; }
};

// An escape is the byte 1, a length byte, the op and its arguments. The length counts everything
// after the byte 1, itself included, so it is 2 without arguments; as a single byte it leaves room
// for at most 253 bytes of arguments.
std::string Esc(int op, const std::string& args = "") {
  return std::string(1, '\x01') + static_cast<char>(2 + args.size()) + static_cast<char>(op) + args;
}
std::string Colour(int n) { return Esc(kOpColor, EncodeThreeDigits(n) + "\x01"); }
std::string Icon(int n) { return Esc(kOpIcon, EncodeThreeDigits(n)); }

// Both benchmarks call this, but only the first call does the work. The link is static because its
// address is installed for use after the call.
void Setup() {
  static BenchLink link;
  static bool done = false;
  if (done) return;
  done = true;
  InstallTextGameLink(&link);
  screenWidth = 640, screenHeight = 480, screenScale = 1, frameStep = 1;
  SelectDefaultFont();
  fontCache.iconHandles = {0, DxImageMake(24, 24, 1), DxImageMake(24, 24, 1)};
  fontCache.iconWidths.assign(10000, 0);
  fontCache.iconHeights.assign(10000, 0);
  for (int i = 1; i <= 2; ++i) fontCache.iconWidths[i] = fontCache.iconHeights[i] = 24;
}

const std::string kMessage =
    "吾輩は猫である。Name: " + Colour(2) + "Tama" + Colour(0) + "、名前はまだ無い。Lv 12 " + Icon(1) + "\n" +
    "どこで生れたかとんと見当がつかぬ。" + Esc(kOpRuby) + "記憶,きおく]" + " HP 120/120\n" +
    "何でも薄暗いじめじめした所で" + Colour(3) + "ニャーニャー" + Colour(0) + "泣いていた。" + Icon(2) + "\n" +
    "The quick brown fox jumps over the lazy dog 0123456789.";

void BM_MessageWindowFrame(benchmark::State& state) {
  Setup();
  kit::BackScreenResize(640, 480);
  DxScreenSetDrawTarget(-2);
  TextObject t;
  t.originX = 16, t.originY = 304;
  t.sourceText = kMessage;
  t.Render(false, 0, 1, 1);
  // Far past the message's few hundred bytes, so each timed frame is one of a full message.
  t.typedPosition = 100000;
  for (auto _ : state) {
    t.AdvanceTyping();
    t.Render(true, 0, 1, 1);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(kMessage.size());
}
BENCHMARK(BM_MessageWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_Measure1000(benchmark::State& state) {
  Setup();
  std::string text;
  int chars = 0;
  const std::string pieces[] = {"吾輩は猫である。", "Plain ASCII words ", Colour(1), "名前はまだ無い", Colour(0),
                                Esc(kOpOutlineOn), "edge", Esc(kOpOutlineOff), "\n"};
  // The first byte decides for a whole piece: escapes count nothing, Japanese counts 3 bytes a
  // character, so no piece may mix the two scripts. One round of nine pieces adds 38; 26 rounds
  // give 988, and two more pieces end the text at 1,014.
  for (size_t i = 0; chars < 1000; ++i) {
    const std::string& p = pieces[i % 9];
    text += p;
    if (p[0] != '\x01') chars += static_cast<int>(p.size() > 0 ? (p[0] & 0x80 ? p.size() / 3 : p.size()) : 0);
  }
  TextObject t;
  t.sourceText = text;
  int w = 0, h = 0;
  // One untimed pass keeps first-use work out of the timings.
  t.Measure(w, h);
  for (auto _ : state) {
    t.Measure(w, h);
    benchmark::DoNotOptimize(w);
  }
  state.counters["chars"] = chars;
}
BENCHMARK(BM_Measure1000)->Unit(benchmark::kMicrosecond);

}  // namespace
