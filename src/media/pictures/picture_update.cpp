// The per-frame step of a picture: delayed commands that fell due, typing, timed effects, the movie
// state and the move or erase counter.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/globals.h"
#include "core/text_encoding.h"
#include "events/store/game_system.h"
#include "media/pictures/delayed_commands.h"
#include "media/pictures/game_picture.h"
#include "platform/movie/kit_movie.h"
#include "platform/base/kit_numbers.h"

namespace {

// Advances a picture by one frame and replays the commands that were queued with a delay. Queued
// commands run first, so a show, move or erase that falls due already affects the effects, movie
// state and counter handled later in the same call. Each effect keeps its own counter and ends or
// wraps by itself. The move or erase counter comes last, and erasing replaces the normal
// countdown. Arithmetic on stored counters is widened or saturated, because a loaded save can hold
// extreme values.
int At(const std::vector<int>& r, size_t i) { return i < r.size() ? r[i] : 0; }

}  // namespace

// Turns a percent, scaled by the background music correction, into the kit's volume along a cubic
// curve. With a correction of 100, percent 100 gives 10000, 50 gives 10000 - 125000 / 100 = 8750,
// and 0 gives 0. The clamp to 1000 either way keeps the cube small.
int PictureMovieVolume(int percent) {
  const int64_t v = std::clamp<int64_t>(int64_t{percent} * gameSystem.bgmVolumeCorrection / 100, -1000, 1000);
  const int64_t cube = static_cast<int64_t>((100 - v) * (100 - v) * (100 - v));
  return SaturateInt(10000 - cube / 100);
}

// `step` is at least 1 and is used for the delays and the erase counter; the effect counters below
// go down by one per call whatever its value.
void Game_Picture::Update() {
  const int step = std::max(frameStep, 1);
  // 1. Delayed commands, in the order they were queued; a command that falls due runs in this frame.
  RunDueDelayedCommands(delayedCommands, delayedTexts, step,
                        [this](const std::vector<int>& r, const std::vector<std::string>& texts) {
    const std::string text = texts.empty() ? std::string() : texts[0];
    // Index 1 holds the kind stored when the command was queued, and the arguments follow in the
    // order the queuing method wrote them. The delay is passed as 0, so the command runs now and
    // is not queued again. At gives 0 for an index past the end, so a short record does not read
    // outside the list.
    switch (At(r, 1)) {
      case 0:
      case 4:
        ShowFromText(At(r, 2), At(r, 3), At(r, 4), At(r, 5), At(r, 6), At(r, 7), At(r, 8), At(r, 9), At(r, 10),
                     At(r, 11), At(r, 12), At(r, 13), At(r, 14), 0, At(r, 15) != 0, At(r, 1), text);
        break;
      case 1:
        ShowString(At(r, 2), At(r, 3), At(r, 4), At(r, 5), At(r, 6), At(r, 7), At(r, 8), At(r, 9), At(r, 10),
                   At(r, 11), At(r, 12), 0, At(r, 13) != 0, text);
        break;
      case 2:
        Move(At(r, 2), At(r, 3), At(r, 4), At(r, 5), At(r, 6), At(r, 7), At(r, 8), At(r, 9), At(r, 10), At(r, 11), 0,
             At(r, 12) != 0);
        break;
      case 3: Erase(At(r, 2), 0, At(r, 3)); break;
      case 5:
        ShowFromFile(At(r, 2), At(r, 3), At(r, 4), At(r, 5), At(r, 6), At(r, 7), At(r, 8), At(r, 9), At(r, 10),
                     At(r, 11), At(r, 12), At(r, 13), At(r, 14), At(r, 15), At(r, 16), At(r, 17), At(r, 18),
                     At(r, 19), At(r, 20), 0, At(r, 21) != 0, 5, text);
        break;
      case 6:
        MoveEx(At(r, 2), At(r, 3), At(r, 4), At(r, 5), At(r, 6), At(r, 7), At(r, 8), At(r, 9), At(r, 10), At(r, 11),
               At(r, 12), At(r, 13), At(r, 14), At(r, 15), At(r, 16), At(r, 17), 0, At(r, 18) != 0);
        break;
      default: break;
    }
    // The second text is there only if the debug window was open when the command was queued, so
    // its presence is tested along with the window's state now.
    if (testPlay == 1 && debugWindowOpen >= 1 && texts.size() >= 2 && !texts[1].empty()) {
      debugLogText += Utf8ToCodePage(localeNames[std::clamp(charSetIndex, 0, 9)], texts[1].c_str());
      debugLogText += "\r\n";
      debugLogChanged = 1;
    }
  });

  // 2. Typing.
  if (isString) textObject.AdvanceTyping();

  // 3. Simple counters.
  for (int* counter : {&flashCounter, &pulseCounter, &tintCounter, &shiftCounter})
    if (*counter > 0) --*counter;

  // 4. Shake: an endless shake (100000 or more) alternates between two counts.
  if (shakeCount > 0) {
    shakePhase = SaturateInt(int64_t{shakePhase} - 1);  // a save may hold any phase
    if (shakePhase < 1) {
      // Each count lasts twice shakePeriod updates, so a period of 3 gives 6. An endless shake
      // goes 100000, 100001, 100000 and so on: the parity still changes with each count, as in a
      // normal shake, but the count never runs down to 0.
      if (shakeCount >= 100000) {
        shakeCount = (shakeCount % 2 == 0) ? shakeCount + 1 : shakeCount - 1;
      } else {
        --shakeCount;
      }
      shakePhase = SaturateInt(int64_t{shakePeriod} * 2);
    }
  }

  // 5. Zoom about a point.
  if (pivotCounter > 0) {
    --pivotCounter;
    if (pivotCounter < 1) pivotZoomOrigin = pivotZoomTarget;
  }

  // 6. Colour fade cycles.
  if (fadeFrames > 0) {
    int64_t cycle = 0;
    // Mode 0 runs through twice fadeFrames and mode 1 through fadeFrames once; in other modes the
    // counter stands still. With 30 frames, mode 0 counts 0 to 59 and starts again.
    if (fadeMode == 0) cycle = int64_t{fadeFrames} * 2;
    if (fadeMode == 1) cycle = fadeFrames;
    if (cycle > 0) fadeCounter = static_cast<int>((int64_t{fadeCounter} + 1) % cycle);
  }

  // 7. Zoom pulse; a pause below 0 lasts swingParam updates.
  if (swingHalf > 0) {
    // The phase runs down from twice swingHalf and goes on below zero for the pause. With a half
    // of 10 and a pause of 5 it takes the values 20 to -4, then jumps back to 20, which makes a
    // cycle of 25 updates.
    swingPhase = SaturateInt(int64_t{swingPhase} - 1);
    if (swingPhase <= -int64_t{swingParam}) swingPhase = SaturateInt(int64_t{swingHalf} * 2);
  }

  // 8. Pattern animation; a save may hold any counter and frame, so the steps saturate.
  if (animPeriod >= 1) {
    animCounter = SaturateInt(int64_t{animCounter} - 1);
    if (animCounter == 0) {
      // The sign of the distance gives the direction, so an animation may also run from a higher
      // pattern to a lower one. If first and last are equal the step is 0 and the frame stays put.
      const int64_t d = int64_t{animLast} - animFirst;
      const int stepAnim = d > 0 ? 1 : (d < 0 ? -1 : 0);
      switch (animMode) {
        case 0:
          // The last frame is held for a full period before animPeriod becomes 0 and ends the
          // animation.
          if (animCurrent == animLast) {
            animPeriod = 0;
          } else {
            animCounter = animPeriod;
            animCurrent = SaturateInt(int64_t{animCurrent} + stepAnim);
            pattern = animCurrent;
          }
          break;
        case 1:
          animCounter = animPeriod;
          animCurrent = animCurrent == animLast ? animFirst : SaturateInt(int64_t{animCurrent} + stepAnim);
          break;
        case 2:
          // Modes 2 and -2 are the two directions of a run back and forth. The end frame is not
          // repeated when it turns: first 1 and last 3 give 1, 2, 3, 2, 1, 2.
          animCounter = animPeriod;
          if (animCurrent != animLast) {
            animCurrent = SaturateInt(int64_t{animCurrent} + stepAnim);
          } else {
            animMode = -2;
            animCurrent = SaturateInt(int64_t{animCurrent} - stepAnim);
          }
          break;
        case -2:
          animCounter = animPeriod;
          if (animCurrent == animFirst) {
            animMode = 2;
            animCurrent = SaturateInt(int64_t{animCurrent} + stepAnim);
          } else {
            animCurrent = SaturateInt(int64_t{animCurrent} - stepAnim);
          }
          break;
        default: break;
      }
    }
  }

  // 9. Local offset.
  effect11Active = true;
  // After the change has ended the effect stays active as long as a target differs from 0, since
  // the offset still applies. It is switched off only at rest with both targets at 0.
  if (effect11Counter < 1) {
    if (effect11ATarget == 0 && effect11BTarget == 0) effect11Active = false;
  } else if (--effect11Counter < 1) {
    effect11AOrigin = effect11ATarget;
    effect11BOrigin = effect11BTarget;
  }
  // 10. Zoom scale.
  effect12Active = true;
  // The same scheme, but the neutral value of a scale is 100.
  if (effect12Counter < 1) {
    if (effect12ATarget == 100 && effect12BTarget == 100) effect12Active = false;
  } else if (--effect12Counter < 1) {
    effect12AOrigin = effect12ATarget;
    effect12BOrigin = effect12BTarget;
  }
  // 11. Angle and opacity offsets.
  effect13Active = true;
  // Angle and opacity count separately yet share one flag, so both must be finished and back at 0
  // before it is cleared.
  if (effect13Counter > 0 && --effect13Counter < 1) effect13Origin = effect13Target;
  if (effect14Counter > 0 && --effect14Counter < 1) effect14Origin = effect14Target;
  if (effect13Counter == 0 && effect14Counter == 0 && effect13Target == 0 && effect14Target == 0)
    effect13Active = false;

  // 12. A picture loaded from a save takes its movie state back.
  if (movieRestorePending == 1) {
    movieRestorePending = 0;
    DxMovieSeek(imageHandle, moviePosition);
    DxMovieSetSpeed(imageHandle, movieSpeed * 0.01);
    DxMovieSetVolume(PictureMovieVolume(movieVolume), imageHandle);
    if (moviePlaying == 1) {
      DxMoviePlay(imageHandle, 1, 0);
    } else {
      DxMoviePause(imageHandle, 0);
    }
  }
  // 13. Movie state; a looping movie that ended starts again.
  if (isMovie) {
    // The earlier state is kept so that only a change from playing to stopped restarts a looping
    // movie. One that was already stopped at the last update stays stopped.
    const int wasPlaying = moviePlaying;
    moviePosition = static_cast<int>(std::clamp<int64_t>(DxMovieGetInfo(imageHandle), -1, std::numeric_limits<int>::max()));
    moviePlaying = DxMovieGetState(imageHandle);
    if (movieLoop == 1 && wasPlaying == 1 && moviePlaying == 0) {
      DxMovieSeek(imageHandle, 0);
      moviePosition = 0;
      DxMoviePlay(imageHandle, 1, 0);
      moviePlaying = 1;
    }
  }

  // 14. Counter.
  if (erasing) {
    // The image is discarded once the counter reaches 0 or less, so a large step may pass 0
    // without harm. The return keeps CountDown from counting the same frame a second time.
    frameCounter = SaturateInt(int64_t{frameCounter} - step);
    if (frameCounter <= 0) DiscardImage();
    return;
  }
  CountDown();
}
