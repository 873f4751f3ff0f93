#include "platform/gfx_filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

void FilterLevels(const PixelView& v, int inMin, int inMax, int gamma, int outMin, int outMax) {
  inMin = std::clamp(inMin, 0, 255);
  inMax = std::clamp(inMax, 0, 255);
  outMin = std::clamp(outMin, 0, 255);
  outMax = std::clamp(outMax, 0, 255);
  if (gamma <= 0) gamma = 100;
  uint8_t table[3][256];
  for (int c = 0; c < 256; ++c) {
    double t;
    if (inMax <= inMin) {
      t = c >= inMin ? 1.0 : 0.0;
    } else {
      t = std::clamp((c - inMin) / double(inMax - inMin), 0.0, 1.0);
    }
    t = std::pow(t, 100.0 / gamma);
    const int out = static_cast<int>(std::floor(outMin + (outMax - outMin) * t + 0.5));
    table[0][c] = table[1][c] = table[2][c] = static_cast<uint8_t>(std::clamp(out, 0, 255));
  }
  ApplyTable(v, table);
}

void FilterHsb(const PixelView& v, int mode, int hue, int saturation, int brightness) {
  brightness = std::clamp(brightness, -255, 255);
  if (saturation < -255) saturation = -255;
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
          h = 60.0 * std::fmod((g - b) / delta + 6.0, 6.0);
        } else if (mx == g) {
          h = 60.0 * ((b - r) / delta + 2.0);
        } else {
          h = 60.0 * ((r - g) / delta + 4.0);
        }
      }
      double sat = mx > 0 ? delta / mx : 0.0;
      const double val = mx;
      if (delta > 0) h = mode == 1 ? hue : h + hue;
      h = std::fmod(h, 360.0);
      if (h < 0) h += 360.0;
      sat = std::clamp(sat * satFactor, 0.0, 1.0);
      const double cc = val * sat;
      const double hp = h / 60.0;
      const double xx = cc * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
      double rr = 0, gg = 0, bb = 0;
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

void BlurPass(const uint32_t* in, int inStride, uint32_t* out, int outStride, int length, int lines,
              bool alongRows, const std::vector<int>& weights) {
  const int radius = static_cast<int>(weights.size()) - 1;
  std::vector<uint32_t> line(static_cast<size_t>(length));
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < length; ++i)
      line[i] = alongRows ? in[static_cast<long>(l) * inStride + i]
                          : in[static_cast<long>(i) * inStride + l];
    for (int i = 0; i < length; ++i) {
      uint32_t acc[4] = {32768, 32768, 32768, 32768};
      for (int k = -radius; k <= radius; ++k) {
        const uint32_t p = line[std::clamp(i + k, 0, length - 1)];
        const uint32_t w = static_cast<uint32_t>(weights[k < 0 ? -k : k]);
        acc[0] += Ch(p, 0) * w;
        acc[1] += Ch(p, 8) * w;
        acc[2] += Ch(p, 16) * w;
        acc[3] += Ch(p, 24) * w;
      }
      const uint32_t px = (std::min(acc[3] >> 16, 255u) << 24) | (std::min(acc[2] >> 16, 255u) << 16) |
                          (std::min(acc[1] >> 16, 255u) << 8) | std::min(acc[0] >> 16, 255u);
      if (alongRows) {
        out[static_cast<long>(l) * outStride + i] = px;
      } else {
        out[static_cast<long>(i) * outStride + l] = px;
      }
    }
  }
}

}  // namespace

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
  std::vector<int> weights(static_cast<size_t>(radius) + 1);
  int total = 0;
  for (int i = 0; i <= radius; ++i) {
    weights[i] = static_cast<int>(std::floor(real[i] / sum * 65536.0 + 0.5));
    total += i == 0 ? weights[i] : 2 * weights[i];
  }
  weights[0] += 65536 - total;  // exact unit sum: a flat area stays flat
  std::vector<uint32_t> tmp(static_cast<size_t>(v.width) * v.height);
  BlurPass(v.pixels, v.stride, tmp.data(), v.width, v.width, v.height, true, weights);
  std::vector<uint32_t> blurred(tmp.size());
  BlurPass(tmp.data(), v.width, blurred.data(), v.width, v.height, v.width, false, weights);
  for (int y = 0; y < v.height; ++y) {
    uint32_t* row = v.pixels + static_cast<long>(y) * v.stride;
    const uint32_t* b = blurred.data() + static_cast<long>(y) * v.width;
    for (int x = 0; x < v.width; ++x) {
      const uint32_t a = row[x] >> 24;
      const uint32_t ba = b[x] >> 24;
      if (a == 255 && ba == 255) {
        row[x] = b[x];
        continue;
      }
      // Keep the pixel's own alpha; the colour is the blurred straight colour.
      uint32_t out = a << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = ba == 0 ? 0 : std::min(a, (Ch(b[x], shift) * a + ba / 2) / ba);
        out |= c << shift;
      }
      row[x] = out;
    }
  }
}

}  // namespace gfx
