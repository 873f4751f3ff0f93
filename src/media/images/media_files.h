#pragma once

#include <string>
#include <vector>

// Reads a whole game file through the kit's file layer (archives included). False when it is missing
// or unreadable; `bytes` then holds nothing.
bool MediaReadFile(const std::string& path, std::vector<unsigned char>& bytes);

// A split count made safe for an image of `size` pixels: at least 1, at most the size (at least 1).
int ClampSplit(int count, int size);

// Appends countX x countY region cells of `image` (w x h pixels) row by row, each w / countX by
// h / countY pixels; the counts must be at least 1. The remainder columns and rows are in no cell.
void CutCells(int image, int w, int h, int countX, int countY, std::vector<int>& out);
