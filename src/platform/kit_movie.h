#pragma once

#include <cstdint>

// Movies as image handles. No movie decoder is built into this kit yet, so no handle is a movie:
// every call answers -1 and changes nothing, which is what the callers expect of a handle that holds
// a still image. Units, for when decoders come: positions in milliseconds, DxMovieTell the frame
// count, DxMovieGetValue the frame duration in microseconds, state 1 playing and 0 paused or ended,
// volume 0..10000.
int DxMoviePlay(int handle, int loopFlag, int reserved);
int DxMoviePause(int handle, int reserved);
int DxMovieSeek(int handle, int64_t position);
int DxMovieSetVolume(int volume, int handle);
int DxMovieSetSpeed(int handle, double rate);
int64_t DxMovieGetInfo(int handle);
int DxMovieGetState(int handle);
int64_t DxMovieTell(int handle);
int DxMovieGetValue(int handle);
