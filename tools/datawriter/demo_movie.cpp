/*
 * Draws forty small lantern frames, synthesises a stereo bell track, encodes both into one movie
 * file and appends a common event that shows it as a picture. Frames and sound come from the same
 * constants, so they last equally long: 40 frames at 20 per second, and 88,200 samples per channel
 * at 44,100. The event is appended only after the file is written, so a failed write leaves the
 * event list as it was.
 */
#include "datawriter/demo_movie.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/movie/kit_movie_encode.h"

namespace {

constexpr int kW = 64, kH = 48, kFps = 20, kFrames = 40, kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A dusky frame with a lantern: a dark post, a glass box and a flame whose size and warmth follow
// the frame's flicker.
std::vector<uint32_t> LanternFrame(int i) {
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  // Stays between 0.5 and 1.0, so the divisions by it below never meet zero and the glow reaches
  // 15 to 30 pixels.
  const double flicker = 0.75 + 0.15 * std::sin(i * 0.9) + 0.1 * std::sin(i * 2.3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double dx = x - 32.0, dy = y - 20.0;
      const double glow = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / (30.0 * flicker));
      int r = static_cast<int>(20 + 120 * glow), g = static_cast<int>(24 + 80 * glow), b = static_cast<int>(48 + 20 * glow);
      if (x >= 30 && x < 34 && y >= 30) r = g = b = 40;                                       // the post
      if ((x == 24 || x == 39) && y >= 10 && y < 30) r = g = b = 70;                            // the frame
      if (y == 10 && x >= 24 && x < 40) r = g = b = 70;
      // At full flicker the ellipse reaches 3.5 pixels sideways and 7 up and down from (32, 21).
      const double fx = (x - 32.0) / (3.5 * flicker), fy = (y - 21.0) / (7.0 * flicker);
      if (fx * fx + fy * fy < 1.0) r = 255, g = static_cast<int>(180 + 60 * flicker) & 255, b = 90;  // the flame
      px[static_cast<size_t>(y) * kW + x] = 0xFF000000u | uint32_t(std::min(r, 255)) << 16 |
                                            uint32_t(std::min(g, 255)) << 8 | uint32_t(std::min(b, 255));
    }
  return px;
}

// Two seconds of a quiet bell at the start of each second, high then low.
std::vector<float> Chimes() {
  const int frames = kFrames * kRate / kFps;
  std::vector<float> s(static_cast<size_t>(frames) * 2, 0.0f);
  const double notes[2] = {1318.5, 987.8};
  for (int n = 0; n < 2; ++n) {
    const int first = n * kRate;
    for (int i = 0; i < kRate && first + i < frames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      // Rises over the first 2.5 ms so that the note does not start with a click, then decays to
      // about 2 % by the end of its second.
      const double env = std::min(1.0, t * 400.0) * std::exp(-4.0 * t);
      // The two partials together stay within 0.08 x 1.3 = 0.104.
      const double v = 0.08 * env * (std::sin(2 * kPi * notes[n] * t) + 0.3 * std::sin(2 * kPi * notes[n] * 2.76 * t));
      s[2 * static_cast<size_t>(first + i)] = static_cast<float>(v);
      s[2 * static_cast<size_t>(first + i) + 1] = static_cast<float>(v);
    }
  }
  return s;
}

}  // namespace

bool DemoMovieAdd(const std::string& dataFolder, std::vector<Game_CommonEvent>& events, std::string* error) {
  std::vector<std::vector<uint32_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(LanternFrame(i));
  const std::vector<uint8_t> bytes = KitMovieEncode(frames, kW, kH, kFps, Chimes(), kRate);
  const std::string path = dataFolder + "Picture/lantern_loop.ogv";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that did not open also ends here, since writing to a failed stream leaves it failed.
  if (bytes.empty() || !out.good()) {
    if (error != nullptr) *error = "cannot make " + path;
    return false;
  }

  Game_CommonEvent movie;
  // The id is the index that push_back gives the event below.
  movie.id = static_cast<int>(events.size());
  movie.name = "Movie";
  movie.startByte = 0x21;  // auto start while variable 2,000,095 equals 0; it sets it to 1
  movie.conditionVariable = 2000095;
  movie.conditionValue = 0;
  EventCommand show;
  // Command 150, show from a file: picture 9 at (568, 424), its own size, fully opaque, at once.
  show.args = {150, 0, 9, 0, 1, 1, 1, 255, 568, 424, 100, 0, 0, 0x646464, 0};
  show.strings = {"Picture/lantern_loop.ogv"};
  movie.commands.push_back(show);
  EventCommand done;
  done.args = {121, 2000095, 1, 0, 0};
  movie.commands.push_back(done);
  movie.commands.push_back(EventCommand());
  events.push_back(movie);
  return true;
}
