#include "media/images/graphics_reload.h"

#include "core/globals.h"
#include "core/runtime_state.h"
#include "media/pictures/game_picture_list.h"
#include "media/images/image_cache.h"
#include "platform/files/kit_os.h"
#include "text/font_cache.h"
#include "text/message_window.h"

void (*graphicsReloadScreenBuffers)() = nullptr;

namespace {

// force 1 reads and cuts every image anew, 0 re-creates the lost images in place.
void ReloadGraphics(int force) {
  // The images are found relative to the game folder whatever a command made current.
  if (!gameFolder.empty()) KitCurrentFolderSet(gameFolder);
  if (choiceWindow != nullptr) choiceWindow->LoadImages();
  if (messageWindow != nullptr) messageWindow->LoadCursorImage();
  imageCache.ReloadAll(force);
  IconListLoad();
  pictureList.ReloadImages(force);
  if (graphicsReloadScreenBuffers != nullptr) graphicsReloadScreenBuffers();
  // The tileset keeps cache entries, not handles: the next frame takes the new cells; the sprites
  // measure their cells again when they are next drawn.
  runtimeState.graphicsReloadRequest = true;
  runtimeState.eventGraphicsReloadRequest = true;
}

}  // namespace

void ReloadAllGraphics() { ReloadGraphics(1); }

void RestoreGraphics() { ReloadGraphics(0); }
