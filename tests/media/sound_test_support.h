#pragma once

// A fixture for the sound manager's tests: a temporary data folder holding sounds made in code, the
// system database's sound types, offline mixing and error reports recorded instead of shown.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "media/sound/game_sound.h"
#include "platform/sound/kit_sound.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace sound_test {

using Report = std::array<std::string, 3>;
inline std::vector<Report> reports;
inline void Sink(const std::string& a, const std::string& b, const std::string& c) { reports.push_back({a, b, c}); }

constexpr int kUsable = 5;

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    eventErrorSink = &Sink;
    KitSoundSetOffline(true);
    DxSoundDeleteAll();
    uiLanguage = 0;
    frameStep = 1;
    soundMode = 3;
    dataVersion = 350;
    midiEnabled = 1;
    saved = {dataPath, dataFolder};
    dataPath = dataFolder = dir.path().string() + "/";
    systemDatabase = Game_Database();
    systemDatabase.kind = 2;
    systemDatabase.ResizeTypeCount(24);
    pyrel_test::SetUpSoundTypes(kUsable);
    gameSystem = Game_System();
    runtimeState = RuntimeState();
    runtimeState.gameState = 1;
    InitSoundSlots();
    fileSoundHandles[0].clear();
    fileSoundHandles[1].clear();
    gameSound = Game_Sound();
    gameSound.ResizeTables();
  }
  void TearDown() override {
    DxSoundDeleteAll();
    gameSound = Game_Sound();
    eventErrorSink = nullptr;
    dataPath = saved[0];
    dataFolder = saved[1];
  }
  // Writes a sound file below the data folder.
  void WriteSound(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir.Write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  // A one-second tone as a file below the data folder.
  void WriteTone(const std::string& name, const std::string& format = "wav", int rate = 44100,
                 const std::string& comment = std::string(), int frames = -1) {
    WriteSound(name, pyrel_test::EncodeSound(format, pyrel_test::SineTone(440.0, rate, frames < 0 ? rate : frames), rate,
                                             2, comment));
  }
  int Handle(int kind, int row) {
    auto it = gameSound.soundHandles[kind].find(row);
    return it == gameSound.soundHandles[kind].end() ? 0 : it->second;
  }
  void Updates(int n) {
    for (int i = 0; i < n; ++i) gameSound.Update();
  }

  pyrel_test::TempDir dir;
  std::array<std::string, 2> saved;
};

}  // namespace sound_test
