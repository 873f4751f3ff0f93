// The demo game's first scene, run headless in-process as `make play` starts it, on the real clock
// (so frames are paced as a player sees them and the sound thread runs as it would). After four
// seconds of frames, in which the threads that start-up leaves working (loaders, decoders) finish,
// 300 frames are measured; the counters are per frame, in milliseconds:
// process_cpu is the CPU time of every thread of the process, main_cpu the main thread's alone,
// steady_cpu that of the threads that run through the whole measure (main, sound, drawing workers:
// a decoder or loader that start-up left and that ends in between is not counted), wall the elapsed
// time.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "datawriter/demo_game.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "runtime/run_game.h"
#include "support/game_run_reset.h"

namespace {

constexpr int kSettleFrames = 240;
constexpr int kMeasuredFrames = 300;

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Each thread's CPU time in nanoseconds, by thread id (the first field of its schedstat).
std::map<std::string, double> ThreadTimes() {
  std::map<std::string, double> out;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return out;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/schedstat";
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      unsigned long long ns = 0;
      if (std::fscanf(f, "%llu", &ns) == 1) out[entry->d_name] = static_cast<double>(ns) * 1e-9;
      std::fclose(f);
    }
  }
  closedir(dir);
  return out;
}

struct Sample {
  double process = 0, thread = 0, wall = 0;
  std::map<std::string, double> threads;
  static Sample Now() {
    return Sample{Seconds(CLOCK_PROCESS_CPUTIME_ID), Seconds(CLOCK_THREAD_CPUTIME_ID), Seconds(CLOCK_MONOTONIC),
                  ThreadTimes()};
  }
};

double SteadySeconds(const Sample& start, const Sample& end) {
  double sum = 0;
  for (const auto& [tid, seconds] : end.threads) {
    const auto before = start.threads.find(tid);
    if (before != start.threads.end()) sum += seconds - before->second;
  }
  return sum;
}

struct Run {
  int frame = 0;
  Sample start, end;
} run;

// Stands in for the function keys' handler, which the main loop calls once a frame.
void FrameEnd() {
  ++run.frame;
  if (run.frame == kSettleFrames) run.start = Sample::Now();
  if (run.frame == kSettleFrames + kMeasuredFrames) {
    run.end = Sample::Now();
    KitTestRequestClose();
  }
  KitTestInputSetFrame(KitInputFrame());
}

void BM_DemoFirstScene(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pyrel_bench_demo_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::string error;
  if (!DemoGameWrite(dir.string(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double process = 0, thread = 0, steady = 0, wall = 0;
  int runs = 0;
  for (auto _ : state) {
    run = Run();
    const std::string savedFolder = KitCurrentFolderGet();
    KitProcessFolderOverride(dir.string());
    dataFolder = "Data/";
    frameCalls.functionKeys = &FrameEnd;
    KitTestInputSetFrame(KitInputFrame());
    InstallGameSystems();
    const char* argv[] = {"pyrel"};
    RunGame(1, const_cast<char**>(argv));
    KitTestInputStop();
    KitProcessFolderOverride("");
    KitCurrentFolderSet(savedFolder);
    pyrel_test::ResetAfterGameRun();
    if (run.frame < kSettleFrames + kMeasuredFrames) {
      state.SkipWithError("the demo ended before its frames were measured");
      break;
    }
    process += run.end.process - run.start.process;
    thread += run.end.thread - run.start.thread;
    steady += SteadySeconds(run.start, run.end);
    wall += run.end.wall - run.start.wall;
    ++runs;
  }
  std::filesystem::remove_all(dir);
  if (runs == 0) return;
  const double perFrame = 1000.0 / (runs * kMeasuredFrames);
  state.counters["process_cpu_ms"] = process * perFrame;
  state.counters["main_cpu_ms"] = thread * perFrame;
  state.counters["steady_cpu_ms"] = steady * perFrame;
  state.counters["wall_ms"] = wall * perFrame;
}
BENCHMARK(BM_DemoFirstScene)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
