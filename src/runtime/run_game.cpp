#include "runtime/run_game.h"

#include <cstdio>

#include "platform/kit_screen.h"
#include "platform/kit_system.h"
#include "runtime/globals.h"

// For now: open the window, keep it answering and show the back screen at about 60 frames a second
// until it is closed.
int RunGame(int /*argc*/, char** /*argv*/) {
  KitScreenSetMode(screenWidth, screenHeight, 32, 60);
  DxWindowSetTitle("Pyrel");
  KitWindowSetIcon();
  KitWindowSetResizable(true);
  KitSystemSetRunInBackground(true);
  if (KitSystemInit() != 0) {
    std::fprintf(stderr, "pyrel: the window could not be opened\n");
    return 1;
  }
  while (DxProcessMessages() == 0) {
    DxScreenPresent();
    DxTimeWait(16);
  }
  DxSystemEnd();
  return 0;
}
