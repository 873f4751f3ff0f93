// Before the first input of every fuzz target: the font lookup's system configuration, which lives
// for the whole run, is loaded with the leak checker off (see fuzz_setup.h), so the check between
// inputs needs no suppression and no whole allocation stacks to leave it out. A target that gives the
// lookup folders of its own does the same with WithoutLeakCheck.
#include "fuzz_setup.h"

#include <cstdint>

#include "platform/fonts/font_lookup.h"

#if defined(__SANITIZE_ADDRESS__)
#define PYREL_FUZZ_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PYREL_FUZZ_LEAK_CHECKED 1
#endif
#endif

#if defined(PYREL_FUZZ_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace pyrel_fuzz {

void WithoutLeakCheck(const std::function<void()>& work) {
#if defined(PYREL_FUZZ_LEAK_CHECKED)
  __lsan::ScopedDisabler off;
#endif
  work();
}

}  // namespace pyrel_fuzz

// libFuzzer calls this once before the first input; the replay driver does too.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pyrel_fuzz::WithoutLeakCheck([] { kit::font::LookupLoadConfig(); });
  return 0;
}
