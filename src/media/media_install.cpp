#include "media/media_install.h"

#include "core/frame_hooks.h"
#include "media/image_cache.h"

namespace {

void ClearImageCaches() { imageCache.Clear(); }

}  // namespace

void MediaInstall() { InstallIfEmpty(titlePointCalls.clearImages, &ClearImageCaches); }
