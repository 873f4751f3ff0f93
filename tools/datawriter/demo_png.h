#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes a w x h image of 0xAARRGGBB pixels, row after row, to `path` as a PNG, making its folder
// first. False with "cannot write <path>" in error when the file cannot be written.
bool DemoSavePng(const std::string& path, int w, int h, const std::vector<uint32_t>& pixels, std::string* error);

// The same for an image drawn by a function: the pixel at (x, y) is pixel(x, y).
bool DemoSaveImage(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& pixel,
                   std::string* error);
