#include "events/event_system.h"
#include "media/game_sound.h"
#include "map/map_install.h"
#include "media/media_install.h"
#include "media/screen_effects.h"
#include "media/text_game_link.h"
#include "media/transition.h"
#include "runtime/run_game.h"

int main(int argc, char** argv) {
  EventSystemInstall();
  MediaInstall();
  SoundInstall();
  ScreenEffectsInstall();
  TransitionInstall();
  TextSystemInstall();
  MapInstall();
  return RunGame(argc, argv);
}
