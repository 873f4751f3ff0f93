// Frames of the picture update: Game_PictureList::Update over pictures that each run a move, three
// timed effects and one delayed command; the time is milliseconds per frame. Also the info query's
// mouse-over test and string pictures drawn per frame, for the record.
#include <benchmark/benchmark.h>

#include <string>

#include "core/globals.h"
#include "data/game_basic_info.h"
#include "media/pictures/game_picture_list.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_screen.h"
#include "text/text_link.h"

namespace {

constexpr int kKeep = -1000000;

Game_Picture Busy(int number, int image) {
  Game_Picture p;
  p.number = number;
  p.imageHandle = image;
  p.cellHandles = {image};
  p.cellWidth = p.shownCellWidth = p.imageWidth = 32;
  p.cellHeight = p.shownCellHeight = p.imageHeight = 32;
  p.imageMissing = false;
  p.sourceName = "bench.png";
  p.opacityTarget = p.opacityOrigin = 255;
  p.xTarget = number % 600;
  p.yTarget = (number / 600) % 440;
  return p;
}

// Restarts every picture's move, effects and delayed command when they have run out, so that every
// measured frame does the full work.
void Refill(Game_Picture& p) {
  if (p.frameCounter < 1) p.Move(static_cast<int>(p.xTarget) ^ 8, 0, kKeep, kKeep, 15, 600, 120, 120, 900, 0x1000000, 0, false);
  if (p.shakeCount == 0) p.ChangeEffect(3, 4, 2, 1000, 10);
  if (p.tintCounter == 0) p.ChangeEffect(1, 50, -50, 0, 600);
  if (p.animPeriod == 0) p.ChangeEffect(9, 1, 1, 0, 5);
  if (p.delayedCommands.empty()) p.Move(0, 0, kKeep, kKeep, 15, 0, kKeep, kKeep, kKeep, 0x1000000, 600, true);
}

void BM_PicturesUpdate10000(benchmark::State& state) {
  frameStep = 1;
  const int image = DxImageMake(32, 32, 1);
  pictureList.Reset(false);
  for (int i = 0; i < 10000; ++i) pictureList.pictures.push_back(Busy(i, image));
  pictureList.RebuildIndex();
  for (Game_Picture& p : pictureList.pictures) Refill(p);
  int frame = 0;
  for (auto _ : state) {
    pictureList.Update();
    if (++frame % 500 == 0) {
      state.PauseTiming();
      for (Game_Picture& p : pictureList.pictures) Refill(p);
      state.ResumeTiming();
    }
  }
  pictureList.Reset(false);
  DxHandleDelete(image);
}

void BM_PicturesMouseOver1000(benchmark::State& state) {
  dataVersion = 350;
  const int image = DxImageMake(32, 32, 1);
  pictureList.Reset(false);
  for (int i = 0; i < 1000; ++i) {
    Game_Picture p = Busy(i, image);
    p.angleTarget = p.angleOrigin = (i * 37) % 3600;
    pictureList.pictures.push_back(p);
  }
  pictureList.RebuildIndex();
  for (auto _ : state) {
    int over = 0;
    for (Game_Picture& p : pictureList.pictures) over += p.GetInfo(8);
    benchmark::DoNotOptimize(over);
  }
  pictureList.Reset(false);
  DxHandleDelete(image);
}

// Text at 16 pixels in white, as a game's settings would give it.
struct BenchTextLink : TextGameLink {
  int DefaultFontSize() override { return 16; }
  int TextColorCount() override { return 1; }
  int TextColorComponent(int, int) override { return 255; }
};

// String pictures of 40 characters drawn per frame; the argument is how many distinct texts.
void BM_StringPicturesDrawn(benchmark::State& state) {
  static BenchTextLink link;
  InstallTextGameLink(&link);
  screenWidth = 640;
  screenHeight = 480;
  kit::BackScreenResize(640, 480);
  DxScreenSetDrawTarget(-2);
  pictureList.Reset(false);
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    const std::string text = "Picture text number " + std::to_string(100000 + i) + " of the bench.";
    pictureList.ShowRangeString(i, i, text.substr(0, 40), (i * 13) % 600, (i * 7) % 460, 1, 255, 0, 0, 100, 100, 0,
                                0, 0x646464, 0, false);
  }
  pictureList.Update();  // one frame of typing shows the whole texts
  for (auto _ : state) {
    pictureList.DrawLayer(0);
    KitDrawFlush();
  }
  // How much ink the texts left on the screen, to show that they were drawn.
  const kit::Surface screen = kit::BackScreen();
  int ink = 0;
  for (int i = 0; i < screen.width * screen.height; ++i) ink += (screen.pixels[i] & 0xFFFFFF) != 0;
  state.counters["ink"] = ink;
  pictureList.Reset(false);
  InstallTextGameLink(nullptr);
}

BENCHMARK(BM_PicturesUpdate10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesMouseOver1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringPicturesDrawn)->Arg(100)->Arg(900)->Arg(1100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
