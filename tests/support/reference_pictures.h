#pragma once

#include <functional>
#include <string>
#include <vector>

#include "media/pictures/game_picture_list.h"
#include "media/pictures/picture_image_cache.h"

// The picture list's range walks and the delayed-command walk as they were first written, kept to
// check the one-pass ones against: each new number of a range is inserted where it belongs (moving
// every picture above it), and each due delayed command is erased from its place in the queue. They
// must give the same list, the same reports and the same effects in the same order.

// The show walk of every ShowRange...: op on every number's picture, found or inserted, each stamped.
void ReferenceShowWalk(Game_PictureList& list, int first, int last, const std::function<void(Game_Picture&)>& op);
// Game_PictureList::CopyRange.
void ReferenceCopyRange(Game_PictureList& list, int first, int last, int source, bool move);
// PictureImageCache::Sweep, ReloadByName and Find as first written: each entry removed by its own
// Remove, and Find a walk over the entries.
void ReferenceSweep(PictureImageCache& cache);
void ReferenceReloadByName(PictureImageCache& cache, const std::string& name);
int ReferenceFind(const PictureImageCache& cache, const std::string& name, int splitX, int splitY);
// Step 1 of Game_Picture::Update, with the command run by `run` (record, texts).
void ReferenceRunDueDelayedCommands(
    std::vector<std::vector<int>>& commands, std::vector<std::vector<std::string>>& texts, int step,
    const std::function<void(const std::vector<int>&, const std::vector<std::string>&)>& run);
