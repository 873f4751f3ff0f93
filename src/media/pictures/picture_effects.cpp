// The effect command's picture branch (timed effects, movie controls, filters) and the picture's own
// filtered image copy.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/globals.h"
#include "events/store/game_system.h"
#include "media/pictures/game_picture.h"
#include "media/images/media_files.h"
#include "media/screen/screen_capture.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/movie/kit_movie.h"
#include "platform/base/kit_numbers.h"

namespace {

// An effect colour channel: clamp(v / 2 + 100, 0, 200).
int PackChannel(int v) { return std::clamp(v / 2 + 100, 0, 200); }
// Each channel is halved and centred on 100, so 0 packs as 100, -200 as 0 and 200 as 200. A
// channel never exceeds 200, so it fits in one byte and ChangeEffect can unpack it with a shift
// and a mask.
int Pack(int a, int b, int c) { return PackChannel(a) * 65536 + PackChannel(b) * 256 + PackChannel(c); }

// target - (target - origin) x counter / frames, in integers.
int InFlight(int target, int origin, int counter, int frames) {
  // The counter runs from frames (the origin) down to 0 (the target): target 100, origin 0,
  // counter 5 of 20 gives 100 - 100 * 5 / 20 = 75. The 64-bit product keeps large values from
  // overflowing, and the floor of 1 prevents division by zero for an instant change.
  return SaturateInt(int64_t{target} - (int64_t{target} - origin) * counter / std::max(frames, 1));
}

// Cuts cells of cellWidth x cellHeight (or one cell of the whole image with a cut) from imageHandle.
void CutOwnCells(Game_Picture& p, int sx, int sy) {
  // Regions are cut from whatever imageHandle holds now, so callers must set it first. The old
  // handles are only dropped from the list here, not deleted.
  p.cellHandles.clear();
  if (p.cutEnabled) {
    p.cellHandles.push_back(DxImageCreateRegion(0, 0, p.imageWidth, p.imageHeight, p.imageHandle));
    return;
  }
  // Cells are stored row by row, so column j of row i is at index i * sx + j.
  for (int i = 0; i < sy; ++i)
    for (int j = 0; j < sx; ++j)
      p.cellHandles.push_back(
          DxImageCreateRegion(j * p.cellWidth, i * p.cellHeight, p.cellWidth, p.cellHeight, p.imageHandle));
}

}  // namespace

// Starts or replaces one effect. For the gliding kinds, the value reached so far becomes the new
// origin, so a command that interrupts a running change continues from there instead of jumping.
void Game_Picture::ChangeEffect(int kind, int a, int b, int c, int frames) {
  // Durations are converted to update steps: 60 frames with a frameStep of 2 become 30. Values of
  // 1 or less stay as they are.
  if (frames > 1) frames /= std::max(frameStep, 1);
  switch (kind) {
    case 0:
      flashColor = Pack(a, b, c);
      flashFrames = flashCounter = frames;
      break;
    case 1: {
      int channels[3];
      for (int k = 0; k < 3; ++k) {
        // The shifts are 16, 8 and 0, matching the order in which Pack stores a, b and c.
        const int shift = 16 - 8 * k;
        const int target = (tintTarget >> shift) & 255, origin = (tintOrigin >> shift) & 255;
        channels[k] = std::clamp(InFlight(target, origin, tintCounter, tintFrames), 0, 200);
      }
      tintOrigin = channels[0] * 65536 + channels[1] * 256 + channels[2];
      tintTarget = Pack(a, b, c);
      tintFrames = tintCounter = frames;
      break;
    }
    case 2:
      // Both origins must be worked out before the targets, shiftFrames and shiftCounter are
      // overwritten, because InFlight reads the old glide.
      shiftXOrigin = InFlight(shiftXTarget, shiftXOrigin, shiftCounter, shiftFrames);
      shiftYOrigin = InFlight(shiftYTarget, shiftYOrigin, shiftCounter, shiftFrames);
      shiftXTarget = a;
      shiftYTarget = b;
      shiftFrames = shiftCounter = frames;
      break;
    case 3:
      shakeX = a;
      shakeY = b;
      shakeCount = c;
      shakePeriod = std::max(frames, 1);
      // The phase starts at two full periods, so a period of 10 starts at 20.
      shakePhase = SaturateInt(int64_t{shakePeriod} * 2);
      break;
    case 4:
      pivotZoomOrigin = InFlight(pivotZoomTarget, pivotZoomOrigin, pivotCounter, pivotFrames);
      // At a zoom of exactly 100 the pivot starts directly at the new point; at any other zoom it
      // glides there from its current position.
      if (pivotZoomOrigin == 100) {
        pivotXOrigin = a;
        pivotYOrigin = b;
      } else {
        pivotXOrigin = InFlight(pivotXTarget, pivotXOrigin, pivotCounter, pivotFrames);
        pivotYOrigin = InFlight(pivotYTarget, pivotYOrigin, pivotCounter, pivotFrames);
      }
      pivotXTarget = a;
      pivotYTarget = b;
      pivotZoomTarget = c;
      pivotFrames = pivotCounter = frames;
      break;
    case 5:
    case 6:
      fadeColor = Pack(a, b, c);
      fadeFrames = frames;
      // Unlike the flash and tint counters, which start at frames, this one starts at 0.
      fadeCounter = 0;
      fadeMode = kind - 5;
      break;
    case 7:
      swingX = a;
      swingY = b;
      swingParam = c;
      swingHalf = frames;
      swingPhase = SaturateInt(int64_t{frames} * 2);
      break;
    case 8:
    case 9:
    case 10:
      animFirst = a;
      animLast = b;
      animPeriod = animCounter = frames;
      animCurrent = a;
      // Kinds 8, 9 and 10 become modes 0, 1 and 2; the range and timing are set the same way for
      // all three.
      animMode = kind - 8;
      break;
    case 11:
      effect11AOrigin = InFlight(effect11ATarget, effect11AOrigin, effect11Counter, effect11Frames);
      effect11BOrigin = InFlight(effect11BTarget, effect11BOrigin, effect11Counter, effect11Frames);
      effect11ATarget = a;
      effect11BTarget = b;
      effect11Frames = effect11Counter = frames;
      break;
    case 12:
      effect12AOrigin = InFlight(effect12ATarget, effect12AOrigin, effect12Counter, effect12Frames);
      effect12BOrigin = InFlight(effect12BTarget, effect12BOrigin, effect12Counter, effect12Frames);
      effect12ATarget = a;
      effect12BTarget = b;
      effect12Frames = effect12Counter = frames;
      break;
    case 13:
      effect13Origin = InFlight(effect13Target, effect13Origin, effect13Counter, effect13Frames);
      effect13Target = a;
      effect13Frames = effect13Counter = frames;
      break;
    case 14:
      effect14Origin = InFlight(effect14Target, effect14Origin, effect14Counter, effect14Frames);
      effect14Target = a;
      effect14Frames = effect14Counter = frames;
      break;
    case 17:
      pulseColor = Pack(a, b, c);
      pulseFrames = pulseCounter = frames;
      break;
    case 18:
      // The speed is a percentage, so 50 plays at 0.5. Zero or a negative value pauses the movie
      // and is recorded as speed 0.
      if (a >= 1) {
        DxMovieSetSpeed(imageHandle, a * 0.01);
        DxMoviePlay(imageHandle, 1, 0);
        movieSpeed = a;
        moviePlaying = 1;
      } else {
        DxMoviePause(imageHandle, 0);
        movieSpeed = 0;
        moviePlaying = 0;
      }
      break;
    case 19:
      DxMovieSeek(imageHandle, a);
      moviePosition = a;
      break;
    case 20:
      DxMovieSetVolume(PictureMovieVolume(a), imageHandle);
      // The member keeps the command's own value, while the movie receives the one converted by
      // PictureMovieVolume.
      movieVolume = a;
      break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 26:
      if (!isString && shapeKind < 0 && isMovie != 1) {
        // The stored kinds are 0 to 3 and 5; 4 cannot occur because command 25 is the reset. Only
        // the new filter is applied, since earlier ones are already in the pixels of the picture's
        // own copy.
        const std::vector<int> filter{kind - 21, a, b, c, frames};
        filters.push_back(filter);
        ApplyFilters(filter);
      }
      break;
    case 25: {
      // A default-constructed picture supplies the resting colours, so they stay in step with the
      // class defaults. The zoom and effect 12 values rest at 100, not 0. The filter list and
      // movie state are left alone.
      Game_Picture fresh;
      flashColor = fresh.flashColor, flashFrames = fresh.flashFrames, flashCounter = fresh.flashCounter;
      pulseColor = fresh.pulseColor, pulseFrames = fresh.pulseFrames, pulseCounter = fresh.pulseCounter;
      tintTarget = fresh.tintTarget, tintOrigin = fresh.tintOrigin, tintFrames = 0, tintCounter = 0;
      shiftXTarget = shiftXOrigin = shiftYTarget = shiftYOrigin = shiftFrames = shiftCounter = 0;
      shakeX = shakeY = shakeCount = shakePeriod = shakePhase = 0;
      pivotXTarget = pivotXOrigin = pivotYTarget = pivotYOrigin = 0;
      pivotZoomTarget = pivotZoomOrigin = 100;
      pivotFrames = pivotCounter = 0;
      fadeColor = fadeFrames = fadeCounter = fadeMode = 0;
      swingX = swingY = swingPhase = swingHalf = swingParam = 0;
      animFirst = animLast = animCounter = animPeriod = animMode = animCurrent = 0;
      effect11ATarget = effect11AOrigin = effect11BTarget = effect11BOrigin = effect11Frames = effect11Counter = 0;
      effect12ATarget = effect12AOrigin = effect12BTarget = effect12BOrigin = 100;
      effect12Frames = effect12Counter = 0;
      effect13Target = effect13Origin = effect13Frames = effect13Counter = 0;
      effect14Target = effect14Origin = effect14Frames = effect14Counter = 0;
      effect11Active = effect12Active = effect13Active = false;
      break;
    }
    case 27:
      if (ownImageHandle != -1) FreeImage();
      // Cells are cut again only when none are left and there is an image to cut; 0 and -1 both
      // count as no image.
      if (cellHandles.empty() && imageHandle != 0 && imageHandle != -1) CutOwnCells(*this, splitX, splitY);
      break;
    default: break;
  }
}

// Gives the picture a private image, so that filtering does not alter the shared one. An existing
// copy is kept, which lets filters build up on it. On failure ownImageHandle stays -1, which
// ApplyFilters checks.
void Game_Picture::PrepareFilterImage() {
  if (ownImageHandle != -1) return;
  const int sx = isWindow ? 3 : splitX, sy = isWindow ? 3 : splitY;
  const int target = DxScreenGetDrawTarget();
  auto drawCopy = [&](int alpha) {
    const int copy = DxImageMakeScreen(imageWidth, imageHeight, alpha);
    if (copy == -1) return -1;
    int mode = 0, param = 255;
    // The caller's blend mode is saved and put back after the copy. The copy itself uses a neutral
    // mode and full brightness, so it receives the source's plain colours.
    DxDrawGetBlendMode(&mode, &param);
    DxScreenSetDrawTarget(copy);
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    DxDrawImage(0, 0, imageHandle, 1);
    DxScreenSetDrawTarget(target);
    DxDrawSetBlendMode(mode, param);
    return copy;
  };
  // Captures, shapes and pictures whose softMode is not 1 are copied by drawing; the rest are
  // loaded again from sourceName.
  if (softMode != 1 || screenshotKind >= 1 || shapeKind >= 0) {
    // When no copy can be made (a 0 x 0 capture), the picture keeps its shared image and the filter
    // waits in `filters` for the next reload.
    const int copy = drawCopy(softMode != 1 ? 1 : 0);
    if (copy == -1) return;
    ownImageHandle = copy;
    sharedImageHandle = imageHandle;
    // The shared cells belong to the picture image cache: set them aside, never delete them.
    sharedCellHandles = cellHandles;
    // This must come after the shared handle is saved and before CutOwnCells, which cuts from
    // imageHandle.
    imageHandle = ownImageHandle;
  } else {
    // ReloadSource writes to these members, so they are kept both to undo a failed load and to
    // fill the shared handles after a good one.
    const int keepImage = imageHandle, keepWidth = cellWidth, keepHeight = cellHeight;
    const std::vector<int> keepCells = cellHandles;
    const int keepSplitX = splitX, keepSplitY = splitY;
    if (!ReloadSource(sx, sy, sourceName)) {
      // The file has gone: keep the shared image; the filter waits in `filters`.
      imageHandle = keepImage;
      cellHandles = keepCells;
      cellWidth = keepWidth;
      cellHeight = keepHeight;
      return;
    }
    // The reload was given 3 x 3 for a window, but the picture must keep its own split counts.
    splitX = keepSplitX;
    splitY = keepSplitY;
    sharedImageHandle = keepImage;
    sharedCellHandles = keepCells;
    ownImageHandle = imageHandle;
    // ReloadSource cut the cells already.
    return;
  }
  CutOwnCells(*this, sx, sy);
}

// Takes one filter: its kind, then up to four parameters, with missing ones read as 0. An empty
// list matches no case.
void Game_Picture::ApplyFilters(const std::vector<int>& filter) {
  if (shapeKind >= 0 || isString) return;
  PrepareFilterImage();
  if (ownImageHandle == -1) return;
  const int a = filter.size() > 1 ? filter[1] : 0, b = filter.size() > 2 ? filter[2] : 0;
  const int c = filter.size() > 3 ? filter[3] : 0, d = filter.size() > 4 ? filter[4] : 0;
  switch (filter.empty() ? -1 : filter[0]) {
    // From 0 upwards the value wraps into -180 to 179: 270 becomes (270 + 180) % 360 - 180 = -90.
    case 0: DxImageFilter(imageHandle, 5, 0, ((a % 360) + 180) % 360 - 180, b, c); break;
    case 1: DxImageFilter(imageHandle, 5, 1, a, b, c); break;
    case 2: {
      const int width = a <= 7 ? 8 : (a <= 11 ? 16 : 32);
      // Only the first factor is capped at 16. An a of 10 gives width 16 and strength 10 * 11 * 10
      // = 1100; an a of 20 gives width 32 and 16 * 21 * 10 = 3360. Negative values give strength
      // 0.
      const int strength = SaturateInt(int64_t{std::clamp(a, 0, 16)} * (int64_t{a} + 1) * 10);
      DxImageFilter(imageHandle, 1, width, strength);
      break;
    }
    case 3: DxImageFilter(imageHandle, 6); break;
    case 5:
      DxImageFilter(imageHandle, 7, std::clamp(a, 0, 255), std::clamp(b, 0, 255), 100, std::clamp(c, 0, 255),
                    std::clamp(d, 0, 255));
      break;
    default: break;
  }
}

// Applies only to screenshot pictures. Kinds 1 and 2 take a new capture first, so the cells are
// cut from that image; higher kinds reuse the current one.
void Game_Picture::SplitCells() {
  if (screenshotKind < 1) return;
  if (screenshotKind == 1) imageHandle = CaptureImage(1);
  if (screenshotKind == 2) imageHandle = CaptureImage(2);
  cellHandles.clear();
  for (int i = 0; i < splitY; ++i)
    for (int j = 0; j < splitX; ++j)
      cellHandles.push_back(DxImageCreateRegion(j * cellWidth, i * cellHeight, cellWidth, cellHeight, imageHandle));
}

// Builds a two-line debug text, or an empty string when the debug window is closed or this picture
// is not being watched. With untranslated texts, moving picture 5 gives "# PictureWatch=> 5
// <Move/D>" on the first line.
std::string Game_Picture::WatchLine(int operation) const {
  if (debugWindowOpen < 1 || pictureWatchNumbers.count(number) == 0) return std::string();
  std::string word;
  if (operation == 0) word = MessageTranslate("New");
  if (operation == 1) word = MessageTranslate("Move");
  if (operation == 2) word = MessageTranslate("Delete");
  const std::string text = word + "/" + MessageTranslate("D");
  std::string line = MessageFormat(MessageTranslate("# PictureWatch=> %d <%s>"), number, text);
  line += "\r\n    ";
  line += " -->[";
  // An id of -1 means no such event is running, so that part is left out.
  if (currentMapEventId != -1) line += MessageFormat("MapEv%d/", currentMapEventId);
  if (currentCommonEventId != -1) line += MessageFormat(MessageTranslate("ｺﾓﾝ%d/"), currentCommonEventId);
  // This text also closes the bracket opened by "-->[", so a translation has to keep it.
  line += MessageFormat(MessageTranslate("%d行]"), currentCommandIndex);
  return line;
}
