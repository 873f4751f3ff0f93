#pragma once

// After a test has run the game in-process: the globals the run leaves behind set back (the data and
// game folders, the runtime state, the frame and title-point hooks and the input).

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"

namespace pyrel_test {

inline void ResetAfterGameRun() {
  dataFolder = "Data/";
  gameFolder.clear();
  runtimeState = RuntimeState();
  frameCalls = FrameCalls();
  titlePointCalls = TitlePointCalls();
  InputReset();
}

}  // namespace pyrel_test
