#include "events/event_system.h"
#include "media/media_install.h"
#include "runtime/run_game.h"

int main(int argc, char** argv) {
  EventSystemInstall();
  MediaInstall();
  return RunGame(argc, argv);
}
