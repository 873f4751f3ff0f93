// Frames of the picture update: Game_PictureList::Update over pictures that each run a move, three
// timed effects and one delayed command; the time is milliseconds per frame. Also the info query's
// mouse-over test and string pictures drawn per frame, for the record; and a range shown below as
// many pictures and a frame of many due delayed commands, each beside the walk it replaced (one
// insert per new number, one erase per due command).
#include <benchmark/benchmark.h>

#include <string>

#include "core/globals.h"
#include "data/game_basic_info.h"
#include "media/pictures/delayed_commands.h"
#include "media/pictures/game_picture_list.h"
#include "media/pictures/picture_image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_screen.h"
#include "support/reference_pictures.h"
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


// ---- A range shown below as many pictures, and due delayed commands ---------------------------------

// "bench.png" in the picture image cache, so that a show finds it there without reading a file.
int CacheBenchImage() {
  pictureImageCache.Clear();
  const int image = DxImageMake(32, 32, 1);
  const int i = pictureImageCache.Append("bench.png", 1, 1, image, 0, 32, 32);
  pictureImageCache.cacheCells[static_cast<size_t>(i)] = {image};
  pictureImageCache.cacheCellWidth[static_cast<size_t>(i)] = 32;
  pictureImageCache.cacheCellHeight[static_cast<size_t>(i)] = 32;
  return image;
}

void ShowOnBench(Game_Picture& p) {
  p.ShowFromText(1, 1, 10, 10, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, 0, "bench.png");
}

// Range 1..N shown below N pictures numbered from 20,000: every number is new and goes below all of
// them. The time per picture stays flat when the walk is linear.
void RangeShowBelowMany(benchmark::State& state, bool reference) {
  const int n = static_cast<int>(state.range(0));
  CacheBenchImage();
  for (auto _ : state) {
    state.PauseTiming();
    pictureList.Reset(false);
    pictureList.pictures.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) pictureList.pictures[static_cast<size_t>(i)].number = 20000 + i;
    pictureList.RebuildIndex();
    state.ResumeTiming();
    if (reference) {
      ReferenceShowWalk(pictureList, 1, n, ShowOnBench);
    } else {
      pictureList.ShowRangeFromText(1, n, "bench.png", 1, 1, 10, 10, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false,
                                    false);
    }
  }
  if (pictureList.pictures.size() != static_cast<size_t>(2 * n)) state.SkipWithError("wrong picture count");
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
  pictureList.Reset(true);
}
void BM_RangeShowBelowMany(benchmark::State& state) { RangeShowBelowMany(state, false); }
void BM_RangeShowBelowManyInsertEach(benchmark::State& state) { RangeShowBelowMany(state, true); }

// Picture 1 with N delayed moves, all due in the frame measured: one picture update.
void DelayedMovesDue(benchmark::State& state, bool reference) {
  const int n = static_cast<int>(state.range(0));
  frameStep = 1;
  Game_Picture p;
  p.number = 1;
  auto run = [&p](const std::vector<int>& r, const std::vector<std::string>&) {
    p.Move(r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], 0, r[12] != 0);
  };
  for (auto _ : state) {
    state.PauseTiming();
    p.delayedCommands.clear();
    p.delayedTexts.clear();
    for (int i = 0; i < n; ++i) {
      p.delayedCommands.push_back({0, 2, i % 600, i % 400, kKeep, kKeep, 15, 30, kKeep, kKeep, kKeep, 0x1000000, 0});
      p.delayedTexts.push_back({""});
    }
    state.ResumeTiming();
    if (reference) {
      ReferenceRunDueDelayedCommands(p.delayedCommands, p.delayedTexts, 1, run);
    } else {
      p.Update();
    }
  }
  if (!p.delayedCommands.empty()) state.SkipWithError("commands left");
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_DelayedMovesDue(benchmark::State& state) { DelayedMovesDue(state, false); }
void BM_DelayedMovesDueEraseEach(benchmark::State& state) { DelayedMovesDue(state, true); }

// N entries of one name, each with its own split, released and shown by no picture: one sweep
// takes them all out.
void CacheSweepOneName(benchmark::State& state, bool reference) {
  const int n = static_cast<int>(state.range(0));
  pictureList.Reset(true);
  const int image = DxImageMake(2, 2, 1);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) pictureImageCache.Append("bench.png", i + 1, 1, image, 0, 2, 2);
    pictureImageCache.MarkUsed(1, -1, "bench.png");
    state.ResumeTiming();
    // The entries share one image: its first delete frees it, the others fail.
    if (reference) {
      ReferenceSweep(pictureImageCache);
    } else {
      pictureImageCache.Sweep();
    }
  }
  if (pictureImageCache.Count() != 0) state.SkipWithError("entries left");
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_CacheSweepOneName(benchmark::State& state) { CacheSweepOneName(state, false); }
void BM_CacheSweepOneNameRemoveEach(benchmark::State& state) { CacheSweepOneName(state, true); }

// N lookups among N entries, as a range show of N pictures makes when the cache holds N entries.
void CacheFindAmongMany(benchmark::State& state, bool reference) {
  const int n = static_cast<int>(state.range(0));
  pictureList.Reset(true);
  // One image for all the entries: the clear at the end deletes it once, the other deletes fail.
  const int image = DxImageMake(2, 2, 1);
  for (int i = 0; i < n; ++i) pictureImageCache.Append("picture" + std::to_string(i) + ".png", 1, 1, image, 0, 2, 2);
  const std::string last = "picture" + std::to_string(n - 1) + ".png";
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < n; ++i)
      found += reference ? ReferenceFind(pictureImageCache, last, 1, 1) : pictureImageCache.Find(last, 1, 1);
    benchmark::DoNotOptimize(found);
  }
  pictureList.Reset(true);
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_CacheFindAmongMany(benchmark::State& state) { CacheFindAmongMany(state, false); }
void BM_CacheFindAmongManyWalk(benchmark::State& state) { CacheFindAmongMany(state, true); }

BENCHMARK(BM_PicturesUpdate10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesMouseOver1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeShowBelowMany)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RangeShowBelowManyInsertEach)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DelayedMovesDue)->Arg(4096)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond)->Complexity();
// The erase from the front takes seconds from 65,536 on.
BENCHMARK(BM_DelayedMovesDueEraseEach)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CacheSweepOneName)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CacheSweepOneNameRemoveEach)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CacheFindAmongMany)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CacheFindAmongManyWalk)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_StringPicturesDrawn)->Arg(100)->Arg(900)->Arg(1100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
