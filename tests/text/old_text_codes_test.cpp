#include "text/old_text_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_text_services.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

namespace {

TEST(ConvertOldTextCodes, Rows) {
  EXPECT_EQ(ConvertOldTextCodes("no escapes 漢字"), "no escapes 漢字");
  EXPECT_EQ(ConvertOldTextCodes(Bytes({0x01, 0x01})), Bytes({0x01, 0x02, 0x01}));
  // The colour's closing byte is an argument, not a new escape.
  EXPECT_EQ(ConvertOldTextCodes(Bytes({0x01, 0x02, 0x0E, 0x0E, 0x10, 0x01}) + "x"),
            Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 0x10, 0x01}) + "x");
  // Old op 0x1F is the backslash; what followed stays plain text.
  EXPECT_EQ(ConvertOldTextCodes(Bytes({0x01, 0x1F, 0x10, 0x11})), Bytes({0x01, 0x02, 0x01, 0x10, 0x11}));
  EXPECT_EQ(ConvertOldTextCodes(Bytes({0x01, 0x08, 'a'})), Bytes({0x01, 0x08, 'a'}));
  EXPECT_EQ(ConvertOldTextCodes(Bytes({'a', 0x01})), Bytes({'a', 0x01}));
  EXPECT_EQ(ConvertOldTextCodes(Bytes({0x01, 0x20, 0x01, 0x11, 0x0F, 0x01})),
            Bytes({0x01, 0x02, 0x20, 0x01, 0x04, 0x11, 0x0F, 0x01}));
  // An old escape cut short keeps its bytes; the current form then runs past the end, which every
  // reader treats as the end of the text.
  EXPECT_EQ(ConvertOldTextCodes(Bytes({'a', 0x01, 0x02, 0x0E})), Bytes({'a', 0x01, 0x06, 0x02, 0x0E}));
  EXPECT_EQ(EncodedTextToPlain(ConvertOldTextCodes(Bytes({'a', 0x01, 0x02, 0x0E}))), "a");
}

// The old form of an encoded text is the same escapes without their length bytes (the backslash was
// old op 0x01).
std::string OldForm(const EncodedText& text) {
  std::string old;
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) != kEscapeByte) {
      old += text[i++];
      continue;
    }
    const int length = EncodedEscapeLength(text, i);
    old += text[i];
    old.append(text, i + 2, static_cast<size_t>(length) - 1);
    i += static_cast<size_t>(length) + 1;
  }
  return old;
}

TEST(ConvertOldTextCodes, RoundTripOfEveryOldOp) {
  const char* pieces[] = {"\\\\", "\\c[12]", "\\font[2]", "\\f[24]", "\\m[30]", "\\E", "\\N", "\\-[-7]",
                          "\\r[", "\\>", "\\<", "\\sp[3]", "\\.", "\\!", "\\^", "\\space[5]", "<L>", "<C>",
                          "<R>", "\\i[44]", "\\img[", "\\mx[100]", "\\my[-3]", "\\A+", "\\A-", "\\ax[0]",
                          "\\ay[9]", "word", "漢", ",", "]"};
  const size_t count = sizeof(pieces) / sizeof(pieces[0]);
  uint32_t state = 7;
  FakeTextCodeServices game;
  for (int round = 0; round < 300; ++round) {
    std::string source;
    for (int k = 0; k < 10; ++k) {
      state = state * 1103515245u + 12345u;
      source += pieces[(state >> 16) % count];
    }
    SCOPED_TRACE(source);
    const EncodedText encoded = ExpandTextCodes(game, source, 0, 0, 0, false, false, nullptr, nullptr, false);
    EXPECT_EQ(ConvertOldTextCodes(OldForm(encoded)), encoded);
  }
  EXPECT_TRUE(game.reports.empty());
}

}  // namespace
