#include <gtest/gtest.h>

#include "media/picture_support.h"

namespace {

using namespace media_test;

struct Box {
  double x1, y1, x2, y2;
};

// A 64 x 32 picture placed directly from its fields (shown through the list so that it has cells).
class PlacementTest : public PictureTest {
 protected:
  Game_Picture& Picture() {
    WritePng("p.png", 64, 32, 0xFFFFFFFFu);
    Game_Picture& p = Show(1, "p.png", 100, 50);
    p.frameCounter = -1;
    return p;
  }
  static Box Hit(Game_Picture& p) {
    p.Draw(false);
    return {p.hitX[0], p.hitY[0], p.hitX[1], p.hitY[1]};
  }
};

void ExpectBox(const Box& got, const Box& want, const char* what) {
  EXPECT_EQ(got.x1, want.x1) << what;
  EXPECT_EQ(got.y1, want.y1) << what;
  EXPECT_EQ(got.x2, want.x2) << what;
  EXPECT_EQ(got.y2, want.y2) << what;
}

TEST_F(PlacementTest, AnchorsAndZoom) {
  struct Case {
    int anchor;
    double zoomX;
    Box box;
  } cases[] = {
      {0, 100, {100, 50, 164, 82}}, {1, 100, {68, 34, 132, 66}}, {1, 50, {84, 34, 116, 66}},
      {2, 100, {100, 18, 164, 50}}, {3, 100, {36, 50, 100, 82}}, {4, 100, {36, 18, 100, 50}},
      {5, 100, {68, 50, 132, 82}},  {6, 100, {68, 18, 132, 50}},
  };
  Game_Picture& p = Picture();
  for (const Case& c : cases) {
    p.anchor = p.anchorOrigin = static_cast<uint16_t>(c.anchor);
    p.zoomXTarget = p.zoomXOrigin = c.zoomX;
    ExpectBox(Hit(p), c.box, ("anchor " + std::to_string(c.anchor)).c_str());
  }
}

TEST_F(PlacementTest, ValuesInFlightPivotAndShift) {
  Game_Picture& p = Picture();
  p.xOrigin = 0;
  p.xTarget = 100;
  p.frameCounter = 7;
  p.frameTotal = 10;
  EXPECT_EQ(Hit(p).x1, 30);
  p.frameCounter = 0;
  EXPECT_EQ(Hit(p).x1, 100);
  // A pivot zoom of 200 about (320, 240) doubles every distance from it.
  p.xTarget = p.xOrigin = 300;
  p.yTarget = p.yOrigin = 220;
  p.zoomXTarget = p.zoomXOrigin = 62.5;  // 40 pixels wide
  p.zoomYTarget = p.zoomYOrigin = 125;   // 40 pixels high
  p.pivotXTarget = 320;
  p.pivotYTarget = 240;
  p.pivotZoomTarget = p.pivotZoomOrigin = 200;
  ExpectBox(Hit(p), {280, 200, 360, 280}, "pivot");
  p.pivotZoomTarget = p.pivotZoomOrigin = 100;
  p.shiftXTarget = 5;
  p.shiftYTarget = -3;
  ExpectBox(Hit(p), {305, 217, 345, 257}, "shift");
}

TEST_F(PlacementTest, FullTurnsAndTheRotatedPath) {
  Game_Picture& p = Picture();
  p.angleTarget = p.angleOrigin = 3600;
  ExpectBox(Hit(p), {100, 50, 164, 82}, "full turn is plain");
  // Culled like a plain image: a box ending left of the screen draws nothing, a box ending at
  // y = -5 still draws.
  p.xTarget = p.xOrigin = -65;
  p.drawnOpacity = -1;
  p.Draw(true);
  EXPECT_EQ(p.drawnOpacity, -1);
  p.xTarget = p.xOrigin = 0;
  p.yTarget = p.yOrigin = -37;
  p.Draw(true);
  EXPECT_EQ(p.drawnOpacity, 255);
  // A turn still running, and one that ran from 0 to 3600, stay on the rotated path: the hit box
  // is the unrotated box.
  p.yTarget = p.yOrigin = 50;
  p.xTarget = p.xOrigin = 100;
  p.angleOrigin = 0;
  ExpectBox(Hit(p), {100, 50, 164, 82}, "rotated");
  // A local offset of (10, 0) on a picture turned by 90 degrees at zoom 200 moves it by (0, 20).
  p.angleTarget = p.angleOrigin = 900;
  p.zoomXTarget = p.zoomXOrigin = p.zoomYTarget = p.zoomYOrigin = 200;
  p.effect11Active = true;
  p.effect11ATarget = p.effect11AOrigin = 10;
  p.effect11BTarget = p.effect11BOrigin = 0;
  ExpectBox(Hit(p), {100, 70, 228, 134}, "local offset");
}

TEST_F(PlacementTest, LoopingMapWrapsFollowingPictures) {
  Game_Picture& p = Picture();
  p.followsScroll = true;
  mapLoopX = true;
  mapWidthTiles = 20;  // 640 pixels on a 640-pixel screen
  mapScrollX = 800 * 4;
  p.xTarget = p.xOrigin = 100;  // 100 - 800 = -700 after the scroll
  Box b = Hit(p);
  EXPECT_EQ(b.x1, 580);
  EXPECT_EQ(p.drawOffsetX, 1280);
  mapLoopX = false;
  b = Hit(p);
  EXPECT_EQ(b.x1, -700);
  EXPECT_EQ(p.drawOffsetX, 0);
}

TEST_F(PlacementTest, WindowBoxFarEdgeByAnchor) {
  WritePng("win.png", 48, 48, 0xFFFFFFFFu);
  pictureList.ShowRangeFromText(2, 2, "<SQUARE>", 101, 51, 10, 20, 1, 255, 0, 0, 50, 50, 0, 0, 0x646464, 0, false, true);
  Game_Picture& p = *Find(2);
  struct Case {
    int anchor;
    Box box;
  } cases[] = {
      {0, {10, 20, 61, 46}},  // 50.5 + 0.5 and 25.5 + 0.5 round the far edges
      {1, {-16, 7, 35, 32}},  // the near edge -15.25 rounds down
      {4, {-41, -6, 10, 20}},
  };
  for (const Case& c : cases) {
    p.anchor = p.anchorOrigin = static_cast<uint16_t>(c.anchor);
    ExpectBox(Hit(*&p), c.box, ("window anchor " + std::to_string(c.anchor)).c_str());
  }
}

// Fractional edges round down, also left of and above the screen, so a box keeps its size wherever
// it stands; the plain image's edges come from whole anchor offsets and do not change.
TEST_F(PlacementTest, NegativeFractionalEdgesRoundDown) {
  WritePng("odd.png", 63, 31, 0xFFFFFFFFu);
  struct Case {
    const char* what;
    const char* name;
    int x, y;
    Box box;
  } cases[] = {
      {"window centred at 0", "odd.png", 0, 0, {-51, -26, 50, 25}},
      {"window centred at 200", "odd.png", 200, 100, {149, 74, 250, 125}},
      {"shape centred at -100", "<SQUARE>", -100, -100, {-151, -126, -50, -75}},
      {"plain image centred at 0", "odd.png", 0, 0, {-31, -15, 32, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool plain = std::string(c.what).starts_with("plain");
    // Window pictures and shapes are 101 x 51; the plain image is its own 63 x 31.
    pictureList.ShowRangeFromText(3, 3, c.name, plain ? 1 : 101, plain ? 1 : 51, c.x, c.y, 1, 255, 0, 0, 100, 100,
                                  0, 1, 0x646464, 0, false, !plain);
    Game_Picture& p = *Find(3);
    ExpectBox(Hit(p), c.box, c.what);
    EXPECT_EQ(p.hitX[1] - p.hitX[0], plain ? 63 : 101);
  }
}

}  // namespace
