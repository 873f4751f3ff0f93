#include "platform/base/kit_end_guard.h"

#include <atomic>

namespace {
// The count of guards held, and one bit for "the end is decided". Both in one word, so that a guard
// is either counted before the bit was set (and waited for) or sees the bit (and is refused): none
// can slip in between the decision and the end. Constant-initialised and never destroyed: the
// watchdog reads it while the process ends.
constexpr unsigned kEndDecided = 1u << 31;
std::atomic<unsigned> state{0};

// The granted guards this thread holds.
thread_local int heldHere = 0;
}  // namespace

KitEndGuard::KitEndGuard() : granted_(false) {
  if (heldHere > 0) {
    // Inside a guard granted before the end, which the end waits for: the work under it (the end of
    // a run writes the saves and Game.ini under one guard) finishes whole, its nested writes too.
    state.fetch_add(1, std::memory_order_acq_rel);
    granted_ = true;
  } else {
    unsigned seen = state.load(std::memory_order_acquire);
    while ((seen & kEndDecided) == 0) {
      if (state.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
        granted_ = true;
        break;
      }
    }
  }
  if (granted_) ++heldHere;
}

KitEndGuard::~KitEndGuard() {
  if (!granted_) return;
  --heldHere;
  state.fetch_sub(1, std::memory_order_acq_rel);
}

int KitEndGuardsHeld() { return static_cast<int>(state.load(std::memory_order_acquire) & ~kEndDecided); }

bool KitEndDecide() {
  const unsigned before = state.fetch_or(kEndDecided, std::memory_order_acq_rel);
  return (before & ~kEndDecided) == 0;
}

bool KitEndDecided() { return (state.load(std::memory_order_acquire) & kEndDecided) != 0; }
