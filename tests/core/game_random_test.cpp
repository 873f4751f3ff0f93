/*
 * Drives the generator through its mode argument: 2 stores the second argument as the state, 0
 * steps the state and returns it, and 1 returns it unchanged. The state outlives the call and is
 * shared by the tests, so each test seeds before it draws.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/game_random.h"

namespace {

TEST(GameRandom, SequenceFromSeedOne) {
  GameRandom(2, 1);
  // The minimal-standard sequence; 2,007,237,709 is above 2,000,000,000 and is stepped over.
  const std::vector<int> expected = {16807,      282475249, 1622650073, 984943658, 1144108930,
                                     470211272,  101027544, 1457850878, 1458777923, 823564440,
                                     1115438165, 1784484492};
  for (int v : expected) EXPECT_EQ(GameRandom(0), v);
  EXPECT_EQ(GameRandom(1), 1784484492) << "other modes read the state";
}

TEST(GameRandom, SetSeedAndZero) {
  EXPECT_EQ(GameRandom(2, 777), 777);
  EXPECT_EQ(GameRandom(1), 777);
  // The replacement comes from the clock, so the test can only require it to be nonzero and to
  // match the stored state.
  const int replaced = GameRandom(2, 0);
  EXPECT_NE(replaced, 0) << "a state of 0 is replaced by the tick count";
  EXPECT_EQ(GameRandom(1), replaced);
}

TEST(GameRandom, PeekReadsTheStateWithoutStepping) {
  GameRandom(2, 777);
  EXPECT_EQ(GameRandomPeek(), 777);
  EXPECT_EQ(GameRandomPeek(), 777) << "a peek does not step";
  const int next = GameRandom(0);
  EXPECT_EQ(GameRandomPeek(), next);
  EXPECT_EQ(GameRandom(1), next);
}

TEST(GameRandom, StaysInRange) {
  GameRandom(2, 123456789);
  for (int i = 0; i < 100000; ++i) {
    const int v = GameRandom(0);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 2000000000);
  }
  GameRandom(2, -5);  // any 32-bit state works
  const int v = GameRandom(0);
  EXPECT_GE(v, 1);
  EXPECT_LE(v, 2000000000);
}

}  // namespace
