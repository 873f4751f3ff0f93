#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Image file decoding (PNG, JPEG, TIFF, BMP) to premultiplied 0xAARRGGBB and encoding to PNG and JPEG.
namespace gfx {

struct DecodedImage {
  std::vector<uint32_t> pixels;  // premultiplied, rows packed
  int width = 0;
  int height = 0;
  bool hasAlpha = false;  // false: every pixel is opaque
};

// Largest width or height we decode; bigger images are refused (a corrupt header must not make us
// allocate gigabytes).
constexpr int kMaxImageSide = 16384;

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* out);

// rows: premultiplied pixels with the given stride. withAlpha writes an alpha channel (straight).
bool EncodePng(const char* path, const uint32_t* pixels, int stride, int width, int height,
               bool withAlpha, int compressionLevel);
bool EncodeJpeg(const char* path, const uint32_t* pixels, int stride, int width, int height,
                int quality);

}  // namespace gfx
