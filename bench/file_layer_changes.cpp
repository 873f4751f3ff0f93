// Lookups in a big folder while this process changes files in another one: a worker thread that keeps
// writing and removing files in work/ (each through KitFileOwnChange), beside the main thread's
// DxFileGetSize in big/, which has no listing yet when a case starts. What it shows is how often the
// lookups read big/ whole while the worker's changes are under way in a folder they never touch.
//
// Counters: lookups_per_s; big_reads (whole readings of big/ in the measured run, from
// KitFileFolderReadCount: 1 when the first reading was kept) and big_reads_per_lookup;
// lookups_reading_big (the share of lookups that read big/ at least once: near 0 once a listing of
// big/ was kept, 1 while none ever is); worker_changes_per_s (files the worker wrote or removed; a
// write is two own changes, its temporary file's creation and the rename; 0 without the worker). The
// held cases report the latency of single lookups (median_us, p90_us) while one rename of the worker
// waits in kitOwnChangeHook, i.e. is under way, for the whole measured stretch.
//
// Arguments: N (files in big/), game folder set to the case's folder (1) or not (0), worker on (1) or
// off (0). The cases with the worker off are the reference: a listing of big/ read once and kept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWorkerRound = 1000;  // files the worker writes in a row before it removes them again
constexpr int kSpellings = 4096;    // paths a case cycles through

// root/big with n files, root/work for the worker. One tree a size, made once and shared by the cases.
struct Tree {
  std::string root, big, work;
  std::vector<std::string> hits;    // names of big/ in a spelling the folder does not hold exactly
  std::vector<std::string> misses;  // names big/ lacks in every spelling
};

// Below the current folder rather than the system temp folder, whose listing other programs keep
// changing (a lookup outside the game folder lists every folder on its way). Removed at exit.
struct BaseFolder {
  fs::path path = fs::current_path() / ("pyrel-bench-changes-" + std::to_string(::getpid()));
  ~BaseFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& Base() {
  static BaseFolder base;
  return base.path;
}

std::string ItemName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Item%05d.dat", i);
  return buf;
}

// Another spelling of name: every letter's case flipped by a pattern that depends on k, never the
// name itself (the first letter is always flipped).
std::string Respell(const std::string& name, int k) {
  std::string s = name;
  for (size_t j = 0; j < s.size(); ++j) {
    const unsigned char c = static_cast<unsigned char>(s[j]);
    if (!std::isalpha(c)) continue;
    const bool flip = j == 0 || ((k >> (j % 8)) & 1) != 0;
    if (flip) s[j] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  }
  return s;
}

Tree& TreeFor(int n) {
  static std::map<int, Tree> trees;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = trees.find(n);
  if (it != trees.end()) return it->second;
  // Every size the cases use is made at once, so that the settling wait below is paid once.
  for (int size : {2000, 10000}) {
    Tree t;
    const fs::path root = Base() / ("n" + std::to_string(size));
    fs::create_directories(root / "big");
    fs::create_directories(root / "work");
    for (int i = 0; i < size; ++i) std::ofstream(root / "big" / ItemName(i)) << "item";
    t.root = root.string();
    t.big = (root / "big").string();
    t.work = (root / "work").string();
    for (int k = 0; k < kSpellings; ++k) {
      // A stride prime to the sizes, so that the cycle spreads over the folder.
      const int i = static_cast<int>((static_cast<long long>(k) * 7919) % size);
      t.hits.push_back(t.big + "/" + Respell(ItemName(i), k));
      t.misses.push_back(t.big + "/" + Respell("Absent" + std::to_string(k) + ".dat", k));
    }
    trees[size] = std::move(t);
  }
  // Game folders are old: the layer trusts a listing fully only some seconds after its folder last
  // changed.
  ::sleep(3);
  return trees.at(n);
}

// Writes kWorkerRound new files into work/ through the kit, removes them through the kit, and again,
// until stopped. Each write and each removal is an own change of the process (KitFileOwnChange).
class Worker {
 public:
  explicit Worker(const std::string& folder) : folder_(folder) {
    thread_ = std::thread([this] { Run(); });
    while (changes_.load() == 0 && !failed_.load()) std::this_thread::yield();
  }
  ~Worker() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
  }
  uint64_t Changes() const { return changes_.load(); }
  bool Failed() const { return failed_.load(); }

 private:
  void Run() {
    std::vector<std::string> names;
    for (int i = 0; i < kWorkerRound; ++i) names.push_back(folder_ + "/w" + std::to_string(i) + ".dat");
    while (!stop_.load()) {
      int made = 0;
      for (; made < kWorkerRound && !stop_.load(); ++made) {
        if (!KitFileWriteNoFollow(names[made], "w", 1)) {
          failed_ = true;
          return;
        }
        ++changes_;
      }
      for (int i = 0; i < made; ++i) {
        if (!KitFileDelete(names[i])) failed_ = true;
        ++changes_;
      }
    }
  }

  std::string folder_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> changes_{0};
};

// The case's tree with the game folder set to it or not, and no cached listing anywhere.
Tree& Prepare(int n, bool gameFolder) {
  Tree& t = TreeFor(n);
  KitFileSetGameFolder(gameFolder ? t.root : std::string());
  KitFileCacheClear();
  return t;
}

void BM_LookupsBesideChanges(benchmark::State& state, bool hits) {
  const int n = static_cast<int>(state.range(0));
  Tree& t = Prepare(n, state.range(1) != 0);
  const std::vector<std::string>& paths = hits ? t.hits : t.misses;
  std::unique_ptr<Worker> worker;
  if (state.range(2) != 0) worker = std::make_unique<Worker>(t.work);
  const uint64_t changesAtStart = worker ? worker->Changes() : 0;
  KitFileFolderReadCountBelow(t.big);
  const auto start = std::chrono::steady_clock::now();
  size_t i = 0;
  int64_t wrong = 0;
  uint64_t reads = 0;
  int64_t reading = 0;  // lookups that read big/ at least once
  for (auto _ : state) {
    const int64_t size = DxFileGetSize(paths[i++ % paths.size()].c_str());
    wrong += hits ? (size != 4) : (size != -1);
    const uint64_t now = KitFileFolderReadCount();
    reading += now != reads;
    reads = now;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t changes = worker ? worker->Changes() - changesAtStart : 0;
  const bool workerFailed = worker && worker->Failed();
  worker.reset();
  const double lookups = static_cast<double>(state.iterations());
  state.counters["lookups_per_s"] = benchmark::Counter(lookups, benchmark::Counter::kIsRate);
  state.counters["big_reads_per_lookup"] = static_cast<double>(reads) / lookups;
  // Google Benchmark reports the last run, which, like every run, begins with no listing of big/.
  state.counters["big_reads"] = static_cast<double>(reads);
  // Whether the readings were a few lookups' before a listing of big/ was kept, or every lookup's.
  state.counters["lookups_reading_big"] = static_cast<double>(reading) / lookups;
  state.counters["worker_changes_per_s"] = seconds > 0 ? static_cast<double>(changes) / seconds : 0;
  state.SetComplexityN(n);
  if (wrong != 0) state.SkipWithError((std::to_string(wrong) + " lookups answered wrongly").c_str());
  if (workerFailed) state.SkipWithError("the worker's write or removal failed");
}

void BM_HitsBesideChanges(benchmark::State& state) { BM_LookupsBesideChanges(state, true); }
void BM_MissesBesideChanges(benchmark::State& state) { BM_LookupsBesideChanges(state, false); }

void ChangeArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"N", "game", "worker"});
  for (int game : {1, 0}) {
    for (int worker : {0, 1}) {
      for (int n : {2000, 10000}) b->Args({n, game, worker});
    }
  }
  b->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_HitsBesideChanges)->Apply(ChangeArgs);
BENCHMARK(BM_MissesBesideChanges)->Apply(ChangeArgs);

// The held rename: the worker's change waits in kitOwnChangeHook (after it counts as under way, before
// its system call) until the measured stretch is over.
struct Hold {
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false;
  bool released = false;
  bool ended = false;  // the rename returned
};
Hold* hold = nullptr;

void HoldingHook(const std::vector<KitOwnNameChange>&) {
  Hold* h = hold;
  if (h == nullptr) return;
  std::unique_lock<std::mutex> lock(h->mutex);
  h->entered = true;
  h->cv.notify_all();
  h->cv.wait(lock, [h] { return h->released; });
}

constexpr double kHeldSeconds = 3.0;

void BM_LookupsBesideHeldRename(benchmark::State& state, bool hits) {
  const int n = static_cast<int>(state.range(0));
  Tree& t = Prepare(n, state.range(1) != 0);
  const std::vector<std::string>& paths = hits ? t.hits : t.misses;
  const std::string from = t.work + "/held.dat", to = t.work + "/held-renamed.dat";
  std::ofstream(from) << "held";
  std::vector<double> latencies;
  uint64_t reads = 0;
  int64_t wrong = 0;
  bool renamed = false;
  for (auto _ : state) {
    Hold h;
    hold = &h;
    kitOwnChangeHook = HoldingHook;
    std::thread renamer([&] {
      renamed = KitFileRename(from, to);
      std::lock_guard<std::mutex> lock(h.mutex);
      h.ended = true;
      h.cv.notify_all();
    });
    bool held = false;
    {
      std::unique_lock<std::mutex> lock(h.mutex);
      h.cv.wait(lock, [&] { return h.entered || h.ended; });
      held = h.entered;
    }
    if (!held) {
      // Refused before its change began (the file was not there): nothing is under way to measure.
      renamer.join();
      kitOwnChangeHook = nullptr;
      hold = nullptr;
      state.SkipWithError("the rename ended without being held");
      break;
    }
    KitFileFolderReadCountBelow(t.big);
    const auto start = std::chrono::steady_clock::now();
    size_t i = 0;
    for (auto now = start; now - start < std::chrono::duration<double>(kHeldSeconds);) {
      const int64_t size = DxFileGetSize(paths[i++ % paths.size()].c_str());
      const auto after = std::chrono::steady_clock::now();
      latencies.push_back(std::chrono::duration<double, std::micro>(after - now).count());
      wrong += hits ? (size != 4) : (size != -1);
      now = after;
    }
    reads = KitFileFolderReadCount();
    {
      std::lock_guard<std::mutex> lock(h.mutex);
      h.released = true;
    }
    h.cv.notify_all();
    renamer.join();
    kitOwnChangeHook = nullptr;
    hold = nullptr;
  }
  std::error_code ec;
  fs::remove(from, ec);
  fs::remove(to, ec);
  if (latencies.empty()) return;
  const double lookups = static_cast<double>(latencies.size());
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * lookups))]; };
  state.counters["lookups"] = lookups;
  state.counters["lookups_per_s"] = lookups / kHeldSeconds;
  state.counters["big_reads_per_lookup"] = static_cast<double>(reads) / lookups;
  state.counters["median_us"] = at(0.5);
  state.counters["p90_us"] = at(0.9);
  state.SetComplexityN(n);
  if (wrong != 0) state.SkipWithError((std::to_string(wrong) + " lookups answered wrongly").c_str());
  if (!renamed) state.SkipWithError("the held rename failed");
}

void BM_HitsBesideHeldRename(benchmark::State& state) { BM_LookupsBesideHeldRename(state, true); }
void BM_MissesBesideHeldRename(benchmark::State& state) { BM_LookupsBesideHeldRename(state, false); }

void HeldArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"N", "game"});
  for (int game : {1, 0}) b->Args({10000, game});
  b->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_HitsBesideHeldRename)->Apply(HeldArgs);
BENCHMARK(BM_MissesBesideHeldRename)->Apply(HeldArgs);

}  // namespace
