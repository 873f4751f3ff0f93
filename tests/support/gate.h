#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pyrel_test {

// Holds a thread in the middle of a call, as a disk that does not answer holds it: the thread that
// reaches Wait stays there until Release. A gate never released lets go by itself after two minutes,
// so that a test whose code waited for the held thread fails instead of hanging.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::minutes(2), [&] { return released_; });
  }
  // Whether a thread reached Wait within bound.
  bool Reached(std::chrono::seconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, bound, [&] { return reached_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool released_ = false;
};

}  // namespace pyrel_test
