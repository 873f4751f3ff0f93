#pragma once

// What a play needs but never saves. Each subsystem adds the fields it owns.
struct RuntimeState {
  int gameState = 0;  // 1 running, 0 back to title, -1 quit
};

extern RuntimeState runtimeState;
