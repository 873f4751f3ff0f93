#include "map/character_sprite.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "media/images/image_cache.h"
#include "media/screen/screen_mask.h"
#include "platform/graphics/kit_graphics.h"

namespace {

int Patterns() {
  const int p = gameBasicInfo.GetSettingByte(7);
  return p > 0 ? p : 3;
}

bool ShadowsOn() { return gameBasicInfo.GetSettingByte(5) == 1; }

int EntryOf(const std::string& name) {
  const auto it = imageCache.indexByName.find(name);
  return it == imageCache.indexByName.end() ? -1 : it->second;
}

void ImageSize(int entry, int& w, int& h) {
  w = h = 0;
  if (entry >= 0 && entry < static_cast<int>(imageCache.cellLists.size()) &&
      !imageCache.cellLists[static_cast<size_t>(entry)].empty())
    DxImageGetSize(imageCache.cellLists[static_cast<size_t>(entry)][0], &w, &h);
}

// The kit handle of cell `cell` (from 1) of a cache entry; -1 when either lies outside the cache.
int CellHandle(int entry, int cell) {
  if (entry < 0 || entry >= static_cast<int>(imageCache.cellLists.size())) return -1;
  const auto& cells = imageCache.cellLists[static_cast<size_t>(entry)];
  if (cell < 1 || cell >= static_cast<int>(cells.size())) return -1;
  return cells[static_cast<size_t>(cell)];
}

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -2000000000, 2000000000)); }

// Row and column offset of a direction. A direction outside 1 .. 9 (a save holds any u16) and 5
// draw as direction 2.
void DirectionRow(const Game_Character& c, int cellsPerRow, int& row, int& offset) {
  int D = c.direction;
  if (D < 1 || D > 9 || D == 5) D = 2;
  if (c.eightDirChips) {
    static const int kRow[10] = {0, 0, 0, 1, 1, 0, 2, 2, 3, 3};
    row = kRow[D];
    offset = (D & 1) ? cellsPerRow / 2 : 0;
  } else {
    row = (D - 2) / 2;
    offset = 0;
  }
}

// The data of a system-database cell, or an empty text when the type or data does not exist (a bad
// number is the caller's to report; it must not raise the database access flag of the running
// event).
std::string SystemString(int type, int data, int item) {
  Game_Database& db = systemDatabase;
  if (type >= db.GetTypeCount() || data < 0 || data >= db.GetDataCount(type) || item >= db.GetItemCount(type))
    return std::string();
  return db.GetString(type, data, item);
}

// One image drawn for the sprite: the base cell or a layer's cell.
struct Piece {
  int handle, halfWidth, height, cellWidth, cellHeight;
};

// Where one frame draws the sprite: bottom centre (X, Y) in screen pixels before the screen scale.
struct Placement {
  int64_t X, Y, z;
  int scale;
  bool plain;  // scale 1 and zoom 100: drawn unstretched
};

// part 0: the whole cell; 1: its bottom `bush` pixels; 2: the rest above them.
void DrawPiece(const Piece& p, const Placement& at, int part, int bush) {
  const int b = std::min(bush, p.cellHeight);
  int srcY = 0, srcH = p.cellHeight;
  if (part == 1) {
    srcY = p.cellHeight - b;
    srcH = b;
  } else if (part == 2) {
    srcH = p.cellHeight - b;
  }
  if (srcH <= 0 || p.cellWidth <= 0) return;
  if (at.plain) {
    const int x = ClampInt(at.X - p.halfWidth), y = ClampInt(at.Y - p.height + srcY);
    if (part == 0)
      DxDrawImage(x, y, p.handle, 1);
    else
      DxDrawImagePart(x, y, 0, srcY, p.cellWidth, srcH, p.handle, 1);
    return;
  }
  const int64_t hw = p.halfWidth * at.z / 100, hh = p.height * at.z / 100, bz = b * at.z / 100;
  const int64_t left = (at.X - hw) * at.scale, right = (at.X + hw) * at.scale;
  int64_t top = at.Y - hh, bottom = at.Y;
  if (part == 1) top = at.Y - bz;
  if (part == 2) bottom = at.Y - bz;
  if (part == 0) {
    DxDrawImageStretched(ClampInt(left), ClampInt(top * at.scale), ClampInt(right), ClampInt(bottom * at.scale),
                         p.handle, 1);
    return;
  }
  // A part of a zoomed cell is cut as a region of its own for the stretched draw, and let go at once.
  const int region = DxImageCreateRegion(0, srcY, p.cellWidth, srcH, p.handle);
  if (region < 0) return;
  DxDrawImageStretched(ClampInt(left), ClampInt(top * at.scale), ClampInt(right), ClampInt(bottom * at.scale), region,
                       1);
  DxHandleDelete(region);
}

// The sprite's colour of this frame per channel (red, green, blue): the tint fading out over its
// frames plus the flash. The factor 2.55 is taken as 255 / 100 in exact integer arithmetic, so that
// a full tint of -100 gives -255 (a floating 2.55 would stop at -254).
struct ColourValues {
  bool active = false;
  int value[3] = {0, 0, 0};
};

ColourValues SpriteColour(const Game_Character& c) {
  ColourValues out;
  if (c.tintRest <= 0 && c.flashPeriod <= 0) return out;
  out.active = true;
  const int64_t k = c.tintRest > 0 ? static_cast<int64_t>(c.tintRest) * 1000 / std::max(1, c.tintTotal) : 0;
  int64_t k2 = 0;
  if (c.flashPeriod > 0) {
    const int64_t period = c.flashPeriod, time = c.flashTime;
    k2 = (c.flashMode == 0 ? (time > period ? time - period : period - time) : period - time) * 1000 / period;
  }
  for (int ch = 0; ch < 3; ++ch) {
    const int shift = 16 - 8 * ch;
    const int64_t tint = ((c.tintColor >> shift) & 0xFF) - 100, flash = ((c.flashColor >> shift) & 0xFF) - 100;
    const int64_t tintPart = (tint * k / 1000) * 255 / 100;
    // The flash part keeps its fraction until the sum is truncated.
    const int64_t sum = tintPart * 100 + (flash * k2 / 1000) * 255;
    out.value[ch] = static_cast<int>(std::clamp<int64_t>(sum / 100, -100000, 100000));
  }
  return out;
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
  const bool forced = runtimeState.eventGraphicsReloadRequest;
  // The entries are indexes into the image cache: a cleared cache leaves them naming nothing.
  const bool reload = !loaded || forced || c.tileGraphic != tileGraphic || c.graphicName != graphicName ||
                      c.graphicKind != kindSeen_ || cacheGeneration_ != imageCache.generation;
  if (reload) {
    loaded = true;
    cacheGeneration_ = imageCache.generation;
    tileGraphic = c.tileGraphic;
    graphicName = c.graphicName;
    kindSeen_ = c.graphicKind;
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
        if (graphicKind == -1) cellsPerRow = 1;
        const int down = graphicKind == -1 ? 1 : 4;
        if (imageCache.LoadDivided(cellsPerRow, down, 0, graphicName))
          image = EntryOf(graphicName);
        else
          hidden = 1;
        int w = 0, h = 0;
        ImageSize(image, w, h);
        cellWidth = w / std::max(1, cellsPerRow);
        cellHeight = h / down;
        halfWidth = cellWidth / 2;
        height = cellHeight;
      }
    }
  }
  c.cellWidth = cellWidth;
  c.cellHeight = cellHeight;
  LoadShadow(reload);
  if (c.layersChanged || reload) LoadLayers(reload);
}

void CharacterSprite::LoadShadow(bool reloaded) {
  Game_Character& c = *character;
  // A character without page options has no shadow entry: it counts as "no shadow" (255).
  const int entry = c.pageOptions.empty() ? 255 : c.pageOptions[0];
  if (!reloaded && c.loadedShadow == entry) return;
  c.loadedShadow = static_cast<int16_t>(entry);
  shadowImage = -1;
  if (graphicName.empty()) return;
  shadowCellsPerRow = 2 * Patterns();
  if (!c.eightDirChips) shadowCellsPerRow /= 2;
  shadowCellsPerRow = std::max(1, shadowCellsPerRow);
  if (entry == 255 || !ShadowsOn()) return;
  const std::string file = SystemString(9, entry, 0);
  if (file.empty() || !imageCache.LoadDivided(shadowCellsPerRow, 4, 0, file)) return;
  shadowImage = EntryOf(file);
  int w = 0, h = 0;
  ImageSize(shadowImage, w, h);
  shadowHalfWidth = w / shadowCellsPerRow / 2;
  shadowHeight = h / 4;
}

void CharacterSprite::LoadLayers(bool force) {
  Game_Character& c = *character;
  c.layersChanged = 0;
  layers.resize(c.layeredGraphics.size());
  // Decision: a layer is divided like the base graphic and must have the base image's size; a base
  // of kind -1 is one row. Without a base image (no name) a layer is checked against nothing and
  // takes its own cell size.
  const int across = std::max(1, cellsPerRow), down = graphicKind == -1 || tileGraphic >= 0 ? 1 : 4;
  for (size_t k = 0; k < layers.size(); ++k) {
    Layer& slot = layers[k];
    const std::string& want = c.layeredGraphics[k];
    if (!force && slot.name == want) continue;
    slot = Layer();
    slot.name = want;
    if (want.empty() || !imageCache.LoadDivided(across, down, 0, want)) continue;
    const int entry = EntryOf(want);
    int w = 0, h = 0;
    ImageSize(entry, w, h);
    if (image >= 0 && (w != cellWidth * across || h != cellHeight * down)) {
      EventErrorReport(TranslateFormat("重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)",
                                       {w, h, cellWidth * across, cellHeight * down}),
                       ErrorLocationText(), want);
      slot.name.clear();
      continue;
    }
    slot.image = entry;
    slot.cellWidth = w / across;
    slot.cellHeight = h / down;
    slot.halfWidth = slot.cellWidth / 2;
    slot.height = slot.cellHeight;
  }
}

int CharacterSprite::ChooseCell() const {
  const Game_Character& c = *character;
  if (tileGraphic >= 0) return tileGraphic + 1;
  if (graphicKind == -1) return 1;
  const int P = Patterns();
  const int C = cellsPerRow;
  int row = 0, offset = 0;
  DirectionRow(c, C, row, offset);
  const int D = (c.direction >= 1 && c.direction <= 9 && c.direction != 5) ? c.direction : 2;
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

int CharacterSprite::ChooseShadowCell() const {
  const Game_Character& c = *character;
  int row = 0, offset = 0;
  DirectionRow(c, shadowCellsPerRow, row, offset);
  return row * shadowCellsPerRow + offset + c.pattern + 1;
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
  shadowCell = ChooseShadowCell();
  const Game_Map& map = gameMap;
  // A character far off the screen stands at the int range's end, where the shake must not wrap it.
  screenX = SaturateInt(int64_t{c.GetScreenX(true)} + map.shakeOffsetX);
  drawY = SaturateInt(int64_t{c.GetDrawY(true)} + map.shakeOffsetY);
  baseY = SaturateInt(int64_t{c.GetBaseY(true)} + map.shakeOffsetY);
  priority = c.GetDrawPriority();
  // Start, target and frames may be any int: the offset fits 64 bits only just, so it is held well past
  // the int range (where the sum's sign no longer depends on the opacity) before the opacity is added.
  const int64_t fade = c.opacityTarget - (static_cast<int64_t>(c.opacityTarget) - c.opacityStart) * c.opacityRest /
                                             std::max(1, c.opacityTotal);
  const int64_t o = std::min<int64_t>(255 - (softMode ? 1 : 0), c.opacity) +
                    std::clamp<int64_t>(fade, -(int64_t{1} << 40), int64_t{1} << 40);
  opacity = static_cast<int>(std::clamp<int64_t>(o, 0, 255));
  if (opacity == 0) return;
  const int T = std::max(1, tileSize);
  const bool bush = c.height < 1 && !c.IsJumping() && map.IsBushCell(c.x, c.y);
  blendKind = c.blendMode;
  const int q = bush ? opacity / 3 : opacity;
  switch (blendKind) {
    case 0: DxDrawSetBlendMode(opacity == 255 && !bush ? 0 : 1, q); break;
    case 1: DxDrawSetBlendMode(2, q); break;
    case 2: DxDrawSetBlendMode(3, q); break;
    case 3: DxDrawSetBlendMode(11, q); break;
    default: break;
  }
  // The pieces that draw: the base cell and every loaded layer whose image has that cell.
  Piece pieces[6];
  int count = 0;
  if (const int h = CellHandle(image, cell); h >= 0) pieces[count++] = {h, halfWidth, height, cellWidth, cellHeight};
  for (const Layer& layer : layers) {
    if (count == 6) break;
    if (const int h = CellHandle(layer.image, cell); h >= 0)
      pieces[count++] = {h, layer.halfWidth, layer.height, layer.cellWidth, layer.cellHeight};
  }
  // A cell below 1 or past the image draws nothing.
  if (count == 0) {
    DxDrawSetBlendMode(0, 255);
    return;
  }
  const int64_t z = map.zoomPercent;
  int64_t X = screenX + (static_cast<int64_t>(screenX) - map.zoomCentreX) * (z - 100) / 100;
  int64_t Y = drawY + (static_cast<int64_t>(drawY) - map.zoomCentreY) * (z - 100) / 100;
  int64_t B = baseY + (static_cast<int64_t>(baseY) - map.zoomCentreY) * (z - 100) / 100;
  const int64_t hh = static_cast<int64_t>(height) * z / 100, cw = static_cast<int64_t>(cellWidth) * z / 100;
  const int scale = std::max(1, screenScale);
  const int viewW = screenWidth / scale, viewH = screenHeight / scale;
  if (X + cw < -T || X - cw > viewW + T || B < -4 * T || Y - hh > viewH + T) {
    DxDrawSetBlendMode(0, 255);
    return;
  }
  Y += gameSystem.characterOffsetY;
  B += gameSystem.characterOffsetY;
  const Placement at{X, Y, z, scale, scale == 1 && z == 100};

  // The shadow shrinks toward the ground as the character rises.
  if (ShadowsOn()) {
    if (const int h = CellHandle(shadowImage, shadowCell); h >= 0) {
      const int64_t d = shadowHalfWidth * z / 100, H = shadowHeight * z / 100, rise = std::max(0, c.height);
      const int64_t s = std::min(4 * d / 5, rise / 4), t = std::min(d / 2, rise / 8);
      const int64_t k = scale >= 2 ? scale : 1;
      DxDrawImageStretched(ClampInt((X - d + s) * k), ClampInt((B - H + t) * k), ClampInt((X + d - s) * k),
                           ClampInt((B - t) * k), h, 1);
    }
  }

  const ColourValues colour = SpriteColour(c);
  if (colour.active)
    DxDrawSetBright(std::min(255, 255 + colour.value[0]), std::min(255, 255 + colour.value[1]),
                    std::min(255, 255 + colour.value[2]));
  const int bushRows = T / 2;
  auto drawAll = [&](int part) {
    for (int k = 0; k < count; ++k) DrawPiece(pieces[k], at, part, bushRows);
  };
  if (!bush) {
    drawAll(0);
  } else {
    drawAll(1);
    // The part above the bush shows at full opacity in the next blend mode: kind 3 draws it
    // multiplied without the source-alpha weighting.
    DxDrawSetBlendMode(blendKind + 1, opacity);
    drawAll(2);
  }
  if (colour.active) {
    const int r = std::clamp(colour.value[0], 0, 255), g = std::clamp(colour.value[1], 0, 255),
              b = std::clamp(colour.value[2], 0, 255);
    // Adding black changes nothing: the brightening pass is left out when no channel is positive.
    if (r > 0 || g > 0 || b > 0) {
      DxDrawSetBlendMode(2, 255);
      DxDrawSetBright(r, g, b);
      if (!bush) {
        drawAll(0);
      } else {
        drawAll(1);
        drawAll(2);
      }
    }
    // Back to the tone's brightness; the darkening pass leaves the brightness alone when no tone
    // component is negative, so full brightness goes first.
    DxDrawSetBright(255, 255, 255);
    gameSystem.DrawTone(false, false, nullptr);
  }
  DxDrawSetBlendMode(0, 255);
}
