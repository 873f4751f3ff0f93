/*
 * Connects the image caches, the pictures and the screen effects to the shell through plain
 * functions placed in its frame and title point tables.
 */
#include "media/media_install.h"

#include "core/frame_hooks.h"
#include "media/pictures/game_picture_list.h"
#include "media/images/image_cache.h"
#include "media/pictures/picture_image_cache.h"
#include "media/screen/screen_capture.h"
#include "media/screen/screen_filters.h"
#include "media/screen/screen_mask.h"

namespace {

void ClearImageCaches() {
  imageCache.Clear();
  pictureImageCache.Clear();
}

void PicturesUpdate() { pictureList.Update(); }

void DrawPictures(int layer) {
  // The map capture is taken right before the pictures numbered 0 and up are drawn.
  if (layer == 0 && CaptureScreen(1) == 1) pictureImageCache.ReloadByName("<MAP_SCREENSHOT>");
  // Drawing comes after the reload above, so pictures showing the map capture use this frame's
  // image.
  pictureList.DrawLayer(layer);
}

// Runs at the title point, through the resetScreenBuffers hook.
void ResetPictures() {
  pictureList.Reset(true);
  ScreenMaskTitleReset();
}

}  // namespace

void MediaInstall() {
  ScreenMaskInstall();
  ScreenFiltersInstall();
  InstallIfEmpty(titlePointCalls.clearImages, &ClearImageCaches);
  InstallIfEmpty(titlePointCalls.resetScreenBuffers, &ResetPictures);
  InstallIfEmpty(frameCalls.picturesUpdate, &PicturesUpdate);
  InstallIfEmpty(frameCalls.drawPictures, &DrawPictures);
}
