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
#include "events/preprocess.h"
#include "events/game_state_set.h"
#include "events/game_system.h"
#include "events/system_values.h"
#include "map/game_map.h"
#include "map/character_sprite.h"
#include "map/game_player.h"
#include "map/map_scene.h"
#include "map/map_save_part.h"
#include "map/panorama_fog.h"
#include "map/tileset_graphics.h"
#include "media/game_sound.h"
#include "platform/kit_graphics.h"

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

// The map's tiles in their three passes with the characters between the rows of pass 1: a character
// is drawn after the row of its feet; characters always on top after every row, under pass 2.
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
  backdrops.panorama.Draw();
  TilesetGraphics& g = tilesetGraphics;
  const int T = std::max(1, tileSize);
  const int H = gameMap.GetHeight();
  g.drawScrollX = gameMap.scrollX / 4;
  g.drawScrollY = gameMap.scrollY / 4;
  g.InvalidateSpan();
  g.DrawLayer(0, 0);
  const TilesetGraphics::Span& span = g.VisibleSpan();
  const int firstRow = g.drawScrollY / T + span.firstRow;
  std::vector<CharacterSprite*> onTop;
  std::vector<std::vector<CharacterSprite*>> byRow(static_cast<size_t>(std::max(1, H)));
  for (auto& sprite : spriteSet.sprites) {
    Game_Character* c = sprite->character;
    if (!c || (c->isFollower && c->graphicName.empty())) continue;
    if (c->alwaysOnTop) {
      onTop.push_back(sprite.get());
    } else if (H > 0) {
      const int64_t feet = FloorDiv(static_cast<int64_t>(c->y) + 1, 2);
      byRow[static_cast<size_t>(FloorMod(feet, H))].push_back(sprite.get());
    }
  }
  for (int row = firstRow; row < firstRow + (span.endRow - span.firstRow); ++row) {
    g.DrawLayer(1, row);
    if (H > 0 && (gameMap.loopY || (row >= 0 && row < H)))
      for (CharacterSprite* sprite : byRow[static_cast<size_t>(FloorMod(row, H))]) sprite->Draw();
  }
  for (CharacterSprite* sprite : onTop) sprite->Draw();
  g.DrawLayer(2, 0);
  backdrops.fog.Draw();
}

}  // namespace

void ReloadCommonEventsAndMap() {
  const int keepX = gameMap.scrollX, keepY = gameMap.scrollY;
  commonEventNameIndex.clear();
  CommonEventListInit(commonEventList);
  if (CommonEventLoad("BasicData/CommonEvent.dat")) CommonEventBuildNameIndex();
  gameSystem.panoramaNumber = -1;
  DatabaseLoadAll(false);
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
