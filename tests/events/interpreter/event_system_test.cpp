/*
 * Drives the interpreter through titlePointCalls and frameCalls instead of calling it directly,
 * then checks how often an auto-start and a parallel common event ran over three frames.
 */
#include <gtest/gtest.h>

#include "events/event_world.h"
#include "events/interpreter/event_system.h"
#include "map/map_install.h"
#include "runtime/main_loop.h"
#include "core/replay.h"
#include "runtime/run_game.h"

using namespace world;

namespace {

TEST(EventSystem, TitlePointAndFrameRunTheGamesCommonEvents) {
  Reset();
  EventSystemInstall();
  MapInstall();
  Program autoStart;
  // The event ends by setting its own condition variable, so its condition no longer holds on
  // later frames and V0 stays at 1. The parallel event below has no such stop.
  autoStart.Set(V + 0, ADD, 1, PLUS, 0).Let(V + 99, 1).End();
  AddCommon(autoStart, 0x21);
  commonEventList.back().conditionVariable = V + 99;
  Program parallel;
  parallel.Set(V + 1, ADD, 1, PLUS, 0).End();
  AddCommon(parallel, 0x23);

  titlePointCalls.resetReplay();
  EXPECT_EQ(replayRecorder.entries.size(), 1u);
  titlePointCalls.resetGameObjects();
  titlePointCalls.preprocessCommonEvents();
  titlePointCalls.startMainRunner();
  EXPECT_GT(FastCodeCount(), 0);
  for (int frame = 0; frame < 3; ++frame) {
    frameCalls.mapUpdate();
    frameCalls.mainRunnerUpdate();
    frameCalls.parallelCommonEvents();
  }
  EXPECT_EQ(Var(0), 1) << "the auto-start common event ran once";
  EXPECT_EQ(Var(1), 3) << "the parallel common event ran every frame";
  EXPECT_FALSE(frameCalls.replayEnded());
  eventErrorSink = nullptr;
}

}  // namespace
