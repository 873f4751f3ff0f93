#pragma once

// Runs the demo game in test play in-process, over the main loop, with the handler of the function
// keys replaced by the test's frame end (which calls the real handler itself). The clock is manual,
// the devices are what the test scripts; the window closes when the test asks for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/frame_hooks.h"
#include "core/game_random.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "datawriter/demo_game.h"
#include "events/interpreter/event_system.h"
#include "map/map_install.h"
#include "media/sound/game_sound.h"
#include "media/media_install.h"
#include "media/screen/screen_effects.h"
#include "media/text_game_link.h"
#include "media/screen/transition.h"
#include "platform/base/kit_clock.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "runtime/run_game.h"
#include "support/game_run_reset.h"
#include "support/temp_dir.h"

namespace demo_play {

// prepare may change the written game before it runs; the number of files named ScreenShot_* in the
// game folder at the end is returned.
inline int Run(void (*frameEnd)(), const std::function<void(const std::filesystem::path&)>& prepare = {}) {
  pyrel_test::TempDir dir;
  std::string error;
  EXPECT_TRUE(DemoGameWrite(dir.path().string(), &error)) << error;
  if (prepare) prepare(dir.path());
  const std::string savedFolder = KitCurrentFolderGet();
  KitProcessFolderOverride(dir.path().string());
  KitTestClearMessageBoxes();
  KitTestClockUseManual(0, 20);
  // The generator is seeded from the real clock when the process starts; the play starts from a
  // fixed state instead, so that the demo's walkers take the same ways on every run and a scripted
  // walk is never held up by one of them in some runs only.
  GameRandom(2, 20261213);
  dataFolder = "Data/";
  frameCalls.functionKeys = frameEnd;
  KitTestInputSetFrame(KitInputFrame());
  InstallGameSystems();  // as the program does before it runs the game
  const char* argv[] = {"pyrel", "Test_Of_Main"};
  EXPECT_EQ(RunGame(2, const_cast<char**>(argv)), 0);
  KitTestInputStop();
  KitTestClockUseReal();
  KitProcessFolderOverride("");
  KitCurrentFolderSet(savedFolder);
  EXPECT_TRUE(KitTestGetMessageBoxes().empty()) << KitTestGetMessageBoxes()[0].text;
  int screenshots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    screenshots += entry.path().filename().string().rfind("ScreenShot_", 0) == 0 ? 1 : 0;
  testPlay = 0;
  pyrel_test::ResetAfterGameRun();
  return screenshots;
}

}  // namespace demo_play
