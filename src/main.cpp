#include "platform/system/kit_process.h"
#include "runtime/run_game.h"

int main(int argc, char** argv) {
  InstallGameSystems();
  // The process ends as soon as the game's files are written; what it holds goes back to the system.
  programEndHook = KitProcessEnd;
  KitProcessEnd(RunGame(argc, argv));
}
