#pragma once

#include <vector>

#include "data/common_event.h"

// The demo's save corner. A parallel common event waits for a keyboard key, counts the keys in
// variable 2,000,020, and before each wait reads the play time of slots 1 to 3 out of their files into
// variables 2,000,021 to 2,000,023 (a save menu's line). S saves slot 1 and says so; L asks for a load
// of slot 1 when it holds a save (else it says that nothing was saved yet). A parallel runner may not
// load, so the ask sets variable 2,000,026, which starts the "Load" common event on the main runner.
// Keys pressed while the key keeper chooses a new confirm key are hers and do nothing here. After
// every load the key line is shown again, naming the loaded play's confirm key.
void DemoSavesAdd(std::vector<Game_CommonEvent>& events);

// The variable whose 1 starts the load on the main runner.
inline constexpr int kDemoLoadRequestVariable = 2000026;
