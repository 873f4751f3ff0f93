// Random bytes through the text renderer in layout and draw passes: escapes with any length and op,
// truncated arguments, ruby and image texts with and without separators, sub-tags. The first byte
// chooses the data version, the screen scale and the text-drawing mode; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error_report.h"
#include "core/globals.h"
#include "platform/graphics/kit_graphics.h"
#include "text/font_cache.h"
#include "text/text_link.h"
#include "text/text_object.h"

namespace {

class FuzzLink final : public TextGameLink {
 public:
  int version = 300;
  int DataVersion() override { return version; }
  int DefaultFontSize() override { return 20; }
  int RubyFontSize() override { return 1000000; }  // clamped like every size
  int TextColorCount() override { return 3; }
  int TextColorComponent(int row, int item) override { return row * 80 + item * 20 - 30; }
  int CachedImage(const std::string& name) override { return name.size() % 3 == 0 ? image : -1; }
  int image = -1;
};

void Quiet(const std::string&, const std::string&, const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2048) return 0;
  static FuzzLink link;
  static const bool ready = [] {
    InstallTextGameLink(&link);
    eventErrorSink = &Quiet;
    SelectDefaultFont();
    link.image = DxImageMake(24, 16);
    fontCache.iconHandles = {0, link.image, -5};
    fontCache.iconWidths.assign(10000, 0);
    fontCache.iconHeights.assign(10000, 0);
    fontCache.iconWidths[1] = 24;
    fontCache.iconHeights[1] = 16;
    return true;
  }();
  (void)ready;
  const uint8_t flags = data[0];
  link.version = (flags & 3) == 0 ? 202 : (flags & 3) == 1 ? 220 : 300;
  screenScale = (flags & 4) ? 2 : 1;
  screenWidth = 640, screenHeight = 480, frameStep = 1 + ((flags >> 3) & 1);
  fontCache.textScalePercent = (flags & 16) ? 200 : 100;
  TextObject t;
  t.choiceRows = (flags & 32) != 0;
  t.sourceText.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  int w = 0, h = 0;
  t.Measure(w, h);
  DxScreenSetDrawTarget(-2);
  for (int frame = 0; frame < 3; ++frame) {
    t.AdvanceTyping();
    t.typedPosition += 40;
    t.stoppedAtKey = false;
    t.waitCounter = 0;
    t.Render(true, (flags & 64) ? 0.5 : 0.0, (flags & 128) ? 1.5 : 1.0, 1.0);
  }
  if (t.readIndex < 0 || static_cast<size_t>(t.readIndex) > t.text.size() + 8) __builtin_trap();
  return 0;
}
