// A received text as the running game meets it: command 260 asks a server on 127.0.0.1 for a large
// answer into a string variable, in memory mode, and the frame polls the request until the text is
// stored. What the player feels is the longest poll (every other part of a frame is the same with or
// without a request); what the machine feels is the process's peak resident memory. The server runs in
// a child process of its own, so that its copy of the answer does not count.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "bench_world.h"
#include "core/globals.h"
#include "core/http_request.h"
#include "events/commands/internet_command.h"
#include "events/store/game_variables.h"
#include "platform/text/kit_textconv.h"
#include "support/reference_code_page_conversion.h"
#include "support/http_test_server.h"

namespace {

// Lines of Shift-JIS text with ASCII between: what a game fetches as data. With crlf the lines end in
// CR LF, and every CR is a code that the expansion removes.
std::string Answer(size_t bytes, bool crlf) {
  const std::string line = std::string("\x83\x65\x83\x4C\x83\x58\x83\x67,item 12345,\x93\xFA\x96\x7B\x8C\xEA,0.75") +
                           (crlf ? "\r\n" : "\n");
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  return text;
}

// A server in a child process that answers /big with `bytes` of Answer. Returns its port (0 when it
// did not start) and its process id.
int StartServer(size_t bytes, bool crlf, pid_t* child) {
  int channel[2];
  if (pipe(channel) != 0) return 0;
  *child = fork();
  if (*child == 0) {
    close(channel[0]);
    const std::string body = Answer(bytes, crlf);
    pyrel_test::HttpTestServer server;
    server.Route("/big", [&](const auto&) { return pyrel_test::HttpTestServer::Ok(body); });
    const int port = server.Port();
    if (write(channel[1], &port, sizeof port) != sizeof port) _exit(1);
    pause();  // until the benchmark ends it
    _exit(0);
  }
  close(channel[1]);
  int port = 0;
  if (*child < 0 || read(channel[0], &port, sizeof port) != sizeof port) port = 0;
  close(channel[0]);
  return port;
}

int64_t PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Arguments: the answer's size, and 1 for CR LF line ends. Counters: the longest poll in
// milliseconds, and the process's peak resident memory in MB (the peak of the whole run so far: run
// one case per process to read it).
void BM_ReceivedTextFrames(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  BenchRunningGame();
  InternetCommandsInstall();
  charSetIndex = 0;  // code page 932
  pid_t child = -1;
  const int port = StartServer(bytes, state.range(1) != 0, &child);
  if (port == 0) {
    state.SkipWithError("the server did not start");
    return;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big";
  double longest = 0;
  bool stored = true;
  for (auto _ : state) {
    gameVariables.SetString(3000001, nullptr, std::string());
    httpRequest.Start(url, "", true, 3000001, false, false, std::string(), true);
    while (httpRequest.Busy()) {
      const auto before = std::chrono::steady_clock::now();
      httpRequest.Poll();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - before;
      longest = std::max(longest, took.count());
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    stored = stored && gameVariables.GetString(3000001).size() >= bytes;
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  if (!stored) state.SkipWithError("the text was not stored");
  state.counters["longest_poll_ms"] = longest;
  state.counters["peak_rss_MB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReceivedTextFrames)
    ->Args({6250000, 0})
    ->Args({25000000, 0})
    ->Args({100000000, 0})
    ->Args({25000000, 1})
    ->Args({100000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The conversion alone, on the worker's side: the windowed conversion straight to UTF-8 beside the
// one-shot conversion it replaced (a zeroed buffer of four times the text, then the UTF-16 text, then
// its UTF-8 form).
void BM_CodePageToUtf8(benchmark::State& state) {
  const std::string text = Answer(static_cast<size_t>(state.range(0)), false);
  for (auto _ : state) {
    std::string utf8 = KitCodePageToUtf8(932, text);
    benchmark::DoNotOptimize(utf8);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CodePageToUtf8)->RangeMultiplier(4)->Range(1 << 20, 64 << 20)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CodePageToUtf8OneShot(benchmark::State& state) {
  const std::string text = Answer(static_cast<size_t>(state.range(0)), false);
  for (auto _ : state) {
    std::string utf8 = KitUtf16ToUtf8(ReferenceCodePageToUtf16(932, text));
    benchmark::DoNotOptimize(utf8);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CodePageToUtf8OneShot)->RangeMultiplier(4)->Range(1 << 20, 64 << 20)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
