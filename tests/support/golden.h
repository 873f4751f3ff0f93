#pragma once

#include <string>

namespace pyrel_test {

// Compares an image (or the back screen, -2) pixel for pixel with the golden PNG kept below tests/
// at `relative` (without ".png"), reporting the first differing pixels as test failures. With
// PYREL_UPDATE_GOLDEN=1 in the environment it writes the golden file anew instead (then look at it).
void ExpectGolden(int image, const std::string& relative);

}  // namespace pyrel_test
