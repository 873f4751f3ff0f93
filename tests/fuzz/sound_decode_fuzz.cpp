#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/kit_midi.h"
#include "platform/sound/kit_sound.h"

// Any bytes as a sound file, decoded whole and streamed, then played looping for a short render; and
// the same bytes as a MIDI song.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KitSoundSetOffline(true);
  std::vector<float> out(2 * 4096);
  for (int mode : {0, 2}) {
    DxSoundSetCreateMode(mode);
    int h = DxSoundLoad(data, static_cast<int>(size), 3, -1);
    if (h > 0) {
      DxSoundSetLoopPointSamples(100, h);
      DxSoundSetLoopStartSamples(50, h);
      DxSoundPlay(h, 3, 1);
      KitSoundRender(out.data(), 4096);
      DxSoundGetLengthMillis(h);
      DxSoundSetPositionMillis(10, h);
      KitSoundRender(out.data(), 1024);
      DxSoundDelete(h);
    }
  }
  if (GGS4AddListFromMemory(data, static_cast<int>(size), 1, 1) == 0) {
    int32_t info[9];
    GGS4GetSmfInformation(info, sizeof(info), 1);
    GGS4DeleteListItem(1);
  }
  return 0;
}
