/*
 * Defines the restart hook, which stays null until one is installed.
 */
#include "core/program_restart.h"

bool (*programRestartHook)() = nullptr;
