#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Fonts and text drawing of the kit.
//
// Texts are UTF-8. Colours are 0xRRGGBB values (the top byte is ignored), as the graphics kit's colour
// values. Drawing goes through the graphics kit's compositor, so text honours the current blend mode,
// parameter, brightness, filter mode, draw target and mask like any image.
//
// Font types: 0 plain (hard pixels), 1 plain with edge, 34 anti-aliased, 35 anti-aliased with edge.
// Any other type is read by its bits: bit 0 set means "with edge", any other bit set means anti-aliased
// (so type 2 is anti-aliased without edge).
//
// Metrics every caller may rely on:
// - The draw point (x, y) is the top-left of a cell whose height is the font's size in pixels; every
//   glyph of one font sits on the same baseline inside that cell (characters taken from another font
//   are moved onto it). A face fills the cell with its Windows ascent and descent; a stand-in for MS
//   Gothic or MS Mincho fills it as those do (one em, baseline at 0.859 em), so that it gets their
//   advances (a full-width character as wide as the size).
// - Advances are whole pixels. Thickness never changes an advance.
// - An edge of width e is the fill grown by e pixels on every side. It leaves the cell's top and the
//   baseline where they are; horizontally the fill moves e pixels right and the advance of every
//   character that has ink grows by 2 e, so that the edges of neighbouring characters do not cover each
//   other. Blank characters (the space and the like) keep the advance of the plain font.
//
// Family names: a name is found, in this order, among the fonts registered privately for this process,
// among the installed families (by any of their localised names, case-insensitive), and through the
// alias table that maps the usual Windows families ("MS Gothic", "Meiryo", "Arial", ...) to installed
// fonts. A character missing from a font is taken from the default font, and then from an installed
// font of the default font's language.

// Kit defaults, used by the default-font string drawing and by DxFontCreate for the arguments it is
// given as empty or -1. Each returns 0, or -1 for a value out of range (which is then ignored).
int DxFontSetDefaultName(const char* name, int charSet);
int DxFontSetDefaultSize(int size);            // 1 to 400 pixels; the default is 16
int DxFontSetDefaultThickness(int thickness);  // 1 to 10, 5 is the normal weight; the default is 5
int DxFontSetDefaultType(int type);            // the default is 0
int KitFontGetDefaultSize();                   // the default size in pixels
// Every default as last set, for the code and tests that read them back.
struct KitFontDefaults {
  std::string name;
  int size = 0, thickness = 0, type = 0;
};
KitFontDefaults KitFontGetDefaults();

// Nonzero when the family can be used by that name: a private family, an installed family, or an alias
// whose target is installed. charSet -1 (any) or 7 (UTF-8); the character set does not change the
// answer. A null or empty name answers 0.
int DxFontNameExists(const char* name, int charSet);

// Accepted for compatibility; the glyph cache is shared by all fonts and bounded by its own limit.
int DxFontSetCacheOption(int option);

// Creates a font handle (greater than 0), or -1. name null or empty: the default name; size -1: the
// default size; thickness -1: the default thickness; type -1: the default type. size 1 to 400,
// thickness 1 to 10, edge width 0 to 9 (values outside are clamped; an edge type with edge width 0 gets
// width 1). italic and reuseHandle are accepted and ignored. An unknown name gives a handle with the
// closest installed font (DxFontNameExists tells whether the name itself is known). Creating a handle
// is cheap: rasterised glyphs are cached by face, size, thickness, type and edge, not by handle.
int DxFontCreate(const char* name, int size, int thickness, int type, int charSet, int edgeWidth,
                 int italic, int reuseHandle);
int DxFontDelete(int handle);  // 0, or -1 for a handle that does not exist
int DxFontDeleteAll();         // deletes every handle; returns 0

// Nonzero for a live handle.
int DxFontIsValid(int handle);
// Nonzero when the handle can draw (a live handle with a usable face).
int DxFontGetDrawFlag(int handle);

// Byte length of the character that starts at p, at least 1 (also for malformed input and for a NUL).
// Code page 65001 is UTF-8; every other code page counts single bytes. A null pointer gives 1.
int DxCharGetBytes(int codePage, const char* p);

// Width in pixels of the first byteLength bytes of text (-1: up to the terminating NUL); the text stops
// early at a NUL. vertical must be 0. Returns -1 for a bad handle.
int DxTextGetWidthWithFont(const char* text, int byteLength, int handle, int vertical);

// Font handles are in 0x7A000001..0x7AFFFFFF, outside the graphics kit's handle ranges.

// Texts may hold line feeds: a line feed starts a new line one cell (the size) lower at the draw
// point's x, and a text's width is that of its widest line. Other control characters are skipped.

// Drawing. Each returns 0, or -1 on failure (bad handle, null text). The edge colour is used only by
// fonts with an edge. vertical must be 0 (vertical text is not supported: -1).
int DxTextDrawWithFont(int x, int y, const char* text, uint32_t color, int handle, uint32_t edgeColor,
                       int vertical);
// The text drawn scaled by scaleX, scaleY with its top-left at (x, y), sampled by the current filter
// mode.
int DxTextDrawScaledF(float x, float y, double scaleX, double scaleY, const char* text, uint32_t color,
                      int handle, uint32_t edgeColor, int vertical);
// The text scaled and turned by angle (radians, clockwise on screen) about the point
// (centreX, centreY) of the text (unscaled pixels from its top-left), placed so that the text's
// top-left before the turn is at (x, y): a point (u, v) of the text lands at
// (x, y) + C + R(angle) * ((u * scaleX, v * scaleY) - C), with C = (centreX * scaleX, centreY * scaleY).
int DxTextDrawRotatedF(float x, float y, double scaleX, double scaleY, double centreX, double centreY,
                       double angle, uint32_t color, int handle, uint32_t edgeColor, int vertical,
                       const char* text);

// String drawing with the kit's default font (the defaults set above; the edge has width 1 when the
// default type has one).
int DxTextDraw(int x, int y, const char* text, uint32_t color, uint32_t edgeColor);
int DxTextGetWidth(const char* text, int byteLength);

// Private fonts: registered for this process only and looked up before the installed families.
// Registering a file (".ttf", ".ttc", ".otf") reads it whole through the file layer, so it is also
// found inside the game's archives, and may be moved afterwards. KitFontRegisterPrivateMemory registers
// font bytes the caller has under the name it will later remove them by. Each returns true when at least one face of
// the file was usable. Registering a name again replaces the earlier registration.
bool KitFontRegisterPrivateFile(const char* path);
bool KitFontRegisterPrivateMemory(const char* name, const void* data, size_t size);
// Removes one registration by the name or path it was registered under; false when there is none.
// Handles created with its families keep working until they are deleted.
bool KitFontRemovePrivate(const char* nameOrPath);
void KitFontRemovePrivateAll();
