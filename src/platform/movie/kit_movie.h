#pragma once

#include <cstdint>

// Movies as image handles. DxImageLoad opens a file whose name ends in .mp4, .ogv, .mpg or .avi (any
// letter case) as a movie: the handle is an image showing the movie's present frame, and these calls
// control it. Every call answers -1 and changes nothing for a handle that holds no movie (a still image
// or a deleted handle). Units: positions in milliseconds, DxMovieTell the frame count, DxMovieGetValue
// the frame duration in microseconds (so count x duration / 1000 is the length), state 1 playing and
// 0 paused or ended, volume 0..10000 (kept, but movies play no sound). A movie plays once and stops at
// its end; the second argument of DxMoviePlay does not change that.
int DxMoviePlay(int handle, int loopFlag, int reserved);
int DxMoviePause(int handle, int reserved);
int DxMovieSeek(int handle, int64_t position);
int DxMovieSetVolume(int volume, int handle);
int DxMovieSetSpeed(int handle, double rate);
int64_t DxMovieGetInfo(int handle);
int DxMovieGetState(int handle);
int64_t DxMovieTell(int handle);
int DxMovieGetValue(int handle);
