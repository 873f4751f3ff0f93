// Text drawing. Until the compositor is in, the draw calls check their arguments and draw nothing.

#include "platform/font_text.h"
#include "platform/kit_font.h"

using namespace kit::font;

int DxTextDrawWithFont(int, int, const char* text, uint32_t, int handle, uint32_t, int vertical) {
  return text && HandleSpec(handle) && vertical == 0 ? 0 : -1;
}

int DxTextDraw(int, int, const char* text, uint32_t, uint32_t) { return text ? 0 : -1; }

int DxTextDrawScaledF(float, float, double, double, const char* text, uint32_t, int handle, uint32_t,
                      int vertical) {
  return text && HandleSpec(handle) && vertical == 0 ? 0 : -1;
}

int DxTextDrawRotatedF(float, float, double, double, double, double, double, uint32_t, int handle, uint32_t,
                       int vertical, const char* text) {
  return text && HandleSpec(handle) && vertical == 0 ? 0 : -1;
}
