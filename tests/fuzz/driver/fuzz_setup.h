#pragma once

// What every fuzz target shares before its first input (fuzz_setup.cpp, linked into each).

#include <functional>

namespace pyrel_fuzz {

// Runs work with the leak checker ignoring what it allocates, for good. Only for a library's state
// that lives for the whole run and that the check between two inputs cannot follow: fontconfig holds
// the parts of a configuration's patterns and character sets as offsets, not pointers, so a check
// while one is alive reports them. Everything allocated outside work is checked as before.
void WithoutLeakCheck(const std::function<void()>& work);

}  // namespace pyrel_fuzz
