#pragma once

// A small game folder for the save tests: the event world of event_world.h, the three database files
// written into "Data/BasicData/" (so a load into the game can reload them), the game's title, and a
// recorder of the reports the save code raises.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/replay.h"
#include "data/data_notice.h"
#include "event_world.h"
#include "platform/files/kit_file.h"
#include "events/saves/save_cache.h"
#include "events/saves/save_file.h"
#include "platform/files/kit_os.h"
#include "support/temp_dir.h"
#include "datawriter/data_writer.h"

namespace saves {

inline std::vector<world::Report> dataReports;

inline void RecordReport(bool, const std::string& a, const std::string& b, const std::string& c) {
  dataReports.push_back({a, b, c});
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::vector<unsigned char> bytes;
  if (!KitFileReadAll(path.string(), &bytes)) return {};
  return bytes;
}

// Names of the files of a folder (hidden ones included), sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::is_directory(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SaveGame : public ::testing::Test {
 protected:
  void SetUp() override {
    world::Reset();
    // The sets here hold the parts of this subsystem only; the other owners' parts need a real map,
    // player and pictures.
    for (int part : {kSavePartMap, kSavePartPlayer, kSavePartPictures}) {
      ownerHooks[part] = SavePartHooksOf(part);
      SavePartUnregister(part);
    }
    savedGameFolder = gameFolder;
    savedDataFolder = dataFolder;
    gameFolder = dir.path().string() + "/";
    dataFolder = gameFolder + "Data/";
    gameBasicInfo.texts.assign(13, std::string());
    gameBasicInfo.texts[0] = "Test Game";
    Game_Database variable;
    variable.kind = 1;
    variable.ResizeTypeCount(2);
    variable.types[0].itemCodes = {1000, 1001, 2000};
    variable.types[0].rows.assign(3, DbDataRow{{0, 0}, {""}});
    variable.types[1].itemCodes = {1000};
    variable.types[1].rows.assign(2, DbDataRow{{0}, {}});
    Game_Database user;
    user.kind = 0;
    user.ResizeTypeCount(1);
    WriteDatabase("SysDataBase", systemDatabase);
    WriteDatabase("DataBase", user);
    WriteDatabase("CDataBase", variable);
    DatabaseLoadAll(false);
    DatabaseBuildNameMaps();
    gameVariables = Game_Variables();
    gameVariables.Reset();
    saveCache = SaveCache();
    SaveDropStaged();
    dataReports.clear();
    dataErrorReportHook = &RecordReport;
    kitAtomicWriteFaultHook = nullptr;
    replayPlaying = replayEnded = 0;
  }

  void TearDown() override {
    for (int part : {kSavePartMap, kSavePartPlayer, kSavePartPictures})
      if (ownerHooks[part].create) SavePartRegister(part, ownerHooks[part]);
    dataErrorReportHook = nullptr;
    eventErrorSink = nullptr;
    kitAtomicWriteFaultHook = nullptr;
    saveDiskFreeHook = nullptr;
    saveCache = SaveCache();
    SaveDropStaged();
    gameFolder = savedGameFolder;
    dataFolder = savedDataFolder;
    replayPlaying = replayEnded = 0;
    runtimeState = RuntimeState();
    loadedThisFrame = 0;
  }

  void WriteDatabase(const std::string& name, const Game_Database& db) {
    const DatabaseFiles files = DatabaseWrite(db, {});
    dir.Write("Data/BasicData/" + name + ".dat", files.dat);
    dir.Write("Data/BasicData/" + name + ".project", files.project);
  }

  std::filesystem::path Path(const std::string& relative) const { return dir.path() / relative; }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Path(relative)); }

  // Every report so far, by its first lines.
  std::vector<std::string> FirstLines() const {
    std::vector<std::string> lines;
    for (const auto& r : dataReports) lines.push_back(r[0]);
    for (const auto& r : world::reports) lines.push_back(r[0]);
    return lines;
  }

  pyrel_test::TempDir dir;
  std::string savedGameFolder, savedDataFolder;
  SavePartHooks ownerHooks[6];
};

}  // namespace saves
