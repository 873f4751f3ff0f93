// A data race that our code makes, on a thread of its own, on a thread SDL starts for it or in the
// sound mixer's callback, must be reported under the ThreadSanitizer options the threaded tests run
// with: a suppression that names a whole library, a thread's start routine or the mixer's caller
// would hide it. planted_races makes the races. Its "guarded" run is the control that must stay
// clean: a report then comes from the planted race alone, and the options and their suppressions
// file load (TSan ends the run when it cannot read the file).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/child_process.h"

namespace {

#if defined(__has_feature)
constexpr bool kRaceChecked = __has_feature(thread_sanitizer);
#else
constexpr bool kRaceChecked = false;
#endif

#ifndef PYREL_PLANTED_RACES
#define PYREL_PLANTED_RACES ""
#define PYREL_TEST_TSAN_OPTIONS ""
#endif

pyrel_test::ChildEnd RunPlanted(const char* what) {
  return pyrel_test::RunInChild([&] {
    setenv("TSAN_OPTIONS", PYREL_TEST_TSAN_OPTIONS, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(PYREL_PLANTED_RACES, PYREL_PLANTED_RACES, what, static_cast<char*>(nullptr));
    return 127;
  });
}

TEST(RaceCheck, ARaceOnEveryKindOfThreadIsReported) {
  if (!kRaceChecked) GTEST_SKIP() << "needs the ThreadSanitizer build";
  const pyrel_test::ChildEnd guarded = RunPlanted("guarded");
  ASSERT_TRUE(guarded.exited && guarded.exitCode == 0) << guarded;
  EXPECT_EQ(guarded.output.find("ThreadSanitizer"), std::string::npos) << guarded;
  for (const char* what : {"thread", "sdl_thread", "mixer"}) {
    SCOPED_TRACE(what);
    const pyrel_test::ChildEnd planted = RunPlanted(what);
    EXPECT_TRUE(planted.exited && planted.exitCode != 0 &&
                planted.output.find("WARNING: ThreadSanitizer: data race") != std::string::npos &&
                planted.output.find("PlantedWrite") != std::string::npos)
        << "the planted race was not reported: " << planted;
  }
}

}  // namespace
