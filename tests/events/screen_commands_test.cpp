// Command 151, ScreenColor: percents from the option word's bytes or from value arguments, tone or
// flash by bit 24.
#include <gtest/gtest.h>

#include "event_world.h"

namespace {

using world::V;

void Run151(std::vector<int> args) {
  world::Reset();
  world::Program p;
  args.insert(args.begin(), 151);
  p.Op(args);
  world::RunAsCommon(p);
}

TEST(ScreenColor, TonesAndFlashes) {
  Run151({0 | 100 << 8 | 200 << 16, 0});  // bytes: R 0 %, G 100 %, B 200 %, tone, 0 frames
  EXPECT_EQ(gameSystem.toneTarget[0], -255);
  EXPECT_EQ(gameSystem.toneTarget[1], 0);
  EXPECT_EQ(gameSystem.toneTarget[2], 255);
  EXPECT_EQ(gameSystem.toneTotal, 1);

  world::Reset();
  gameVariables.SetNumber(V + 1, 13000);  // a percent from a variable: held, not wrapped to black
  gameVariables.SetNumber(V + 2, 30);
  world::Program p;
  p.Op({151, 0, V + 2, V + 1, 100, 50});
  world::RunAsCommon(p);
  EXPECT_EQ(gameSystem.toneTarget[0], 32767);
  EXPECT_EQ(gameSystem.toneTarget[1], 0);
  EXPECT_EQ(gameSystem.toneTarget[2], -127);
  EXPECT_EQ(gameSystem.toneTotal, 31);

  Run151({1 << 24 | 100 | 100 << 8 | 100 << 16, 20});  // a white flash of 20 frames
  EXPECT_EQ(gameSystem.screenFlashColor[0], 255);
  EXPECT_EQ(gameSystem.screenFlashTotal, 21);
  EXPECT_EQ(gameSystem.toneTotal, 0) << "the tone is untouched";
}

}  // namespace
