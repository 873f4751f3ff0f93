/*
 * Recolours or blurs premultiplied 32-bit pixels in place, with alpha in the top byte and rows
 * found through the view's stride. Levels are baked into a table that one shared loop applies to
 * straight colour, while the hue filter does its arithmetic pixel by pixel. The blur builds
 * fixed-point weights, runs the same line kernel across and then down through two scratch images,
 * and finally merges the result under each pixel's own alpha.
 */
#include "platform/gfx_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {
namespace {

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Applies a table to the straight colour of every pixel, keeping alpha.
void ApplyTable(const PixelView& v, const uint8_t table[3][256]) {
  for (int y = 0; y < v.height; ++y) {
    uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    for (int x = 0; x < v.width; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      if (a == 0) continue;
      // At full alpha the premultiplied channels equal the straight ones, so they index the table
      // directly.
      if (a == 255) {
        row[x] = 0xFF000000u | (uint32_t(table[0][Ch(p, 16)]) << 16) |
                 (uint32_t(table[1][Ch(p, 8)]) << 8) | table[2][Ch(p, 0)];
        continue;
      }
      StraightPixel s = Unpremultiply(p);
      s.r = table[0][s.r];
      s.g = table[1][s.g];
      s.b = table[2][s.b];
      row[x] = Premultiply(s);
    }
  }
}

}  // namespace

// Relies on no channel exceeding its alpha: a larger one would make the unsigned subtraction wrap
// and spill into the bytes above. With alpha 128, a channel of 50 becomes 78.
void FilterInvert(const PixelView& v) {
  for (int y = 0; y < v.height; ++y) {
    uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    for (int x = 0; x < v.width; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // In premultiplied form 255 - c becomes a - c exactly.
      row[x] = (a << 24) | ((a - Ch(p, 16)) << 16) | ((a - Ch(p, 8)) << 8) | (a - Ch(p, 0));
    }
  }
}

// With input 50..200, gamma 100 and output 0..255, c = 125 gives t = 0.5 and an entry of 128. An
// outMin above outMax gives a falling ramp.
void FilterLevels(const PixelView& v, int inMin, int inMax, int gamma, int outMin, int outMax) {
  inMin = std::clamp(inMin, 0, 255);
  inMax = std::clamp(inMax, 0, 255);
  outMin = std::clamp(outMin, 0, 255);
  outMax = std::clamp(outMax, 0, 255);
  if (gamma <= 0) gamma = 100;
  uint8_t table[3][256];
  for (int c = 0; c < 256; ++c) {
    double t;
    // An empty or reversed input range becomes a hard threshold at inMin, which also avoids
    // dividing by zero.
    if (inMax <= inMin) {
      t = c >= inMin ? 1.0 : 0.0;
    } else {
      t = std::clamp((c - inMin) / double(inMax - inMin), 0.0, 1.0);
    }
    // Gamma is in hundredths: 200 takes the square root, lifting t = 0.25 to 0.5.
    t = std::pow(t, 100.0 / gamma);
    const int out = static_cast<int>(std::floor(outMin + (outMax - outMin) * t + 0.5));
    table[0][c] = table[1][c] = table[2][c] = static_cast<uint8_t>(std::clamp(out, 0, 255));
  }
  ApplyTable(v, table);
}

void FilterHsb(const PixelView& v, int mode, int hue, int saturation, int brightness) {
  brightness = std::clamp(brightness, -255, 255);
  // A lower value would make satFactor negative. There is no upper limit here because the scaled
  // saturation is clamped per pixel.
  if (saturation < -255) saturation = -255;
  // Mode 1 can't take this exit: there hue 0 is a target colour, not a zero shift.
  if (mode == 0 && hue % 360 == 0 && saturation == 0 && brightness == 0) return;
  const double satFactor = (255.0 + saturation) / 255.0;
  for (int y = 0; y < v.height; ++y) {
    uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    for (int x = 0; x < v.width; ++x) {
      const uint32_t p = row[x];
      if ((p >> 24) == 0) continue;
      StraightPixel s = Unpremultiply(p);
      const double r = s.r / 255.0, g = s.g / 255.0, b = s.b / 255.0;
      const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
      const double delta = mx - mn;
      double h = 0.0;
      if (delta > 0) {
        if (mx == r) {
          // The quotient lies in -1..1, so adding 6 keeps fmod's argument positive: -0.5 becomes
          // 5.5, or 330 degrees.
          h = 60.0 * std::fmod((g - b) / delta + 6.0, 6.0);
        } else if (mx == g) {
          h = 60.0 * ((b - r) / delta + 2.0);
        } else {
          h = 60.0 * ((r - g) / delta + 4.0);
        }
      }
      double sat = mx > 0 ? delta / mx : 0.0;
      const double val = mx;
      // Mode 1 replaces the hue, other modes rotate it. Greys have no hue and zero saturation,
      // which no factor can raise, so they are never tinted.
      if (delta > 0) h = mode == 1 ? hue : h + hue;
      h = std::fmod(h, 360.0);
      // fmod keeps the sign of its argument, so -30 has to be brought round to 330 before a sector
      // is picked.
      if (h < 0) h += 360.0;
      sat = std::clamp(sat * satFactor, 0.0, 1.0);
      const double cc = val * sat;
      const double hp = h / 60.0;
      const double xx = cc * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
      double rr = 0, gg = 0, bb = 0;
      // The remainder catches an hp of exactly 6, which rounding can produce when 360 is added to
      // a tiny negative hue.
      switch (static_cast<int>(hp) % 6) {
        case 0: rr = cc; gg = xx; break;
        case 1: rr = xx; gg = cc; break;
        case 2: gg = cc; bb = xx; break;
        case 3: gg = xx; bb = cc; break;
        case 4: rr = xx; bb = cc; break;
        default: rr = cc; bb = xx; break;
      }
      const double m = val - cc;
      double out[3] = {(rr + m) * 255.0, (gg + m) * 255.0, (bb + m) * 255.0};
      for (double& c : out) {
        // Brightness moves each channel towards black or white in proportion: at 51, a value of
        // 100 becomes 100 + 155 * 51 / 255 = 131.
        if (brightness < 0) {
          c = c * (255 + brightness) / 255.0;
        } else if (brightness > 0) {
          c = c + (255.0 - c) * brightness / 255.0;
        }
        c = std::clamp(std::floor(c + 0.5), 0.0, 255.0);
      }
      s.r = static_cast<int>(out[0]);
      s.g = static_cast<int>(out[1]);
      s.b = static_cast<int>(out[2]);
      row[x] = Premultiply(s);
    }
  }
}

namespace {

// out[i] = sum over k of weights[k] * taps[k][i], per channel, rounded from 15 fractional bits.
// taps holds 2 * radius + 1 pointers (an even count is padded with a zero-weight tap by the caller).
void BlurLine(const uint32_t* const* taps, const int16_t* weights, int count, uint32_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(16384);
  for (; i + 4 <= n; i += 4) {
    __m128i acc[4] = {round, round, round, round};
    // Taps are consumed in pairs, so count must be even or taps[k + 1] would be read past the end.
    for (int k = 0; k < count; k += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[k] + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[k + 1] + i));
      // Both weights share one 32-bit lane, matching the interleaved channels of a and b, so each
      // madd yields a * weights[k] + b * weights[k + 1].
      const __m128i w = _mm_set1_epi32((int32_t(uint16_t(weights[k + 1])) << 16) | uint16_t(weights[k]));
      const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
      const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
      acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w));
      acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w));
      acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w));
      acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w));
    }
    for (__m128i& v : acc) v = _mm_srai_epi32(v, 15);
    const __m128i lo = _mm_packs_epi32(acc[0], acc[1]);
    const __m128i hi = _mm_packs_epi32(acc[2], acc[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  // Finishes the last pixels, or the whole line without SSE2, with the same rounding and clamping
  // as the vector loop.
  for (; i < n; ++i) {
    int32_t acc[4] = {16384, 16384, 16384, 16384};
    for (int k = 0; k < count; ++k) {
      const uint32_t p = taps[k][i];
      for (int c = 0; c < 4; ++c) acc[c] += int32_t((p >> (8 * c)) & 0xFF) * weights[k];
    }
    uint32_t px = 0;
    for (int c = 0; c < 4; ++c) px |= uint32_t(std::clamp(acc[c] >> 15, 0, 255)) << (8 * c);
    out[i] = px;
  }
}

}  // namespace

// strength is sigma in hundredths of a pixel; pixelWidth only sets how far the kernel reaches, up
// to 16 pixels each side.
void FilterGaussian(const PixelView& v, int pixelWidth, int strength) {
  if (strength <= 0 || pixelWidth <= 0 || v.width <= 0 || v.height <= 0) return;
  const int radius = std::clamp(pixelWidth / 2, 1, 16);
  const double sigma = strength / 100.0;
  std::vector<double> real(static_cast<size_t>(radius) + 1);
  double sum = 0;
  for (int i = 0; i <= radius; ++i) {
    real[i] = std::exp(-(i * i) / (2.0 * sigma * sigma));
    sum += i == 0 ? real[i] : 2 * real[i];
  }
  // Integer weights summing to exactly 32768, so a flat area stays flat.
  std::vector<int> half(static_cast<size_t>(radius) + 1);
  int total = 0;
  for (int i = 0; i <= radius; ++i) {
    half[i] = static_cast<int>(std::floor(real[i] / sum * 32768.0 + 0.5));
    total += i == 0 ? half[i] : 2 * half[i];
  }
  // The centre absorbs the rounding error. For strength 100 and radius 1 the rounded weights are
  // 14807 and twice 8981, totalling 32769, so the centre drops to 14806.
  half[0] += 32768 - total;
  // This exit also keeps a centre weight of 32768 from reaching int16_t, which it would not fit.
  if (half[0] >= 32767) return;  // too weak to move any weight off the centre: nothing changes
  const int count = 2 * radius + 1;
  std::vector<int16_t> weights(static_cast<size_t>(count) + 1, 0);  // + a zero tap: an even count
  for (int k = -radius; k <= radius; ++k) weights[k + radius] = static_cast<int16_t>(half[std::abs(k)]);
  const int taps = count + 1;
  std::vector<const uint32_t*> ptr(static_cast<size_t>(taps));

  // Horizontal pass into tmp, through a line padded with copies of its edge pixels.
  const int w = v.width, h = v.height;
  // Scratch kept between calls: a screen filter runs every frame.
  thread_local std::vector<uint32_t> tmp, blurred;
  // The buffers only grow. Larger leftovers do no harm, since rows are packed at the current w and
  // written before they are read.
  if (tmp.size() < static_cast<size_t>(w) * h) {
    tmp.resize(static_cast<size_t>(w) * h);
    blurred.resize(tmp.size());
  }
  std::vector<uint32_t> line(static_cast<size_t>(w) + 2 * radius + 1);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    for (int i = 0; i < radius; ++i) {
      line[i] = row[0];
      line[radius + w + i] = row[w - 1];
    }
    line[2 * radius + w] = row[w - 1];
    std::copy(row, row + w, line.begin() + radius);
    // Tap k starts k pixels into the line, so tap radius lines up with the row itself. The padding
    // tap repeats the last pointer: its weight is zero, but BlurLine still reads through it.
    for (int k = 0; k < taps; ++k) ptr[k] = line.data() + std::min(k, count - 1);
    BlurLine(ptr.data(), weights.data(), taps, tmp.data() + static_cast<long>(y) * w, w);
  }
  // Vertical pass, rows clamped at the edges.
  for (int y = 0; y < h; ++y) {
    for (int k = 0; k < taps; ++k) {
      const int sy = std::clamp(y + std::min(k, count - 1) - radius, 0, h - 1);
      ptr[k] = tmp.data() + static_cast<long>(sy) * w;
    }
    // Output goes to a second buffer because later rows still need the unblurred rows of tmp above
    // them.
    BlurLine(ptr.data(), weights.data(), taps, blurred.data() + static_cast<long>(y) * w, w);
  }
  for (int y = 0; y < h; ++y) {
    uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    const uint32_t* b = blurred.data() + static_cast<long>(y) * w;
    for (int x = 0; x < w; ++x) {
      const uint32_t a = row[x] >> 24;
      const uint32_t ba = b[x] >> 24;
      if (a == 255 && ba == 255) {
        row[x] = b[x];
        continue;
      }
      // Keep the pixel's own alpha; the colour is the blurred straight colour.
      uint32_t out = a << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        // Rescales the colour from the blurred alpha to the pixel's own: with a = 128 and ba = 64,
        // a channel of 32 becomes 64. Capping at a keeps the pixel validly premultiplied after
        // rounding.
        const uint32_t c = ba == 0 ? 0 : std::min(a, (Ch(b[x], shift) * a + ba / 2) / ba);
        out |= c << shift;
      }
      row[x] = out;
    }
  }
}

}  // namespace gfx
