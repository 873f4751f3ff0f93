#include "platform/base/kit_end_guard.h"

#include <atomic>

namespace {
// Constant-initialised and never destroyed: the watchdog reads it while the process ends.
std::atomic<int> held{0};
}  // namespace

KitEndGuard::KitEndGuard() { held.fetch_add(1, std::memory_order_acq_rel); }
KitEndGuard::~KitEndGuard() { held.fetch_sub(1, std::memory_order_acq_rel); }

int KitEndGuardsHeld() { return held.load(std::memory_order_acquire); }
