/*
 * Storage for the play globals that other code shares, both starting at zero.
 */
#include "runtime/runtime_state.h"

RuntimeState runtimeState;
int loadedThisFrame = 0;
