// The picture info query: one property of a picture as an int, values in flight evaluated now.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/globals.h"
#include "core/input.h"
#include "data/game_basic_info.h"
#include "media/pictures/game_picture.h"
#include "media/pictures/picture_map_view.h"
#include "platform/base/kit_numbers.h"
#include "platform/movie/kit_movie.h"

namespace {

constexpr double kPi = 3.1415926535;

struct Vec {
  double x, y;
};

// The angle between two vectors from the mouse; a vertex on the mouse position (length 0) counts as
// over the picture, which the caller sees as a full turn.
double AngleBetween(Vec a, Vec b, bool& onVertex) {
  // Lengths are cut to whole pixels, so a vertex less than one pixel from the mouse has length 0.
  const double la = std::trunc(std::sqrt(a.x * a.x + a.y * a.y)), lb = std::trunc(std::sqrt(b.x * b.x + b.y * b.y));
  if (la == 0 || lb == 0) {
    onVertex = true;
    return 0;
  }
  // The shortened lengths can push the quotient past 1: two vectors (1.5, 0) give 2.25 / 1. The
  // clamp keeps acos within its domain.
  const double q = std::clamp((a.x * b.x + a.y * b.y) / (lb * la), -1.0, 1.0);
  return std::acos(q);
}

// Lies 0.05 below 2 pi (6.283185), so a sum left slightly short by rounding still counts as a full
// turn.
constexpr double kFullTurn = 6.233185307;

// Seen from inside a convex outline the angles to its successive vertices add up to a full turn,
// from outside to less. At the centre of a square, four times pi / 2 gives 6.2832, which passes.
// The vertices must follow the outline in order.
bool AngleSumOver(const Vec* v, int n) {
  bool onVertex = false;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += AngleBetween(v[i], v[(i + 1) % n], onVertex);
  return onVertex || sum > kFullTurn;
}

}  // namespace

// Values in flight run from origin to target while frameCounter falls to 0: target 100, origin 0
// and 5 of 20 frames left give 100 - 100 * 5 / 20 = 75. Unknown queries, and those that do not
// apply to the picture's kind, return -1.
int Game_Picture::GetInfo(int info) {
  const int c = std::max(frameCounter, 0), t = std::max(frameTotal, 1);
  int scrollX = 0, scrollY = 0;
  if (followsScroll) {
    PictureMapScroll(&scrollX, &scrollY);
    // The scroll arrives in quarter pixels, the results are in whole pixels.
    scrollX /= 4;
    scrollY /= 4;
  }
  // The product is formed in 64 bits, so a large difference times the counter does not overflow
  // before the division.
  auto inFlightI = [&](int target, int origin) { return SaturateInt(int64_t{target} + (int64_t{origin} - target) * c / t); };
  auto inFlightD = [&](double target, double origin) { return target + (origin - target) * c / t; };
  auto corner = [&](const double* targets, const double* origins, int k) { return inFlightD(targets[k], origins[k]); };
  switch (info) {
    case 0:
    case 1: {
      const bool xAxis = info == 0;
      const int offset = xAxis ? drawOffsetX : drawOffsetY;
      const int scroll = xAxis ? scrollX : scrollY;
      // A free-form picture reports the mean of its corners: x values 10, 110, 10, 110 sum to 240
      // and give 60.
      if (freeTransform) {
        double s = 0;
        for (int k = 0; k < 4; ++k)
          s = std::trunc(s + (xAxis ? corner(cornerXTarget, cornerXOrigin, k) : corner(cornerYTarget, cornerYOrigin, k)));
        return SaturateInt(int64_t{KitSaturateInt(s)} / 4 + offset - scroll);
      }
      return KitSaturateInt(xAxis ? inFlightD(xTarget, xOrigin) - scroll + offset
                                  : inFlightD(yTarget, yOrigin) - scroll + offset);
    }
    // For a window the split fields are the size before zoom, and the target zoom is used even
    // while a move is running.
    case 2: return isWindow ? KitSaturateInt(splitX * zoomXTarget / 100) : cellWidth;
    case 3: return isWindow ? KitSaturateInt(splitY * zoomYTarget / 100) : cellHeight;
    case 4: return pattern;
    case 5: return inFlightI(opacityTarget, opacityOrigin);
    case 6: return inFlightI(angleTarget, angleOrigin);
    case 7: {
      // The horizontal zoom is returned unless it is exactly 100; then the vertical one is.
      const double zx = inFlightD(zoomXTarget, zoomXOrigin);
      return KitSaturateInt(zx == 100.0 ? inFlightD(zoomYTarget, zoomYOrigin) : zx);
    }
    case 8: {
      if (erased) return 0;
      Draw(false);
      const double mx = inputState.mouseX, my = inputState.mouseY;
      const int e = SaturateInt(int64_t{effect13Target} -
                          (int64_t{effect13Target} - effect13Origin) * effect13Counter / std::max(effect13Frames, 1));
      // Angles are in tenths of a degree, so 900 becomes pi / 2; the offset of effect 13 is added
      // to the picture's own angle.
      const double theta = inFlightI(angleTarget, angleOrigin) * kPi / 1800 + e * kPi / 1800;
      if (dataVersion >= 230 && !isWindow && (freeTransform || theta != 0)) {
        if (freeTransform) {
          const Vec p[4] = {{drawnCornerX[0] - mx, drawnCornerY[0] - my},
                            {drawnCornerX[2] - mx, drawnCornerY[1] - my},
                            {drawnCornerX[3] - mx, drawnCornerY[3] - my},
                            {drawnCornerX[1] - mx, drawnCornerY[2] - my}};
          // Each triangle leaves out one of the four vertices, so the quad is covered whichever
          // diagonal would divide it; one hit is enough.
          const int tris[4][3] = {{0, 2, 3}, {0, 1, 2}, {1, 2, 3}, {3, 0, 1}};
          for (const auto& tri : tris) {
            const Vec v[3] = {p[tri[0]], p[tri[1]], p[tri[2]]};
            if (AngleSumOver(v, 3)) return 1;
          }
          return 0;
        }
        const double cx = std::trunc((hitX[0] + hitX[1]) * 0.5), cy = std::trunc((hitY[0] + hitY[1]) * 0.5);
        const double xs[4] = {hitX[0], hitX[1], hitX[1], hitX[0]}, ys[4] = {hitY[0], hitY[0], hitY[1], hitY[1]};
        Vec v[4];
        for (int k = 0; k < 4; ++k) {
          const double dx = xs[k] - cx, dy = ys[k] - cy;
          // The vertex is turned about the centre, then taken relative to the mouse as
          // AngleSumOver expects. At a quarter turn, an offset of (10, 0) becomes (0, 10).
          v[k] = {cx + dx * std::cos(theta) - dy * std::sin(theta) - mx, cy + dx * std::sin(theta) + dy * std::cos(theta) - my};
        }
        return AngleSumOver(v, 4) ? 1 : 0;
      }
      if (freeTransform) {
        // Windows and data versions below 230 are tested against the box around the drawn corners,
        // not their exact outline.
        int minX = 999999, maxX = -999999, minY = 999999, maxY = -999999;
        for (int k = 0; k < 4; ++k) {
          minX = std::min(minX, KitSaturateInt(drawnCornerX[k]));
          maxX = std::max(maxX, KitSaturateInt(drawnCornerX[k]));
          minY = std::min(minY, KitSaturateInt(drawnCornerY[k]));
          maxY = std::max(maxY, KitSaturateInt(drawnCornerY[k]));
        }
        return minX <= mx && mx <= maxX && minY <= my && my <= maxY ? 1 : 0;
      }
      // The edges can be in reverse order, as with a negative zoom, hence the minimum and maximum.
      return std::min(hitX[0], hitX[1]) <= mx && mx <= std::max(hitX[0], hitX[1]) &&
                     std::min(hitY[0], hitY[1]) <= my && my <= std::max(hitY[0], hitY[1])
                 ? 1
                 : 0;
    }
    // A picture whose fade-out has run to its end counts as gone even before erased is set.
    case 9: return erased || (erasing && frameCounter <= 0) ? 0 : 1;
    case 10: return isString ? (textObject.WasTypingDone() ? 1 : 0) : -1;
    case 11: return KitSaturateInt(inFlightD(zoomXTarget, zoomXOrigin));
    case 12: return KitSaturateInt(inFlightD(zoomYTarget, zoomYOrigin));
    case 13: case 15: case 17: case 19:
      if (!freeTransform) return -1;
      // Odd queries map to corners 0 to 3: 13 gives 0 and 19 gives 3. The even ones do the same
      // for y.
      return KitSaturateInt(corner(cornerXTarget, cornerXOrigin, (info - 13) / 2) - scrollX);
    case 14: case 16: case 18: case 20:
      if (!freeTransform) return -1;
      return KitSaturateInt(corner(cornerYTarget, cornerYOrigin, (info - 14) / 2) - scrollY);
    case 21:
    case 22: {
      // The length in 64 bits, clamped: long movies would overflow 32 bits.
      const int64_t n = std::max<int64_t>(DxMovieTell(imageHandle), 1);
      const int64_t length = std::clamp<int64_t>(n * DxMovieGetValue(imageHandle) / 1000, std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max());
      if (info == 22) return static_cast<int>(length);
      const int64_t position = DxMovieGetInfo(imageHandle);
      // A stopped movie within 24 of its end reports the full length: position 4980 of 5000
      // returns 5000.
      if (moviePlaying == 0 && length > 0 && length - position <= 24) return static_cast<int>(length);
      return SaturateInt(position);
    }
    default: return -1;
  }
}
