#include "platform/graphics/gfx_bands.h"

#include "platform/graphics/gfx_cover.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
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
// With the default count a flush weighs its work: the pixels its draws can touch (their bounding
// boxes cut to the target), and kOpWork for each draw's own set-up. Below kSpreadWork (a 640 x 480
// frame of a map, its layers and a fog is about a third of it) the calling thread draws the queue
// alone: waking workers and handing the target's rows from core to core cost more CPU time than the
// bands save, and such a frame is quick enough already. Above it, one band per kBandWork, up to one
// per core: a 1080p frame with full-screen layers spreads over them all.
constexpr int64_t kSpreadWork = int64_t(3) << 20;
constexpr int64_t kBandWork = int64_t(1) << 19;
constexpr int64_t kOpWork = 64;

// kPlainParts: a plain image drawn only inside some rectangles of its own (see HideCovered).
enum class OpKind : uint8_t { kFunction, kPlain, kMapped, kFill, kCoverage, kPlainParts };

// One queued draw. The common draws (plain and mapped images) keep their arguments here, so that
// queueing them allocates nothing once the queue's vectors have grown; the others keep a function
// object in `functions`. The target's pixels are the queue's; the mask and blend an op was drawn
// through are a DrawState, shared by the run of ops queued under it (they change seldom between
// draws). Kept small, for the recording thread writes every byte of it: a map frame queues some
// 15,000 of them. The source's view is kept field by field, so that its flag packs with the kind
// instead of padding out a PixelView of its own (40 bytes rather than 48).
struct Op {
  uint32_t* srcPixels;
  int srcStride, srcWidth, srcHeight;
  uint32_t state;  // index into `states`
  int dx, dy;      // plain: where the image goes
  int extra;       // mapped: index into `geometry`; function: into `functions`; coverage: into `coverage`;
                   // fill: the colour; plain parts: into `partLists`
  OpKind kind;
  uint8_t sampling;  // a Sampling, in a byte
  bool srcHasAlpha;

  void SetSource(const PixelView& v) {
    srcPixels = v.pixels;
    srcStride = v.stride;
    srcWidth = v.width;
    srcHeight = v.height;
    srcHasAlpha = v.hasAlpha;
  }
  PixelView Source() const { return PixelView{srcPixels, srcStride, srcWidth, srcHeight, srcHasAlpha}; }
};
static_assert(sizeof(Op) <= 40);

struct DrawState {
  const uint8_t* mask;
  int maskWidth, maskHeight;
  BlendParams p;
};

bool SameState(const DrawState& a, const Target& t, const BlendParams& p) {
  return a.mask == t.mask && a.maskWidth == t.maskWidth && a.maskHeight == t.maskHeight && a.p.mode == p.mode &&
         a.p.param == p.param && a.p.bright[0] == p.bright[0] && a.p.bright[1] == p.bright[1] &&
         a.p.bright[2] == p.bright[2] && a.p.trans == p.trans && a.p.dstAlpha == p.dstAlpha;
}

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

// A coverage mask drawn in one colour (text): its bytes, rows packed, from `offset` in the queue's
// `bytes`.
struct Coverage {
  size_t offset;
  int width, height, x, y;
  uint32_t rgb;
};

// Sleeps while *word holds `seen` (or until a wake).
void FutexWait(std::atomic<uint32_t>* word, uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How long a thread that has just finished its part of a run watches for the next one before it
// sleeps. Filters run their passes back to back (a blur's second pass starts as soon as its first
// ends), and a sleeping worker costs a wake system call and a scheduler wake-up (tens of
// microseconds on a busy or virtual machine) at every pass; a worker still watching starts at once
// and spares the caller the call. Bounded, so that an idle pool is asleep within this time and
// costs no CPU while frames draw on one band.
constexpr auto kSpin = std::chrono::microseconds(20);

// Waits until pred() holds: first by watching for at most kSpin, then asleep on `word`. `word` has
// `sleepBit` set (by this waiter) while it sleeps, so that the thread that makes pred() true knows
// whether it must wake it: a change of the word (the waker's own store) also ends the sleep, so no
// wake can be lost between the flag and the futex.
template <typename Pred>
void SpinThenSleep(std::atomic<uint32_t>& word, uint32_t sleepBit, Pred pred) {
  if (pred()) return;
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int i = 1;; ++i) {
    CpuRelax();
    if (pred()) return;
    if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  for (;;) {
    uint32_t v = word.load(std::memory_order_acquire);
    if (pred()) return;
    if ((v & sleepBit) == 0) {
      if (!word.compare_exchange_weak(v, v | sleepBit, std::memory_order_acq_rel)) continue;
      v |= sleepBit;
      if (pred()) return;
    }
    FutexWait(&word, v);
  }
}

// Workers that each sleep on a semaphore of their own: a run wakes only as many as it has bands
// for, and an idle worker costs nothing until it is woken. Each worker draws the band of its own
// index first, so that a filter's passes over the same rows (and the frames after) find them in the
// cache of the core that last wrote them; bands left unclaimed go to whichever thread is free, the
// calling thread among them, so a worker that a busy machine wakes late finds its band already
// drawn instead of holding up the frame.
class Pool {
 public:
  // The most bands in one run: one bit each in the claim word.
  static constexpr int kMaxRun = 32;

  ~Pool() { Stop(); }

  // Runs job(band) once for each band 0..count-1 (count <= kMaxRun), on the calling thread and on up
  // to count - 1 workers; returns when every band is done.
  void Run(int count, const std::function<void(int)>& job) {
    count = std::clamp(count, 1, kMaxRun);
    while (static_cast<int>(workers_.size()) < count - 1) {
      auto worker = std::make_unique<Worker>();
      const int index = static_cast<int>(workers_.size()) + 1;
      worker->thread = std::thread([this, index, w = worker.get()] { Work(index, *w); });
      workers_.push_back(std::move(worker));
    }
    job_ = &job;
    left_.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
    ++run_;
    // Bands count..31 start claimed.
    const uint32_t unused = count == kMaxRun ? 0u : ~((uint32_t(1) << count) - 1);
    claim_.store(uint64_t(run_) << 32 | unused, std::memory_order_release);
    for (int i = 0; i < count - 1; ++i) workers_[static_cast<size_t>(i)]->Release();
    Claim(run_, 0);
    SpinThenSleep(left_, kSleeping, [this] { return (left_.load(std::memory_order_acquire) & ~kSleeping) == 0; });
    job_ = nullptr;
  }

 private:
  // Set in a semaphore's or in left_'s word while its thread sleeps on it.
  static constexpr uint32_t kSleeping = uint32_t(1) << 31;

  // A worker's semaphore: wakes counted in `permits`. A late wake may find a later run's permit;
  // it then claims what is left of that run, or nothing. A cache line each, so that a worker
  // watching its permits is not disturbed by the others'.
  struct alignas(64) Worker {
    std::atomic<uint32_t> permits{0};
    std::thread thread;
    void Release() {
      if (permits.fetch_add(1, std::memory_order_acq_rel) & kSleeping) FutexWake(&permits);
    }
    void Acquire() {
      for (;;) {
        SpinThenSleep(permits, kSleeping,
                      [this] { return (permits.load(std::memory_order_acquire) & ~kSleeping) != 0; });
        uint32_t v = permits.load(std::memory_order_acquire);
        if ((v & ~kSleeping) != 0 &&
            permits.compare_exchange_strong(v, (v - 1) & ~kSleeping, std::memory_order_acq_rel))
          return;
      }
    }
  };

  // Draws the bands of run `run` left unclaimed, band `own` first when it is. The claim word holds
  // the run and a bit per band claimed, so that a claim of an ended run fails; a claimed band keeps
  // its run (and job_) alive until it is counted done.
  void Claim(uint32_t run, int own) {
    uint64_t c = claim_.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t claimed = static_cast<uint32_t>(c);
      if (static_cast<uint32_t>(c >> 32) != run || claimed == ~0u) return;
      const int band = own >= 0 && (claimed >> own & 1u) == 0 ? own : std::countr_one(claimed);
      if (!claim_.compare_exchange_weak(c, c | uint64_t(1) << band, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
        continue;
      own = -1;
      (*job_)(band);
      if (left_.fetch_sub(1, std::memory_order_acq_rel) == (kSleeping | 1u)) FutexWake(&left_);
      c = claim_.load(std::memory_order_acquire);
    }
  }

  void Stop() {
    stop_.store(true, std::memory_order_release);
    for (auto& w : workers_) w->Release();
    for (auto& w : workers_) w->thread.join();
    workers_.clear();
  }
  void Work(int index, Worker& w) {
    // Named, so that a profile or a process listing tells the drawing workers apart.
    const std::string name = "pyrel band " + std::to_string(index);
    pthread_setname_np(pthread_self(), name.c_str());
    for (;;) {
      w.Acquire();
      if (stop_.load(std::memory_order_acquire)) return;
      Claim(static_cast<uint32_t>(claim_.load(std::memory_order_acquire) >> 32), index);
    }
  }

  std::vector<std::unique_ptr<Worker>> workers_;
  const std::function<void(int)>* job_ = nullptr;  // the current run's, set before its claim word
  uint32_t run_ = 0;                                // runs so far (the calling thread's alone)
  alignas(64) std::atomic<uint64_t> claim_{0};      // run << 32 | a bit per band claimed
  alignas(64) std::atomic<uint32_t> left_{0};       // bands of the current run not yet drawn, | kSleeping
  std::atomic<bool> stop_{false};
};

using Rect = CoverRect;

// The latest run of consecutive draws that each overwrite their rectangle whatever lies under it
// (plain images with the transparency flag off, no mask): once their rectangles cover the whole
// target, no draw queued before the run can show, and the flush starts at the run. A frame that
// clears the screen and then lays an opaque backdrop over all of it (a map's panorama, in parts
// where it wraps) pays for the backdrop alone. Only rectangles apart from the run's others count
// towards its area, so overlapping ones can only make it miss a cover, never see a false one.
struct CoverRun {
  static constexpr int kParts = 8;
  size_t start = 0;  // the run's first op
  int64_t area = 0;  // covered by the counted parts
  int count = 0;
  Rect parts[kParts];
  // Starts the run afresh at op `at` (the parts are left as they are: count says which hold).
  void Restart(size_t at) {
    start = at;
    area = 0;
    count = 0;
  }
};

// The rectangles parts[first .. first + count) of the queue's `parts`.
struct PartList {
  uint32_t first, count;
};

struct Queue {
  PixelView view;  // the target of every op
  std::vector<Op> ops;
  std::vector<Rows> rows;  // one per op
  std::vector<DrawState> states;
  std::vector<Geometry> geometry;
  std::vector<std::function<void(const Target&)>> functions;
  std::vector<Coverage> coverage;
  std::vector<uint8_t> bytes;  // the coverage masks' copies
  std::vector<std::shared_ptr<const void>> kept;
  std::vector<CoverRect> parts;
  std::vector<PartList> partLists;
  CoverMap cover;  // HideCovered's, kept for its room
  int64_t work = 0;    // the pixels the draws can touch, summed
  size_t liveFrom = 0;  // the first op that can show: those before it are covered whole
  CoverRun run;
  void Clear() {
    work = 0;
    liveFrom = 0;
    run.Restart(0);
    ops.clear();
    rows.clear();
    states.clear();
    geometry.clear();
    functions.clear();
    coverage.clear();
    bytes.clear();
    kept.clear();
    parts.clear();
    partLists.clear();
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

// The pixels of the box x0..x1, y0..y1 inside the view.
int64_t Area(const PixelView& v, double x0, double y0, double x1, double y1) {
  const double w = std::min(x1, double(v.width)) - std::max(x0, 0.0);
  const double h = std::min(y1, double(v.height)) - std::max(y0, 0.0);
  return w > 0 && h > 0 ? static_cast<int64_t>(w * h) : 0;
}

// Every pixel of t's rows in one colour.
void FillRows(const Target& t, uint32_t color) {
  for (int y = std::max(t.rowBegin, 0); y < std::min(t.rowEnd, t.view.height); ++y)
    std::fill_n(t.view.pixels + static_cast<long>(y) * t.view.stride, t.view.width, color);
}

void RunOp(const Op& op, const Queue& q, const Target& t, const BlendParams& p) {
  switch (op.kind) {
    case OpKind::kPlain: DrawPlain(t, op.Source(), op.dx, op.dy, p); break;
    case OpKind::kMapped: {
      const Geometry& g = q.geometry[static_cast<size_t>(op.extra)];
      DrawMapped(t, op.Source(), g.poly, g.inverse, static_cast<Sampling>(op.sampling), p);
      break;
    }
    case OpKind::kFunction: q.functions[static_cast<size_t>(op.extra)](t); break;
    case OpKind::kFill: FillRows(t, static_cast<uint32_t>(op.extra)); break;
    case OpKind::kCoverage: {
      const Coverage& c = q.coverage[static_cast<size_t>(op.extra)];
      DrawCoverage(t, q.bytes.data() + c.offset, c.width, c.width, c.height, c.x, c.y, c.rgb, p);
      break;
    }
    case OpKind::kPlainParts: {
      // Each part as the image cut to it, at its own place: every pixel is drawn from the same source
      // pixel by the same rule as in the whole draw.
      const PartList& list = q.partLists[static_cast<size_t>(op.extra)];
      const PixelView src = op.Source();
      for (uint32_t i = list.first; i < list.first + list.count; ++i) {
        const CoverRect& r = q.parts[i];
        PixelView part = src;
        part.pixels += static_cast<long>(r.y0 - op.dy) * src.stride + (r.x0 - op.dx);
        part.width = r.x1 - r.x0;
        part.height = r.y1 - r.y0;
        DrawPlain(t, part, r.x0, r.y0, p);
      }
      break;
    }
  }
}

// Asks for the cache line at `address` with the right to write it. PREFETCHW itself: the compiler's
// prefetch builtin emits a plain read prefetch for the baseline x86-64 we build for, which leaves a
// line that other cores share still to be taken back at the store. Processors without the
// instruction run it as a no-op.
inline void PrefetchForWriting(uintptr_t address) {
#if defined(__x86_64__)
  asm volatile("prefetchw (%0)" : : "r"(address));
#else
  __builtin_prefetch(reinterpret_cast<const void*>(address), 1);
#endif
}

// The queue's slot for a draw on t (its whole height: the kit's targets carry no row limits) through
// p, with its target and state set and its rows unbounded; null when the draw must be made at once
// (one band, or it reads its own target), the queue drawn out first.
Op* Slot(OpKind kind, const Target& t, const PixelView* src, const BlendParams& p) {
  State& s = S();
  Queue& q = s.queue;
  if (BandsCount() <= 1 || ReadsTarget(t, src)) {
    BandsFlush();
    return nullptr;
  }
  if (!q.ops.empty() && !SameView(q.view, t.view)) BandsFlush();
  if (q.ops.empty()) q.view = t.view;
  q.rows.push_back(Rows{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()});
  if (q.states.empty() || !SameState(q.states.back(), t, p))
    q.states.push_back(DrawState{t.mask, t.maskWidth, t.maskHeight, p});
  Op& op = q.ops.emplace_back();
  // The queue's memory was last read by the workers of the previous flush, so each line written
  // here is first taken back from their caches. Asking for lines a few draws ahead, for writing,
  // lets those transfers overlap instead of stalling each store in turn. (A prefetch never faults:
  // an address past the vectors' room costs nothing.)
  PrefetchForWriting(reinterpret_cast<uintptr_t>(&op) + 8 * sizeof(Op));
  PrefetchForWriting(reinterpret_cast<uintptr_t>(&q.rows.back()) + 32 * sizeof(Rows));
  op.kind = kind;
  op.state = static_cast<uint32_t>(q.states.size() - 1);
  return &op;
}

// Ends the cover run before the op just queued, which may let what lies under it show.
void BreakRun(Queue& q) { q.run.Restart(q.ops.size()); }

// Adds the op just queued, which overwrites r (cut to the target), to the cover run.
void ExtendRun(Queue& q, Rect r) {
  CoverRun& run = q.run;
  r = r.CutTo(q.view.width, q.view.height);
  if (r.Area() == 0) return;
  for (int i = 0; i < run.count; ++i) {
    const Rect& o = run.parts[i];
    if (r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1) return;
  }
  if (run.count == CoverRun::kParts) {
    // A long run of pieces: it starts again at this one.
    run.Restart(q.ops.size() - 1);
  }
  run.parts[run.count++] = r;
  run.area += int64_t(r.x1 - r.x0) * (r.y1 - r.y0);
  if (run.area == int64_t(q.view.width) * q.view.height) q.liveFrom = run.start;
}

// A plain draw of at least this many target pixels is drawn only where no opaque image queued after
// it lays over it (HideCovered); for smaller ones the search would cost more than it saves. An image
// of more than kOpaqueCheckLimit pixels drawn "over" is not read ahead to learn whether it is opaque.
constexpr int64_t kHiddenWorth = 16384;
constexpr int64_t kOpaqueCheckLimit = 65536;

// The target pixels a plain op draws, cut to the target.
Rect PlainRect(const Queue& q, const Op& op) {
  return Rect{op.dx, op.dy, static_cast<int>(std::min<int64_t>(int64_t(op.dx) + op.srcWidth, q.view.width)),
              static_cast<int>(std::min<int64_t>(int64_t(op.dy) + op.srcHeight, q.view.height))}
      .CutTo(q.view.width, q.view.height);
}

// Whether a plain op's source is opaque throughout, remembered by source for one flush: a map draws
// the same few chips hundreds of times, and no source changes while draws of it wait.
class OpaqueSources {
 public:
  bool Opaque(const Op& op) {
    if (int64_t(op.srcWidth) * op.srcHeight > kOpaqueCheckLimit) return false;
    // Chips lie a fixed step apart in their image: the address is mixed before its top bits index.
    Entry& e = entries_[(reinterpret_cast<uintptr_t>(op.srcPixels) * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
    if (e.pixels != op.srcPixels || e.stride != op.srcStride || e.width != op.srcWidth || e.height != op.srcHeight)
      e = Entry{op.srcPixels, op.srcStride, op.srcWidth, op.srcHeight, AllOpaque(op.Source())};
    return e.opaque;
  }

 private:
  static constexpr int kBits = 6;
  static constexpr int kEntries = 1 << kBits;
  struct Entry {
    const uint32_t* pixels = nullptr;
    int stride = 0, width = 0, height = 0;
    bool opaque = false;
  };
  Entry entries_[kEntries];
};

// Turns each large plain draw into a draw of only the parts of it that no later draw overwrites
// whole, and drops a plain draw of any size that they hide whole (a chip under an opaque one): a
// plain image (no mask) at full weight and brightness that is opaque throughout, or whose
// transparency flag is off, writes each of its pixels whatever lay under it. Every draw reads and
// writes only its own pixels of the target (a draw that reads its own target is never queued), so a
// pixel overwritten later shows nothing of what was drawn on it before: the same bytes. Worked from
// the last draw back, so that each draw sees the cover of the draws after it. Only a queue with a
// large plain draw is searched, from that draw on.
void HideCovered(Queue& q) {
  const size_t n = q.ops.size();
  size_t first = n;
  for (size_t i = q.liveFrom; i < n && first == n; ++i)
    if (q.ops[i].kind == OpKind::kPlain && PlainRect(q, q.ops[i]).Area() >= kHiddenWorth) first = i;
  if (first + 1 >= n) return;
  q.cover.Reset(q.view.width, q.view.height);
  OpaqueSources sources;
  bool covered = false;
  for (size_t i = n; i-- > first;) {
    Op& op = q.ops[i];
    if (op.kind != OpKind::kPlain) continue;
    const Rect r = PlainRect(q, op);
    if (r.Area() == 0) continue;
    if (covered && q.cover.Covered(r)) {
      // Hidden whole (a ground chip under an opaque one): drawn as no parts.
      op.kind = OpKind::kPlainParts;
      op.extra = static_cast<int>(q.partLists.size());
      q.partLists.push_back(PartList{0, 0});
      continue;
    }
    if (covered && r.Area() >= kHiddenWorth) {
      const size_t before = q.parts.size();
      if (q.cover.Open(r, &q.parts)) {
        op.kind = OpKind::kPlainParts;
        op.extra = static_cast<int>(q.partLists.size());
        q.partLists.push_back(PartList{static_cast<uint32_t>(before), static_cast<uint32_t>(q.parts.size() - before)});
      }
    }
    const DrawState& state = q.states[op.state];
    if (state.mask == nullptr && PlainFullWeight(state.p) && (!state.p.trans || sources.Opaque(op))) {
      q.cover.Add(r);
      covered = true;
    }
  }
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

void BandsRun(const Target& t, const PixelView* src, const Box& touched, std::function<void(const Target&)> op) {
  Op* o = Slot(OpKind::kFunction, t, src, BlendParams());
  if (o == nullptr) {
    op(t);
    return;
  }
  Queue& q = S().queue;
  BreakRun(q);
  if (touched.y0 <= touched.y1)
    q.rows.back() = Rows{ClampRow(std::floor(touched.y0) - 1), ClampRow(std::ceil(touched.y1) + 1)};
  q.work += Area(q.view, touched.x0, touched.y0, touched.x1, touched.y1);
  o->extra = static_cast<int>(q.functions.size());
  q.functions.push_back(std::move(op));
  Queued();
}

void BandsDrawPlain(const Target& t, const PixelView& src, int dx, int dy, const BlendParams& p) {
  Op* o = Slot(OpKind::kPlain, t, &src, p);
  if (o == nullptr) {
    DrawPlain(t, src, dx, dy, p);
    return;
  }
  o->SetSource(src);
  o->dx = dx;
  o->dy = dy;
  Queue& q = S().queue;
  q.rows.back() =
      Rows{dy, static_cast<int>(std::min<int64_t>(int64_t(dy) + src.height, std::numeric_limits<int>::max()))};
  if (t.mask == nullptr && CopiesSource(p)) {
    ExtendRun(q, PlainRect(q, *o));
  } else {
    BreakRun(q);
  }
  q.work += Area(q.view, dx, dy, double(dx) + src.width, double(dy) + src.height);
  Queued();
}

void BandsDrawMapped(const Target& t, const PixelView& src, const Polygon& poly, const Affine& inverse,
                     Sampling sampling, const BlendParams& p) {
  Op* o = Slot(OpKind::kMapped, t, &src, p);
  if (o == nullptr) {
    DrawMapped(t, src, poly, inverse, sampling, p);
    return;
  }
  o->SetSource(src);
  o->sampling = static_cast<uint8_t>(sampling);
  Queue& q = S().queue;
  BreakRun(q);
  if (poly.n > 0) {
    double lo = poly.y[0], hi = poly.y[0], left = poly.x[0], right = poly.x[0];
    for (int i = 1; i < poly.n; ++i) {
      lo = std::min(lo, poly.y[i]);
      hi = std::max(hi, poly.y[i]);
      left = std::min(left, poly.x[i]);
      right = std::max(right, poly.x[i]);
    }
    // A row is covered when its centre lies inside: one row of margin on each side is plenty.
    if (lo <= hi) q.rows.back() = Rows{ClampRow(std::floor(lo) - 1), ClampRow(std::ceil(hi) + 1)};
    q.work += Area(q.view, left, lo, right, hi);
  }
  o->extra = static_cast<int>(q.geometry.size());
  q.geometry.push_back(Geometry{poly, inverse});
  Queued();
}

void BandsDrawCoverage(const Target& t, const uint8_t* coverage, int stride, int width, int height, int x, int y,
                       uint32_t rgb, const BlendParams& p) {
  if (coverage == nullptr || width <= 0 || height <= 0) return;
  Op* o = Slot(OpKind::kCoverage, t, nullptr, p);
  if (o == nullptr) {
    DrawCoverage(t, coverage, stride, width, height, x, y, rgb, p);
    return;
  }
  Queue& q = S().queue;
  BreakRun(q);
  o->extra = static_cast<int>(q.coverage.size());
  const size_t offset = q.bytes.size();
  q.coverage.push_back(Coverage{offset, width, height, x, y, rgb});
  for (int row = 0; row < height; ++row) {
    const uint8_t* line = coverage + static_cast<long>(row) * stride;
    q.bytes.insert(q.bytes.end(), line, line + width);
  }
  q.rows.back() = Rows{y, static_cast<int>(std::min<int64_t>(int64_t(y) + height, std::numeric_limits<int>::max()))};
  q.work += Area(q.view, x, y, double(x) + width, double(y) + height);
  Queued();
}

void BandsFill(const Target& t, uint32_t color) {
  Op* o = Slot(OpKind::kFill, t, nullptr, BlendParams());
  if (o == nullptr) {
    FillRows(t, color);
    return;
  }
  o->extra = static_cast<int>(color);
  Queue& q = S().queue;
  // Nothing queued before it shows.
  q.liveFrom = q.ops.size() - 1;
  BreakRun(q);
  q.work += int64_t(q.view.width) * q.view.height;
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
  int count;
  if (s.count > 0) {
    count = q.ops.size() <= kSmallQueue ? 1 : std::min(s.count, kMaxBands);
  } else {
    const int64_t work = q.work + static_cast<int64_t>(q.ops.size()) * kOpWork;
    count = work < kSpreadWork ? 1 : static_cast<int>(std::clamp<int64_t>(work / kBandWork, 1, DefaultCount()));
  }
  count = std::min(count, std::max(height, 1));
  HideCovered(q);
  auto job = [&](int band) {
    const int y0 = static_cast<int>(static_cast<int64_t>(height) * band / count);
    const int y1 = static_cast<int>(static_cast<int64_t>(height) * (band + 1) / count);
    if (y0 >= y1) return;
    Target t;
    t.view = q.view;
    t.rowBegin = y0;
    t.rowEnd = y1;
    for (size_t i = q.liveFrom; i < q.ops.size(); ++i) {
      const Rows r = q.rows[i];
      if (r.y1 <= y0 || r.y0 >= y1) continue;
      const Op& op = q.ops[i];
      const DrawState& state = q.states[op.state];
      t.mask = state.mask;
      t.maskWidth = state.maskWidth;
      t.maskHeight = state.maskHeight;
      RunOp(op, q, t, state.p);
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
