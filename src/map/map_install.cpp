#include "map/map_install.h"
#include "map/map_math.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/common_event.h"
#include "data/game_database.h"
#include "data/tileset.h"
#include "events/interpreter/preprocess.h"
#include "events/saves/game_state_set.h"
#include "events/store/game_system.h"
#include "events/store/system_values.h"
#include "map/game_map.h"
#include "map/character_sprite.h"
#include "map/draw_order_buckets.h"
#include "map/game_player.h"
#include "map/map_scene.h"
#include "map/map_save_part.h"
#include "map/panorama_fog.h"
#include "map/tileset_graphics.h"
#include "media/sound/game_sound.h"
#include "platform/graphics/kit_graphics.h"

namespace {

void MapUpdate() { gameMap.Update(); }
int MapId() { return gameMap.mapId; }

void MapScroll(int* x, int* y) {
  *x = gameMap.scrollX;
  *y = gameMap.scrollY;
}

void LoadTilesets() {
  if (!TilesetLoad(gameMap.tilesetList) || gameMap.tilesetList.empty()) TilesetListInit(gameMap.tilesetList);
}

bool MapView(SystemMapView* out) {
  if (gameMap.mapId < 0) return false;
  out->width = gameMap.GetWidth();
  out->height = gameMap.GetHeight();
  out->loopX = gameMap.loopX;
  out->loopY = gameMap.loopY;
  out->scrollX = gameMap.scrollX;
  out->scrollY = gameMap.scrollY;
  return true;
}

void MapSetScroll(int quarterX, int quarterY) {
  gameMap.scrollX = quarterX;
  gameMap.scrollY = quarterY;
}

void PlaySound(int kind, int number, int frames, int start, int extra) { gameSound.Play(kind, number, frames, start, extra); }
void ReleaseIdleSounds() { gameSound.ReleaseSounds(false); }

int PlaySoundFile(int kind, int frames, int start, int volume, int frequency, int extra, const std::string& text,
                  int* percentLeft) {
  (void)extra;
  const int entry = gameSound.PlayFile(kind, frames, 0, volume, frequency, start, text);
  *percentLeft = runtimeState.fileSoundVolume;
  return entry;
}

// The autotile piece queries of command 124: no graphics until the tileset's images are loaded.
int TilePiece(int kind, int flagIndex, int x, int y, int layer, bool precise) {
  const TilesetGraphics& g = tilesetGraphics;
  bool any = g.baseEntry >= 0;
  for (uint8_t loaded : g.autotileLoaded) any = any || loaded;
  if (!any) return -1;
  return g.GetTilePiece(kind, flagIndex, x, y, layer, precise);
}

void ReloadTilesetGraphics() { tilesetGraphics.Reload(); }

// The sprites of the player, the followers and the map events. They point at characters, so they are
// rebuilt whenever the event list is replaced or grows (set-up, load, reload) or the followers move
// (a fresh player at the title point).
struct SpriteSet {
  std::vector<std::unique_ptr<CharacterSprite>> sprites;
  int generation = -1;
  int mapId = -2;
  const Game_Character* followers = nullptr;
  // Characters destroyed before the set (at exit) must not be touched.
  void Detach() {
    for (auto& sprite : sprites) sprite->character = nullptr;
  }
  ~SpriteSet() { Detach(); }
};
SpriteSet spriteSet;

void RebuildSprites() {
  // Only the characters alive now lose their links to the old sprites; those of an old list may be
  // gone already and are let go of without being touched.
  auto unlink = [](Game_Character& c) {
    for (auto& sprite : spriteSet.sprites)
      if (c.sprite == sprite.get()) c.sprite = nullptr;
  };
  unlink(gamePlayer);
  for (auto& f : gamePlayer.followers) unlink(f);
  for (auto& e : gameMap.events) unlink(e);
  spriteSet.Detach();
  spriteSet.sprites.clear();
  for (auto& f : gamePlayer.followers) spriteSet.sprites.push_back(std::make_unique<CharacterSprite>(f));
  for (auto& e : gameMap.events) spriteSet.sprites.push_back(std::make_unique<CharacterSprite>(e));
  spriteSet.sprites.push_back(std::make_unique<CharacterSprite>(gamePlayer));
  spriteSet.generation = gameMap.eventsGeneration;
  spriteSet.mapId = gameMap.mapId;
  spriteSet.followers = gamePlayer.followers.data();
  MapBackdropsReset();
}

bool SpritesStale() {
  return spriteSet.generation != gameMap.eventsGeneration || spriteSet.mapId != gameMap.mapId ||
         spriteSet.followers != gamePlayer.followers.data();
}

// A character copied with its list (or kept alive after its list was replaced) still carries the
// link of a sprite that draws another: only a sprite of the current set that draws this very
// character answers.
int SpriteQuery(Game_Character& character, int sub) {
  if (!character.sprite) return 0;
  if (SpritesStale() && gameMap.mapId >= 0) RebuildSprites();
  for (const auto& sprite : spriteSet.sprites)
    if (sprite.get() == character.sprite && sprite->character == &character) {
      sprite->LoadGraphic();
      return sprite->GetCellInfo(sub - 18);
    }
  return 0;
}

DrawOrderBuckets buckets;

CharacterSprite* SpriteForCode(int code) {
  const size_t followers = gamePlayer.followers.size();
  auto& sprites = spriteSet.sprites;
  if (code >= 0) {
    const size_t at = followers + static_cast<size_t>(code);
    return static_cast<size_t>(code) < gameMap.events.size() && at + 1 < sprites.size() ? sprites[at].get() : nullptr;
  }
  if (code == DrawOrderBuckets::kPlayer) return sprites.empty() ? nullptr : sprites.back().get();
  if (code <= DrawOrderBuckets::kFirstFollower && code >= DrawOrderBuckets::kFirstFollower - 8) {
    const size_t f = static_cast<size_t>(DrawOrderBuckets::kFirstFollower - code);
    if (f >= followers || f >= sprites.size()) return nullptr;
    // A follower without a graphic is not in the party.
    return gamePlayer.followers[f].graphicName.empty() ? nullptr : sprites[f].get();
  }
  return nullptr;
}

// The darkening pass of the screen tone; the brightness it sets (full without a darkening tone).
void Darken(int* bright = nullptr) {
  int set[3] = {255, 255, 255};
  gameSystem.DrawTone(false, false, set);
  if (bright) std::copy(set, set + 3, bright);
}

void DrawPictures(int level) {
  if (frameCalls.drawPictures) frameCalls.drawPictures(level);
}

// The map scene: panorama, pictures below the tiles, tile pass 0, pictures over it, then the
// characters in the buckets' order with tile pass 1 row by row among them, tile pass 2 and the fog.
void DrawMap() {
  if (gameMap.mapId < 0) return;
  // The whole map is one batch of draws: the kit runs them at its end in bands of rows on its
  // workers. Temporary regions (bush parts, zoomed panorama parts) may be deleted inside it.
  struct Batch {
    Batch() { KitDrawBatchBegin(); }
    ~Batch() { KitDrawBatchEnd(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  } batch;
  if (SpritesStale()) RebuildSprites();
  // Every sprite reloads once, drawn or not; the frame's draws then find nothing more to reload.
  if (runtimeState.eventGraphicsReloadRequest) {
    for (auto& sprite : spriteSet.sprites)
      if (sprite->character) sprite->LoadGraphic();
    runtimeState.eventGraphicsReloadRequest = false;
  }
  MapBackdropsLink();
  MapBackdrops& backdrops = MapSceneBackdrops();
  TilesetGraphics& g = tilesetGraphics;
  const int T = std::max(1, tileSize);
  const int H = gameMap.GetHeight();
  g.drawScrollX = gameMap.scrollX / 4;
  g.drawScrollY = gameMap.scrollY / 4;

  Darken();
  backdrops.panorama.Draw();
  DrawPictures(-2);
  Darken();
  const bool seamFix = gameSystem.seamFix == 1;
  if (seamFix) DxDrawSetFilterMode(2);
  g.InvalidateSpan();
  g.DrawLayer(0, 0);
  DxDrawSetFilterMode(defaultFilterMode);
  DrawPictures(-1);
  DxDrawSetFilterMode(seamFix ? 1 : 0);
  Darken();
  buckets.Fill();
  int bright[3];
  Darken(bright);

  // The scroll row, inside the map's height (a map without rows has no tiles to interleave).
  const int64_t HT = static_cast<int64_t>(std::max(0, H)) * T;
  int64_t y = HT > 0 ? (gameMap.scrollY / 4) % HT : 0;
  if (HT > 0 && gameSystem.mapDrawMode == 0) {
    if (y > HT) y -= HT;
    if (y < 0) y += HT;
  } else if (HT > 0 && gameSystem.mapDrawMode == 1) {
    const int64_t S = screenHeight / std::max(1, screenScale);
    const int64_t limit = (H - S / T) * T;
    if (y > limit) y -= ((y - limit) + HT - 1) / HT * HT;
  }
  for (;;) {
    DxDrawSetBright(bright[0], bright[1], bright[2]);
    const int code = buckets.Next(static_cast<int>(y));
    if (code == DrawOrderBuckets::kEnd) break;
    if (DrawOrderBuckets::IsTileRow(code)) {
      g.DrawLayer(1, DrawOrderBuckets::TileRowOf(code));
    } else if (CharacterSprite* sprite = SpriteForCode(code)) {
      if (sprite->character) sprite->Draw();
    }
  }
  g.DrawLayer(2, 0);
  backdrops.fog.Draw();
}

}  // namespace

void ReloadCommonEventsAndMap() {
  const int keepX = gameMap.scrollX, keepY = gameMap.scrollY;
  CommonEventListClear();
  if (CommonEventLoad("BasicData/CommonEvent.dat")) CommonEventBuildNameIndex();
  gameSystem.panoramaNumber = -1;
  // The variable database is the play's own state, which the game's events have changed: only the
  // author's fixed databases are read again.
  DatabaseLoadAll(true);
  DatabaseBuildNameMaps();
  PreprocessCommonEvents();
  LoadTilesets();
  gameSound.Reset();
  gameMap.parallelCommonEvents.clear();
  gameSystem.mainRunner.Init(true);
  gameMap.Setup(gameMap.mapId);
  gameMap.StartMapSounds();
  gameMap.scrollX = keepX;
  gameMap.scrollY = keepY;
}

void MapReloadTilesAfterLoad() {
  runtimeState.tileReloadRequest = false;
  gameMap.ReloadTiles(gameMap.mapId);
}

void MapUpdateAfterLoad() {
  gameMap.afterLoad = true;
  gameMap.Update();
  gameMap.afterLoad = false;
}

void MapRebuildSprites() { RebuildSprites(); }

void MapInstall() {
  PlayerInstall();
  MapSceneInstall();
  InstallIfEmpty(frameCalls.mapUpdate, &MapUpdate);
  InstallIfEmpty(frameCalls.mapId, &MapId);
  InstallIfEmpty(frameCalls.mapScroll, &MapScroll);
  InstallIfEmpty(frameCalls.rebuild.reloadTiles, &MapReloadTilesAfterLoad);
  InstallIfEmpty(frameCalls.rebuild.mapUpdateAfterLoad, &MapUpdateAfterLoad);
  InstallIfEmpty(titlePointCalls.loadTilesets, &LoadTilesets);
  InstallIfEmpty(systemMapView, &MapView);
  InstallIfEmpty(systemMapSetScroll, &MapSetScroll);
  if (!SavePartRegistered(kSavePartMap)) MapSavePartRegister();
  InstallIfEmpty(mapSoundCalls.play, &PlaySound);
  InstallIfEmpty(tilePieceQuery, &TilePiece);
  InstallIfEmpty(frameCalls.reloadTilesetGraphics, &ReloadTilesetGraphics);
  InstallIfEmpty(frameCalls.drawMap, &DrawMap);
  InstallIfEmpty(characterSpriteQuery, &SpriteQuery);
  InstallIfEmpty(frameCalls.backgroundsUpdate, &MapBackdropsUpdate);
  InstallIfEmpty(frameCalls.rebuild.rebuildSprites, &RebuildSprites);
  MapSceneBackdrops();
  InstallIfEmpty(mapSoundCalls.playFile, &PlaySoundFile);
  InstallIfEmpty(mapSoundCalls.releaseIdle, &ReleaseIdleSounds);
}
