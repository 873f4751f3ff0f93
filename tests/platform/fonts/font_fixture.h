#pragma once

#include <string>

#include "platform/fonts/font_lookup.h"
#include "support/temp_dir.h"

// The fonts the tests see: only the fixture folder "installed" (a Japanese sans and a Latin sans), never
// the host's. "private" holds a font that tests register for the process.
inline void UseFixtureFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  kit::font::LookupUseFontDirs({pyrel_test::TestDataPath("platform/fonts/fixtures/installed").string()});
}

inline std::string PrivateFontPath() {
  return pyrel_test::TestDataPath("platform/fonts/fixtures/private/private-mono.ttf").string();
}
