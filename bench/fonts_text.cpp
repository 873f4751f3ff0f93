// A 640x480 screen of typed Japanese message text (about 600 glyphs) drawn per frame, one character
// per call as the text renderer draws, with the installed fonts.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_screen.h"

namespace {

// Characters() cuts this text into single characters, and both screens cycle through them,
// starting again at the first when the text runs out.
const char* kText =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
    "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。";

// Splits kText by stepping over the byte length DxCharGetBytes gives for each character in code
// page 65001 (UTF-8), so 猫 becomes one string of three bytes. The walk ends at the terminating
// zero and relies on every length being positive.
std::vector<std::string> Characters() {
  std::vector<std::string> chars;
  for (const char* p = kText; *p;) {
    int n = DxCharGetBytes(65001, p);
    chars.emplace_back(p, static_cast<size_t>(n));
    p += n;
  }
  return chars;
}

// Fills the screen row by row. The tops run from 4 to 444 in steps of 22, which makes 21 rows; if
// every character is 22 wide, 28 fit between 4 and 636, giving 588 glyphs a frame.
void DrawScreen(benchmark::State& state, int type, int edge) {
  kit::BackScreenResize(640, 480);
  DxScreenSetDrawTarget(-2);
  DxDrawSetBlendMode(1, 255);
  const int size = 22;
  int font = DxFontCreate("MS Gothic", size, 5, type, 7, edge, 0, -1);
  std::vector<std::string> chars = Characters();
  int glyphs = 0;
  for (auto _ : state) {
    // Reset each frame, so the counter reports one frame's glyphs and not the sum over all
    // iterations.
    glyphs = 0;
    size_t next = 0;
    for (int y = 4; y + size <= 480; y += size) {
      int x = 4;
      while (true) {
        const std::string& c = chars[next];
        int w = DxTextGetWidthWithFont(c.c_str(), static_cast<int>(c.size()), font, 0);
        // Leaves before next advances, so the character that did not fit starts the following row.
        // This is the loop's only way out, and it needs widths above zero.
        if (x + w > 636) break;
        DxTextDrawWithFont(x, y, c.c_str(), 0xFFFFFF, font, 0x000000, 0);
        x += w;
        ++glyphs;
        next = (next + 1) % chars.size();
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["glyphs"] = glyphs;
  DxFontDeleteAll();
}

// The same screen as a string picture zoomed to 150 % (bilinear) or turned by 30 degrees: each character
// goes through an image of its own.
void DrawTransformedScreen(benchmark::State& state, bool turned) {
  kit::BackScreenResize(640, 480);
  DxScreenSetDrawTarget(-2);
  DxDrawSetBlendMode(1, 255);
  DxDrawSetFilterMode(1);
  const int size = 15;
  const double scale = 1.5;
  int font = DxFontCreate("MS Gothic", size, 5, 35, 7, 1, 0, -1);
  std::vector<std::string> chars = Characters();
  int glyphs = 0;
  for (auto _ : state) {
    glyphs = 0;
    size_t next = 0;
    for (int row = 0; row < 21; ++row) {
      // Adds up unscaled widths; the zoom is applied once, when dx is computed.
      double pen = 0;
      for (int col = 0; col < 28; ++col) {
        const std::string& c = chars[next];
        int w = DxTextGetWidthWithFont(c.c_str(), static_cast<int>(c.size()), font, 0);
        double dx = pen * scale, dy = row * size * scale;
        if (turned) {
          // 30 degrees in radians. The character's offset is turned about (100, 0) to match its
          // own rotation: row 1 at pen 0 has dy 22.5 and lands at about (88.75, 19.49).
          double a = 0.5235987755982988;
          DxTextDrawRotatedF(static_cast<float>(100 + std::cos(a) * dx - std::sin(a) * dy),
                             static_cast<float>(std::sin(a) * dx + std::cos(a) * dy), scale, scale, 0.0, 0.0, a,
                             0xFFFFFF, font, 0x000000, 0, c.c_str());
        } else {
          DxTextDrawScaledF(static_cast<float>(4 + dx), static_cast<float>(4 + dy), scale, scale, c.c_str(),
                            0xFFFFFF, font, 0x000000, 0);
        }
        pen += w;
        ++glyphs;
        next = (next + 1) % chars.size();
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["glyphs"] = glyphs;
  DxFontDeleteAll();
}

void BM_ZoomedStringPicture(benchmark::State& state) { DrawTransformedScreen(state, false); }
void BM_TurnedStringPicture(benchmark::State& state) { DrawTransformedScreen(state, true); }
BENCHMARK(BM_ZoomedStringPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnedStringPicture)->Unit(benchmark::kMillisecond);

// Type and edge match the font of the transformed screens, whose size 15 zoomed by 1.5 gives rows
// of 22.5 against 22 here.
void BM_TypedJapaneseScreen_AntialiasedWithEdge(benchmark::State& state) { DrawScreen(state, 35, 1); }
void BM_TypedJapaneseScreen_Antialiased(benchmark::State& state) { DrawScreen(state, 34, 0); }
void BM_TypedJapaneseScreen_Plain(benchmark::State& state) { DrawScreen(state, 0, 0); }

BENCHMARK(BM_TypedJapaneseScreen_AntialiasedWithEdge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedJapaneseScreen_Antialiased)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedJapaneseScreen_Plain)->Unit(benchmark::kMillisecond);

}  // namespace
