#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The game's basic settings from "BasicData/Game.dat". Reading replaces only the entries the file
// stores; the others keep their defaults or an earlier read's values.
class Game_BasicInfo {
 public:
  std::vector<uint8_t> settingBytes;  // at least 35
  std::vector<std::string> texts;     // at least 13, UTF-8
  std::vector<int16_t> settingWords;  // at least 22
  int utf8 = -1;                      // -1 before a read, then 1 for UTF-8 strings, else 0

  Game_BasicInfo();

  // Reads the file at path through the kit. report shows the message boxes of a missing or malformed
  // file and of a newer required runtime. True on success.
  bool Load(const std::string& path, bool report);
  // The same from bytes already in memory; path names the file in messages.
  bool LoadBytes(std::vector<uint8_t> bytes, const std::string& path, bool report);

  int IsUtf8() const { return utf8; }
  int GetSettingByte(int k) const;  // 0 outside the list
  int GetSettingWord(int k) const;  // 0 outside the list
  std::string GetText(int k) const;  // "" outside the list
  int GetDataVersion() const { return GetSettingWord(15); }
  // The tile size the screen uses: byte 0 when it is 16, 32, 40 or 48, else 32.
  int GetTileSize() const;
  // Game frames per drawn frame: 60 / frame rate, at least 1.
  int GetFrameStep() const;
  int GetRequiredRuntimeVersion() const { return GetSettingWord(18); }

 private:
  bool Parse(const std::string& path, bool report);
};

extern Game_BasicInfo gameBasicInfo;

// The editor version that saved the data, in hundredths (231 is 2.31): word 15 of Game.dat after the
// clamps. Behaviour switches everywhere compare with it; Load keeps it in step.
extern int dataVersion;

// Derived screen values from the settings of gameBasicInfo: the effective tile size (16, 32, 40 or 48,
// else 32) and the frame step (60 / frame rate, at least 1).
int BasicInfoTileSize();
int BasicInfoFrameStep();
