#include "events/event_system.h"
#include "media/media_install.h"
#include "media/text_game_link.h"
#include "runtime/run_game.h"

int main(int argc, char** argv) {
  EventSystemInstall();
  MediaInstall();
  TextSystemInstall();
  return RunGame(argc, argv);
}
