#pragma once

#include <string>
#include <vector>

class Game_Character;

// Draws one character each frame: its graphic (direction rows and pattern columns, one whole image,
// or a chip of the tileset), its shadow and up to five layered graphics over it, placed from the
// character's screen position with the map's zoom and shake, with its opacity, blending, bush
// effect, colour tint and flash.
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
  // The shadow's cell for the same direction and pattern.
  int ChooseShadowCell() const;

  // One layered graphic drawn over the base one.
  struct Layer {
    int image = -1;  // image-cache entry, -1 none
    std::string name;
    int halfWidth = 0, height = 0, cellWidth = 0, cellHeight = 0;
  };

  Game_Character* character = nullptr;
  int image = -1;  // image-cache entry, -1 none
  int cell = 1;
  int shadowImage = -1;
  int shadowCell = 1;
  int tileGraphic = -1;
  std::string graphicName;
  int graphicKind = 0;
  int halfWidth = 0, height = 0;
  int shadowHalfWidth = 0, shadowHeight = 0;
  int hidden = 0;
  int cellWidth = 0, cellHeight = 0;
  int cellsPerRow = 6;
  int shadowCellsPerRow = 6;
  int screenX = 0, drawY = 0, baseY = 0, priority = 0, opacity = 255, blendKind = 0;
  std::vector<Layer> layers;
  bool loaded = false;

 private:
  void LoadShadow(bool force);
  void LoadLayers(bool force);
  int kindSeen_ = 0;         // the character's graphic kind at the last load
  int cacheGeneration_ = -1;  // the image cache's generation when the entries above were taken
};
