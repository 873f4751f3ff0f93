#pragma once

#include <functional>

#include "platform/gfx_draw.h"

// Banded drawing. While more than one band is set, draws are queued with their draw state (the
// target, blend parameters and sources captured in each queued call) and drawn out together: the
// target's rows are split into horizontal bands, and each band replays the whole queue in order,
// clipped to its rows, on a pool of worker threads. A pixel depends only on the draws that cover its
// row, so the result is the same bytes for every band count.
//
// The queue is drawn out (BandsFlush) before anything reads a target or writes or frees a source:
// every kit call other than the draws and the draw-state setters flushes first, as do the present,
// screen resizes and surface reads. The queue holds the draws of one target; a draw on another
// target, or one that reads its own target, drains it first.
namespace gfx {

// Draws op on t now, or queues it. srcPixels is the source the op reads (null for fills).
void BandsRun(const Target& t, const void* srcPixels, std::function<void(const Target&)> op);
// Draws out the queue.
void BandsFlush();
// Runs job(y0, y1) over rows 0..rows-1 split into as many bands as are set (no band thinner than
// minRows), on the pool, after drawing out the queue. For filters, whose rows can be worked apart:
// the job must not call the kit.
void BandsForRows(int rows, int minRows, const std::function<void(int, int)>& job);
// 0 = the default (one band per core, at most 8); 1 draws every call at once.
void BandsSetCount(int count);
int BandsCount();

}  // namespace gfx
