/*
 * Turns PNG, JPEG, TIFF and BMP bytes held in memory into packed premultiplied 0xAARRGGBB pixels,
 * and writes such pixels out as PNG or JPEG. DecodeImage picks a decoder from the leading bytes;
 * each decoder checks the dimensions before allocating pixels and reports failure by returning
 * false. Encoding goes the other way: rows are unpacked to bytes, compressed into a memory stream,
 * and handed to the file writer only once the whole picture is done. The libjpeg and libpng
 * writers report errors by longjmp, so the functions that call setjmp work on raw pointers and
 * leave vectors to their callers.
 */
#include "platform/graphics/gfx_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/files/kit_os.h"
#include "platform/graphics/gfx_compose.h"

namespace gfx {
namespace {

// Bounds both sides, so a pixel count is at most 16384 * 16384 = 2^28 and its 4-byte pixels take
// at most 1 GiB. Zero and negative sides fail too.
bool SizeOk(long w, long h) { return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide; }

// Scales each colour channel by its pixel's alpha: 0x80FF8000 (alpha 128) becomes 0x80804000, and
// a pixel with alpha 0 becomes 0. hasAlpha reports whether some pixel was below 255, which the
// file's format alone cannot tell.
void PremultiplyInPlace(std::vector<uint32_t>* px, bool* hasAlpha) {
  bool any = false;
  for (uint32_t& p : *px) {
    const uint32_t a = p >> 24;
    if (a == 255) continue;
    any = true;
    const uint32_t r = Div255(((p >> 16) & 0xFF) * a);
    const uint32_t g = Div255(((p >> 8) & 0xFF) * a);
    const uint32_t b = Div255((p & 0xFF) * a);
    p = (a << 24) | (r << 16) | (g << 8) | b;
  }
  *hasAlpha = any;
}

// ---- PNG ----

bool DecodePng(const uint8_t* data, size_t size, DecodedImage* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  if (!SizeOk(image.width, image.height)) {
    png_image_free(&image);
    return false;
  }
  // Has to be read before the next statement replaces the file's format with the requested output
  // format.
  const bool fileAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: 0xAARRGGBB on little-endian machines
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
  // A row stride of 0 means tightly packed rows, which matches the vector sized just above.
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  bool anyAlpha = false;
  PremultiplyInPlace(&out->pixels, &anyAlpha);
  // A file with an alpha channel whose pixels are all 255 is reported as opaque.
  out->hasAlpha = fileAlpha && anyAlpha;
  return true;
}

// ---- JPEG ----

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to mgr, and JpegErrorExit casts it to
  // the whole struct to reach jump.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. Jumping back
// to the caller's setjmp turns a corrupt image into an ordinary false result.
void JpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(err->jump, 1);
}

// Drops warnings and trace messages, so data that libjpeg can recover from still decodes, without
// output on stderr.
void JpegSilence(j_common_ptr, int) {}

// Kept free of objects with destructors: longjmp leaves it on a decoding error.
bool DecodeJpegRaw(const uint8_t* data, size_t size, uint32_t** pixels, int* width, int* height) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilence;
  // Both pointers are assigned after setjmp and read after a longjmp; without volatile their
  // values there would be indeterminate. Starting them at null lets the error path delete them
  // whether or not they were allocated.
  unsigned char* volatile row = nullptr;
  uint32_t* volatile buffer = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    delete[] row;
    delete[] buffer;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Must come after jpeg_read_header, which chooses a default colour space, and before
  // jpeg_start_decompress, which fixes the conversion.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The row buffer and the loop below count on exactly three bytes per pixel. Nothing has been
  // allocated here yet, so only the libjpeg state needs releasing.
  if (!SizeOk(info.output_width, info.output_height) || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  row = new unsigned char[static_cast<size_t>(w) * 3];
  buffer = new uint32_t[static_cast<size_t>(w) * h];
  while (info.output_scanline < info.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const int y = static_cast<int>(info.output_scanline);
    unsigned char* rows[1] = {row};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = row + x * 3;
      buffer[static_cast<size_t>(y) * w + x] = 0xFF000000u | (uint32_t(p[0]) << 16) |
                                               (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  delete[] row;
  *pixels = buffer;
  *width = w;
  *height = h;
  return true;
}

// Takes over the array that DecodeJpegRaw allocates on success and copies it into the vector.
// Keeping the vector here keeps its destructor out of the frame that longjmp may cut short.
bool DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out) {
  uint32_t* buffer = nullptr;
  int w = 0, h = 0;
  if (!DecodeJpegRaw(data, size, &buffer, &w, &h)) return false;
  out->pixels.assign(buffer, buffer + static_cast<size_t>(w) * h);
  delete[] buffer;
  out->width = w;
  out->height = h;
  out->hasAlpha = false;
  return true;
}

// ---- TIFF ----

struct MemFile {
  // The caller's bytes, borrowed: closing the TIFF does not free them.
  const uint8_t* data;
  toff_t size;
  toff_t pos;
};

tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (n < 0) return 0;
  // A seek may leave pos past the end. The test keeps the unsigned subtraction from wrapping and
  // makes such a read return 0 bytes.
  toff_t left = f->pos < f->size ? f->size - f->pos : 0;
  toff_t take = static_cast<toff_t>(n) < left ? static_cast<toff_t>(n) : left;
  std::memcpy(buf, f->data + f->pos, static_cast<size_t>(take));
  f->pos += take;
  return static_cast<tsize_t>(take);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  toff_t base = whence == SEEK_CUR ? f->pos : (whence == SEEK_END ? f->size : 0);
  f->pos = base + off;
  return f->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<MemFile*>(h)->size; }
// Returning 0 says that mapping is unavailable, so libtiff fetches data through TiffRead and
// TiffSeek.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

bool DecodeTiff(const uint8_t* data, size_t size, DecodedImage* out) {
  // These handlers are global to libtiff, so the silence outlasts this call.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  // Must outlive tif, whose callbacks hold its address; each path below closes tif before
  // returning.
  MemFile file{data, static_cast<toff_t>(size), 0};
  TIFF* tif = TIFFClientOpen("memory", "rm", &file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                             TiffMap, TiffUnmap);
  if (tif == nullptr) return false;
  uint32_t w = 0, h = 0;
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  const bool fileAlpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) == 1 && extra > 0;
  // A missing width or length tag leaves its variable at 0, which is refused here.
  if (!SizeOk(w, h)) {
    TIFFClose(tif);
    return false;
  }
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  // The last argument, 0, asks libtiff to carry on past decoding errors, so a partly damaged image
  // can still give a picture.
  const int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tif);
  if (!ok) return false;
  // The RGBA interface gives R in the low byte and premultiplied (associated) alpha.
  out->pixels.resize(raster.size());
  bool anyAlpha = false;
  for (size_t i = 0; i < raster.size(); ++i) {
    const uint32_t p = raster[i];
    const uint32_t a = TIFFGetA(p);
    uint32_t r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
    if (a != 255) anyAlpha = true;
    // Holds each channel to its alpha, as a premultiplied pixel requires: red 120 at alpha 100
    // becomes 100. The blending code adds source bytes without saturation, so a larger channel
    // could carry into its neighbour.
    if (r > a) r = a;
    if (g > a) g = a;
    if (b > a) b = a;
    out->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->hasAlpha = fileAlpha && anyAlpha;
  return true;
}

// ---- BMP ----
// Uncompressed 1, 4, 8, 24 and 32 bits per pixel (32 with or without bit fields), bottom-up or
// top-down. BMPs are drawn opaque: the fourth byte of 32-bit pixels is not taken as alpha.

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Counts the zero bits below the mask: 0x00FF0000 gives 16. The test for 0 keeps an empty mask
// from looping forever.
int MaskShift(uint32_t mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}
// Stretches a field of the mask's width to 0..255. With mask 0x7C00 the shift is 10 and m is 31,
// so a field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131. An empty mask returns 0
// before it could divide by zero.
uint32_t MaskValue(uint32_t px, uint32_t mask) {
  if (mask == 0) return 0;
  const int s = MaskShift(mask);
  const uint32_t m = mask >> s;
  return ((px >> s) & m) * 255 / m;
}

bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out) {
  // 54 bytes cover the file header and the 40-byte info header, so the fixed fields read below lie
  // inside the data.
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t dataOffset = Le32(data + 10);
  const uint32_t headerSize = Le32(data + 14);
  if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > size) return false;
  const int32_t w = static_cast<int32_t>(Le32(data + 18));
  const int32_t hRaw = static_cast<int32_t>(Le32(data + 22));
  const int bpp = Le16(data + 28);
  const uint32_t compression = Le32(data + 30);
  uint32_t colorsUsed = Le32(data + 46);
  // Refused before the negation below, since -INT32_MIN overflows.
  if (hRaw == INT32_MIN) return false;
  const bool topDown = hRaw < 0;
  const int32_t h = topDown ? -hRaw : hRaw;
  if (!SizeOk(w, h)) return false;
  uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  if (compression == 3 && bpp == 32) {
    // The masks start at byte 54 either way for a 40-byte header, directly after it; a header of
    // 52 bytes or more holds them inside itself at the same place.
    const size_t maskAt = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
    if (maskAt + 12 > size) return false;
    for (int i = 0; i < 3; ++i) masks[i] = Le32(data + maskAt + 4 * i);
  } else if (compression != 0) {
    return false;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // 0 stands for a full palette, 16 entries at 4 bits, and a larger count than the pixels can
    // index is cut to that.
    if (colorsUsed == 0 || colorsUsed > (1u << bpp)) colorsUsed = 1u << bpp;
    const size_t palAt = 14 + headerSize;
    if (palAt + colorsUsed * 4 > size) return false;
    for (uint32_t i = 0; i < colorsUsed; ++i) {
      const uint8_t* e = data + palAt + i * 4;
      palette.push_back(0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0]);
    }
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes.
  const size_t rowBytes = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  // The offset is tested first so that the subtraction cannot wrap. Passing both tests keeps the
  // row reads below inside the data.
  if (dataOffset > size || rowBytes * h > size - dataOffset) return false;
  out->width = w;
  out->height = h;
  out->hasAlpha = false;
  out->pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  for (int32_t y = 0; y < h; ++y) {
    // Bottom-up files store the last row first: with h = 3, output row 0 comes from stored row 2.
    const uint8_t* row = data + dataOffset + rowBytes * (topDown ? y : h - 1 - y);
    uint32_t* dst = out->pixels.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t px = 0xFF000000u;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const int perByte = 8 / bpp;
          const int byte = row[x / perByte];
          // The leftmost pixel sits in the highest bits: at 4 bits x = 0 shifts by 4 and x = 1 by
          // 0; at 1 bit x = 0 shifts by 7.
          const int shift = 8 - bpp * (x % perByte + 1);
          const uint32_t index = (byte >> shift) & ((1 << bpp) - 1);
          // A palette may hold fewer colours than the index can name; an index beyond it draws
          // opaque black.
          px = index < palette.size() ? palette[index] : 0xFF000000u;
          break;
        }
        case 24: {
          const uint8_t* p = row + x * 3;
          px = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
          break;
        }
        default: {
          const uint32_t v = Le32(row + x * 4);
          px = 0xFF000000u | (MaskValue(v, masks[0]) << 16) | (MaskValue(v, masks[1]) << 8) |
               MaskValue(v, masks[2]);
          break;
        }
      }
      dst[x] = px;
    }
  }
  return true;
}

}  // namespace

// Goes by content, not by a file name. The 8-byte minimum covers the longest signature compared.
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* out) {
  if (data == nullptr || size < 8) return false;
  *out = DecodedImage{};
  bool ok = false;
  if (std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
    ok = DecodePng(data, size, out);
  } else if (data[0] == 0xFF && data[1] == 0xD8) {
    ok = DecodeJpeg(data, size, out);
  } else if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) {
    ok = DecodeTiff(data, size, out);
  } else if (data[0] == 'B' && data[1] == 'M') {
    ok = DecodeBmp(data, size, out);
  }
  // A decoder can fail after setting sizes or pixels, so the result is emptied again: false always
  // comes with a blank image, except for the early return above, which leaves out untouched.
  if (!ok) *out = DecodedImage{};
  return ok;
}

namespace {

// Undoes the premultiplication, rounding to nearest: value 50 at alpha 100 gives (50 * 255 + 50) /
// 100 = 128. Without alpha the premultiplied channels are written as they are, which looks like
// the picture laid over black.
std::vector<uint8_t> StraightRow(const uint32_t* row, int width, bool withAlpha) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * (withAlpha ? 4 : 3));
  size_t o = 0;
  for (int x = 0; x < width; ++x) {
    const uint32_t p = row[x];
    const uint32_t a = withAlpha ? p >> 24 : 255;
    uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    if (withAlpha && a != 255) {
      for (uint32_t& v : c) v = a == 0 ? 0 : (v * 255 + a / 2) / a;
      // A channel above its alpha would exceed 255 and wrap in the byte cast below.
      for (uint32_t& v : c) v = v > 255 ? 255 : v;
    }
    out[o++] = static_cast<uint8_t>(c[0]);
    out[o++] = static_cast<uint8_t>(c[1]);
    out[o++] = static_cast<uint8_t>(c[2]);
    if (withAlpha) out[o++] = static_cast<uint8_t>(a);
  }
  return out;
}

struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// Kept free of objects with destructors between setjmp and the libpng calls.
bool WritePngRows(std::FILE* file, uint8_t** rows, int width, int height, bool withAlpha, int level) {
  PngWriteState s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (s.png == nullptr) return false;
  s.info = png_create_info_struct(s.png);
  // Both pointers are set before setjmp and not changed until cleanup, so they are still valid
  // when a libpng error jumps back here.
  if (s.info == nullptr || setjmp(png_jmpbuf(s.png))) {
    png_destroy_write_struct(&s.png, &s.info);
    return false;
  }
  png_init_io(s.png, file);
  png_set_compression_level(s.png, level);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(s.png, s.info);
  png_write_image(s.png, rows);
  png_write_end(s.png, nullptr);
  png_destroy_write_struct(&s.png, &s.info);
  return true;
}

// Expects three bytes per pixel, which Encode ensures by dropping alpha for JPEG.
bool WriteJpegRows(std::FILE* file, uint8_t** rows, int width, int height, int quality) {
  jpeg_compress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilence;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space already set, and must precede jpeg_set_quality because it resets the
  // quantization tables.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rows[info.next_scanline];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool Encode(const char* path, const uint32_t* pixels, int stride, int width, int height,
            bool withAlpha, bool jpeg, int setting) {
  if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  std::vector<std::vector<uint8_t>> rowData;
  std::vector<uint8_t*> rows;
  rowData.reserve(height);
  for (int y = 0; y < height; ++y)
    rowData.push_back(StraightRow(pixels + static_cast<long>(y) * stride, width, withAlpha && !jpeg));
  // Taken after the last push_back; rowData must not change while these pointers are in use.
  for (auto& r : rowData) rows.push_back(r.data());
  // Encoded in memory, then the file is replaced whole (kit_os.h): a screenshot cut by the end of the
  // process, or one that fails to encode, leaves the old picture of that name as it was.
  char* encoded = nullptr;
  size_t encodedSize = 0;
  std::FILE* memory = open_memstream(&encoded, &encodedSize);
  if (memory == nullptr) return false;
  const bool ok = jpeg ? WriteJpegRows(memory, rows.data(), width, height, setting)
                       : WritePngRows(memory, rows.data(), width, height, withAlpha, setting);
  // encoded and encodedSize are final only once the stream is closed, so this comes before the
  // write. A failed close also stops the old file from being replaced.
  const bool closed = std::fclose(memory) == 0;
  const bool written = ok && closed && KitFileWriteNoFollow(path, encoded, encodedSize);
  // The stream's buffer belongs to the caller and is freed on failure as well.
  std::free(encoded);
  return written;
}

}  // namespace

bool EncodePng(const char* path, const uint32_t* pixels, int stride, int width, int height,
               bool withAlpha, int compressionLevel) {
  // Out-of-range levels are clamped to zlib's 0..9 rather than refused.
  if (compressionLevel < 0) compressionLevel = 0;
  if (compressionLevel > 9) compressionLevel = 9;
  return Encode(path, pixels, stride, width, height, withAlpha, false, compressionLevel);
}

bool EncodeJpeg(const char* path, const uint32_t* pixels, int stride, int width, int height,
                int quality) {
  // Clamped to 1..100, so 150 encodes as 100.
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  return Encode(path, pixels, stride, width, height, false, true, quality);
}

}  // namespace gfx
