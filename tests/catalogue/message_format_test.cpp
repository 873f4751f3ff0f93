/*
 * Compares MessageFormat's returned string with an exact expected one for printf-style formats,
 * covering ordinary directives, number widths and malformed input. The cases share no state, so
 * their order does not matter.
 */
#include "catalogue/message_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageFormat, DirectivesOfTheCatalogueTexts) {
  EXPECT_EQ(MessageFormat("FPS[%d=%I64d.%I64dms<%s>]", 60, 16LL, 6LL, "x"), "FPS[60=16.6ms<x>]");
  EXPECT_EQ(MessageFormat("%I64d", 5000000000LL), "5000000000");
  EXPECT_EQ(MessageFormat("■V%d-%.2i:%5d(%s)", 1, 3, 42, "名前"), "■V1-03:   42(名前)");
  EXPECT_EQ(MessageFormat("pictures% d and [% s]", 7, "a"), "pictures 7 and [a]");
  EXPECT_EQ(MessageFormat("Y%d％ 100%%", 50), "Y50％ 100%");
  EXPECT_EQ(MessageFormat("%-4d|%04d|%+d|%x|%X|%o|%c", 7, 7, 7, 255, 255, 8, 'A'), "7   |0007|+7|ff|FF|10|A");
  // Each star takes its number from the argument just before the value: 3 then 1 gives "  1".
  EXPECT_EQ(MessageFormat("%*d|%-*d|%.*s", 3, 1, 3, 2, 2, "abc"), "  1|2  |ab");
  // The double nearest 1.005 lies slightly below it, so two decimals round down.
  EXPECT_EQ(MessageFormat("%.2f", 1.005), "1.00");
}

TEST(MessageFormat, NumbersAreThirtyTwoBitsUnlessTheDirectiveSaysOtherwise) {
  EXPECT_EQ(MessageFormat("%u", -1), "4294967295");
  // 4294967297 is 2^32 + 1; the low 32 bits leave 1.
  EXPECT_EQ(MessageFormat("%d", 4294967297LL), "1");
  EXPECT_EQ(MessageFormat("%lld|%I64u", 4294967297LL, -1LL), "4294967297|18446744073709551615");
  EXPECT_EQ(MessageFormat("%hd|%hhu", 65537, 257), "1|1");
}

TEST(MessageFormat, BadInputIsHandledSafely) {
  EXPECT_EQ(MessageFormat("a%db%sc"), "abc");                  // missing arguments
  EXPECT_EQ(MessageFormat("%d", 1, 2, 3), "1");                 // extra arguments
  EXPECT_EQ(MessageFormat("[%d]", "text"), "[text]");           // text for a number
  EXPECT_EQ(MessageFormat("[%s]", 12), "[12]");                 // number for a text
  // The directive still uses up its argument, so %d prints 2, not 1.
  EXPECT_EQ(MessageFormat("%n%d", 1, 2), "2");                  // %n writes nothing
  EXPECT_EQ(MessageFormat("100%", 1), "100%");                  // unfinished directive
  // Here no argument is consumed, so %d still gets the 1.
  EXPECT_EQ(MessageFormat("%k%d", 1), "%k1");                   // unknown directive
  EXPECT_EQ(MessageFormat("%99999999d", 1).size(), 1024u);      // width clamped
  // Precision counts bytes: each kana takes three in UTF-8, so four hold only one.
  EXPECT_EQ(MessageFormat("%.4s", "あい"), "あ");               // never cuts inside a character
  EXPECT_EQ(MessageFormat("%s", static_cast<const char*>(nullptr)), "");
  std::string nul("a\0b", 3);
  EXPECT_EQ(MessageFormat("%s", nul), nul);
}

}  // namespace
