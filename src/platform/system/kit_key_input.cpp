/*
 * Draws a text-entry field from left to right with a moving pen: the text before the cursor, then
 * the cursor bar or the composition, then the rest of the text. The colours sit in one table
 * shared by the setter, the getter and the drawing, so a change shows at the next draw. Text and
 * cursor positions are not kept here; the caller passes them on each call.
 */
#include "platform/system/kit_key_input.h"

#include <SDL.h>

#include <algorithm>

#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_system_internal.h"

namespace {

// Indexed by KitKeyInputColor, so the order must follow that enum; the table below starts with the
// same values.
constexpr int kDefaults[kKeyInputColorCount] = {0xFFFFFF, 0xFFFFFF, 0x202060, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x404080};
int colors[kKeyInputColorCount] = {0xFFFFFF, 0xFFFFFF, 0x202060, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                   0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x404080};

int Width(const std::string& text, size_t bytes) {
  return bytes == 0 ? 0 : DxTextGetWidth(text.c_str(), static_cast<int>(std::min(bytes, text.size())));
}

}  // namespace

int DxKeyInputSetColors(const int* list, int count) {
  if (!list) return -1;
  // Roles past count keep their colour and entries past the last role are ignored. The mask drops
  // bits above the 24 of RRGGBB: 0x1FF8040 is stored as 0xFF8040.
  for (int i = 0; i < count && i < kKeyInputColorCount; ++i) colors[i] = list[i] < 0 ? kDefaults[i] : list[i] & 0xFFFFFF;
  return 0;
}

int KitKeyInputColorGet(int role) { return role >= 0 && role < kKeyInputColorCount ? colors[role] : -1; }

int DxKeyInputDraw(int x, int y, const std::string& text, int cursorByte, const std::string& composition,
                   int compositionCursorByte, bool candidates) {
  const int size = KitFontGetDefaultSize();
  // A byte offset, clamped so that substr cannot throw: for "abc", -1 gives 0 and 9 gives 3.
  const size_t cursor = static_cast<size_t>(std::clamp(cursorByte, 0, static_cast<int>(text.size())));
  const std::string before = text.substr(0, cursor), after = text.substr(cursor);
  const uint32_t textColor = static_cast<uint32_t>(colors[kKeyInputNormalText]);
  const uint32_t edge = static_cast<uint32_t>(colors[kKeyInputNormalEdge]);
  int penX = x;
  if (!before.empty()) DxTextDraw(penX, y, before.c_str(), textColor, edge);
  penX += Width(before, before.size());
  if (composition.empty()) {
    DxDrawBox(penX, y, penX + 2, y + size, static_cast<uint32_t>(colors[kKeyInputNormalCursor]), 1);
  } else {
    const int width = Width(composition, composition.size());
    DxDrawBox(penX, y, penX + width, y + size, static_cast<uint32_t>(colors[kKeyInputImeTextBack]), 1);
    DxTextDraw(penX, y, composition.c_str(), static_cast<uint32_t>(colors[kKeyInputImeSelectedText]),
               static_cast<uint32_t>(colors[kKeyInputImeSelectedEdge]));
    DxDrawBox(penX, y + size, penX + width, y + size + 1, static_cast<uint32_t>(colors[kKeyInputImeUnderline]), 1);
    const int at = penX + Width(composition, static_cast<size_t>(std::clamp(compositionCursorByte, 0,
                                                                            static_cast<int>(composition.size()))));
    DxDrawBox(at, y, at + 1, y + size, static_cast<uint32_t>(colors[kKeyInputImeCursor]), 1);
    penX += width;
  }
  // Without a composition the text starts 2 pixels further right, clear of the cursor bar.
  if (!after.empty()) DxTextDraw(penX + (composition.empty() ? 2 : 0), y, after.c_str(), textColor, edge);
  if (candidates && !kit::internal::Headless()) {
    int left = 0, top = 0, right = 0, bottom = 0;
    kit::internal::ScreenToWindow(x, y, &left, &top);
    kit::internal::ScreenToWindow(penX, y + size + 2, &right, &bottom);
    // Scaling down can round both corners to the same window pixel, so each side is kept at 1 or
    // more.
    SDL_Rect rect{left, top, std::max(1, right - left), std::max(1, bottom - top)};
    SDL_SetTextInputRect(&rect);
  }
  return 0;
}
