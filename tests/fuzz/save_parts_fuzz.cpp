#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/event_command.h"
#include "data/game_database.h"
#include "data/save_stream.h"
#include "data_fuzz_hooks.h"
#include "events/interpreter/event_text.h"
#include "media/pictures/game_picture_list.h"

// Save-data readers: the first byte picks a move route, the variable database's part (with an empty
// ".project") or the picture list (without images), and the save's encoding and version.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  saveStream.BeginRead(std::vector<uint8_t>(data + 1, data + size), (mode & 2) ? 124 : 141, (mode & 4) != 0);
  eventErrorSink = [](const std::string&, const std::string&, const std::string&) {};
  try {
    if (mode & 8) {
      Game_PictureList list;
      list.Load(false);
    } else if (mode & 1) {
      Game_Database db;
      const std::vector<uint8_t> project{0, 0, 0, 0};
      db.DatabaseLoadVariableWithProject(&project);
    } else {
      MoveRoute route;
      route.Read(true);
    }
  } catch (const FuzzProgramExit&) {
  }
  saveStream.Release();
  return 0;
}
