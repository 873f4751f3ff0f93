// The demo played headless with scripted keys: the hero walks east through the door, the rule image
// wipes to the second map, and the first frame after the wipe is compared with a golden: the looping
// map drawn around the hero, who stands near its west edge, so that its east side shows beyond it.
// One step west then takes him through that map's door back to the first.
#include <gtest/gtest.h>

#include <vector>

#include "core/runtime_state.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "runtime/function_keys/demo_play.h"
#include "support/golden.h"

namespace {

constexpr int kLastFrame = 700;  // the play ends here at the latest
// The part of the frame compared (x, y, width, height): the hero, the seam of the looping map (the
// stone column of its edge with the map's east side to its west) and the water that wrapped round;
// the pictures of the demo's other corners lie mostly outside it.
constexpr int kCrop[4] = {0, 208, 352, 96};

struct Play {
  int frame = 0;
  int arrival = -1;     // the frame the second map was first seen
  int wipeEnded = -1;   // the first frame after that without a running transition
  bool compared = false;
  int mapOnCapture = -1;
  int playerX = 0, playerY = 0;
  int back = -1;  // the frame the first map was seen again
  int backX = 0, backY = 0;
};
Play* play = nullptr;

// The hero walks east along the sand path to the door.
KitInputFrame DevicesAt(int frame) {
  KitInputFrame f;
  if (frame >= 190) f.keys.push_back(0xCD);
  return f;
}

void FrameEnd() {
  Play& p = *play;
  ++p.frame;
  if (p.arrival < 0 && gameMap.mapId == 1) p.arrival = p.frame;
  if (p.arrival >= 0 && p.wipeEnded < 0 && !runtimeState.transitionRunning && p.frame > p.arrival) p.wipeEnded = p.frame;
  // Two frames after the wipe: the frame presented now was drawn without it.
  if (p.wipeEnded >= 0 && p.frame == p.wipeEnded + 2 && !p.compared) {
    p.compared = true;
    p.mapOnCapture = gameMap.mapId;
    p.playerX = gamePlayer.x;
    p.playerY = gamePlayer.y;
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (KitTestGetPresentedFrame(&px, &w, &h) && w >= kCrop[0] + kCrop[2] && h >= kCrop[1] + kCrop[3]) {
      std::vector<uint32_t> part(static_cast<size_t>(kCrop[2]) * kCrop[3]);
      for (int y = 0; y < kCrop[3]; ++y)
        for (int x = 0; x < kCrop[2]; ++x)
          part[static_cast<size_t>(y) * kCrop[2] + x] = px[static_cast<size_t>(y + kCrop[1]) * w + x + kCrop[0]];
      const int image = KitImageCreateFromPixels(kCrop[2], kCrop[3], part.data());
      pyrel_test::ExpectGolden(image, "map/golden/demo_second_map");
      DxHandleDelete(image);
    }
  }
  // Then one step west onto the second map's door leads back.
  if (p.compared && p.back < 0 && gameMap.mapId == 0) {
    p.back = p.frame;
    p.backX = gamePlayer.x;
    p.backY = gamePlayer.y;
    KitTestRequestClose();
  }
  if (p.frame >= kLastFrame) KitTestRequestClose();
  // Through the door the keys are let go, so that the hero stands where he arrived, until the
  // frame is compared.
  KitInputFrame keys;
  if (p.arrival < 0) {
    keys = DevicesAt(p.frame);
  } else if (p.compared) {
    keys.keys = {0xCB};
  }
  KitTestInputSetFrame(keys);
}

TEST(DemoTransfer, TheDoorLeadsToTheLoopingMapAndBack) {
  Play p;
  play = &p;
  demo_play::Run(&FrameEnd);
  play = nullptr;
  ASSERT_GE(p.arrival, 0) << "the hero never reached the second map";
  EXPECT_TRUE(p.compared);
  EXPECT_EQ(p.mapOnCapture, 1);
  EXPECT_EQ(p.playerX, 2 * 3) << "the door's target, in half tiles";
  EXPECT_EQ(p.playerY, 2 * 7);
  ASSERT_GE(p.back, 0) << "the door of the second map never led back";
  EXPECT_EQ(p.backX, 2 * 14);
  EXPECT_EQ(p.backY, 2 * 7);
}

}  // namespace
