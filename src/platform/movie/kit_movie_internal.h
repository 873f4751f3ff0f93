#pragma once

#include <cstdint>
#include <vector>

// Services of the movie kit for the image loader and for tests.

// Whether DxImageLoad should open `path` as a movie: the name ends in ".mp4", ".ogv", ".mpg" or ".avi",
// each letter in either case.
bool KitIsMoviePath(const char* path);

// Opens a whole movie file held in memory. Returns an image handle that shows the movie's first frame
// and that the DxMovie operations accept, or -1 when the bytes hold no decodable video.
int KitMovieOpen(std::vector<uint8_t> bytes);

// The clock that drives every movie, in milliseconds (any origin; it must not run backwards). The default
// is the system's steady clock; tests install one they step by hand. Null restores the default.
using KitMovieClock = int64_t (*)();
void KitMovieSetClock(KitMovieClock clock);

// The volume last given to a movie (0..10000), or -1 for a handle that holds no movie; tests read it
// rather than listen to the sound.
int KitMovieVolume(int handle);
