#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pyrel_test {

// A small linear congruential generator: the same seed gives the same cases on every machine and
// standard library, so a failing random case can be named by its seed and round.
class SeededRandom {
 public:
  explicit SeededRandom(uint32_t seed) : state_(seed) {}
  uint32_t Below(uint32_t bound) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % bound;
  }
  const std::string& Pick(const std::vector<std::string>& from) {
    return from[Below(static_cast<uint32_t>(from.size()))];
  }

 private:
  uint32_t state_;
};

}  // namespace pyrel_test
