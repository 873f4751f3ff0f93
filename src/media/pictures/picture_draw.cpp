// Drawing pictures: the state in flight (move, erase fade, timed effects), the placement on the
// screen, the draw state (mask, filter, blend and opacity, brightness) and the kit calls by kind.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/globals.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "media/pictures/game_picture.h"
#include "media/pictures/game_picture_list.h"
#include "media/pictures/picture_map_view.h"
#include "media/screen/screen_mask.h"
#include "platform/base/kit_numbers.h"
#include "platform/graphics/kit_graphics.h"

namespace {

constexpr double kPi = 3.1415926535;

// target + (origin - target) x counter / total, in integers with truncating division.
int Interp(int target, int origin, int counter, int total) {
  // The counter runs from total (the origin) down to 0 (the target): target 100, origin 0, counter
  // 3 of 10 gives 100 + (-300 / 10) = 70. The 64-bit product holds the full range of int values,
  // and a total below 1 divides by 1.
  return SaturateInt(int64_t{target} + (int64_t{origin} - target) * counter / std::max(total, 1));
}
// The same blend as Interp but with the fraction kept, for zooms and edges that are rounded only
// at a later step.
double InterpD(double target, double origin, int counter, int total) {
  return target + (origin - target) * counter / std::max(total, 1);
}
// An effect's value in flight: target - (target - origin) x counter / frames.
int Effect(int target, int origin, int counter, int frames) {
  return SaturateInt(int64_t{target} - (int64_t{target} - origin) * counter / std::max(frames, 1));
}

// Together with AnchorOffsetY this gives how far the box's top-left lies from the picture's
// position. Read as pairs, the anchors are 0 top-left, 1 centre, 2 bottom-left, 3 top-right, 4
// bottom-right, 5 top centre and 6 bottom centre; other values count as top-left.
double AnchorOffsetX(int anchor, double w) {
  switch (anchor) {
    case 3: case 4: return w;
    case 1: case 5: case 6: return w / 2;
    default: return 0;
  }
}
double AnchorOffsetY(int anchor, double h) {
  switch (anchor) {
    case 2: case 4: case 6: return h;
    case 1: return h / 2;
    default: return 0;
  }
}

// Takes one byte of a packed colour (channel 0 is the highest of the three) and turns it into a
// brightness change around the neutral 100: 200 gives 255, 100 gives 0 and 0 gives -255.
double Percent(int packed, int channel) {
  const int p = channel == 0 ? (packed >> 16) & 255 : channel == 1 ? (packed >> 8) & 255 : packed & 255;
  return (p - 100) * 2.55;
}

// With the lift, an edge at -3.5 is computed as 9996.5, truncated to 9996 and lowered to -4;
// without it, truncation would give -3. The same amount must come off again before scroll and
// pivot are applied.
constexpr int kPlacementBias = 10000;

// The working values of one Draw call. The meaning of x1 and y1 depends on the kind: the first
// edges for a plain image or a window, a reference point near the centre for a rotated image. A
// free-transform image uses the corners instead, and a string uses textX and textY.
struct Geometry {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int cornerX[4] = {}, cornerY[4] = {};  // top-left, top-right, bottom-left, bottom-right
  double zx = 100, zy = 100;             // current zooms with effects
  double theta = 0;                      // current angle in radians
  int cz = 100;                          // pivot zoom
  bool plain = false, rotated = false;
  double zoomXT = 100, zoomXO = 100, zoomYT = 100, zoomYO = 100;  // ends with effects
};

}  // namespace

// Works in a fixed order: colour and motion effects, placement by kind, map scroll, pivot zoom,
// then pattern, opacity and the graphics calls. With draw false it stops before the graphics state
// is touched, but the hit rectangle, scroll offsets and text origin are already updated. An erased
// picture or one without its image returns at once and keeps its old hit rectangle.
void Game_Picture::Draw(bool draw) {
  if (erased || imageMissing) return;
  // The total is a bare divisor in several places below, so a value under 1 is corrected in the
  // picture itself.
  if (frameTotal < 1) frameTotal = 1;
  const int counter = std::max(frameCounter, 0);
  const int total = frameTotal;
  // While a picture is being erased the counter belongs to the fade. Setting the origins to the
  // targets makes every later blend return the target, so the picture stands still and only its
  // opacity changes.
  if (erasing && !erased) {
    xOrigin = xTarget;
    yOrigin = yTarget;
    zoomXOrigin = zoomXTarget;
    zoomYOrigin = zoomYTarget;
    angleOrigin = angleTarget;
    for (int k = 0; k < 4; ++k) {
      cornerXOrigin[k] = cornerXTarget[k];
      cornerYOrigin[k] = cornerYTarget[k];
    }
  }

  // Colour effects.
  int v[3] = {0, 0, 0};
  {
    int e[3] = {0, 0, 0};
    // The flash is strongest when its counter equals its frames and weakens as the counter falls:
    // a channel of 200 at 5 of 10 frames adds 2 x 255 x 5 / 10 = 255.
    if (flashCounter >= 1 && flashFrames != 0)
      for (int c = 0; c < 3; ++c) e[c] = KitSaturateInt(2 * Percent(flashColor, c) * flashCounter / flashFrames);
    if (pulseCounter >= 1) {
      const int half = pulseFrames / 2;
      // A pulse whose half is below 1 adds nothing.
      if (half >= 1) {
        // A triangle that peaks in the middle: with 20 frames half is 10, so counter 20 gives 0,
        // 10 gives 1 and 5 gives 0.5. The result is added to the flash already in e.
        const double k = static_cast<double>(half - std::abs(pulseCounter - half)) / half;
        for (int c = 0; c < 3; ++c) e[c] = KitSaturateInt(Percent(pulseColor, c) * k + e[c]);
      }
    }
    for (int c = 0; c < 3; ++c) {
      const int shiftBits = c == 0 ? 16 : c == 1 ? 8 : 0;
      const int target = (tintTarget >> shiftBits) & 255, origin = (tintOrigin >> shiftBits) & 255;
      // A tint byte of 100 changes nothing and 150 adds 2 x 50 x 2.55 = 255. A counter below 1
      // means that the tint change is over, so the target is taken directly.
      const int t = tintCounter < 1 ? target : SaturateInt(int64_t{target} - (int64_t{target} - origin) * tintCounter / std::max(tintFrames, 1));
      v[c] = KitSaturateInt(2 * (t - 100) * 2.55 + e[c]);
    }
    if (fadeFrames >= 1) {
      // Mode 0 goes down and up again: with 10 frames, counter 0 gives 10, counter 10 gives 0 and
      // counter 20 gives 10. Mode 1 is the straight line frames - counter. Other modes keep k at
      // -1 and add nothing.
      int k = -1;
      if (fadeMode == 0) k = std::abs(fadeCounter - fadeFrames);
      if (fadeMode == 1) k = fadeFrames - fadeCounter;
      if (k >= 0 || fadeMode == 1)
        for (int c = 0; c < 3; ++c) v[c] = KitSaturateInt(2 * Percent(fadeColor, c) * k / fadeFrames + v[c]);
    }
  }

  // Motion effects.
  Geometry g;
  int shiftX = Effect(shiftXTarget, shiftXOrigin, shiftCounter, shiftFrames);
  int shiftY = Effect(shiftYTarget, shiftYOrigin, shiftCounter, shiftFrames);
  // The phase runs out over one period and back over the next: with a period of 10 and shakeX 8,
  // phases 5 and 15 both give 4. An odd shakeCount pushes one way and an even one the other.
  if (shakeCount > 0 && shakePeriod > 0) {
    const int sign = (shakeCount & 1) ? 1 : -1;
    const int64_t P = shakePeriod, f = shakePhase;
    if (f < P) {
      shiftX = SaturateInt(shiftX + f * shakeX / P * sign);
      shiftY = SaturateInt(shiftY + f * shakeY / P * sign);
    } else {
      shiftX = SaturateInt(shiftX + (shakeX - shakeX * (f - P) / P) * sign);
      shiftY = SaturateInt(shiftY + (shakeY - shakeY * (f - P) / P) * sign);
    }
  }
  int px = 0, py = 0;
  // With both pivot zooms at 100 the point stays 0, 0 and cz stays 100, which reduces the pivot
  // step further down to adding the shift.
  if (pivotZoomTarget != 100 || pivotZoomOrigin != 100) {
    if (pivotCounter >= 1) {
      px = Effect(pivotXTarget, pivotXOrigin, pivotCounter, pivotFrames);
      py = Effect(pivotYTarget, pivotYOrigin, pivotCounter, pivotFrames);
      g.cz = Effect(pivotZoomTarget, pivotZoomOrigin, pivotCounter, pivotFrames);
    } else {
      px = pivotXTarget;
      py = pivotYTarget;
      g.cz = pivotZoomTarget;
    }
  }
  g.zoomXT = zoomXTarget;
  g.zoomXO = zoomXOrigin;
  g.zoomYT = zoomYTarget;
  g.zoomYO = zoomYOrigin;
  // The factor goes on both ends of the zoom, so a running move is scaled throughout: 150 on a
  // zoom of 200 gives 300.
  if (effect12Active) {
    const int mx = Effect(effect12ATarget, effect12AOrigin, effect12Counter, effect12Frames);
    const int my = Effect(effect12BTarget, effect12BOrigin, effect12Counter, effect12Frames);
    g.zoomXT *= mx / 100.0;
    g.zoomXO *= mx / 100.0;
    g.zoomYT *= my / 100.0;
    g.zoomYO *= my / 100.0;
  }
  // The swing is added in zoom points after the multiplication above, so effect 12 doesn't scale
  // it. It is a triangle over two halves: swingX 20, half 10 and phase 5 give 20 x 5 / 10 = 10
  // points.
  if (swingHalf != 0 && swingPhase >= 0) {
    const int64_t gg = int64_t{swingHalf} - std::llabs(int64_t{swingPhase} - swingHalf);
    const double ax = static_cast<double>(swingX * gg / swingHalf), ay = static_cast<double>(swingY * gg / swingHalf);
    g.zoomXT += ax;
    g.zoomXO += ax;
    g.zoomYT += ay;
    g.zoomYO += ay;
  }
  int angleT = angleTarget, angleO = angleOrigin;
  if (effect13Active) {
    const int e13 = Effect(effect13Target, effect13Origin, effect13Counter, effect13Frames);
    angleT = SaturateInt(int64_t{angleT} + e13);
    angleO = SaturateInt(int64_t{angleO} + e13);
  }
  // Angles are in tenths of a degree: 900 is a quarter turn and 3600 a full one. The angle and the
  // zooms have to be settled here, because effect 11 turns its offset by them.
  g.theta = Interp(angleT, angleO, counter, total) * kPi / 1800;
  g.zx = InterpD(g.zoomXT, g.zoomXO, counter, total);
  g.zy = InterpD(g.zoomYT, g.zoomYO, counter, total);

  int XT = KitSaturateInt(xTarget), XO = KitSaturateInt(xOrigin);
  int YT = KitSaturateInt(yTarget), YO = KitSaturateInt(yOrigin);
  int cxT[4], cxO[4], cyT[4], cyO[4];
  for (int k = 0; k < 4; ++k) {
    cxT[k] = KitSaturateInt(cornerXTarget[k]);
    cxO[k] = KitSaturateInt(cornerXOrigin[k]);
    cyT[k] = KitSaturateInt(cornerYTarget[k]);
    cyO[k] = KitSaturateInt(cornerYOrigin[k]);
  }
  // The offset A, B lies along the picture's own axes, so it is turned and zoomed with the picture
  // before it becomes a screen offset: A = 10 at zoom 200 and angle 0 moves it 20 to the right.
  // Both ends and all corners get the same offset, which leaves the path of a move unchanged.
  if (effect11Active) {
    const int A = Effect(effect11ATarget, effect11AOrigin, effect11Counter, effect11Frames);
    const int B = Effect(effect11BTarget, effect11BOrigin, effect11Counter, effect11Frames);
    const int dx = KitSaturateInt((std::cos(g.theta) * A * g.zx - std::sin(g.theta) * B * g.zy) / 100);
    const int dy = KitSaturateInt((std::sin(g.theta) * A * g.zx + std::cos(g.theta) * B * g.zy) / 100);
    XT = SaturateInt(int64_t{XT} + dx);
    XO = SaturateInt(int64_t{XO} + dx);
    YT = SaturateInt(int64_t{YT} + dy);
    YO = SaturateInt(int64_t{YO} + dy);
    for (int k = 0; k < 4; ++k) {
      cxT[k] = SaturateInt(int64_t{cxT[k]} + dx);
      cxO[k] = SaturateInt(int64_t{cxO[k]} + dx);
      cyT[k] = SaturateInt(int64_t{cyT[k]} + dy);
      cyO[k] = SaturateInt(int64_t{cyO[k]} + dy);
    }
  }

  // Geometry by kind.
  const bool image = !isWindow && !isString;
  // The two angles must be equal as well as whole turns: a move from 0 to 3600 starts and ends
  // upright but spins on the way, so it takes the rotated path.
  g.plain = image && !freeTransform && angleT == angleO && angleT % 3600 == 0;
  g.rotated = image && !freeTransform && !g.plain;
  double hitUnrotated[4] = {0, 0, 0, 0};
  double textX = 0, textY = 0;  // a string's text origin, screen pixels
  // The edges are truncated from fractions (half sizes, zooms): the positions are lifted into the
  // positive range while they are computed, so that a fractional edge rounds down, not toward zero,
  // for positions down to -10000, and a window of odd width centred near the left edge keeps its width.
  const int bias = g.plain || g.rotated || isWindow ? kPlacementBias : 0;
  XT = SaturateInt(int64_t{XT} + bias);
  XO = SaturateInt(int64_t{XO} + bias);
  YT = SaturateInt(int64_t{YT} + bias);
  YO = SaturateInt(int64_t{YO} + bias);
  if (g.plain) {
    // Each end uses its own anchor and cell size, so when a move changes the anchor or the cell,
    // the edge glides from the old place to the new one instead of jumping. A centred cell 50 wide
    // at x 100 and zoom 100 has its left edge at 75.
    const int LT = KitSaturateInt(XT - std::trunc(AnchorOffsetX(anchor, cellWidth * g.zoomXT / 100)));
    const int LO = KitSaturateInt(XO - std::trunc(AnchorOffsetX(anchorOrigin, shownCellWidth * g.zoomXO / 100)));
    const int TT = KitSaturateInt(YT - std::trunc(AnchorOffsetY(anchor, cellHeight * g.zoomYT / 100)));
    const int TO = KitSaturateInt(YO - std::trunc(AnchorOffsetY(anchorOrigin, shownCellHeight * g.zoomYO / 100)));
    g.x1 = Interp(LT, LO, counter, total);
    g.y1 = Interp(TT, TO, counter, total);
    const float zxf = static_cast<float>(g.zoomXT + (g.zoomXO - g.zoomXT) * counter / total);
    const float zyf = static_cast<float>(g.zoomYT + (g.zoomYO - g.zoomYT) * counter / total);
    // The far edge is measured from the already truncated near edge, so both edges shift together
    // when the fraction of the position changes.
    g.x2 = KitSaturateInt(g.x1 + static_cast<double>(zxf) * cellWidth / 100);
    g.y2 = KitSaturateInt(g.y1 + static_cast<double>(zyf) * cellHeight / 100);
  } else if (g.rotated) {
    // Gives the box's centre for anchors 0 to 4. For 5 and 6 the point is off by half the width
    // and half the height, and the rotated draw call for dataVersion 230 and up takes that back
    // with ox and oy. Anchor 5 at 100, 50 with a box of 40 x 20 gives 120, 50 here and 100, 60
    // there, which is the centre.
    auto refX = [](int pos, int a, double w) {
      if (a == 5 || a == 6) return pos + w / 2;
      return pos - AnchorOffsetX(a, w) + w / 2;
    };
    auto refY = [](int pos, int a, double h) {
      if (a == 5) return static_cast<double>(pos);
      if (a == 6) return pos - h;
      return pos - AnchorOffsetY(a, h) + h / 2;
    };
    const double wT = cellWidth * g.zoomXT / 100, wO = shownCellWidth * g.zoomXO / 100;
    const double hT = cellHeight * g.zoomYT / 100, hO = shownCellHeight * g.zoomYO / 100;
    g.x1 = Interp(KitSaturateInt(refX(XT, anchor, wT)), KitSaturateInt(refX(XO, anchorOrigin, wO)), counter, total);
    g.y1 = Interp(KitSaturateInt(refY(YT, anchor, hT)), KitSaturateInt(refY(YO, anchorOrigin, hO)), counter, total);
    // The unrotated box, for the hit rectangle.
    const double left = InterpD(XT - AnchorOffsetX(anchor, wT), XO - AnchorOffsetX(anchorOrigin, wO), counter, total);
    const double top = InterpD(YT - AnchorOffsetY(anchor, hT), YO - AnchorOffsetY(anchorOrigin, hO), counter, total);
    hitUnrotated[0] = left + shiftX;
    hitUnrotated[1] = left + g.zx * cellWidth / 100 + shiftX;
    hitUnrotated[2] = top + shiftY;
    hitUnrotated[3] = top + g.zy * cellHeight / 100 + shiftY;
  } else if (image && freeTransform) {
    int64_t sumX = 0, sumY = 0;
    int X[4], Y[4];
    for (int k = 0; k < 4; ++k) {
      X[k] = Interp(cxT[k], cxO[k], counter, total);
      Y[k] = Interp(cyT[k], cyO[k], counter, total);
      sumX += X[k];
      sumY += Y[k];
    }
    // The corners turn about their mean and are then zoomed away from it: a corner 50 to the left
    // of the mean lands 100 to the left at zoom 200. Zooming first would skew the shape when the
    // two zooms differ.
    const int64_t cx = sumX / 4, cy = sumY / 4;
    const double c = std::cos(g.theta), s = std::sin(g.theta);
    for (int k = 0; k < 4; ++k) {
      const int Xr = KitSaturateInt(c * (X[k] - cx) - s * (Y[k] - cy) + cx);
      const int Yr = KitSaturateInt(c * (Y[k] - cy) + s * (X[k] - cx) + cy);
      g.cornerX[k] = KitSaturateInt((Xr - cx) * g.zx / 100 + cx);
      g.cornerY[k] = KitSaturateInt((Yr - cy) * g.zy / 100 + cy);
    }
  } else if (isWindow) {
    const double x1d = InterpD(XT - AnchorOffsetX(anchor, splitX * g.zoomXT / 100),
                               XO - AnchorOffsetX(anchorOrigin, splitX * g.zoomXO / 100), counter, total);
    const double y1d = InterpD(YT - AnchorOffsetY(anchor, splitY * g.zoomYT / 100),
                               YO - AnchorOffsetY(anchorOrigin, splitY * g.zoomYO / 100), counter, total);
    g.x1 = KitSaturateInt(x1d);
    g.y1 = KitSaturateInt(y1d);
    const double w = splitX * g.zx / 100, h = splitY * g.zy / 100;
    const int posX = Interp(XT, XO, counter, total), posY = Interp(YT, YO, counter, total);
    // An edge that the anchor lies on is taken straight from the blended position, not from the
    // near edge plus the size, so rounding can't move it. Anchors 3 and 4 fix the right edge this
    // way, and 2, 4 and 6 the bottom.
    switch (anchor) {
      case 0: g.x2 = KitSaturateInt(x1d + w + 0.5); g.y2 = KitSaturateInt(y1d + h + 0.5); break;
      case 1: g.x2 = KitSaturateInt(x1d + w); g.y2 = KitSaturateInt(y1d + h); break;
      case 2: g.x2 = KitSaturateInt(x1d + w + 0.5); g.y2 = posY; break;
      case 3: g.x2 = posX; g.y2 = KitSaturateInt(y1d + h); break;
      case 4: g.x2 = posX; g.y2 = posY; break;
      case 5: g.x2 = KitSaturateInt(g.x1 + w); g.y2 = KitSaturateInt(g.y1 + h); break;
      case 6: g.x2 = KitSaturateInt(g.x1 + w); g.y2 = posY; break;
      default: g.x2 = KitSaturateInt(x1d + w + 0.5); g.y2 = KitSaturateInt(y1d + h + 0.5); break;
    }
    // A negative zoom can reverse the edges. The nine-part window needs them in order, while
    // shapes keep theirs, since a line's slope depends on which end comes first.
    if (shapeKind == -1) {
      if (g.x1 > g.x2) std::swap(g.x1, g.x2);
      if (g.y1 > g.y2) std::swap(g.y1, g.y2);
    }
  } else {
    // A string: the text turns about the centre of its unrotated box; the text origin is the turned
    // top-left corner, in screen pixels.
    const double ct = std::cos(g.theta), st = std::sin(g.theta);
    // Turns the vector from the box's centre to its top-left corner and adds it to the centre. For
    // a box of 100 x 40 at a quarter turn, the corner at -50, -20 moves to 20, -50.
    auto origin = [&](int posX, int posY, int a, double w, double h, double& ox, double& oy) {
      const double cx = posX - AnchorOffsetX(a, w) + w / 2, cy = posY - AnchorOffsetY(a, h) + h / 2;
      ox = cx + (-w / 2 * ct + h / 2 * st);
      oy = cy + (-w / 2 * st - h / 2 * ct);
    };
    const double wT = cellWidth * g.zoomXT / 100, hT = cellHeight * g.zoomYT / 100;
    const double wO = shownCellWidth * g.zoomXO / 100, hO = shownCellHeight * g.zoomYO / 100;
    double oxT, oyT, oxO, oyO;
    origin(XT, YT, anchor, wT, hT, oxT, oyT);
    origin(XO, YO, anchorOrigin, wO, hO, oxO, oyO);
    // Text positions are scaled to screen pixels here, the other kinds only in their draw calls.
    // That is why scroll, pivot and shift are multiplied by s for strings further down.
    textX = InterpD(oxT, oxO, counter, total) * std::max(screenScale, 1);
    textY = InterpD(oyT, oyO, counter, total) * std::max(screenScale, 1);
    const double left = InterpD(XT - AnchorOffsetX(anchor, wT), XO - AnchorOffsetX(anchorOrigin, wO), counter, total);
    const double top = InterpD(YT - AnchorOffsetY(anchor, hT), YO - AnchorOffsetY(anchorOrigin, hO), counter, total);
    hitUnrotated[0] = left + shiftX;
    hitUnrotated[1] = left + g.zx * cellWidth / 100 + shiftX;
    hitUnrotated[2] = top + shiftY;
    hitUnrotated[3] = top + g.zy * cellHeight / 100 + shiftY;
  }

  if (bias != 0) {
    g.x1 = SaturateInt(int64_t{g.x1} - bias);
    g.y1 = SaturateInt(int64_t{g.y1} - bias);
    // A rotated picture has only x1 and y1; its x2 and y2 were not computed from lifted positions,
    // so the hit box is lowered in their place.
    if (g.rotated) {
      for (double& h : hitUnrotated) h -= bias;
    } else {
      g.x2 = SaturateInt(int64_t{g.x2} - bias);
      g.y2 = SaturateInt(int64_t{g.y2} - bias);
    }
  }

  // Map scroll and looping.
  const int s = std::max(screenScale, 1);
  int MW = 0, MH = 0, loX = 0, loY = 0;
  if (followsScroll) {
    int scrollX = 0, scrollY = 0;
    PictureMapScroll(&scrollX, &scrollY);
    MW = SaturateInt(int64_t{PictureMapSize(0)} * tileSize);
    MH = SaturateInt(int64_t{PictureMapSize(1)} * tileSize);
    // On a map narrower than the screen the wrap limit moves left by half the spare width: screen
    // 800 and map 640 give -80. On a wider map it is 0.
    loX = screenWidth - MW >= 0 ? -((screenWidth - MW) / 2) : 0;
    loY = screenHeight - MH >= 0 ? -((screenHeight - MH) / 2) : 0;
    drawOffsetX = drawOffsetY = 0;
    if (isString && !isWindow) {
      textX -= static_cast<double>(int64_t{scrollX} * s / 4);
      textY -= static_cast<double>(int64_t{scrollY} * s / 4);
      // Scroll values are quarter pixels, so 40 moves the picture by 10. Two passes bring back a
      // picture up to two map sizes outside, and drawOffsetX and drawOffsetY add up what was
      // wrapped.
      for (int twice = 0; twice < 2; ++twice) {
        if (PictureMapLoops(0) && MW > 0) {
          if (textX < loX) {
            textX += double(MW) * s;
            drawOffsetX = SaturateInt(int64_t{drawOffsetX} + MW);
          } else if (textX > screenWidth) {
            textX -= double(MW) * s;
            drawOffsetX = SaturateInt(int64_t{drawOffsetX} - MW);
          }
        }
        if (PictureMapLoops(1) && MH > 0) {
          if (textY < loY) {
            textY += double(MH) * s;
            drawOffsetY = SaturateInt(int64_t{drawOffsetY} + MH);
          } else if (textY > screenHeight) {
            textY -= double(MH) * s;
            drawOffsetY = SaturateInt(int64_t{drawOffsetY} - MH);
          }
        }
      }
    } else if (image && freeTransform) {
      for (int k = 0; k < 4; ++k) {
        g.cornerX[k] = SaturateInt(int64_t{g.cornerX[k]} - scrollX / 4);
        g.cornerY[k] = SaturateInt(int64_t{g.cornerY[k]} - scrollY / 4);
      }
    } else {
      g.x1 = SaturateInt(int64_t{g.x1} - scrollX / 4);
      g.x2 = SaturateInt(int64_t{g.x2} - scrollX / 4);
      g.y1 = SaturateInt(int64_t{g.y1} - scrollY / 4);
      g.y2 = SaturateInt(int64_t{g.y2} - scrollY / 4);
      for (int twice = 0; twice < 2; ++twice) {
        if (PictureMapLoops(0) && MW > 0) {
          if (g.x1 < loX) {
            g.x1 = SaturateInt(int64_t{g.x1} + MW);
            g.x2 = SaturateInt(int64_t{g.x2} + MW);
            drawOffsetX = SaturateInt(int64_t{drawOffsetX} + MW);
          } else if (g.x1 > screenWidth) {
            g.x1 = SaturateInt(int64_t{g.x1} - MW);
            g.x2 = SaturateInt(int64_t{g.x2} - MW);
            drawOffsetX = SaturateInt(int64_t{drawOffsetX} - MW);
          }
        }
        if (PictureMapLoops(1) && MH > 0) {
          if (g.y1 < loY) {
            g.y1 = SaturateInt(int64_t{g.y1} + MH);
            g.y2 = SaturateInt(int64_t{g.y2} + MH);
            drawOffsetY = SaturateInt(int64_t{drawOffsetY} + MH);
          } else if (g.y1 > screenHeight) {
            g.y1 = SaturateInt(int64_t{g.y1} - MH);
            g.y2 = SaturateInt(int64_t{g.y2} - MH);
            drawOffsetY = SaturateInt(int64_t{drawOffsetY} - MH);
          }
        }
      }
    }
  }

  // Pivot zoom and shift.
  auto pivot = [&](int v, int p, int shift) {
    // Moves a coordinate away from the pivot by the extra zoom, then adds the unzoomed shift: v
    // 300, p 200 and cz 150 give 50 + 300 = 350. Two differences of full int range can multiply
    // past 64 bits, hence the 128-bit sum and the clamp.
    const __int128 term = static_cast<__int128>(int64_t{v} - p) * (int64_t{g.cz} - 100) / 100;
    const __int128 sum = term + v + shift;
    return SaturateInt(static_cast<int64_t>(std::clamp<__int128>(sum, INT64_MIN, INT64_MAX)));
  };
  if (image && freeTransform) {
    for (int k = 0; k < 4; ++k) {
      g.cornerX[k] = pivot(g.cornerX[k], px, shiftX);
      g.cornerY[k] = pivot(g.cornerY[k], py, shiftY);
    }
    if (followsScroll) {
      for (int twice = 0; twice < 2; ++twice) {
        // A free-transform picture is wrapped only now, after the pivot, and by the mean of its
        // corners. One common step for all four keeps its shape; testing each corner alone could
        // tear it across the map edge.
        const int64_t meanX = (int64_t{g.cornerX[0]} + g.cornerX[1] + g.cornerX[2] + g.cornerX[3]) / 4;
        const int64_t meanY = (int64_t{g.cornerY[0]} + g.cornerY[1] + g.cornerY[2] + g.cornerY[3]) / 4;
        int dx = 0, dy = 0;
        if (PictureMapLoops(0) && MW > 0) dx = meanX < loX ? MW : meanX > screenWidth ? -MW : 0;
        if (PictureMapLoops(1) && MH > 0) dy = meanY <= loY ? MH : meanY > screenHeight ? -MH : 0;
        for (int k = 0; k < 4; ++k) {
          g.cornerX[k] = SaturateInt(int64_t{g.cornerX[k]} + dx);
          g.cornerY[k] = SaturateInt(int64_t{g.cornerY[k]} + dy);
        }
        drawOffsetX = SaturateInt(int64_t{drawOffsetX} + dx);
        drawOffsetY = SaturateInt(int64_t{drawOffsetY} + dy);
      }
    }
    // Slots: X of top-left, bottom-left, top-right, bottom-right; Y of top-left, top-right,
    // bottom-left, bottom-right.
    drawnCornerX[0] = g.cornerX[0];
    drawnCornerX[1] = g.cornerX[2];
    drawnCornerX[2] = g.cornerX[1];
    drawnCornerX[3] = g.cornerX[3];
    for (int k = 0; k < 4; ++k) drawnCornerY[k] = g.cornerY[k];
    // The hit rectangle of a free-transform picture is the box around its corners.
    hitX[0] = *std::min_element(g.cornerX, g.cornerX + 4);
    hitX[1] = *std::max_element(g.cornerX, g.cornerX + 4);
    hitY[0] = *std::min_element(g.cornerY, g.cornerY + 4);
    hitY[1] = *std::max_element(g.cornerY, g.cornerY + 4);
  } else if (isString && !isWindow) {
    textX = textX + (textX - double(px) * s) * (g.cz - 100) / 100 + double(s) * shiftX;
    textY = textY + (textY - double(py) * s) * (g.cz - 100) / 100 + double(s) * shiftY;
    textObject.originX = static_cast<float>(textX);
    textObject.originY = static_cast<float>(textY);
    hitX[0] = hitUnrotated[0];
    hitX[1] = hitUnrotated[1];
    hitY[0] = hitUnrotated[2];
    hitY[1] = hitUnrotated[3];
  } else {
    g.x1 = pivot(g.x1, px, shiftX);
    g.x2 = pivot(g.x2, px, shiftX);
    g.y1 = pivot(g.y1, py, shiftY);
    g.y2 = pivot(g.y2, py, shiftY);
    if (g.rotated) {
      hitX[0] = hitUnrotated[0];
      hitX[1] = hitUnrotated[1];
      hitY[0] = hitUnrotated[2];
      hitY[1] = hitUnrotated[3];
    } else {
      hitX[0] = g.x1;
      hitX[1] = g.x2;
      hitY[0] = g.y1;
      hitY[1] = g.y2;
    }
  }

  // Pattern.
  int cell = -1;
  if (image) {
    const unsigned count = static_cast<unsigned>(cellHandles.size());
    // Patterns count from 1, and 0 means that nothing is drawn. A number above the count takes the
    // last cell; a negative one becomes huge as unsigned and does the same. With no cells the cap
    // itself gives 0, so the index below can't go out of range.
    unsigned p = static_cast<unsigned>(animPeriod > 0 ? animCurrent : pattern);
    if (p > count) p = count;
    if (p == 0) return;
    cell = cellHandles[p - 1];
  }

  // Opacity.
  int e14 = 0;
  if (effect13Active) e14 = Effect(effect14Target, effect14Origin, effect14Counter, effect14Frames);
  const int opT = SaturateInt(int64_t{opacityTarget} + e14), opO = SaturateInt(int64_t{opacityOrigin} + e14);
  // A fully transparent picture stops here, after its hit rectangle was set, so the rectangle
  // still follows the picture while it can't be seen.
  if (Interp(opT, opO, counter, total) <= 0) return;

  if (softMode == 1) {
    g.x1 = std::clamp(g.x1, -20000, 20000);
    g.x2 = std::clamp(g.x2, -20000, 20000);
    g.y1 = std::clamp(g.y1, -16000, 16000);
    g.y2 = std::clamp(g.y2, -16000, 16000);
  }
  if (g.plain) {
    // Only plain images are skipped when off screen. Min and max are needed because a negative
    // zoom puts the second edge before the first, and the screen size is divided by s since these
    // edges are not scaled yet.
    if (std::min(g.x1, g.x2) > screenWidth / s || std::min(g.y1, g.y2) > screenHeight / s ||
        std::max(g.x1, g.x2) < 0 || std::max(g.y1, g.y2) < -10)
      return;
  }
  if (!draw) return;

  screenMask.SetEnabled(maskEnabled);
  if (nearestFilter == 1) DxDrawSetFilterMode(0);
  const double aD = opT + static_cast<double>(opO - opT) * counter / total;
  int a = KitSaturateInt(aD);
  // An erase fades from the target opacity to 0, whatever the origin was: opacity 200 with 5 of 10
  // frames left gives 100.
  if (erasing && !erased) a = KitSaturateInt(static_cast<double>(opT) * counter / total);
  const int mode = PictureKitBlendMode(blendType);
  DxDrawSetBlendMode(mode, a);
  drawnOpacity = a;

  int f[3] = {255, 255, 255};
  if (number < 0 && dataVersion >= 306) {
    // A tone at or below 0 darkens the picture: -55 gives the factor 200 of 255. Tones above 0
    // leave it at 255.
    for (int c = 0; c < 3; ++c)
      if (gameSystem.toneCurrent[c] <= 0) f[c] = 255 + gameSystem.toneCurrent[c];
  }
  int b[3], light[3];
  bool lightPass = false;
  for (int c = 0; c < 3; ++c) {
    const int colour =
        KitSaturateInt(colorTarget[c] + static_cast<double>(colorOrigin[c] - colorTarget[c]) * counter / total);
    // Brightness can't exceed 255 in one draw, so the sum is split: an added 100 gives b = 255 and
    // light = 100, while -55 gives b = 200 and light = 0. The light part goes into the second
    // pass.
    b[c] = std::min<int64_t>(int64_t{colour} + 255 + v[c], 255) * f[c] / 255;
    light[c] = std::max(0, SaturateInt(int64_t{colour} + v[c]));
    if (int64_t{colorTarget[c]} + v[c] > 0 || int64_t{colorOrigin[c]} + v[c] > 0) lightPass = true;
  }
  DxDrawSetBright(b[0], b[1], b[2]);

  // Draws the picture once with whatever brightness and blend mode are set. It runs twice when
  // there is a light pass, so it must set neither itself and must release what it creates.
  auto drawKind = [&]() {
    if (isWindow && shapeKind >= 0) {
      const int X1 = SaturateInt(int64_t{g.x1} * s), Y1 = SaturateInt(int64_t{g.y1} * s);
      const int X2 = SaturateInt(int64_t{g.x2} * s), Y2 = SaturateInt(int64_t{g.y2} * s);
      const unsigned white = DxColorMake(255, 255, 255);
      const int F = shapeFilled;
      switch (shapeKind) {
        case 0: DxDrawBox(X1, Y1, X2, Y2, white, F); break;
        case 1: DxDrawLine(X1, Y1, X2, Y2, white, F); break;
        case 2:
          DxDrawOval(SaturateInt((int64_t{X1} + X2) / 2), SaturateInt((int64_t{Y1} + Y2) / 2), SaturateInt(std::llabs(int64_t{X2} - X1) / 2),
                     SaturateInt(std::llabs(int64_t{Y2} - Y1) / 2), white, F, 1);
          break;
        case 3: {
          const int mx = SaturateInt((int64_t{X1} + X2) / 2), my = SaturateInt((int64_t{Y1} + Y2) / 2);
          // With x1 left of x2 and y1 above y2, the parameter picks where the triangle points: 1
          // down, 2 left, 3 right and 4 up.
          switch (shapeParam) {
            case 1: DxDrawTriangle(X1, Y1, X2, Y1, mx, Y2, white, F); break;
            case 2: DxDrawTriangle(X2, Y1, X2, Y2, X1, my, white, F); break;
            case 3: DxDrawTriangle(X1, Y1, X1, Y2, X2, my, white, F); break;
            case 4: DxDrawTriangle(X1, Y2, X2, Y2, mx, Y1, white, F); break;
            default: break;
          }
          break;
        }
        case 4:
        case 5: {
          const int vparam = shapeParam;
          int A[3], B[3];
          // The six decimal digits of shapeParam are two colours, three digits each for the start
          // and the end of the gradient. A digit is multiplied by 29, so 5 gives 145, and 9 gives
          // 261, which is clamped to 255.
          const int d[6] = {(vparam % 1000000) / 100000, (vparam % 100000) / 10000, (vparam % 10000) / 1000,
                            (vparam % 1000) / 100, (vparam % 100) / 10, vparam % 10};
          for (int c = 0; c < 3; ++c) {
            A[c] = std::clamp(d[c] * 29, 0, 255);
            B[c] = std::clamp(d[c + 3] * 29, 0, 255);
          }
          const bool horizontal = shapeKind == 4;
          const int64_t span = horizontal ? std::llabs(int64_t{X2} - X1) : std::llabs(int64_t{Y2} - Y1);
          const int64_t n = span / s;
          const int64_t start = horizontal ? X1 : Y1;
          const int64_t end = horizontal ? X2 : Y2;
          // Only the steps that reach the target are walked: the others would be clipped away.
          const int64_t limit = horizontal ? screenWidth : screenHeight;
          int64_t i0 = 0, i1 = n;
          // Steps before the screen are skipped but i still counts from the true start, so the
          // colours don't depend on how much is visible: start -100 with s = 1 begins at step 100.
          if (start < 0) i0 = std::min<int64_t>(n, (-start) / s);
          if (start + n * s > limit) i1 = std::max<int64_t>(i0, (limit - start) / s + 1);
          i1 = std::min(i1, n);
          for (int64_t i = i0; i < i1; ++i) {
            // A blend from 0 to 200 has reached 50 at step 25 of 100. A span shorter than one step
            // gives n = 0, and then the loop doesn't run and nothing is divided by it.
            const unsigned colour = DxColorMake(SaturateInt(A[0] - (int64_t{A[0]} - B[0]) * i / n),
                                                SaturateInt(A[1] - (int64_t{A[1]} - B[1]) * i / n),
                                                SaturateInt(A[2] - (int64_t{A[2]} - B[2]) * i / n));
            const int a0 = SaturateInt(start + i * s), a1 = SaturateInt(start + (i + 1) * s);
            if (horizontal) {
              DxDrawBox(a0, Y1, a1, Y2, colour, 1);
            } else {
              DxDrawBox(X1, a0, X2, a1, colour, 1);
            }
          }
          const unsigned colourB = DxColorMake(B[0], B[1], B[2]);
          // The steps cover whole multiples of s, so what is left up to the far edge is filled
          // with the end colour.
          const int rest = SaturateInt(start + n * s);
          if (horizontal) {
            DxDrawBox(rest, Y1, SaturateInt(end), Y2, colourB, 1);
          } else {
            DxDrawBox(X1, rest, X2, SaturateInt(end), colourB, 1);
          }
          break;
        }
        default: break;
      }
      return;
    }
    if (isWindow) {
      // The nine cells are numbered row by row from the top left: 0, 2, 6 and 8 are the corners,
      // drawn at cell size, 1, 3, 5 and 7 the borders and 4 the middle. Fewer than nine would make
      // the indexes below invalid.
      if (cellHandles.size() < 9) return;
      const double W = cellWidth, H = cellHeight;
      const double x1 = g.x1, y1 = g.y1, x2 = g.x2, y2 = g.y2;
      auto part = [&](int k, double a0, double b0, double a1, double b1) {
        DxDrawImageStretchedF(static_cast<float>(a0 * s), static_cast<float>(b0 * s), static_cast<float>(a1 * s),
                              static_cast<float>(b1 * s), cellHandles[static_cast<size_t>(k)], 1);
      };
      part(0, x1, y1, x1 + W, y1 + H);
      part(2, x2 - W, y1, x2, y1 + H);
      part(6, x1, y2 - H, x1 + W, y2);
      part(8, x2 - W, y2 - H, x2, y2);
      if (!windowOption) {
        part(3, x1, y1 + H, x1 + W, y2 - H);
        part(5, x2 - W, y1 + H, x2, y2 - H);
        part(1, x1 + W, y1, x2 - W, y1 + H);
        part(4, x1 + W, y1 + H, x2 - W, y2 - H);
        part(7, x1 + W, y2 - H, x2 - W, y2);
      } else {
        const int iW = std::max(cellWidth, 1), iH = std::max(cellHeight, 1);
        // The tiling start depends on the window's size modulo two cells: a window 100 wide with
        // cells of 16 gives (100 - 16) % 32 = 20, halved to 10. The cell size is raised to at
        // least 1 because it is a divisor here.
        const int tx = SaturateInt(((int64_t{g.x2} - iW - g.x1) % (2 * int64_t{iW})) / 2);
        const int ty = SaturateInt(((int64_t{g.y2} - iH - g.y1) % (2 * int64_t{iH})) / 2);
        auto tile = [&](int k, double a0, double b0, double a1, double b1, int ox, int oy, double angle) {
          DxDrawImageTiled(KitSaturateInt(a0 * s), KitSaturateInt(b0 * s), KitSaturateInt(a1 * s), KitSaturateInt(b1 * s),
                           ox, oy, static_cast<double>(s), angle, cellHandles[static_cast<size_t>(k)], 1);
        };
        tile(3, x1, y1 + H, x1 + W, y2 - H, 0, ty, 0);
        tile(5, x2 - W, y1 + H, x2, y2 - H, 0, ty, 0);
        tile(1, x1 + W, y1, x2 - W, y1 + H, tx, 0, 0);
        tile(4, x1 + W, y1 + H, x2 - W, y2 - H, tx, ty, g.theta);
        tile(7, x1 + W, y2 - H, x2 - W, y2, tx, 0, 0);
      }
      return;
    }
    if (isString) {
      // The two zooms multiply and become plain factors: zoom 150 with pivot zoom 200 gives 3.0.
      textObject.Render(true, g.theta, g.zx * 0.01 * g.cz / 100, g.zy * 0.01 * g.cz / 100);
      return;
    }
    int handle = cell;
    int region = -1;
    // The region handle is made anew in each pass and deleted at the end of the lambda; a return
    // added in between would leak it.
    if (cutEnabled) {
      region = DxImageCreateRegion(cutX, cutY, cutWidth, cutHeight, cell);
      handle = region;
    }
    if (freeTransform) {
      // Corners are stored row by row but passed as 0, 1, 3, 2, which walks around the outline. In
      // stored order the sides would cross.
      DxDrawImageQuadF(static_cast<float>(int64_t{g.cornerX[0]} * s), static_cast<float>(int64_t{g.cornerY[0]} * s),
                       static_cast<float>(int64_t{g.cornerX[1]} * s), static_cast<float>(int64_t{g.cornerY[1]} * s),
                       static_cast<float>(int64_t{g.cornerX[3]} * s), static_cast<float>(int64_t{g.cornerY[3]} * s),
                       static_cast<float>(int64_t{g.cornerX[2]} * s), static_cast<float>(int64_t{g.cornerY[2]} * s),
                       handle, 1);
    } else if (g.plain) {
      DxDrawImageStretched(SaturateInt(int64_t{g.x1} * s), SaturateInt(int64_t{g.y1} * s), SaturateInt(int64_t{g.x2} * s),
                           SaturateInt(int64_t{g.y2} * s), handle, 1);
    } else if (dataVersion >= 230) {
      const double scaleX = g.zx / 100 * s * g.cz / 100, scaleY = g.zy / 100 * s * g.cz / 100;
      int ox = 0, oy = 0;
      if (anchor == 5 || anchor == 6) {
        ox = KitSaturateInt(-cellWidth * scaleX * 0.5);
        oy = KitSaturateInt(cellHeight * scaleY * 0.5);
      }
      DxDrawImageRotatedF(static_cast<float>(double(g.x1) * s + ox), static_cast<float>(double(g.y1) * s + oy),
                          static_cast<float>(cellWidth / 2), static_cast<float>(cellHeight / 2), scaleX, scaleY,
                          g.theta, handle, 1, 0, 0);
    } else {
      // This call takes one scale for both axes, so the horizontal zoom is used unless it is
      // exactly 100, when the vertical one stands in: 100 and 150 give 150.
      const double zT = g.zoomXT == 100.0 ? g.zoomYT : g.zoomXT;
      const double zO = g.zoomXO == 100.0 ? g.zoomYO : g.zoomXO;
      const double scale = InterpD(g.cz * zT / 100, g.cz * zO / 100, counter, total) * 0.01 * s;
      DxDrawImageRotatedAtF(static_cast<float>(double(g.x1) * s), static_cast<float>(double(g.y1) * s), scale, g.theta,
                            handle, 1, 0, 0);
    }
    if (region != -1) DxHandleDelete(region, 0);
  };

  drawKind();
  // Draws the same shape again in blend mode 2 with the brightness that didn't fit under 255. The
  // test above looks at both ends of a colour change, so the pass can also run in a frame where
  // light is still 0.
  if (lightPass) {
    DxDrawSetBright(light[0], light[1], light[2]);
    DxDrawSetBlendMode(2, a);
    drawKind();
  }
  // Blend mode, brightness and filter are put back because the next picture sets the filter only
  // when it wants nearest. The early returns of this method all lie before the first change, so
  // they have nothing to restore.
  DxDrawSetBlendMode(0, 255);
  DxDrawSetBright(255, 255, 255);
  if (nearestFilter == 1) DxDrawSetFilterMode(defaultFilterMode);
}

void Game_PictureList::DrawLayer(int layer) {
  // The four ranges meet without gap or overlap, so calling each layer once draws each picture at
  // most once. An unknown layer returns before the mask is touched.
  int64_t low = 0, high = 0;
  switch (layer) {
    case -2: low = std::numeric_limits<int>::min(); high = -100000; break;
    case -1: low = -99999; high = -1; break;
    case 0: low = 0; high = 99999; break;
    case 1: low = 100000; high = std::numeric_limits<int>::max(); break;
    default: return;
  }
  // The list is sorted by number, so walking it forward puts higher numbers on top of lower ones.
  for (size_t i = 0; i < pictures.size(); ++i) {
    Game_Picture& p = pictures[i];
    if (p.number >= low && p.number <= high) p.Draw(true);
  }
  // Draw sets the mask for its own picture and leaves it set, so the layer resets it once after
  // the last one.
  screenMask.SetEnabled(-1);
}
