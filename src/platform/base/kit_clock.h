#pragma once

// The kit's clock and its log line: the two services that every room of the kit may use (movies keep
// time by this clock, the synthesizer writes its messages through the log line), so they stand below
// every other room.

#include <cstdint>
#include <string_view>

// Microseconds of a monotonic clock; while the manual test clock is on, its reading.
int64_t KitTimeGetMicros();
// The monotonic clock itself, whatever the manual clock does (for the real waits of the window).
int64_t KitClockRealMicros();
// True while the manual test clock is on.
bool KitClockIsManual();
// Moves the manual clock forward to micros when it stands before it (a wait that ends at a deadline).
void KitClockManualAdvanceTo(int64_t micros);

// Appends a line to the kit's log (standard error), UTF-8; a line end is added when missing.
void KitLogWrite(std::string_view utf8);

// ---- Test hooks ----

// A manual clock for tests: the clocks read startMicros and go forward by stepMicrosPerRead at every
// read of either clock, and the kit's waits move the clock by the wait instead of sleeping.
void KitTestClockUseManual(int64_t startMicros, int64_t stepMicrosPerRead = 0);
void KitTestClockAdvance(int64_t micros);
void KitTestClockUseReal();
