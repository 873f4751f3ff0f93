#include "events/event_system.h"
#include "runtime/run_game.h"

int main(int argc, char** argv) {
  EventSystemInstall();
  return RunGame(argc, argv);
}
