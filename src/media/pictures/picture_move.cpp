// Moving and erasing pictures, and the list's range operations that reach existing pictures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "core/globals.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "media/pictures/game_picture.h"
#include "media/pictures/game_picture_list.h"
#include "media/pictures/picture_image_cache.h"
#include "media/pictures/picture_show_internal.h"
#include "platform/base/kit_numbers.h"

namespace {

// An argument with this value leaves the picture's property as it is; the position arguments are
// not compared with it.
constexpr int kKeep = -1000000;

// A value in flight of an int pair, in integers; the total is taken as at least 1 (a save stores
// counter and total apart).
int InFlight(int target, int origin, int c, int t) {
  // With target 255, origin 0 and 1 of 3 frames left this gives 255 - 255 / 3 = 170.
  return SaturateInt(int64_t{target} + (int64_t{origin} - target) * c / std::max(t, 1));
}

bool PatternTooLarge(const Game_Picture& p) {
  // A pattern equal to the number of cells still passes: with 6 cells, 6 is accepted and 7 is
  // reported.
  return !p.isString && !p.isWindow && !p.cellHandles.empty() && p.pattern > static_cast<int>(p.cellHandles.size());
}

void ReportPattern(const Game_Picture& p) {
  EventErrorReport(TranslateFormat("ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)",
                                   {p.number, p.pattern, static_cast<int>(p.cellHandles.size())}),
                   MessageTranslate("※ディレイが設定されていた場合は、↓の位置とは異なります"), ErrorLocationText());
}

// Step 3 of a move: the origins take the values shown now.
void RefreshOrigins(Game_Picture& p) {
  const int c = p.frameCounter, t = std::max(p.frameTotal, 1);
  // No frames are left, so the values shown are the targets themselves.
  if (c < 1) {
    p.opacityOrigin = p.opacityTarget;
    p.angleOrigin = p.angleTarget;
    p.zoomXOrigin = p.zoomXTarget;
    p.zoomYOrigin = p.zoomYTarget;
    for (int k = 0; k < 3; ++k) p.colorOrigin[k] = p.colorTarget[k];
    if (p.freeTransform) {
      for (int k = 0; k < 4; ++k) {
        p.cornerXOrigin[k] = p.cornerXTarget[k];
        p.cornerYOrigin[k] = p.cornerYTarget[k];
      }
    } else {
      p.xOrigin = p.xTarget;
      p.yOrigin = p.yTarget;
    }
  } else {
    // Positions are cut to whole pixels while the zooms below keep their fractions. Target 100,
    // origin 0 and 1 of 3 frames left give 66.67, stored as 66.
    auto pos = [&](double target, double origin) { return std::trunc(target + (origin - target) * c / t); };
    if (p.freeTransform) {
      for (int k = 0; k < 4; ++k) {
        p.cornerXOrigin[k] = pos(p.cornerXTarget[k], p.cornerXOrigin[k]);
        p.cornerYOrigin[k] = pos(p.cornerYTarget[k], p.cornerYOrigin[k]);
      }
    } else {
      p.xOrigin = pos(p.xTarget, p.xOrigin);
      p.yOrigin = pos(p.yTarget, p.yOrigin);
    }
    p.zoomXOrigin = p.zoomXTarget + (p.zoomXOrigin - p.zoomXTarget) * c / t;
    p.zoomYOrigin = p.zoomYTarget + (p.zoomYOrigin - p.zoomYTarget) * c / t;
    p.angleOrigin = InFlight(p.angleTarget, p.angleOrigin, c, t);
    p.opacityOrigin = InFlight(p.opacityTarget, p.opacityOrigin, c, t);
    for (int k = 0; k < 3; ++k) p.colorOrigin[k] = InFlight(p.colorTarget[k], p.colorOrigin[k], c, t);
  }
  // The anchor belongs to the origin position: MoveEx works out the left and top edges of origin
  // and target each with its own anchor.
  p.anchorOrigin = p.anchor;
}

// Step 5 of a move: the new targets unless kept.
void SetTargets(Game_Picture& p, int patternArg, int opacity, int blend, int zoomX, int zoomY, int angle, int colour) {
  if (patternArg != kKeep) p.pattern = patternArg;
  if (opacity != kKeep) p.opacityTarget = opacity;
  // Blend has its own keep value, 15, instead of kKeep.
  if (blend != 15) p.blendType = blend;
  // The two zooms are taken only together.
  if (zoomX != kKeep && zoomY != kKeep) {
    p.zoomXTarget = zoomX;
    p.zoomYTarget = zoomY;
  }
  if (angle != kKeep) p.angleTarget = angle;
  // A set bit 0x1000000 keeps the present colour target; otherwise the three packed percentages
  // are turned into offsets.
  if ((colour & 0x1000000) == 0) {
    int percents[3];
    UnpackColourPercents(colour, percents);
    for (int k = 0; k < 3; ++k) p.colorTarget[k] = PictureColourOffset(percents[k]);
  }
}

std::vector<std::string> DelayedTexts(const Game_Picture& p, const std::string& text, int watchKind) {
  std::vector<std::string> texts{text};
  // The watch line is made when the command is queued, and only in a test play with the debug
  // window open, so the second text may be absent.
  if (testPlay == 1 && debugWindowOpen >= 1) texts.push_back(p.WatchLine(watchKind));
  return texts;
}

}  // namespace

void Game_Picture::Move(int x, int y, int patternArg, int opacity, int blend, int frames, int zoomX, int zoomY,
                        int angle, int colour, int delay, bool relative) {
  if (delay >= 1) {
    // A delayed move only stores its arguments and changes nothing else in the picture. Commands
    // and texts are pushed in pairs and have to stay in step.
    delayedCommands.push_back({delay, 2, x, y, patternArg, opacity, blend, frames, zoomX, zoomY, angle, colour,
                               relative ? 1 : 0});
    delayedTexts.push_back(DelayedTexts(*this, "", 1));
    return;
  }
  // The counter is advanced before the origins are taken, so the new move starts from the values
  // this step leaves. The origins in turn have to be ready before the relative targets are formed
  // from them.
  CountDown();
  RefreshOrigins(*this);
  if (!freeTransform) {
    // A relative move counts from the position shown now, not from the former target: shown at 50
    // and moved by 10, the target is 60.
    xTarget = relative ? x + xOrigin : x;
    yTarget = relative ? y + yOrigin : y;
  } else if (relative) {
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cornerXOrigin[k] + x;
      cornerYTarget[k] = cornerYOrigin[k] + y;
    }
  } else {
    // All corners shift by the same amount, so the shape is kept and its centre lands on x, y.
    // Corners at 0, 100, 0, 100 have centre 50; for x = 200 they go to 150, 250, 150, 250.
    const double dx = x - std::trunc((cornerXOrigin[0] + cornerXOrigin[1] + cornerXOrigin[2] + cornerXOrigin[3]) * 0.25);
    const double dy = y - std::trunc((cornerYOrigin[0] + cornerYOrigin[1] + cornerYOrigin[2] + cornerYOrigin[3]) * 0.25);
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cornerXOrigin[k] + dx;
      cornerYTarget[k] = cornerYOrigin[k] + dy;
    }
  }
  SetTargets(*this, patternArg, opacity, blend, zoomX, zoomY, angle, colour);
  if (isString) {
    textObject.Measure(cellWidth, cellHeight);
  } else if (PatternTooLarge(*this)) {
    ReportPattern(*this);
    return;
  }
  // Counter and total start equal, so the picture begins at its origins; with 0 frames it is at
  // the targets at once.
  frameCounter = frameTotal = frames;
}

void Game_Picture::MoveEx(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int patternArg, int opacity,
                          int blend, int frames, int zoomX, int zoomY, int angle, int colour, int delay,
                          bool relative) {
  if (delay >= 1) {
    delayedCommands.push_back({delay, 6, x1, y1, x2, y2, x3, y3, x4, y4, patternArg, opacity, blend, frames, zoomX,
                               zoomY, angle, colour, relative ? 1 : 0});
    delayedTexts.push_back(DelayedTexts(*this, "", 1));
    return;
  }
  if (isString || isWindow) {
    // Strings and windows do not take the free form here: they move to the first corner and the
    // other three are ignored.
    Move(x1, y1, patternArg, opacity, blend, frames, zoomX, zoomY, angle, colour, delay, relative);
    return;
  }
  // A picture not yet in free form first gets corners that match the rectangle it shows now, in
  // the order top left, top right, bottom left, bottom right.
  if (!freeTransform) {
    // The share of width and height that lies left of and above the anchor point: 1 is the centre,
    // 4 the bottom right, 5 the middle of the top edge. Anchors outside 0 to 6 count as the top
    // left.
    static const double kFx[7] = {0, 0.5, 0, 1, 1, 0.5, 0.5};
    static const double kFy[7] = {0, 0.5, 1, 0, 1, 0, 1};
    auto fx = [](int a) { return a >= 0 && a <= 6 ? kFx[a] : 0.0; };
    auto fy = [](int a) { return a >= 0 && a <= 6 ? kFy[a] : 0.0; };
    // The share of the move still to run, 1 at its start and 0 at its end.
    const double k = static_cast<double>(std::max(frameCounter, 0)) / std::max(frameTotal, 1);
    const double half = screenScale == 1 ? 0.5 : 0.0;
    const double w = cellWidth, h = cellHeight;
    // Each end of the move uses its own anchor and zoom, and the resulting edges are blended. An x
    // of 200 with a centre anchor, width 100 and zoom 100 puts the left edge at 150.
    const double leftT = xTarget - fx(anchor) * w * zoomXTarget / 100;
    const double leftO = xOrigin - fx(anchorOrigin) * w * zoomXOrigin / 100;
    const double left = leftT + (leftO - leftT) * k;
    const double zx = zoomXTarget + (zoomXOrigin - zoomXTarget) * k;
    const double topT = yTarget - fy(anchor) * h * zoomYTarget / 100;
    const double topO = yOrigin - fy(anchorOrigin) * h * zoomYOrigin / 100;
    const double top = topT + (topO - topT) * k;
    const double zy = zoomYTarget + (zoomYOrigin - zoomYTarget) * k;
    hitX[0] = std::trunc(left);
    // At screen scale 1 the added half rounds the far edge to the nearest pixel: 26.5 becomes 27
    // instead of 26.
    hitX[1] = std::trunc(left + w * zx / 100 + half);
    hitY[0] = std::trunc(top);
    hitY[1] = std::trunc(top + h * zy / 100 + half);
    const double cx[4] = {hitX[0], hitX[1], hitX[0], hitX[1]}, cy[4] = {hitY[0], hitY[0], hitY[1], hitY[1]};
    for (int i = 0; i < 4; ++i) {
      // Target and origin get the same corner, so RefreshOrigins yields that corner whatever the
      // counter says.
      cornerXTarget[i] = cornerXOrigin[i] = cx[i];
      cornerYTarget[i] = cornerYOrigin[i] = cy[i];
    }
  }
  CountDown();
  const bool wasFree = freeTransform;
  freeTransform = true;  // the origins are refreshed as corners
  RefreshOrigins(*this);
  // The flag goes back until the pattern check has passed, so a rejected pattern does not turn an
  // ordinary picture into a free-form one.
  freeTransform = wasFree;
  const int xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
  for (int i = 0; i < 4; ++i) {
    cornerXTarget[i] = relative ? xs[i] + cornerXOrigin[i] : xs[i];
    cornerYTarget[i] = relative ? ys[i] + cornerYOrigin[i] : ys[i];
  }
  SetTargets(*this, patternArg, opacity, blend, zoomX, zoomY, angle, colour);
  if (PatternTooLarge(*this)) {
    ReportPattern(*this);
    return;
  }
  frameCounter = frameTotal = frames;
  freeTransform = true;
}

void Game_Picture::Erase(int frames, int delay, int colour) {
  if (delay >= 1) {
    delayedCommands.push_back({delay, 3, frames, colour});
    delayedTexts.push_back(DelayedTexts(*this, "", 2));
    return;
  }
  // A second erase during a fade is ignored, so it cannot restart the counter.
  if (erasing) return;
  frameCounter = frameTotal = frames;
  // The colour change starts from the former target, even if an earlier move had not reached it
  // yet.
  for (int k = 0; k < 3; ++k) colorOrigin[k] = colorTarget[k];
  if ((colour & 0x1000000) == 0) {
    int percents[3];
    UnpackColourPercents(colour, percents);
    for (int k = 0; k < 3; ++k) colorTarget[k] = PictureColourOffset(percents[k]);
  }
  erasing = true;
  if (frames <= 0) {
    // An immediate erase releases the source name as the end of a fade does, so an image no other
    // picture shows is swept.
    pictureImageCache.MarkUsed(0, number, sourceName);
    FreeImage();
    // Sweep leaves the releasing picture out of its count only once this flag is set.
    erased = true;
    imageHandle = 0;
    priorImageHandle = 0;
  }
}

// ---- Range operations on existing pictures ---------------------------------------------------------

template <typename F>
void ForRange(Game_PictureList& list, int first, int last, F&& op) {
  // The start position is also kept in the list's scanIndex.
  list.scanIndex = list.FindIndex(first);
  for (size_t p = static_cast<size_t>(list.scanIndex); p < list.pictures.size(); ++p) {
    Game_Picture& picture = list.pictures[p];
    // Stopping here relies on the pictures being in ascending order of number.
    if (picture.number > last) break;
    if (picture.number >= first) op(picture);
  }
}

void Game_PictureList::MoveRange(int first, int last, int x, int y, int pattern, int opacity, int blend, int frames,
                                 int zoomX, int zoomY, int angle, int colour, int delay, bool relative) {
  ForRange(*this, first, last, [&](Game_Picture& p) {
    p.Move(x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, delay, relative);
    // The stamp is set for each picture in the range, even when the move was only queued with a
    // delay.
    StampMoved(p);
  });
}

void Game_PictureList::MoveRangeEx(int first, int last, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                                   int y4, int pattern, int opacity, int blend, int frames, int zoomX, int zoomY,
                                   int angle, int colour, int delay, bool relative) {
  ForRange(*this, first, last, [&](Game_Picture& p) {
    p.MoveEx(x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, delay,
             relative);
    StampMoved(p);
  });
}

void Game_PictureList::EraseRange(int first, int last, int frames, int delay, int colour) {
  ForRange(*this, first, last, [&](Game_Picture& p) { p.Erase(frames, delay, colour); });
}

void Game_PictureList::ClearDelayedRange(int first, int last) {
  ForRange(*this, first, last, [](Game_Picture& p) {
    // Commands and texts are paired by position, so both lists are emptied together.
    p.delayedCommands.clear();
    p.delayedTexts.clear();
  });
}

void Game_PictureList::EffectRange(int first, int last, int kind, int a, int b, int c, int frames) {
  if (kind == 15 || kind == 16) {
    // Copying works on the range as a whole and does not go through ForRange; the two kinds differ
    // only in the last argument.
    CopyRange(first, last, a, kind == 16);
    return;
  }
  ForRange(*this, first, last, [&](Game_Picture& p) {
    // Kinds 1001 and 1002 switch the mask at once and ignore a, b, c and frames; other kinds are
    // handed to the picture.
    if (kind == 1001) {
      p.maskEnabled = 1;
    } else if (kind == 1002) {
      p.maskEnabled = 0;
    } else {
      p.ChangeEffect(kind, a, b, c, frames);
    }
  });
}
