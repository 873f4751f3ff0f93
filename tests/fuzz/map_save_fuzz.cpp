#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/save_stream.h"
#include "data_fuzz_hooks.h"
#include "events/interpreter/event_text.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"

// The map's save readers: bit 0 of the first byte picks the map part (read detached) or one character
// block, bit 4 the player's block with its followers and footsteps instead of either, bits 1 and 2 the
// save version (141, 137, 111, 104), bit 3 a code-page save.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  static const int16_t kVersions[4] = {141, 137, 111, 104};
  saveStream.BeginRead(std::vector<uint8_t>(data + 1, data + size), kVersions[(mode >> 1) & 3], (mode & 8) == 0);
  eventErrorSink = [](const std::string&, const std::string&, const std::string&) {};
  try {
    if (mode & 0x10) {
      Game_Player player;
      if (player.ReadSave()) {
        // Whatever was read, the party is the player and five followers.
        if (player.followers.size() != 5) __builtin_trap();
      }
    } else if (mode & 1) {
      Game_Character c;
      c.ReadSave(false);
    } else {
      Game_Map map;
      if (map.ReadSave(false)) {
        // What was read must answer its queries without reading outside its layers.
        for (int y = -1; y < 4; ++y)
          for (int x = -1; x < 4; ++x) {
            map.IsPassable(x, y, 2, 1, false);
            map.IsCellWalkable(x, y);
            map.GetTileTag(x, y);
          }
      }
    }
  } catch (const FuzzProgramExit&) {
  }
  saveStream.Release();
  return 0;
}
