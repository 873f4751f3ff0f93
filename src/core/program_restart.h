#pragma once

// The shell's restart of the program: Game.ini written for a clean start, then the running binary
// started anew in place of this process. Returns only when that failed, or gave way to a close asked
// meanwhile (KitCloseAsked of the kit tells): the game goes on, to its end after a close. The runtime
// installs it; null counts as a failure.
extern bool (*programRestartHook)();
