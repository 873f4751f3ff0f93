#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One tileset: the base-chip image and 31 autotile images, and a tag byte and a flag word per flag
// index (autotile n at n - 1, base chip c at c + 32).
struct TilesetRecord {
  std::string name;
  std::vector<std::string> imageNames = std::vector<std::string>(32);
  std::vector<uint8_t> tags = DefaultTags();
  std::vector<int32_t> flags = std::vector<int32_t>(32, 0);

  // One stored record from dataReader at tilesetFormatLevel; throws -1 on malformed data.
  void Read();

  static std::vector<uint8_t> DefaultTags();
};

// Level (1 to 4) of the last TileSetData.dat read.
extern int tilesetFormatLevel;

// Reads dataPath + "BasicData/TileSetData.dat" into list.
bool TilesetLoad(std::vector<TilesetRecord>& list);
bool TilesetLoadBytes(std::vector<TilesetRecord>& list, std::vector<uint8_t> bytes, const std::string& path);
void TilesetListInit(std::vector<TilesetRecord>& list);
int TilesetListCount(const std::vector<TilesetRecord>& list);
// The flag index of a chip number of the tile commands; a number outside the ranges reports and gives 0.
int ChipNumberConvert(int chipNumber);
