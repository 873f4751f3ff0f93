#pragma once

// The program: start-up, the main loop and exit. Returns the process exit code.
int RunGame(int argc, char** argv);
