#include "platform/base/kit_end_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// The count of guards held and four bits: "the end is decided", "a restart is under way", "a close
// was asked" and "the restart decided its exec". All in one word, so that a guard is either counted
// before a bit was set (and waited for) or sees the bit (and is refused): none can slip in between
// the decision and the end; and a close and a restart's exec are ordered by the one step that sets
// either bit. Constant-initialised and never destroyed: the watchdog reads it while the process ends,
// and a signal handler writes it.
constexpr unsigned kEndDecided = 1u << 31;
constexpr unsigned kRestartHeld = 1u << 30;
constexpr unsigned kCloseAsked = 1u << 29;
constexpr unsigned kExecDecided = 1u << 28;
constexpr unsigned kCount = kExecDecided - 1;
std::atomic<unsigned> state{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "KitEndAskClose runs in a signal handler");

// The last writes (KitEndSetLastWrites). Atomic: set on the main thread, read by the watchdog.
std::atomic<void (*)()> lastWrites{nullptr};

// The granted guards this thread holds.
thread_local int heldHere = 0;

// Decision: how long the end and a restart wait for removals that other threads have begun. On a
// working disk a removal takes a moment, and an end that came that moment sooner would leave the file
// behind for nothing; one held longer (a slow disk) is left to be cut, as no guard covers it.
constexpr std::chrono::milliseconds kOthersRemovalWait{250};

// The scratch list. Made on first use and never destroyed: the end of the process reads it whatever
// else has been torn down.
struct Scratch {
  std::mutex mutex;
  std::condition_variable removed;
  std::vector<std::string> paths;
  int removing = 0;  // paths taken off the list whose removal has not ended
};
Scratch& ScratchList() {
  static Scratch* list = new Scratch;
  return *list;
}

// Removes a path taken off the list (counted in `removing` in the same step). Called with no lock
// held: the removal may wait on the disk for as long as the disk takes.
void RemoveTaken(const std::string& path) {
  if (kitEndScratchRemoveHook != nullptr) kitEndScratchRemoveHook(path);
  std::error_code error;
  std::filesystem::remove_all(path, error);  // links are removed, never followed
  Scratch& s = ScratchList();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.removing;
  }
  s.removed.notify_all();
}
}  // namespace

void (*kitEndScratchRemoveHook)(const std::string& path) = nullptr;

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

bool KitEndHoldForRestart(bool (*closing)()) {
  state.fetch_or(kRestartHeld, std::memory_order_acq_rel);
  // Decision: no bound, as the end of the process has none: the game is being replaced and draws
  // nothing more, and a write begun (a download's commit on a slow disk) must not be cut. A close
  // ends the wait, so that the ordinary end (which waits for that write as well) is not held up.
  const unsigned own = static_cast<unsigned>(heldHere);
  for (;;) {
    if (closing != nullptr && closing()) return false;
    const unsigned seen = state.load(std::memory_order_acquire);
    if ((seen & (kCloseAsked | kEndDecided)) != 0) return false;
    if ((seen & kCount) <= own) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void KitEndReleaseRestart() { state.fetch_and(~(kRestartHeld | kExecDecided), std::memory_order_acq_rel); }

bool KitEndDecideRestart() {
  const unsigned own = static_cast<unsigned>(heldHere);
  unsigned seen = state.load(std::memory_order_acquire);
  for (;;) {
    if ((seen & kRestartHeld) == 0 || (seen & (kCloseAsked | kEndDecided)) != 0 || (seen & kCount) > own) return false;
    if (state.compare_exchange_weak(seen, seen | kExecDecided, std::memory_order_acq_rel, std::memory_order_acquire))
      return true;
  }
}

bool KitEndAskClose() {
  return (state.fetch_or(kCloseAsked, std::memory_order_acq_rel) & kExecDecided) != 0;
}

bool KitEndCloseAsked() { return (state.load(std::memory_order_acquire) & kCloseAsked) != 0; }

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
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find(s.paths.begin(), s.paths.end(), path);
    if (it == s.paths.end()) return;
    s.paths.erase(it);
    ++s.removing;
  }
  RemoveTaken(path);
}

void KitEndScratchRemoveNow() {
  Scratch& s = ScratchList();
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    paths.swap(s.paths);
    s.removing += static_cast<int>(paths.size());
  }
  for (const std::string& path : paths) RemoveTaken(path);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.removed.wait_for(lock, kOthersRemovalWait, [&s] { return s.removing == 0; });
}

void KitEndFinish() {
  while (!KitEndDecide()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  KitEndScratchRemoveNow();
}

void KitEndSetLastWrites(void (*write)()) { lastWrites.store(write, std::memory_order_release); }

void KitEndRunLastWrites() {
  if (void (*write)() = lastWrites.load(std::memory_order_acquire)) write();
}
