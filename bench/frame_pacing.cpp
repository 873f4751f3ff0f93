// The idle cost of the frame loop and the evenness of its frames: the game loop runs ten seconds of
// empty frames (clear and present of a 640 x 480 screen) on the real clock. Reported: CPU time as a
// percentage of one core, the median and 99th percentile of the time between presents, and the
// longest and shortest of the first second's intervals. Run headless (SDL_VIDEODRIVER=dummy).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "events/store/game_system.h"
#include "platform/base/kit_clock.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"
#include "runtime/main_loop.h"

namespace {

std::vector<int64_t> flips;
size_t framesWanted = 0;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Percentile(std::vector<int64_t> v, double p) {
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))]) / 1000.0;
}

void BM_IdleFrameLoop(benchmark::State& state) {
  KitScreenSetMode(640, 480, 32, 60);
  if (KitSystemInit() != 0) {
    state.SkipWithError("no window");
    return;
  }
  framesWanted = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    flips.clear();
    frameCalls = FrameCalls();
    // The poll comes right after the present: its time is the frame's flip.
    frameCalls.inputPoll = [] { flips.push_back(KitTimeGetMicros()); };
    frameCalls.functionKeys = [] {
      if (flips.size() > framesWanted) runtimeState.gameState = 0;
    };
    frameClock = FrameClock();
    FrameMeterReset();
    frameStep = 1;
    SetFrameSkipLevel(0);
    runtimeState = RuntimeState();
    runtimeState.gameState = 1;
    FramePacing pacing;
    const double cpu0 = CpuSeconds();
    const int64_t wall0 = KitTimeGetMicros();
    MainLoopFrame(pacing);
    const double cpu = CpuSeconds() - cpu0;
    const double wall = static_cast<double>(KitTimeGetMicros() - wall0) / 1e6;
    std::vector<int64_t> intervals;
    for (size_t i = 1; i < flips.size(); ++i) intervals.push_back(flips[i] - flips[i - 1]);
    std::vector<int64_t> firstSecond(intervals.begin(), intervals.begin() + std::min<size_t>(60, intervals.size()));
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
    state.counters["median_ms"] = Percentile(intervals, 0.5);
    state.counters["p99_ms"] = Percentile(intervals, 0.99);
    state.counters["first_s_min_ms"] = Percentile(firstSecond, 0.0);
    state.counters["first_s_max_ms"] = Percentile(firstSecond, 1.0);
  }
  frameCalls = FrameCalls();
  DxSystemEnd();
}

}  // namespace

BENCHMARK(BM_IdleFrameLoop)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
