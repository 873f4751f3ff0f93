#pragma once

// The shell's restart of the program: Game.ini written for a clean start, then the running binary
// started anew in place of this process. Returns only when that failed (the game goes on). The
// runtime installs it; null counts as a failure.
extern bool (*programRestartHook)();
