#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "core/input.h"
#include "media/picture_support.h"

namespace {

using namespace media_test;

constexpr int kWhite = 0x646464;

class PictureEffectTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WritePng("a.png", 64, 32, 0xFF806040u);
  }
  Game_Picture& Idle(int n = 1) {
    Show(n, "a.png");
    pictureList.Update();
    return *Find(n);
  }
};

TEST_F(PictureEffectTest, PackingFrameStepAndRestartsFromTheValueInFlight) {
  Game_Picture& p = Idle();
  p.ChangeEffect(0, 200, 0, -300, 10);
  EXPECT_EQ(p.flashColor, 200 * 65536 + 100 * 256 + 0);
  frameStep = 2;
  struct Case {
    int frames, stored;
  } cases[] = {{1, 1}, {5, 2}, {0, 0}};
  for (const Case& c : cases) {
    p.ChangeEffect(0, 0, 0, 0, c.frames);
    EXPECT_EQ(p.flashFrames, c.stored) << c.frames;
  }
  frameStep = 1;
  // A tint change halfway through another starts from the halfway colour.
  p.ChangeEffect(1, 200, -200, 0, 10);  // to (200, 0, 100)
  for (int i = 0; i < 5; ++i) pictureList.Update();
  p.ChangeEffect(1, 0, 0, 0, 4);
  EXPECT_EQ(p.tintOrigin, 150 * 65536 + 50 * 256 + 100);
  // A zoom about a point at neutral zoom jumps to the new point.
  p.ChangeEffect(4, 320, 240, 200, 10);
  EXPECT_EQ(p.pivotXOrigin, 320);
  EXPECT_EQ(p.pivotZoomOrigin, 100);
}

TEST_F(PictureEffectTest, AnimationsShakeFadeAndReset) {
  Game_Picture& p = Idle();
  struct Case {
    int kind, first, last;
    std::vector<int> frames;  // animCurrent after each update with period 1
  } cases[] = {
      {8, 1, 3, {2, 3, 3, 3}},
      {9, 1, 3, {2, 3, 1, 2}},
      {10, 1, 3, {2, 3, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    p.ChangeEffect(c.kind, c.first, c.last, 0, 1);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      pictureList.Update();
      EXPECT_EQ(p.animCurrent, c.frames[i]) << c.kind << " step " << i;
    }
  }
  EXPECT_EQ(p.pattern, 3);  // only the one-shot animation writes the pattern
  // A counted shake ends; an endless one alternates and is stopped by the reset.
  p.ChangeEffect(3, 4, 0, 2, 2);
  for (int i = 0; i < 8; ++i) pictureList.Update();
  EXPECT_EQ(p.shakeCount, 0);
  p.ChangeEffect(3, 4, 0, 100000, 1);
  for (int i = 0; i < 9; ++i) pictureList.Update();
  EXPECT_GE(p.shakeCount, 100000);
  // A fade of mode 0 cycles through 2 x frames, mode 1 through frames.
  p.ChangeEffect(5, 100, 0, 0, 3);
  for (int i = 0; i < 7; ++i) pictureList.Update();
  EXPECT_EQ(p.fadeCounter, 1);
  p.ChangeEffect(6, 100, 0, 0, 3);
  for (int i = 0; i < 4; ++i) pictureList.Update();
  EXPECT_EQ(p.fadeCounter, 1);
  p.ChangeEffect(25, 0, 0, 0, 0);
  EXPECT_EQ(p.shakeCount, 0);
  EXPECT_EQ(p.fadeFrames, 0);
  EXPECT_EQ(p.tintTarget, 100 * 65536 + 100 * 256 + 100);
}

TEST_F(PictureEffectTest, FiltersWorkOnAnOwnCopyAndStack) {
  Idle(2);
  Game_Picture& p = Idle(1);  // inserted before 2: no later insertion moves it
  const Game_Picture& other = *Find(2);
  const int shared = p.imageHandle;
  const std::vector<int> sharedCells = p.cellHandles;
  p.ChangeEffect(24, 0, 0, 0, 0);  // inversion
  EXPECT_NE(p.imageHandle, shared);
  EXPECT_EQ(p.sharedImageHandle, shared);
  EXPECT_EQ(PixelAt(p.cellHandles[0], 0, 0), 0xFF7F9FBFu);
  EXPECT_EQ(PixelAt(other.cellHandles[0], 0, 0), 0xFF806040u);  // the shared image is untouched
  p.ChangeEffect(24, 0, 0, 0, 0);  // the second works on the first's result
  EXPECT_EQ(PixelAt(p.cellHandles[0], 0, 0), 0xFF806040u);
  EXPECT_EQ(p.filters.size(), 2u);
  p.ChangeEffect(27, 0, 0, 0, 0);
  EXPECT_EQ(p.imageHandle, shared);
  EXPECT_EQ(p.cellHandles, sharedCells);
  EXPECT_TRUE(p.filters.empty());

  // Strings and shapes take no filter.
  pictureList.ShowRangeFromText(3, 3, "<SQUARE>", 10, 10, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kWhite, 0, false, true);
  Find(3)->ChangeEffect(24, 0, 0, 0, 0);
  EXPECT_TRUE(Find(3)->filters.empty());
  EXPECT_EQ(Find(3)->ownImageHandle, -1);
}

TEST_F(PictureEffectTest, FilterParametersReachTheKit) {
  // Each filter on the picture gives the pixels of the same kit filter on a plain copy.
  struct Case {
    int kind, a, b, c;
    std::vector<int> kit;  // type, p1..p5
  } cases[] = {
      {21, 190, 0, 0, {5, 0, -170, 0, 0}},  {21, -190, 0, 0, {5, 0, -190, 0, 0}}, {21, 540, 0, 0, {5, 0, -180, 0, 0}},
      {22, 120, 30, -20, {5, 1, 120, 30, -20}}, {23, 8, 0, 0, {1, 16, 720}},     {23, 20, 0, 0, {1, 32, 3360}},
  };
  for (const Case& c : cases) {
    Game_Picture& p = Idle();
    p.ChangeEffect(c.kind, c.a, c.b, c.c, 0);
    const int copy = DxImageMakeScreen(64, 32, 1);
    DxScreenSetDrawTarget(copy);
    DxDrawSetBlendMode(0, 255);
    DxDrawImage(0, 0, p.sharedImageHandle, 1);
    DxScreenSetDrawTarget(-2);
    std::vector<int> k = c.kit;
    k.resize(6, 0);
    DxImageFilter(copy, k[0], k[1], k[2], k[3], k[4], k[5]);
    EXPECT_EQ(PixelAt(p.imageHandle, 3, 3), PixelAt(copy, 3, 3)) << c.kind << " " << c.a;
    p.ChangeEffect(27, 0, 0, 0, 0);
  }
}

TEST_F(PictureEffectTest, InfoRows) {
  Game_Picture& p = Idle();
  p.xOrigin = 0;
  p.xTarget = 100;
  p.frameCounter = 4;
  p.frameTotal = 10;
  EXPECT_EQ(p.GetInfo(0), 60);
  p.frameCounter = -1;
  p.xTarget = 50.9;
  EXPECT_EQ(p.GetInfo(0), 50);
  p.followsScroll = true;
  mapScrollX = 130;
  EXPECT_EQ(p.GetInfo(0), 50 - 32);
  p.followsScroll = false;
  struct Case {
    double zx, zy;
    int zoom;
  } zooms[] = {{100, 150, 150}, {120, 150, 120}};
  for (const Case& c : zooms) {
    p.zoomXTarget = c.zx;
    p.zoomYTarget = c.zy;
    EXPECT_EQ(p.GetInfo(7), c.zoom);
  }
  EXPECT_EQ(p.GetInfo(2), 64);
  EXPECT_EQ(p.GetInfo(10), -1);
  EXPECT_EQ(p.GetInfo(13), -1);
  EXPECT_EQ(p.GetInfo(23), -1);
  p.freeTransform = true;
  const double xs[4] = {0, 10, 0, 11};
  for (int k = 0; k < 4; ++k) p.cornerXTarget[k] = p.cornerXOrigin[k] = xs[k];
  EXPECT_EQ(p.GetInfo(0), 5);
  p.freeTransform = false;
  p.erasing = true;
  p.frameCounter = 3;
  EXPECT_EQ(p.GetInfo(9), 1);
  p.frameCounter = 0;
  EXPECT_EQ(p.GetInfo(9), 0);
  EXPECT_EQ(pictureList.GetInfo(77, 9), 0);
  EXPECT_EQ(pictureList.GetInfo(77, 0), -1);
}

TEST_F(PictureEffectTest, MouseOverATurnedPictureByDataVersion) {
  WritePng("sq.png", 100, 100, 0xFFFFFFFFu);
  Show(1, "sq.png", 100, 100);
  Game_Picture& p = *Find(1);
  p.frameCounter = -1;
  p.anchor = p.anchorOrigin = 1;
  p.angleTarget = p.angleOrigin = 450;
  // (55, 55) lies in the unrotated square's corner but outside the square turned by 45 degrees.
  inputState.mouseX = 55;
  inputState.mouseY = 55;
  dataVersion = 230;
  EXPECT_EQ(p.GetInfo(8), 0);
  dataVersion = 229;
  EXPECT_EQ(p.GetInfo(8), 1);
  inputState.mouseX = 100;
  inputState.mouseY = 100;
  dataVersion = 230;
  EXPECT_EQ(p.GetInfo(8), 1);
  inputState.mouseX = 0;
  inputState.mouseY = 0;
}

TEST_F(PictureEffectTest, StringPicturesFadeInMeasureAndReleaseImages) {
  Show(1, "a.png");
  pictureList.ShowRangeString(1, 1, "Hello", 10, 20, 1, 255, 0, 30, 100, 100, 0, 0, kWhite, 0, false);
  Game_Picture& p = *Find(1);
  EXPECT_TRUE(p.isString);
  EXPECT_EQ(p.opacityOrigin, 0);
  EXPECT_GT(p.cellWidth, 0);
  EXPECT_GT(p.cellHeight, 0);
  EXPECT_EQ(pictureList.GetText(1), "Hello");
  pictureList.Update();
  EXPECT_EQ(pictureImageCache.Find("a.png", 1, 1), -1);  // the image's name was released and swept
  // Relative: the target is the current position plus (x, y), the start (x, y) itself.
  pictureList.ShowRangeString(1, 1, "Hi", 5, 5, 1, 255, 0, 0, 100, 100, 0, 0, kWhite, 0, true);
  EXPECT_EQ(p.xTarget, 15);
  EXPECT_EQ(p.xOrigin, 5);
  EXPECT_EQ(p.GetInfo(10), 0);
  pictureList.Update();
  pictureList.Update();
  EXPECT_EQ(p.GetInfo(10), 1);  // typed by the updates
}

TEST_F(PictureEffectTest, SavedCounterWithoutTotalDoesNotDivideByZero) {
  Game_Picture& p = Idle();
  p.frameCounter = 5;
  p.frameTotal = 0;
  p.tintCounter = 3;
  p.tintFrames = 0;
  p.pivotCounter = 2;
  p.pivotFrames = 0;
  p.pivotZoomTarget = 150;
  p.pulseCounter = 1;
  p.pulseFrames = 1;
  p.Move(10, 0, -1000000, -1000000, 15, 4, -1000000, -1000000, -1000000, 0x1000000, 0, false);
  p.ChangeEffect(1, 0, 0, 0, 2);
  p.ChangeEffect(4, 1, 1, 100, 2);
  p.Draw(false);
  EXPECT_GE(p.GetInfo(0), 0);
}

}  // namespace

namespace {

using namespace media_test;

class PictureHostileTest : public PictureTest {};

// Values that commands and saves can give, at their extremes: every product and doubling saturates and
// nothing divides by zero (the sanitizers would stop the test otherwise).
TEST_F(PictureHostileTest, ExtremeEffectValuesNeitherOverflowNorDivideByZero) {
  WritePng("a.png", 16, 16, 0xFFFFFFFFu);
  const int big = 2147483647, small = -2147483647 - 1;
  for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 23, 26}) {
    for (int v : {big, small}) {
      pictureList.Reset(true);
      pictureList.ShowRangeFromText(1, 1, "a.png", 1, 1, v, v, 1, 255, 0, big, v, v, v, 0, 0x646464, 0, false, false);
      Game_Picture& p = *Find(1);
      p.ChangeEffect(kind, v, v, v, v);
      p.ChangeEffect(kind, v, -v - 1, v, big);
      for (int i = 0; i < 3; ++i) {
        p.Update();
        p.Draw(true);
        for (int info = 0; info <= 22; ++info) p.GetInfo(info);
      }
    }
  }
  // A gradient far wider than the screen walks only the columns that reach it.
  pictureList.Reset(true);
  pictureList.ShowRangeFromText(2, 2, "<GRADX-900-009>", big, 10, small / 2, 0, 1, 255, 0, 0, 100, 100, 0, 0,
                                0x646464, 0, false, true);
  Find(2)->Draw(true);
  SUCCEED();
}

// Shake and pattern-animation counters as a save may hold them: each update's step saturates.
TEST_F(PictureHostileTest, SavedShakeAndAnimationCountersAtTheIntRangesEnds) {
  WritePng("a.png", 16, 16, 0xFFFFFFFFu);
  struct Case {
    int shakePhase, animCounter, animCurrent, animFirst, animLast, animMode;
  } cases[] = {{INT_MIN, INT_MIN, INT_MAX, 0, 5, 0},  {INT_MIN, 1, INT_MAX, 0, 5, 1}, {5, 1, INT_MAX, 0, 5, 2},
               {5, 1, INT_MIN, 5, 0, 2},              {5, 1, INT_MIN, 0, 5, -2},     {5, 1, INT_MAX, 5, 0, -2},
               {5, 1, INT_MAX, 0, 5, 0}};
  for (const Case& c : cases) {
    pictureList.Reset(true);
    Show(1, "a.png", 0, 0);
    Game_Picture& p = *Find(1);
    p.shakeCount = 3;
    p.shakePeriod = 1;
    p.shakePhase = c.shakePhase;
    p.animPeriod = 1;
    p.animCounter = c.animCounter;
    p.animCurrent = c.animCurrent;
    p.animFirst = c.animFirst;
    p.animLast = c.animLast;
    p.animMode = c.animMode;
    p.Update();
    p.Update();
    p.Draw(true);
    // Past its range the frame stays at the int range's end it was saved at.
    const bool inRange = p.animCurrent >= std::min(c.animFirst, c.animLast) && p.animCurrent <= std::max(c.animFirst, c.animLast);
    EXPECT_TRUE(inRange || p.animCurrent == c.animCurrent) << p.animCurrent << " in mode " << c.animMode;
  }
}

}  // namespace
