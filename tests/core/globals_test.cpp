/*
 * Spot-checks the locale name table by index, comparing the text and not the pointers.
 */
#include "core/globals.h"

#include <gtest/gtest.h>

#include <string>

TEST(Globals, LocaleNamesCarryTheirCodePages) {
  EXPECT_EQ(std::string(localeNames[0]), "jpn_jpn.932");
  EXPECT_EQ(std::string(localeNames[2]), "KOR_KOR.949");
  EXPECT_EQ(std::string(localeNames[9]), "");
}
