/*
 * Defines the one shared loop clock and both hook tables, initially empty.
 */
#include "core/frame_hooks.h"

FrameClock frameClock;
FrameCalls frameCalls;
TitlePointCalls titlePointCalls;
