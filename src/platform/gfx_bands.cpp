#include "platform/gfx_bands.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace gfx {
namespace {

constexpr int kMaxBands = 8;
// Queued draws beyond this are drawn out at once, to bound the queue's memory; inside a batch the
// bound is far higher, so that a whole map is drawn out in one go.
constexpr size_t kQueueLimit = 4096;
constexpr size_t kBatchQueueLimit = 65536;
// A queue this short is drawn on the calling thread: waking the pool costs more than it saves.
constexpr size_t kSmallQueue = 4;

enum class OpKind : uint8_t { kFunction, kPlain, kMapped };

// One queued draw. The common draws (plain and mapped images) keep their arguments here, so that
// queueing them allocates nothing once the queue's vectors have grown; the others keep a function
// object in `functions`. The target's pixels are the queue's; an op keeps only the mask it was
// drawn through (the mask can be switched between draws). Kept small: a map frame queues some
// 15,000 of them.
struct Op {
  Op() {}  // filled field by field where it is queued: nothing is zeroed first
  OpKind kind;
  Sampling sampling;
  int dx, dy;    // plain: where the image goes
  int extra;     // mapped: index into `geometry`; function: index into `functions`
  const uint8_t* mask;
  int maskWidth, maskHeight;
  PixelView src;
  BlendParams p;
};

// The target rows a draw can touch at most: a band outside them skips it. Kept apart from the ops,
// so that every band scans this short list and reads only the ops of its own rows; the recording
// thread then writes into ops that few other cores hold.
struct Rows {
  int y0, y1;
};

struct Geometry {
  Polygon poly;
  Affine inverse;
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

struct Queue {
  PixelView view;  // the target of every op
  std::vector<Op> ops;
  std::vector<Rows> rows;  // one per op
  std::vector<Geometry> geometry;
  std::vector<std::function<void(const Target&)>> functions;
  std::vector<std::shared_ptr<const void>> kept;
  void Clear() {
    ops.clear();
    rows.clear();
    geometry.clear();
    functions.clear();
    kept.clear();
  }
};

struct State {
  int count = 0;  // 0 = default
  int batchDepth = 0;
  Queue queue;  // drawn out in place and emptied, keeping its room for the next frame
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
  // Asked for every draw: the count of cores is read once.
  static const int count = [] {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores == 0 ? 1 : cores), 1, kMaxBands);
  }();
  return count;
}

bool SameView(const PixelView& a, const PixelView& b) {
  return a.pixels == b.pixels && a.stride == b.stride && a.width == b.width && a.height == b.height;
}

// Whether the source's pixels may be the target's: their spans of memory meet. Regions of one
// image share its pixels, so a region drawn onto another region of its image reads rows that other
// bands are writing; such a draw is made at once, in order, as with one band.
bool ReadsTarget(const Target& t, const PixelView* src) {
  if (src == nullptr || src->pixels == nullptr || src->width <= 0 || src->height <= 0) return false;
  const PixelView& v = t.view;
  if (v.pixels == nullptr || v.width <= 0 || v.height <= 0) return false;
  const uint32_t* srcEnd = src->pixels + static_cast<long>(src->height - 1) * src->stride + src->width;
  const uint32_t* targetEnd = v.pixels + static_cast<long>(v.height - 1) * v.stride + v.width;
  return src->pixels < targetEnd && v.pixels < srcEnd;
}

int ClampRow(double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); }

void RunOp(const Op& op, const Queue& q, const Target& t) {
  switch (op.kind) {
    case OpKind::kPlain: DrawPlain(t, op.src, op.dx, op.dy, op.p); break;
    case OpKind::kMapped: {
      const Geometry& g = q.geometry[static_cast<size_t>(op.extra)];
      DrawMapped(t, op.src, g.poly, g.inverse, op.sampling, op.p);
      break;
    }
    case OpKind::kFunction: q.functions[static_cast<size_t>(op.extra)](t); break;
  }
}

// The queue's slot for a draw on t (its whole height: the kit's targets carry no row limits), with
// its target set and its rows unbounded; null when the draw must be made at once (one band, or it
// reads its own target), the queue drawn out first.
Op* Slot(OpKind kind, const Target& t, const PixelView* src) {
  State& s = S();
  Queue& q = s.queue;
  if (BandsCount() <= 1 || ReadsTarget(t, src)) {
    BandsFlush();
    return nullptr;
  }
  if (!q.ops.empty() && !SameView(q.view, t.view)) BandsFlush();
  if (q.ops.empty()) q.view = t.view;
  q.rows.push_back(Rows{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()});
  Op& op = q.ops.emplace_back();
  op.kind = kind;
  op.mask = t.mask;
  op.maskWidth = t.maskWidth;
  op.maskHeight = t.maskHeight;
  return &op;
}

// Draws out a full queue.
void Queued() {
  State& s = S();
  if (s.queue.ops.size() >= (s.batchDepth > 0 ? kBatchQueueLimit : kQueueLimit)) BandsFlush();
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

void BandsRun(const Target& t, const PixelView* src, std::function<void(const Target&)> op) {
  Op* o = Slot(OpKind::kFunction, t, src);
  if (o == nullptr) {
    op(t);
    return;
  }
  Queue& q = S().queue;
  o->extra = static_cast<int>(q.functions.size());
  q.functions.push_back(std::move(op));
  Queued();
}

void BandsDrawPlain(const Target& t, const PixelView& src, int dx, int dy, const BlendParams& p) {
  Op* o = Slot(OpKind::kPlain, t, &src);
  if (o == nullptr) {
    DrawPlain(t, src, dx, dy, p);
    return;
  }
  o->src = src;
  o->dx = dx;
  o->dy = dy;
  o->p = p;
  S().queue.rows.back() =
      Rows{dy, static_cast<int>(std::min<int64_t>(int64_t(dy) + src.height, std::numeric_limits<int>::max()))};
  Queued();
}

void BandsDrawMapped(const Target& t, const PixelView& src, const Polygon& poly, const Affine& inverse,
                     Sampling sampling, const BlendParams& p) {
  Op* o = Slot(OpKind::kMapped, t, &src);
  if (o == nullptr) {
    DrawMapped(t, src, poly, inverse, sampling, p);
    return;
  }
  o->src = src;
  o->sampling = sampling;
  o->p = p;
  if (poly.n > 0) {
    double lo = poly.y[0], hi = poly.y[0];
    for (int i = 1; i < poly.n; ++i) {
      lo = std::min(lo, poly.y[i]);
      hi = std::max(hi, poly.y[i]);
    }
    // A row is covered when its centre lies inside: one row of margin on each side is plenty.
    if (lo <= hi) S().queue.rows.back() = Rows{ClampRow(std::floor(lo) - 1), ClampRow(std::ceil(hi) + 1)};
  }
  Queue& q = S().queue;
  o->extra = static_cast<int>(q.geometry.size());
  q.geometry.push_back(Geometry{poly, inverse});
  Queued();
}

bool BandsPending() { return !S().queue.ops.empty(); }

void BandsKeep(std::shared_ptr<const void> owner) {
  if (owner && BandsPending()) S().queue.kept.push_back(std::move(owner));
}

void BandsBatchBegin() { ++S().batchDepth; }

void BandsBatchEnd() {
  State& s = S();
  if (s.batchDepth == 0) return;
  if (--s.batchDepth == 0) BandsFlush();
}

int BandsBatchDepth() { return S().batchDepth; }

void BandsFlush() {
  State& s = S();
  if (s.queue.ops.empty() || s.flushing) return;
  s.flushing = true;
  Queue& q = s.queue;
  const int height = q.view.height;
  const int count = q.ops.size() <= kSmallQueue ? 1 : std::min(BandsCount(), std::max(height, 1));
  auto job = [&](int band) {
    const int y0 = static_cast<int>(static_cast<int64_t>(height) * band / count);
    const int y1 = static_cast<int>(static_cast<int64_t>(height) * (band + 1) / count);
    if (y0 >= y1) return;
    Target t;
    t.view = q.view;
    t.rowBegin = y0;
    t.rowEnd = y1;
    for (size_t i = 0; i < q.ops.size(); ++i) {
      const Rows r = q.rows[i];
      if (r.y1 <= y0 || r.y0 >= y1) continue;
      const Op& op = q.ops[i];
      t.mask = op.mask;
      t.maskWidth = op.maskWidth;
      t.maskHeight = op.maskHeight;
      RunOp(op, q, t);
    }
  };
  if (count <= 1) {
    job(0);
  } else {
    P().Run(count, job);
  }
  q.Clear();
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
