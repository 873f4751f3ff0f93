#include "runtime/run_game.h"

int main(int argc, char** argv) {
  InstallGameSystems();
  return RunGame(argc, argv);
}
