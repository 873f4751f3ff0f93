/*
 * Feeds the expander one faulty text per error and checks the reports it collects against the real
 * message catalogue. The fake services record the reports, while their translation is replaced by
 * the catalogue's own lookup.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue/message_catalogue.h"
#include "fake_text_services.h"
#include "core/globals.h"
#include "text/special_codes.h"

namespace {

// Every error the expander can raise has a row in the runtime's catalogue.
TEST(ExpandTextCodes, EveryErrorTextHasACatalogueRow) {
  struct Catalogue : FakeTextCodeServices {
    std::string Translate(std::string_view source) override { return MessageTranslate(source); }
  } game;
  ScopedInt language(uiLanguage, 1);
  ScopedInt play(testPlay, 1);
  // The first 28 texts lack their closing bracket and the last three hold numbers out of range.
  // Each must raise exactly one report, because the checks below count them and pick some by
  // index.
  const char* texts[] = {"\\v[1",    "\\v4[1",  "\\s[1",  "\\self[1", "\\cself[1", "\\sys[1", "\\sysS[1",
                         "\\udb[1",  "\\pic[1", "\\c[1",  "\\font[1", "\\f[1",     "\\m[1",   "\\-[1",
                         "\\sp[1",   "\\space[1", "\\i[1", "\\iS[1",  "\\mx[1",    "\\my[1",  "\\ax[1",
                         "\\ay[1",   "\\cE[1",  "\\wE[1", "\\cS[1",   "\\isize[1", "\\bx[1",  "\\f+[1",
                         "\\c[10000]", "\\font[9]", "\\-[101]"};
  for (const char* text : texts) {
    ExpandTextCodes(game, text, 0, 0, 0, false, false, nullptr, nullptr, false);
  }
  // This one needs the line-start flag, and its report makes the total 32.
  ExpandTextCodes(game, "@1234567890\n", 0, 0, 0, false, false, nullptr, nullptr, true);
  ASSERT_EQ(game.reports.size(), sizeof(texts) / sizeof(texts[0]) + 1);
  for (const auto& report : game.reports) {
    EXPECT_NE(report[0], "<ERROR STRING>");
    // A message still holding the Japanese word for error was not translated.
    EXPECT_EQ(report[0].find("エラー"), std::string::npos) << report[0];
  }
  EXPECT_EQ(game.reports[0][0], "ERROR: Cannot find \\v[ of ]");
  EXPECT_EQ(game.reports[28][0], "ERROR: \\c of [] can only be taken equal or under 9999");
  EXPECT_EQ(game.reports[28][1], "Specified color  > 10000");
  // The bound on an expanded text's length is not reached by a short text; its row is there too.
  EXPECT_EQ(std::string(MessageTranslate(kExpandedTextTooLongError)),
            "ERROR: Expanding special codes would make the text longer than 64 MB (67108864 bytes); the "
            "expansion was stopped");
}

}  // namespace
