#pragma once

#include <string>

class Game_Character;

// Draws one character each frame: its graphic (direction rows and pattern columns, one whole image,
// or a chip of the tileset), placed from the character's screen position with the map's zoom and
// shake, with its opacity and blending.
class CharacterSprite {
 public:
  explicit CharacterSprite(Game_Character& character);
  ~CharacterSprite();
  CharacterSprite(const CharacterSprite&) = delete;
  CharacterSprite& operator=(const CharacterSprite&) = delete;

  void LoadGraphic();
  void Draw();
  // 0: cells per row (1 for a tile), 1: rows (1 for a tile), 2: the cell shown.
  int GetCellInfo(int kind) const;
  // The cell the character's direction, pattern and graphic kind choose (cells from 1).
  int ChooseCell() const;

  Game_Character* character = nullptr;
  int image = -1;  // image-cache entry, -1 none
  int cell = 1;
  int tileGraphic = -1;
  std::string graphicName;
  int graphicKind = 0;
  int halfWidth = 0, height = 0;
  int hidden = 0;
  int cellWidth = 0, cellHeight = 0;
  int cellsPerRow = 6;
  int screenX = 0, drawY = 0, baseY = 0, priority = 0, opacity = 255;
  bool loaded = false;
};
