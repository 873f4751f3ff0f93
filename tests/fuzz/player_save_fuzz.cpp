#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/save_stream.h"
#include "data_fuzz_hooks.h"
#include "map/game_player.h"

// The player's save block (the player, its followers and their footsteps) read from any bytes: the
// first byte picks the save version around the shift lists (137 or 141) and the encoding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  saveStream.BeginRead(std::vector<uint8_t>(data + 1, data + size), (mode & 2) ? 137 : 141, (mode & 4) != 0);
  try {
    Game_Player player;
    player.ReadSave();
  } catch (const FuzzProgramExit&) {
  }
  saveStream.Release();
  return 0;
}
