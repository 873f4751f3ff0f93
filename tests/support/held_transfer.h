#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "core/http_request.h"
#include "platform/net/kit_http.h"

namespace pyrel_test {

// Holds the next internet transfer (or the next `count`) at its start, where no cancel reaches it, as
// the system's name lookup holds one on a network whose name server never answers. Release lets it
// go. A transfer held past the bound is let go by itself and marked, so that code which waits for the
// worker fails its test instead of hanging it. One at a time; the destructor releases and waits until
// no worker runs any more (abandoned ones included), so nothing of the test is in use after it.
class HeldTransfer {
 public:
  explicit HeldTransfer(int count = 1, std::chrono::seconds bound = std::chrono::seconds(30)) {
    toHold() = count;
    held() = 0;
    released() = false;
    heldTooLong() = false;
    boundMillis() = static_cast<int>(std::chrono::milliseconds(bound).count());
    kitHttpTransferStartHook = &Hold;
  }
  ~HeldTransfer() {
    Release();
    for (int i = 0; i < 30000 && HttpWorkersRunning() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kitHttpTransferStartHook = nullptr;
  }
  HeldTransfer(const HeldTransfer&) = delete;
  HeldTransfer& operator=(const HeldTransfer&) = delete;

  // Waits until a transfer is held; false when none arrived within ten seconds.
  bool WaitHeld() const {
    for (int i = 0; i < 10000 && held() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return held() > 0;
  }
  // True while a held transfer has not been let go.
  bool Holding() const { return held() > 0 && !released(); }
  void Release() { released() = true; }
  // A transfer was still held at the bound: something waited for it.
  bool HeldTooLong() const { return heldTooLong(); }
  // Waits until every worker has ended (false after ten seconds).
  static bool WorkersEnded() {
    for (int i = 0; i < 10000 && HttpWorkersRunning() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return HttpWorkersRunning() == 0;
  }

 private:
  static std::atomic<int>& toHold() { static std::atomic<int> v{0}; return v; }
  static std::atomic<int>& held() { static std::atomic<int> v{0}; return v; }
  static std::atomic<bool>& released() { static std::atomic<bool> v{false}; return v; }
  static std::atomic<bool>& heldTooLong() { static std::atomic<bool> v{false}; return v; }
  static std::atomic<int>& boundMillis() { static std::atomic<int> v{0}; return v; }
  static void Hold() {
    if (toHold().fetch_sub(1) <= 0) return;
    ++held();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMillis().load());
    while (!released() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!released()) heldTooLong() = true;
  }
};

}  // namespace pyrel_test
