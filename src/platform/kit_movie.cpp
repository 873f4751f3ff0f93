/*
 * Answers -1 to every movie call without looking at its arguments, so it keeps no state and needs
 * no order.
 */
#include "platform/kit_movie.h"

int DxMoviePlay(int, int, int) { return -1; }
int DxMoviePause(int, int) { return -1; }
int DxMovieSeek(int, int64_t) { return -1; }
int DxMovieSetVolume(int, int) { return -1; }
int DxMovieSetSpeed(int, double) { return -1; }
int64_t DxMovieGetInfo(int) { return -1; }
int DxMovieGetState(int) { return -1; }
int64_t DxMovieTell(int) { return -1; }
int DxMovieGetValue(int) { return -1; }
