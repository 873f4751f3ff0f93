#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/kit_screen.h"

// Services of the graphics kit for the other parts of the kit layer (fonts, movies, the file layer).

// Draws an 8-bit coverage mask (0 nothing, 255 full) in the colour `rgb` (0x00RRGGBB) with its top-left
// at (x, y), through the current draw state: blend mode and parameter, brightness, draw target, mask.
// The coverage acts as the source alpha.
void KitDrawCoverageMask(const uint8_t* coverage, int stride, int width, int height, int x, int y,
                         uint32_t rgb);

// A new image from premultiplied 0xAARRGGBB pixels (width * height, rows packed). Returns a handle that
// every Dx draw call accepts, or -1.
int KitImageCreateFromPixels(int width, int height, const uint32_t* premultipliedArgb);

// The pixels of an image or region, for writing (movie frames and the like). pixels is null for an
// unknown handle. Valid until the image is deleted or recreated.
kit::Surface KitImageSurface(int handle);

// Whether `handle` is a live image or region.
bool KitImageIsValid(int handle);

// Reads a whole file for DxImageLoad, DxImageReload, DxBlendImageLoad and DxMaskLoad. The default reads
// through the kit's file layer (KitFileReadAll), which also sees into the game's archives; tests may
// install another.
using KitFileReader = bool (*)(const char* path, std::vector<uint8_t>* bytes);
void KitSetImageFileReader(KitFileReader reader);

// Kit handles of other kinds (sounds, fonts, movies, files) are deleted by DxHandleDelete through the
// deleter their owner registers; it gets every handle that is not a graphics handle and returns 0 or
// -1. Graphics handles are in 1..0x5FFFFFFF (images) and 0x60000000..0x6FFFFFFF (masks, soft images);
// other kinds must use handles outside both ranges.
using KitHandleDeleter = int (*)(int handle);
// Registers the deleter of the handles first..last (a kind's own range; fonts, sounds, movies each
// register theirs). Ranges must not overlap the graphics ranges or each other.
void KitRegisterHandleDeleter(int first, int last, KitHandleDeleter deleter);
// The deleter for handles in no registered range (null: such handles fail with -1).
void KitSetForeignHandleDeleter(KitHandleDeleter deleter);
// Told after DxHandleDelete deleted an image (its handle) and after DxImageDeleteAll (-1), so that
// what lives beside an image (a movie's decoder and sound) ends with it. One hook: the movie kit's.
using KitImageDeletedHook = void (*)(int handle);
void KitSetImageDeletedHook(KitImageDeletedHook hook);

// Decodes a PNG, JPEG, TIFF or BMP file image to premultiplied pixels. False for anything else.
bool KitDecodeImage(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width,
                    int* height);
