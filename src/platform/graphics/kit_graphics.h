#pragma once

#include <cstdint>

// The graphics kit: images, the draw state and the software compositor.
//
// Handles. Image handles (files, regions, drawable screens, captures, rule images) are positive ints
// that are never reused; a call on a deleted or unknown handle fails quietly (returns -1, draws
// nothing). Draw target -2 is the back screen (kit_screen.h). Mask and soft-image handles live in
// their own ranges and are never confused with images.
//
// Pixels. Every image is stored as the back screen is: 0xAARRGGBB, alpha premultiplied. Images decoded
// from files without alpha, and screens made without the alpha flag, are opaque.
//
// Geometry. A pixel (x, y) of the target is covered by a shape when its centre (x + 0.5, y + 0.5) lies
// inside it (left and top edges inclusive, right and bottom exclusive). Transformed images are sampled
// at the source point that the pixel centre maps to. Sampling is clamped to the drawn image's own
// rectangle: a region never reads its parent's pixels outside its rectangle.
//
// The pixel arithmetic of blend modes, brightness, filters and the mask is written once, in
// gfx_reference.h, as a straight-alpha scalar reference; the fast paths are tested against it.

// ---- Images ----------------------------------------------------------------------------------------

// Decodes a PNG, JPEG, TIFF or BMP file image from memory. The alpha image, the transparency flag and
// the reverse flag of the kit's signature are accepted and ignored (transparency is chosen per draw).
// Returns the new handle, or -1 when the data is no image we can decode.
int DxImageCreateFromMemory(const void* data, int size, const void* alphaData = nullptr,
                            int alphaSize = 0, int transFlag = 1, int reverseFlag = 0);
// Decodes the file image into the existing image `handle`, keeping the handle (and its regions, which
// see the new pixels). The image takes the decoded size. 0 on success, -1 on failure (image unchanged).
int DxImageRecreateFromMemory(const void* data, int size, int handle, int transFlag = 1);
// Loads an image file by path (read through the kit's file reader). Handle or -1.
int DxImageLoad(const char* path, int notUse3DFlag = 0);
// Loads the file again into the existing handle. 0 or -1.
int DxImageReload(const char* path, int handle, int reverseFlag = 0);
// Width and height of an image or region. On failure both are set to 0 and -1 is returned.
int DxImageGetSize(int handle, int* width, int* height);
// Number of live image handles (images and regions).
int DxImageGetCount();
// A zero-copy view of the rectangle (x, y, w, h) of `source` (an image or a region; coordinates are
// relative to it). The rectangle is cut to the source's own rectangle; an empty result fails with -1.
// The view stays valid when its parent is deleted.
int DxImageCreateRegion(int x, int y, int width, int height, int source);
// A blank image: opaque black, or fully transparent with alphaFlag set. Any image can be drawn on.
int DxImageMake(int width, int height, int alphaFlag = 0);
int DxImageMakeScreen(int width, int height, int alphaFlag = 0);
// Deletes an image, region, mask or soft image; other kinds of kit handles go to the deleter that
// their owner registered (kit_graphics_internal.h). 0 or -1.
int DxHandleDelete(int handle, int logOutFlag = 0);
// Deletes every image and region (soft images and masks stay). The draw target returns to -2.
int DxImageDeleteAll();

// ---- Draw target, screen copies, soft images, saving -----------------------------------------------

int DxScreenSetDrawTarget(int handle);  // an image handle or -2; 0 or -1 (target unchanged)
int DxScreenGetDrawTarget();
// Clears the current draw target: opaque black, or transparent for an image with alpha.
int DxScreenClear();
// Copies the rectangle (x1, y1)-(x2, y2) of the current draw target into `image` at (0, 0), straight
// copy without blending. useClientFlag is accepted and ignored.
int DxScreenCopyToImage(int x1, int y1, int x2, int y2, int image, int useClientFlag = 1);
// A soft image is a plain pixel buffer in main memory, never drawn directly.
int DxSoftImageMake(int width, int height);
// Copies the rectangle of the current draw target into the soft image at (0, 0).
int DxSoftImageCaptureScreen(int x1, int y1, int x2, int y2, int softImage);
int DxImageCreateFromSoftImage(int softImage);
int DxSoftImageDelete(int softImage);
// Saves an image (or the back screen, handle -2) as PNG with the zlib compression level (0..9), or as
// JPEG with the quality (1..100). 0 or -1.
int DxImageSavePng(int handle, const char* path, int compressionLevel = 6);
int DxImageSaveJpeg(int handle, const char* path, int quality = 85);

// ---- Draw state ------------------------------------------------------------------------------------

// Blend modes: 0 none, 1 alpha, 2 additive, 3 subtractive, 4 multiplicative, 10 inverted source,
// 11 multiplicative weighted by the source alpha; any other mode number draws as 1. The parameter is
// clamped to 0..255. Definitions in gfx_reference.h.
int DxDrawSetBlendMode(int mode, int param);
void DxDrawGetBlendMode(int* mode, int* param);
// Per-channel multiplier of the source colour, each clamped to 0..255 (255 leaves the colour).
int DxDrawSetBright(int red, int green, int blue);
// 0 nearest; 1 and 2 bilinear. Other values count as 1.
int DxDrawSetFilterMode(int mode);
int DxDrawGetFilterMode();
// A colour value for the shape calls: 0x00RRGGBB, each channel clamped to 0..255.
unsigned int DxColorMake(int red, int green, int blue);

// ---- Drawing ---------------------------------------------------------------------------------------
// Every call honours the transparency flag (0 draws the image as opaque), the blend mode and its
// parameter, the brightness, the filter mode, the draw target and the mask. 0 or -1.

int DxDrawImage(int x, int y, int handle, int transFlag);
int DxDrawImagePart(int x, int y, int srcX, int srcY, int width, int height, int handle, int transFlag,
                    int reverseX = 0, int reverseY = 0);
// The image stretched onto the rectangle (x1, y1)-(x2, y2). x2 < x1 (or y2 < y1) mirrors the image:
// it fills the rectangle between the two edges with the image's left column at x1.
int DxDrawImageStretched(int x1, int y1, int x2, int y2, int handle, int transFlag);
int DxDrawImageStretchedF(float x1, float y1, float x2, float y2, int handle, int transFlag);
// The image point (cx, cy) is placed at (x, y); the image is scaled per axis and turned clockwise on
// screen by `angle` radians about that point.
int DxDrawImageRotated(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle,
                       int handle, int transFlag, int reverseX = 0, int reverseY = 0);
int DxDrawImageRotatedF(float x, float y, float cx, float cy, double scaleX, double scaleY,
                        double angle, int handle, int transFlag, int reverseX = 0, int reverseY = 0);
// The image scaled and turned about its centre, the centre placed at (x, y).
int DxDrawImageRotatedAtF(float x, float y, double scale, double angle, int handle, int transFlag,
                          int reverseX = 0, int reverseY = 0);
// The image mapped onto the quadrilateral top-left, top-right, bottom-right, bottom-left as two
// triangles split along the top-right to bottom-left diagonal, each mapped affinely (the image's
// top-left half onto the first, its bottom-right half onto the second). A parallelogram is therefore
// mapped exactly; other shapes show the fold along that diagonal.
int DxDrawImageQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                     int handle, int transFlag);
// The image repeated as tiles over the rectangle (x1, y1)-(x2, y2), the tile grid shifted by
// (offsetX, offsetY) image pixels, scaled by `scale` and turned by `angle` radians about the
// rectangle's top-left corner. An empty rectangle draws nothing.
int DxDrawImageTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale,
                     double angle, int handle, int transFlag);
// A rule image for DxDrawBlendImage: any image file; its luminance is the rule value.
int DxBlendImageLoad(const char* path);
// The image drawn at (x, y) with its opacity taken from the rule image (stretched to the image's
// size): a pixel with rule value v is fully shown while border is low and vanishes as the border
// passes v, fading over `borderRange` steps (see gfx_reference.h). border 0 shows everything, 255
// nothing.
int DxDrawBlendImage(int x, int y, int handle, int transFlag, int blendImage, int border,
                     int borderRange);
// Shapes. Colours come from DxColorMake. Boxes cover x1..x2-1 by y1..y2-1 (corners in either order);
// the outline is the one-pixel border of that area.
int DxDrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fillFlag);
// A line from (x1, y1) to (x2, y2), the end point excluded, `thickness` pixels wide.
int DxDrawLine(int x1, int y1, int x2, int y2, unsigned int color, int thickness = 1);
// An ellipse about (x, y) with the radii; nothing for a radius of 0 or less.
int DxDrawOval(int x, int y, int radiusX, int radiusY, unsigned int color, int fillFlag,
               int thickness = 1);
int DxDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned int color, int fillFlag);

// ---- Filters ---------------------------------------------------------------------------------------
// Applied in place to the image's pixels (a region filters only its rectangle); alpha is kept.
//  1 Gaussian blur: p1 pixel width (8, 16 or 32 taps), p2 strength in hundredths of a pixel (sigma).
//  5 HSB: p1 mode (0 hue shift, 1 absolute hue), p2 hue in degrees, p3 saturation (-255..),
//    p4 brightness (-255..255).
//  6 colour inversion.
//  7 levels: p1 input minimum, p2 input maximum, p3 gamma in hundredths, p4 output minimum,
//    p5 output maximum.
int DxImageFilter(int handle, int type, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0);

// ---- Mask ------------------------------------------------------------------------------------------
// The mask screen has the back screen's size and holds one value per pixel: 0 lets drawing through,
// 1 blocks it. While enabled it gates every draw, on any target, by target pixel position (pixels
// outside the mask screen are not gated).
int DxMaskScreenCreate();
int DxMaskScreenDelete();
int DxMaskScreenFill(int value);  // 0 or 1 (any non-zero value counts as 1)
int DxMaskScreenEnable(int enable);
// A mask image: bright pixels (luminance 128 and up, alpha 128 and up) are 1, the others 0.
int DxMaskLoad(const char* path);
// Paints the mask image into the mask screen at (x, y). Mode 0 writes the whole image (0s and 1s);
// mode 1 writes only its 1s, leaving the mask under its 0s as it was.
int DxMaskDraw(int x, int y, int handle, int mode);
int DxMaskGetSize(int* width, int* height, int handle);
int DxMaskDelete(int handle);
int DxMaskDeleteAll();

// ---- Banded drawing --------------------------------------------------------------------------------
// Draw calls are queued and drawn out in horizontal bands on worker threads: the count of bands
// (0 = one per core, at most 8, the default; 1 draws every call at once). The pixels are the same for
// every count. The queue is drawn out before any other kit call reads or changes pixels; deleting an
// image does not draw it out (the image's pixels stay until its queued draws have run).
int KitDrawSetThreadCount(int count);
int KitDrawGetThreadCount();
// Draws out the queued calls now (the kit does so itself wherever it needs to).
void KitDrawFlush();
// A batch: a long run of draws (a whole map) queued together and drawn out at its end, in bands on
// the workers. Inside it the queue is drawn out early only when it must be: a draw on another target,
// a capture, a filter or any other call that reads or changes pixels. An image or region deleted
// inside it is gone for the caller at once, but its pixels stay until its queued draws have run.
// Batches nest; the outermost end draws out the queue.
void KitDrawBatchBegin();
void KitDrawBatchEnd();
