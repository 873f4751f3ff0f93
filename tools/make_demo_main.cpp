// Builds the demo game's folder (given as the only argument) with the data writers.
#include <cstdio>
#include <string>

#include "datawriter/demo_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo <output folder>\n");
    return 2;
  }
  std::string error;
  if (!DemoGameWrite(argv[1], &error)) {
    std::fprintf(stderr, "make_demo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
