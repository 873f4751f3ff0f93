#include "events/event_system.h"
#include "media/game_sound.h"
#include "media/media_install.h"
#include "media/text_game_link.h"
#include "runtime/run_game.h"

int main(int argc, char** argv) {
  EventSystemInstall();
  MediaInstall();
  SoundInstall();
  TextSystemInstall();
  return RunGame(argc, argv);
}
