#include "platform/base/kit_end_guard.h"

#include <atomic>

namespace {
// The count of guards held, and one bit for "the end is decided". Both in one word, so that the
// watchdog's "no guard is held" and "no guard will be granted" are a single compare-and-swap: a
// guard cannot slip in between the check and the end. Constant-initialised and never destroyed: the
// watchdog reads it while the process ends.
constexpr unsigned kEndDecided = 1u << 31;
std::atomic<unsigned> state{0};
}  // namespace

KitEndGuard::KitEndGuard() : granted_(false) {
  unsigned seen = state.load(std::memory_order_acquire);
  while ((seen & kEndDecided) == 0) {
    if (state.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      granted_ = true;
      return;
    }
  }
}

KitEndGuard::~KitEndGuard() {
  if (granted_) state.fetch_sub(1, std::memory_order_acq_rel);
}

int KitEndGuardsHeld() { return static_cast<int>(state.load(std::memory_order_acquire) & ~kEndDecided); }

bool KitEndDecide() {
  unsigned expected = 0;
  if (state.compare_exchange_strong(expected, kEndDecided, std::memory_order_acq_rel, std::memory_order_acquire))
    return true;
  return (expected & kEndDecided) != 0;
}

bool KitEndDecided() { return (state.load(std::memory_order_acquire) & kEndDecided) != 0; }
