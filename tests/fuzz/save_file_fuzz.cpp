// Reads arbitrary bytes as a save file: the whole check and every part reader run, and the input must
// be accepted or refused without a crash, without reading past the data, and without any change to
// the running game.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "data/save_stream.h"
#include "datawriter/data_writer.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "events/saves/save_file.h"
#include "data_fuzz_hooks.h"

namespace {

void Quiet(const std::string&, const std::string&, const std::string&) {}

// A data folder holding the variable database's ".project", which the save reader reads again.
void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pyrel-save-fuzz";
  Game_Database variable;
  variable.ResizeTypeCount(2);
  const DatabaseFiles files = DatabaseWrite(variable, {});
  WriterSaveFile((folder / "BasicData/CDataBase.project").string(), files.project);
  dataFolder = folder.string() + "/";
  gameBasicInfo.texts.assign(13, std::string());
  gameBasicInfo.texts[0] = "Fuzz";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  eventErrorSink = &Quiet;
  SetUpGame();
  gameSystem.playTime = 4242;
  GameStateSet set;
  try {
    SaveFileDecode(std::vector<uint8_t>(data, data + size), set);
  } catch (const FuzzProgramExit&) {
  }
  if (gameSystem.playTime != 4242 || saveStream.size != 0) std::abort();
  return 0;
}
