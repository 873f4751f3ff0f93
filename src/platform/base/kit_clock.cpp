/*
 * Supplies the kit's time in microseconds and writes its log lines. One shared Clock record
 * decides whether KitTimeGetMicros reads the steady clock or a manual value that tests set and
 * move; KitClockRealMicros bypasses that choice.
 */
#include "platform/base/kit_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Clock {
  bool manual = false;
  int64_t manualNow = 0;
  int64_t manualStep = 0;
};

Clock& TheClock() {
  static Clock clock;
  return clock;
}

}  // namespace

int64_t KitClockRealMicros() {
  // Counted from the first read so that the millisecond clock stays far from wrapping in a session.
  static const auto base = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::steady_clock::now() - base;
  // The added second makes the first reading about 1000000 instead of 0.
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() + 1000000;
}

int64_t KitTimeGetMicros() {
  Clock& c = TheClock();
  if (!c.manual) return KitClockRealMicros();
  int64_t now = c.manualNow;
  // The step applies after the reading: start 1000 with step 5 reads 1000, then 1005.
  c.manualNow += c.manualStep;
  return now;
}

bool KitClockIsManual() { return TheClock().manual; }

void KitClockManualAdvanceTo(int64_t micros) {
  Clock& c = TheClock();
  if (c.manual) c.manualNow = std::max(c.manualNow, micros);
}

void KitLogWrite(std::string_view utf8) {
  std::string line(utf8);
  // Empty text becomes a bare line end.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fputs(line.c_str(), stderr);
}

void KitTestClockUseManual(int64_t startMicros, int64_t stepMicrosPerRead) {
  Clock& c = TheClock();
  c.manual = true;
  c.manualNow = startMicros;
  // A negative step counts as 0, so reads never turn the clock back.
  c.manualStep = std::max<int64_t>(0, stepMicrosPerRead);
}

void KitTestClockAdvance(int64_t micros) {
  Clock& c = TheClock();
  if (c.manual && micros > 0) c.manualNow += micros;
}

void KitTestClockUseReal() { TheClock().manual = false; }
