#include "map/character_sprite.h"

#include <algorithm>

#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "media/image_cache.h"
#include "media/screen_mask.h"
#include "platform/kit_graphics.h"

namespace {

int Patterns() {
  const int p = gameBasicInfo.GetSettingByte(7);
  return p > 0 ? p : 3;
}

int EntryOf(const std::string& name) {
  const auto it = imageCache.indexByName.find(name);
  return it == imageCache.indexByName.end() ? -1 : it->second;
}

}  // namespace

CharacterSprite::CharacterSprite(Game_Character& c) : character(&c) {
  c.sprite = this;
  // Decision: the graphic is loaded here but not drawn; the scene builds sprites inside its drawing,
  // and a draw now would land outside the draw order.
  if (gameMap.mapId >= 0) LoadGraphic();
}

CharacterSprite::~CharacterSprite() {
  // No pointer outlives its sprite.
  if (character && character->sprite == this) character->sprite = nullptr;
}

void CharacterSprite::LoadGraphic() {
  Game_Character& c = *character;
  if (loaded && !runtimeState.eventGraphicsReloadRequest && c.tileGraphic == tileGraphic && c.graphicName == graphicName &&
      c.graphicKind == graphicKind)
    return;
  loaded = true;
  tileGraphic = c.tileGraphic;
  graphicName = c.graphicName;
  hidden = 0;
  image = -1;
  const int T = std::max(1, tileSize);
  const int P = Patterns();
  if (tileGraphic >= 0) {
    if (!gameMap.baseImageName.empty() && imageCache.LoadDivided(T, T, 1, gameMap.baseImageName))
      image = EntryOf(gameMap.baseImageName);
    cell = tileGraphic + 1;
    cellWidth = cellHeight = T;
    halfWidth = T / 2;
    height = T;
    cellsPerRow = 8;
  } else {
    graphicKind = 0;
    cellsPerRow = 2 * P;
    if (!graphicName.empty()) {
      graphicKind = c.graphicKind;
      if (graphicKind == 1) cellsPerRow = 2 * P + 2;
      if (graphicKind == 2) cellsPerRow = 4 * P;
      if (!c.eightDirChips) cellsPerRow /= 2;
      const int across = graphicKind == -1 ? 1 : cellsPerRow, down = graphicKind == -1 ? 1 : 4;
      if (graphicKind == -1) cellsPerRow = 1;
      if (imageCache.LoadDivided(across, down, 0, graphicName)) {
        image = EntryOf(graphicName);
      } else {
        hidden = 1;
      }
      if (image >= 0) {
        int w = 0, h = 0;
        DxImageGetSize(imageCache.cellLists[static_cast<size_t>(image)][0], &w, &h);
        cellWidth = w / across;
        cellHeight = h / down;
      }
      halfWidth = cellWidth / 2;
      height = cellHeight;
    }
  }
  c.cellWidth = cellWidth;
  c.cellHeight = cellHeight;
}

int CharacterSprite::ChooseCell() const {
  const Game_Character& c = *character;
  if (tileGraphic >= 0) return tileGraphic + 1;
  if (graphicKind == -1) return 1;
  const int P = Patterns();
  const int C = cellsPerRow;
  int D = c.direction;
  // A direction outside 1 .. 9 (a save holds any u16) draws as direction 2.
  if (D < 1 || D > 9 || D == 5) D = 2;
  int row = 0, offset = 0;
  if (c.eightDirChips) {
    static const int kRow[10] = {0, 0, 0, 1, 1, 0, 2, 2, 3, 3};
    row = kRow[D];
    offset = (D & 1) ? C / 2 : 0;
  } else {
    row = (D - 2) / 2;
  }
  const bool animating = c.IsBusy() || c.alwaysAnimate == 1;
  int chosen = 1;
  switch (graphicKind) {
    case 0: chosen = row * C + offset + c.pattern + 1; break;
    case 1: chosen = row * C + offset + (animating ? c.pattern + 2 : 1); break;
    case 2: {
      int a = 0;
      if (animating) a = c.eightDirChips ? ((D & 1) ? C / 4 : P) : C / 2;
      chosen = row * C + offset + a + c.pattern + 1;
      break;
    }
    default: chosen = 1; break;
  }
  const int cells = C * 4;
  if (c.cellOverride >= 1 && c.cellOverride < cells) chosen = c.cellOverride;
  return chosen;
}

int CharacterSprite::GetCellInfo(int kind) const {
  switch (kind) {
    case 0: return tileGraphic >= 0 ? 1 : cellsPerRow;
    case 1: return tileGraphic >= 0 ? 1 : 4;
    case 2: return cell;
    default: return 0;
  }
}

void CharacterSprite::Draw() {
  if (!character || gameMap.mapId < 0) return;
  LoadGraphic();
  Game_Character& c = *character;
  c.sprite = this;
  if (hidden) return;
  screenMask.SetEnabled(c.masked);
  cell = ChooseCell();
  const Game_Map& map = gameMap;
  screenX = c.GetScreenX(true) + map.shakeOffsetX;
  drawY = c.GetDrawY(true) + map.shakeOffsetY;
  baseY = c.GetBaseY(true) + map.shakeOffsetY;
  priority = c.GetDrawPriority();
  const int64_t offset = c.opacityTarget - static_cast<int64_t>(c.opacityTarget - c.opacityStart) * c.opacityRest /
                                               std::max(1, c.opacityTotal);
  const int64_t o = std::min<int64_t>(255 - (softMode ? 1 : 0), c.opacity) + offset;
  opacity = static_cast<int>(std::clamp<int64_t>(o, 0, 255));
  if (opacity == 0) return;
  if (image < 0 || image >= static_cast<int>(imageCache.cellLists.size())) return;
  const auto& cells = imageCache.cellLists[static_cast<size_t>(image)];
  if (cell < 1 || cell >= static_cast<int>(cells.size())) return;
  switch (c.blendMode) {
    case 0: DxDrawSetBlendMode(opacity == 255 ? 0 : 1, opacity); break;
    case 1: DxDrawSetBlendMode(2, opacity); break;
    case 2: DxDrawSetBlendMode(3, opacity); break;
    case 3: DxDrawSetBlendMode(11, opacity); break;
    default: break;
  }
  const int64_t z = map.zoomPercent;
  const int64_t X = screenX + (static_cast<int64_t>(screenX) - map.zoomCentreX) * (z - 100) / 100;
  const int64_t Y = drawY + (static_cast<int64_t>(drawY) - map.zoomCentreY) * (z - 100) / 100;
  const int64_t B = baseY + (static_cast<int64_t>(baseY) - map.zoomCentreY) * (z - 100) / 100;
  const int64_t hw = halfWidth * z / 100, hh = height * z / 100, cw = cellWidth * z / 100;
  const int T = tileSize;
  const int viewW = screenWidth / std::max(1, screenScale), viewH = screenHeight / std::max(1, screenScale);
  if (X + cw < -T || X - cw > viewW + T || B < -4 * T || Y - hh > viewH + T) return;
  const int64_t y = Y;
  const int handle = cells[static_cast<size_t>(cell)];
  const int scale = std::max(1, screenScale);
  if (scale == 1 && z == 100) {
    DxDrawImage(static_cast<int>(X - halfWidth), static_cast<int>(y - height), handle, 1);
  } else {
    auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -2000000000, 2000000000)); };
    DxDrawImageStretched(clampInt((X - hw) * scale), clampInt((y - hh) * scale), clampInt((X + hw) * scale),
                         clampInt(y * scale), handle, 1);
  }
  DxDrawSetBlendMode(0, 255);
}
