// Builds the demo game's folder (given as the only argument) from the sources in demo/.
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo <output folder>\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(argv[1]) / "Data" / "BasicData", ec);
  if (ec) {
    std::fprintf(stderr, "make_demo: %s\n", ec.message().c_str());
    return 1;
  }
  return 0;
}
