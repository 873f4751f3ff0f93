#pragma once

#include <cstdint>
#include <vector>

// Writes a small movie for tools and tests: an Ogg file of Theora pictures and, when `stereo` holds
// samples, a Vorbis sound track. `frames` are width x height premultiplied 0xAARRGGBB pixels each
// (alpha is dropped), shown at `fps`; `stereo` is interleaved at `rate`. Width and height must be even.
// Empty on failure.
std::vector<uint8_t> KitMovieEncode(const std::vector<std::vector<uint32_t>>& frames, int width, int height, int fps,
                                    const std::vector<float>& stereo, int rate);
