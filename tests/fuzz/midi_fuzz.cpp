#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/kit_midi.h"
#include "platform/sound/kit_sound.h"

// Any bytes as a MIDI song: loaded, played from a start position for a few device buffers of offline
// rendering, paused and resumed, then stopped. A song must never keep a render from ending.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    KitSoundSetOffline(true);
    KitMidiLoadSoundFont();
    return KitMidiWaitReady();
  }();
  (void)ready;
  if (GGS4AddListFromMemory(data, static_cast<int>(size), 1, 1) != 0) return 0;
  int32_t info[9];
  GGS4GetSmfInformation(info, sizeof(info), 1);
  std::vector<float> out(2 * 1024);
  GGS4Play(1, 1, static_cast<int>(size % 5) * 100, 0, static_cast<int>(size % 7) - 3);
  for (int i = 0; i < 4; ++i) {
    KitSoundRender(out.data(), 1024);
    if (i == 1) GGS4Pause();
    if (i == 2) GGS4Restart();
  }
  int32_t status[5];
  GGS4GetPlayerStatus(status, sizeof(status));
  GGS4Stop();
  GGS4DeleteListItem(1);
  KitSoundRender(out.data(), 64);
  return 0;
}
