#include "platform/gfx_bands.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace gfx {
namespace {

constexpr int kMaxBands = 8;
// Queued draws beyond this are drawn out at once, to bound the queue's memory.
constexpr size_t kQueueLimit = 4096;
// A queue this short is drawn on the calling thread: waking the pool costs more than it saves.
constexpr size_t kSmallQueue = 4;

struct Op {
  Target target;
  std::function<void(const Target&)> draw;
};

class Pool {
 public:
  ~Pool() { Stop(); }

  // Runs job(band) for bands 0..count-1; band 0 on the calling thread, the others on workers.
  void Run(int count, const std::function<void(int)>& job) {
    while (static_cast<int>(threads_.size()) < count - 1) {
      const int band = static_cast<int>(threads_.size()) + 1;
      threads_.emplace_back([this, band] { Work(band); });
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      runCount_ = count;
      pending_ = count - 1;
      ++generation_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
  }

 private:
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  void Work(int band) {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (band >= runCount_) continue;  // this run has fewer bands
        job = job_;
      }
      (*job)(band);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int runCount_ = 0;
  int pending_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

struct State {
  int count = 0;  // 0 = default
  std::vector<Op> queue;
  bool flushing = false;
};

State& S() {
  static State s;
  return s;
}

Pool& P() {
  static Pool pool;
  return pool;
}

int DefaultCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores == 0 ? 1 : cores), 1, kMaxBands);
}

bool SameTarget(const Target& a, const Target& b) {
  return a.view.pixels == b.view.pixels && a.view.stride == b.view.stride && a.view.height == b.view.height;
}

bool ReadsTarget(const Target& t, const void* src) {
  if (src == nullptr) return false;
  const auto* p = static_cast<const uint32_t*>(src);
  const uint32_t* begin = t.view.pixels;
  const uint32_t* end = t.view.pixels + static_cast<long>(t.view.height) * t.view.stride;
  return p >= begin && p < end;
}

}  // namespace

int BandsCount() {
  const int c = S().count;
  return c <= 0 ? DefaultCount() : std::min(c, kMaxBands);
}

void BandsSetCount(int count) {
  BandsFlush();
  S().count = std::max(count, 0);
}

void BandsRun(const Target& t, const void* srcPixels, std::function<void(const Target&)> op) {
  State& s = S();
  if (BandsCount() <= 1 || ReadsTarget(t, srcPixels)) {
    BandsFlush();
    op(t);
    return;
  }
  if (!s.queue.empty() && !SameTarget(s.queue.front().target, t)) BandsFlush();
  s.queue.push_back(Op{t, std::move(op)});
  if (s.queue.size() >= kQueueLimit) BandsFlush();
}

void BandsFlush() {
  State& s = S();
  if (s.queue.empty() || s.flushing) return;
  s.flushing = true;
  std::vector<Op> queue = std::move(s.queue);
  s.queue.clear();
  const int height = queue.front().target.view.height;
  const int count = queue.size() <= kSmallQueue ? 1 : std::min(BandsCount(), std::max(height, 1));
  auto job = [&](int band) {
    const int y0 = static_cast<int>(static_cast<int64_t>(height) * band / count);
    const int y1 = static_cast<int>(static_cast<int64_t>(height) * (band + 1) / count);
    for (const Op& op : queue) {
      Target t = op.target;
      t.rowBegin = std::max(t.rowBegin, y0);
      t.rowEnd = std::min(t.rowEnd, y1);
      if (t.rowBegin < t.rowEnd) op.draw(t);
    }
  };
  if (count <= 1) {
    job(0);
  } else {
    P().Run(count, job);
  }
  s.flushing = false;
}

void BandsForRows(int rows, int minRows, const std::function<void(int, int)>& job) {
  BandsFlush();
  if (rows <= 0) return;
  const int count = std::clamp(rows / std::max(minRows, 1), 1, BandsCount());
  auto band = [&](int b) {
    const int y0 = static_cast<int>(static_cast<int64_t>(rows) * b / count);
    const int y1 = static_cast<int>(static_cast<int64_t>(rows) * (b + 1) / count);
    if (y0 < y1) job(y0, y1);
  };
  if (count <= 1) {
    band(0);
  } else {
    P().Run(count, band);
  }
}

}  // namespace gfx
