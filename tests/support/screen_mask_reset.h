#pragma once

// Leaves no mask behind: the game's screen mask emptied and the kit's mask screen and masks deleted.

#include "media/screen/screen_mask.h"
#include "platform/graphics/kit_graphics.h"

namespace pyrel_test {

inline void ResetScreenMasks() {
  screenMask.Clear();
  screenMask = Game_ScreenMask();
  DxMaskScreenEnable(0);
  DxMaskScreenDelete();
  DxMaskDeleteAll();
}

}  // namespace pyrel_test
