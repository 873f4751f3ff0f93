/*
 * Runs a queue of sound effects held in three parallel lists of handles, delays and tags, which
 * must be erased from together. An update starts the entries that are due, then drops the finished
 * ones and counts down the others.
 */
#include "support/reference_se_queue.h"

#include <algorithm>
#include <cstddef>

#include "media/sound/game_sound.h"
#include "platform/sound/kit_sound.h"

void ReferenceStopSe(Game_Sound& s, int tag) {
  for (size_t i = 0; i < s.seHandles.size();) {
    if (tag == -1 || s.seTags[i] == tag) {
      DxSoundStop(s.seHandles[i]);
      // Tag 0 handles are only stopped, since they also belong to the sound table walked below.
      if (s.seTags[i] != 0) DxSoundDelete(s.seHandles[i]);
      s.seHandles.erase(s.seHandles.begin() + static_cast<std::ptrdiff_t>(i));
      s.seDelays.erase(s.seDelays.begin() + static_cast<std::ptrdiff_t>(i));
      s.seTags.erase(s.seTags.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (tag == 0 || tag == -1) {
    for (const auto& [row, handle] : s.soundHandles[Game_Sound::kSe]) DxSoundStop(handle);
    for (int handle : s.replacedSeHandles) {
      if (DxSoundIsPlaying(handle) == 1) DxSoundStop(handle);
    }
    s.replacedSeHandles.clear();
  }
}

void ReferenceUpdateSe(Game_Sound& s, int step) {
  for (size_t i = 0; i < s.seHandles.size(); ++i) {
    if (s.seHandles[i] != -1 && DxSoundIsPlaying(s.seHandles[i]) != 1) DxSoundStop(s.seHandles[i]);
    if (s.seDelays[i] != 0) continue;
    if (s.seHandles[i] == -1) {
      // An entry without a sound acts as a stop command for its tag. The erasing shifts positions,
      // so the loop ends here.
      ReferenceStopSe(s, s.seTags[i]);
      break;
    }
    DxSoundPlay(s.seHandles[i], 1, 1);
  }
  for (size_t i = 0; i < s.seHandles.size();) {
    if (s.seDelays[i] < 0 && DxSoundIsPlaying(s.seHandles[i]) != 1) {
      const int handle = s.seHandles[i];
      const int tag = s.seTags[i];
      if (tag != 0 && handle != -1) {
        DxSoundStop(handle);
        DxSoundDelete(handle);
      }
      s.seHandles.erase(s.seHandles.begin() + static_cast<std::ptrdiff_t>(i));
      s.seDelays.erase(s.seDelays.begin() + static_cast<std::ptrdiff_t>(i));
      s.seTags.erase(s.seTags.begin() + static_cast<std::ptrdiff_t>(i));
      if (tag == 0 && handle != -1) s.ReleaseByHandle(Game_Sound::kSe, handle);
      continue;
    }
    // 0 means due and -1 started: a delay of 5 with step 3 goes 2, 0, then plays on the third
    // update and becomes -1.
    s.seDelays[i] = s.seDelays[i] <= 0 ? -1 : std::max(0, s.seDelays[i] - step);
    ++i;
  }
}
