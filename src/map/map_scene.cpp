// The map transfer of the scene: the target map set up when it differs, the player placed and
// centred on it, pages refreshed, the map updated once and the followers gathered on the player.
#include "map/map_scene.h"

#include "core/frame_hooks.h"
#include "core/runtime_state.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/map_install.h"
#include "media/images/image_cache.h"

void MapScenePerformTransfer() {
  RuntimeState& rs = runtimeState;
  rs.transferPending = false;
  const bool mapChanges = gameMap.mapId != rs.startMapId;
  if (mapChanges) {
    if (mapSoundCalls.releaseIdle) mapSoundCalls.releaseIdle();
    gameMap.Setup(rs.startMapId);
    // A map file that cannot be read ends the game; the player stays where it was.
    if (rs.gameState == -1) return;
    gameMap.StartMapSounds();
  }
  gamePlayer.MoveTo(rs.startX, rs.startY);
  gamePlayer.ResetPattern();
  gameMap.pageRefreshRequest = true;
  gamePlayer.loadedShadow = -1;
  gameMap.Update();
  // Another map loads its images afresh and has sprites of its own.
  if (mapChanges) {
    imageCache.Clear();
    MapRebuildSprites();
  }
  gamePlayer.ResetFollowers();
}

void MapSceneInstall() { InstallIfEmpty(frameCalls.performTransfer, &MapScenePerformTransfer); }
