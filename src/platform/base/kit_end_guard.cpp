#include "platform/base/kit_end_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// The count of guards held, one bit for "the end is decided" and one for "a restart is under way".
// All in one word, so that a guard is either counted before a bit was set (and waited for) or sees
// the bit (and is refused): none can slip in between the decision and the end. Constant-initialised
// and never destroyed: the watchdog reads it while the process ends.
constexpr unsigned kEndDecided = 1u << 31;
constexpr unsigned kRestartHeld = 1u << 30;
constexpr unsigned kCount = kRestartHeld - 1;
std::atomic<unsigned> state{0};

// The granted guards this thread holds.
thread_local int heldHere = 0;

// The scratch list. Made on first use and never destroyed: the end of the process reads it whatever
// else has been torn down.
struct Scratch {
  std::mutex mutex;
  std::vector<std::string> paths;
};
Scratch& ScratchList() {
  static Scratch* list = new Scratch;
  return *list;
}

void RemoveScratchPath(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);  // links are removed, never followed
}
}  // namespace

KitEndGuard::KitEndGuard() : granted_(false) {
  if (heldHere > 0) {
    // Inside a guard granted before the end, which the end waits for: the work under it (the end of
    // a run writes the saves and Game.ini under one guard) finishes whole, its nested writes too.
    state.fetch_add(1, std::memory_order_acq_rel);
    granted_ = true;
  } else {
    unsigned seen = state.load(std::memory_order_acquire);
    while ((seen & (kEndDecided | kRestartHeld)) == 0) {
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

int KitEndGuardsHeld() { return static_cast<int>(state.load(std::memory_order_acquire) & kCount); }

bool KitEndDecide() {
  const unsigned before = state.fetch_or(kEndDecided, std::memory_order_acq_rel);
  return (before & kCount) == 0;
}

bool KitEndDecided() { return (state.load(std::memory_order_acquire) & kEndDecided) != 0; }

void KitEndHoldForRestart() {
  state.fetch_or(kRestartHeld, std::memory_order_acq_rel);
  // Decision: no bound, as the end of the process has none: the game is being replaced and draws
  // nothing more, and a write begun (a download's commit on a slow disk) must not be cut.
  const unsigned own = static_cast<unsigned>(heldHere);
  while ((state.load(std::memory_order_acquire) & kCount) > own) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void KitEndReleaseRestart() { state.fetch_and(~kRestartHeld, std::memory_order_acq_rel); }

void KitEndScratchAdd(const std::string& path) {
  Scratch& s = ScratchList();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.paths.push_back(path);
}

void KitEndScratchDrop(const std::string& path) {
  Scratch& s = ScratchList();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find(s.paths.begin(), s.paths.end(), path);
  if (it != s.paths.end()) s.paths.erase(it);
}

void KitEndScratchRemove(const std::string& path) {
  Scratch& s = ScratchList();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find(s.paths.begin(), s.paths.end(), path);
  if (it == s.paths.end()) return;
  RemoveScratchPath(path);
  s.paths.erase(it);
}

void KitEndScratchRemoveNow() {
  Scratch& s = ScratchList();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const std::string& path : s.paths) RemoveScratchPath(path);
  s.paths.clear();
}

void KitEndFinish() {
  while (!KitEndDecide()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  KitEndScratchRemoveNow();
}
