// Movie pictures: a movie shown for the first time starts from its beginning at the BGM volume and
// plays on frame by frame, whichever show brings it; a movie whose name carries the loop mark starts
// again when it ends. The movies are small Ogg files written here, played on a clock the tests step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/pictures/game_picture.h"
#include "media/picture_support.h"
#include "platform/movie/kit_movie_encode.h"
#include "platform/movie/kit_movie_internal.h"

using namespace media_test;

namespace {

constexpr int kFrames = 6, kFps = 10, kLengthMs = kFrames * 1000 / kFps;

int64_t clockMs = 0;
int64_t Clock() { return clockMs; }

// Frame i is one grey, 30 + 40 i.
int FrameGrey(int i) { return 30 + 40 * i; }

class PictureMovie : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    clockMs = 1000;
    KitMovieSetClock(Clock);
  }
  void TearDown() override {
    PictureTest::TearDown();
    KitMovieSetClock(nullptr);
  }
  void WriteMovie(const std::string& relative) {
    std::vector<std::vector<uint32_t>> frames;
    for (int i = 0; i < kFrames; ++i) {
      const uint32_t g = static_cast<uint32_t>(FrameGrey(i));
      frames.emplace_back(32 * 24, 0xFF000000u | g << 16 | g << 8 | g);
    }
    const std::vector<uint8_t> bytes = KitMovieEncode(frames, 32, 24, kFps, {}, 0);
    ASSERT_FALSE(bytes.empty());
    const auto path = dir.path() / "Data" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // The frame the picture's image shows, by its grey (the codec may be off by a little).
  static int ShownFrame(const Game_Picture& p) {
    const int grey = static_cast<int>((PixelAt(p.imageHandle, 8, 8) >> 8) & 255);
    for (int i = 0; i < kFrames; ++i)
      if (std::abs(grey - FrameGrey(i)) <= 8) return i;
    return -1;
  }
  // Lets `ms` pass and runs the frame's picture update.
  static void Pass(int ms) {
    clockMs += ms;
    pictureList.Update();
  }
  Game_Picture& ShowFourCorners(int n, const std::string& name) {
    pictureList.ShowRangeFromFile(n, n, name, 1, 1, 0, 0, 16, 0, 0, 16, 16, 16, 1, 255, 0, 0, -1000000, -1000000,
                                  -1000000, 0, 0x646464, 0, false);
    return *Find(n);
  }
};

TEST_F(PictureMovie, AShownMovieStartsAndAdvancesWithTheClock) {
  WriteMovie("Picture/steps.ogv");
  for (int corners = 0; corners < 2; ++corners) {
    SCOPED_TRACE(corners ? "four-corner show" : "show");
    Game_Picture& p = corners ? ShowFourCorners(1, "Picture/steps.ogv") : Show(1, "Picture/steps.ogv");
    ASSERT_EQ(p.isMovie, 1);
    EXPECT_EQ(p.moviePlaying, 1);
    EXPECT_EQ(p.moviePosition, 0);
    EXPECT_EQ(p.movieVolume, 100);
    EXPECT_EQ(p.movieSpeed, 100);
    EXPECT_EQ(ShownFrame(p), 0);
    Pass(250);
    EXPECT_EQ(p.moviePosition, 250);
    EXPECT_EQ(p.moviePlaying, 1);
    EXPECT_EQ(ShownFrame(p), 2);
    pictureList.Reset(true);
  }
}

// Only "_loop." and "_LOOP." in the path make a movie loop; a movie without one stops on its last
// frame, and a still image with the mark is no movie at all.
TEST_F(PictureMovie, AMovieWithTheLoopMarkStartsAgainAtItsEnd) {
  struct Case {
    const char* name;
    bool loops;
  };
  const Case cases[] = {{"Picture/lamp_loop.ogv", true}, {"Picture/LAMP_LOOP.OGV", true},
                        {"Picture/lamp_Loop.ogv", false}, {"Picture/lamp.ogv", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMovie(c.name);
    Game_Picture& p = Show(1, c.name);
    EXPECT_EQ(p.movieLoop, c.loops ? 1 : 0);
    Pass(kLengthMs - 50);
    EXPECT_EQ(ShownFrame(p), kFrames - 1);
    Pass(100);
    if (c.loops) {
      EXPECT_EQ(p.moviePlaying, 1);
      EXPECT_EQ(p.moviePosition, 0);
      Pass(150);
      EXPECT_EQ(p.moviePosition, 150);
      EXPECT_EQ(ShownFrame(p), 1);
    } else {
      EXPECT_EQ(p.moviePlaying, 0);
      EXPECT_EQ(p.moviePosition, kLengthMs);
      Pass(150);
      EXPECT_EQ(ShownFrame(p), kFrames - 1);
    }
    pictureList.Reset(true);
  }
  WritePng("Picture/still_loop.png", 4, 4, 0xFF808080u);
  const Game_Picture& still = Show(2, "Picture/still_loop.png");
  EXPECT_EQ(still.isMovie, 0);
  EXPECT_EQ(still.movieLoop, 0);
}

// The movie's sound starts at the BGM volume percent (system value 100) of its time.
TEST_F(PictureMovie, ANewMovieTakesTheBgmVolume) {
  WriteMovie("Picture/song.ogv");
  const struct {
    int percent, kitVolume;
  } cases[] = {{100, 10000}, {50, 8750}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    gameSystem.bgmVolumeCorrection = c.percent;
    const Game_Picture& p = Show(1, "Picture/song.ogv");
    EXPECT_EQ(KitMovieVolume(p.imageHandle), c.kitVolume);
    pictureList.Reset(true);
  }
}

}  // namespace
