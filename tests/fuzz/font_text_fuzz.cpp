// Measures and draws arbitrary bytes as text with arbitrary font settings: malformed UTF-8, control
// bytes and extreme positions and scales must measure and draw without a crash or a read past the text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "driver/fuzz_setup.h"
#include "platform/fonts/font_lookup.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    // The fixture fonts of the font tests, found from this file's place in the tree. Their
    // configuration lives for the whole run: loaded as the system's is (fuzz_setup.h).
    auto dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "platform/fonts/fixtures/installed";
    pyrel_fuzz::WithoutLeakCheck([&] { kit::font::LookupUseFontDirs({dir.string()}); });
    kit::BackScreenResize(64, 48);
    DxScreenSetDrawTarget(-2);
    return true;
  }();
  (void)ready;
  if (size < 4) return 0;
  static const int kTypes[] = {0, 1, 34, 35};
  static const char* kNames[] = {"MS Gothic", "Arial", "No Such Family", ""};
  int type = kTypes[data[0] & 3];
  const char* name = kNames[(data[0] >> 2) & 3];
  int sizePx = 1 + data[1] % 80;
  int edge = data[2] % 10;
  int thickness = 1 + data[3] % 10;
  std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  int font = DxFontCreate(name, sizePx, thickness, type, 7, edge, 0, -1);
  if (font <= 0) return 0;
  for (size_t i = 0; i < text.size();) {
    int n = DxCharGetBytes(65001, text.c_str() + i);
    if (n < 1 || n > 4) __builtin_trap();
    i += static_cast<size_t>(n);
  }
  DxTextGetWidthWithFont(text.data(), static_cast<int>(text.size()), font, 0);
  DxTextGetWidthWithFont(text.c_str(), -1, font, 0);
  int x = static_cast<int8_t>(data[1]) * 2, y = static_cast<int8_t>(data[2]);
  DxDrawSetBlendMode(data[3] & 1, data[0]);
  DxTextDrawWithFont(x, y, text.c_str(), 0xFFFFFF, font, 0x000000, 0);
  double scale = (data[3] % 17) / 4.0 - 1.0;
  DxTextDrawScaledF(static_cast<float>(x), static_cast<float>(y), scale, 1.5, text.c_str(), 0xFF0000, font, 0, 0);
  DxTextDrawRotatedF(static_cast<float>(x), static_cast<float>(y), 1.0, scale, data[1], data[2], data[0] * 0.1,
                     0x00FF00, font, 0x0000FF, 0, text.c_str());
  DxTextDraw(y, x, text.c_str(), 0xFFFFFF, 0);
  DxFontDelete(font);
  return 0;
}
