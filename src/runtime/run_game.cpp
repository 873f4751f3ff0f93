#include "runtime/run_game.h"

#include <cstdio>

int RunGame(int /*argc*/, char** /*argv*/) {
  std::fprintf(stderr, "pyrel %s\n", PYREL_VERSION);
  return 0;
}
