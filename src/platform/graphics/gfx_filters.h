#pragma once

#include "platform/graphics/gfx_compose.h"

// Image filters, applied in place. Every filter keeps each pixel's alpha and works on the straight
// colour; the view's rectangle is the whole world (edges are clamped, nothing outside is read).
namespace gfx {

// Gaussian blur. sigma = strength / 100 pixels; the kernel has pixelWidth / 2 taps on each side
// (8 -> 4, 16 -> 8, 32 -> 16; other widths are clamped to 1..16 taps). Separable, integer weights
// that sum to 32768 (a blur too weak to take any weight off the centre changes nothing), edges
// clamped. The colour is the alpha-weighted mean of the neighbourhood. strength <= 0 or
// pixelWidth <= 0 changes nothing.
void FilterGaussian(const PixelView& v, int pixelWidth, int strength);
// Hue, saturation, brightness. Hue in degrees: mode 0 adds it to each pixel's hue, mode 1 sets the hue
// (grey pixels stay grey). Saturation multiplies the HSV saturation by (255 + s) / 255 (-255 and below
// give grey). Brightness b moves the colour towards black (b < 0: c * (255 + b) / 255) or white
// (b > 0: c + (255 - c) * b / 255), clamped to -255..255.
void FilterHsb(const PixelView& v, int mode, int hue, int saturation, int brightness);
// The vector paths of the filters (on by default) give the same bytes as the scalar code; tests
// switch them off to compare.
void SetFilterVectorPaths(bool enabled);
// Colour inversion: c -> 255 - c.
void FilterInvert(const PixelView& v);
// Levels: t = (c - inMin) / (inMax - inMin) clamped to 0..1, raised to the power 100 / gamma (gamma in
// hundredths; 0 or less counts as 100), mapped to outMin + (outMax - outMin) * t, rounded. An input
// range of zero width makes a step at inMin. All five values are clamped to their ranges first.
void FilterLevels(const PixelView& v, int inMin, int inMax, int gamma, int outMin, int outMax);

}  // namespace gfx
