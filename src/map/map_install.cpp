#include "map/map_install.h"

#include <algorithm>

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
#include "map/map_save_part.h"
#include "map/tileset_graphics.h"
#include "media/game_sound.h"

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

// The map's tiles in their three passes. The characters between the passes come with the sprites.
void DrawMapTiles() {
  if (gameMap.mapId < 0) return;
  TilesetGraphics& g = tilesetGraphics;
  g.drawScrollX = gameMap.scrollX / 4;
  g.drawScrollY = gameMap.scrollY / 4;
  g.InvalidateSpan();
  g.DrawLayer(0, 0);
  const TilesetGraphics::Span& span = g.VisibleSpan();
  const int firstRow = g.drawScrollY / std::max(1, tileSize) + span.firstRow;
  for (int row = firstRow; row < firstRow + (span.endRow - span.firstRow); ++row) g.DrawLayer(1, row);
  g.DrawLayer(2, 0);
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

void MapInstall() {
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
  InstallIfEmpty(frameCalls.drawMap, &DrawMapTiles);
  InstallIfEmpty(mapSoundCalls.playFile, &PlaySoundFile);
}
