/*
 * Defines the one shared play state and the load flag, initially 0.
 */
#include "core/runtime_state.h"

RuntimeState runtimeState;
int loadedThisFrame = 0;
