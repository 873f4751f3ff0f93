// A leak that our code makes through SDL or fontconfig (one object, or a whole font configuration
// dropped while the run goes on) must be reported under every set of LeakSanitizer options the
// project passes (the test suite's and the fuzz runs'), with either unwinder: a suppression that
// names a whole library, or any function on the planted leak's stack, would hide it. planted_leaks
// makes the leaks. Its "freed" run is the control that must stay clean: a report then comes from the
// planted leak alone, the options and their suppressions file load, and the planted configuration
// holds fonts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
constexpr bool kLeakChecked = __has_feature(address_sanitizer);
#else
constexpr bool kLeakChecked = false;
#endif

pyrel_test::ChildEnd RunPlanted(const char* what, const std::string& lsanOptions) {
  return pyrel_test::RunInChild([&] {
    // The fuzz runs' options name their suppressions file from the source root, where make runs them.
    if (chdir(PYREL_SOURCE_DIR) != 0) return 2;
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    setenv("LSAN_OPTIONS", lsanOptions.c_str(), 1);
    execl(PYREL_PLANTED_LEAKS, PYREL_PLANTED_LEAKS, what, static_cast<char*>(nullptr));
    return 127;
  });
}

// The table of suppressions that matched, which LeakSanitizer prints after its check; empty when none
// did.
std::string SuppressionsUsed(const std::string& output) {
  const size_t start = output.find("Suppressions used:");
  if (start == std::string::npos) return "";
  return output.substr(start, output.find("----", start) - start);
}

TEST(LeakCheck, ALeakMadeThroughALibraryIsReportedUnderEveryOptionsAndUnwinder) {
  if (!kLeakChecked) GTEST_SKIP() << "needs the sanitizer build";
  const std::vector<std::pair<std::string, std::string>> optionSets = {
      {"test suite", PYREL_TEST_LSAN_OPTIONS},
      {"fuzz runs", "include=" PYREL_SOURCE_DIR "/tests/fuzz/lsan.options"},
  };
  for (const auto& [name, options] : optionSets) {
    for (const char* unwinder : {"fast_unwind_on_malloc=1", "fast_unwind_on_malloc=0"}) {
      const std::string all = options + ":" + unwinder;
      SCOPED_TRACE(name + ": " + all);
      const pyrel_test::ChildEnd freed = RunPlanted("freed", all);
      EXPECT_TRUE(freed.exited && freed.exitCode == 0) << freed;
      for (const char* what : {"surface", "pattern", "configuration"}) {
        const pyrel_test::ChildEnd planted = RunPlanted(what, all);
        EXPECT_TRUE(planted.exited && planted.exitCode != 0 &&
                    planted.output.find("LeakSanitizer: detected memory leaks") != std::string::npos)
            << "the planted " << what << " was not reported: " << planted;
        // Nor is a part of it left out: a suppression that matches part of the configuration (the
        // fonts added to it, say) leaves the rest reported and still hides a fault of that shape.
        EXPECT_EQ(SuppressionsUsed(planted.output), SuppressionsUsed(freed.output))
            << "a suppression hides part of the planted " << what << ": " << planted;
      }
    }
  }
}

}  // namespace
