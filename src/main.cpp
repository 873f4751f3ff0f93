#include "runtime/run_game.h"

int main(int argc, char** argv) { return RunGame(argc, argv); }
