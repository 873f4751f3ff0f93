#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/gfx_draw.h"

// Banded drawing. While more than one band is set, draws are queued with their draw state (the
// target, blend parameters and sources captured in each queued call) and drawn out together: the
// target's rows are split into horizontal bands, and each band replays the whole queue in order,
// clipped to its rows, on a pool of worker threads. A pixel depends only on the draws that cover its
// row, so the result is the same bytes for every band count.
//
// The queue is drawn out (BandsFlush) before anything reads a target or writes a source: every kit
// call other than the draws (a clear among them), the draw-state setters and handle deletes flushes
// first, as do the present, screen resizes and surface reads. The queue holds the draws of one
// target; a draw on another target drains it first, and one whose source shares the target's
// pixels (another region of the same image) is drawn at once after it. An image deleted while draws
// of it wait hands its pixels to BandsKeep, so they outlive the queue.
//
// A batch (BandsBatchBegin .. BandsBatchEnd, nestable) is a stretch of drawing that the caller knows
// to be long, such as a whole map: inside it the queue grows far beyond its usual bound before it is
// drawn out early, and its end draws the queue out.
namespace gfx {

// A bound of the target pixels a draw can touch: x0 <= x < x1, y0 <= y < y1 (a wider bound is safe;
// y0 > y1 says nothing is known of the rows).
struct Box {
  double x0, y0, x1, y1;
};

// Draws op on t now, or queues it. src is the image the op reads (null for fills); touched bounds what
// it draws, so that bands outside it skip the op and the flush can weigh its work.
void BandsRun(const Target& t, const PixelView* src, const Box& touched, std::function<void(const Target&)> op);
// DrawPlain and DrawMapped (gfx_draw.h) through the queue, kept without a function object each.
void BandsDrawPlain(const Target& t, const PixelView& src, int dx, int dy, const BlendParams& p);
void BandsDrawMapped(const Target& t, const PixelView& src, const Polygon& poly, const Affine& inverse,
                     Sampling sampling, const BlendParams& p);
// DrawCoverage (gfx_draw.h) through the queue: a queued draw keeps a copy of the coverage, in the
// queue's own memory, so that the caller may change its bytes at once.
void BandsDrawCoverage(const Target& t, const uint8_t* coverage, int stride, int width, int height, int x, int y,
                       uint32_t rgb, const BlendParams& p);
// Fills every pixel of t with color (premultiplied), mask or not: a clear. Draws queued on t before it
// are then skipped, as is the fill itself when opaque plain images laid over the whole target follow.
void BandsFill(const Target& t, uint32_t color);
// Draws out the queue.
void BandsFlush();
// Whether draws wait in the queue.
bool BandsPending();
// Keeps `owner` (the pixels of a deleted image) alive until the queue has been drawn out.
void BandsKeep(std::shared_ptr<const void> owner);
void BandsBatchBegin();
// Closes the innermost batch; the last one draws out the queue. An end without a begin does nothing.
void BandsBatchEnd();
int BandsBatchDepth();
// Runs job(y0, y1) over rows 0..rows-1 split into as many bands as are set (no band thinner than
// minRows), on the pool, after drawing out the queue. For filters, whose rows can be worked apart:
// the job must not call the kit.
void BandsForRows(int rows, int minRows, const std::function<void(int, int)>& job);
// 0 = the default: each flush takes as many bands as its work pays for, from one (the calling thread
// alone) to one per core, at most 8. A count above 0 fixes the bands of every flush of more than a
// few draws; 1 draws every call at once.
void BandsSetCount(int count);
int BandsCount();

}  // namespace gfx
