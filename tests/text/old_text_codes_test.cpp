#include "text/old_text_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_text_services.h"
#include "support/reference_text_helpers.h"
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

// Old escapes whose arguments are escape bytes and old ops, escapes cut short at the end of the text
// by every number of argument bytes, stray escape bytes and multibyte text.
TEST(ConvertOldTextCodes, AnswersAsTheInPlaceLoop) {
  const auto check = [](const std::string& text) {
    ASSERT_EQ(ConvertOldTextCodes(text), ReferenceConvertOldTextCodes(text)) << testing::PrintToString(text);
  };
  // Every text of up to five of these bytes: old ops of lengths 2 to 6 and a byte that is none.
  const char alphabet[] = {0x01, 0x02, 0x03, 0x07, 0x08, 0x1F, 'a'};
  std::vector<std::string> level = {""};
  for (int length = 0; length <= 5; ++length) {
    std::vector<std::string> next;
    for (const std::string& text : level) {
      check(text);
      if (length < 5) {
        for (char c : alphabet) next.push_back(text + c);
      }
    }
    level = std::move(next);
  }
  // Every op byte, followed by 0 to 6 escape bytes at the end of the text.
  for (int op = 0; op < 256; ++op) {
    for (int arguments = 0; arguments <= 6; ++arguments) {
      check("ab" + Bytes({0x01, op}) + std::string(static_cast<size_t>(arguments), '\x01'));
    }
  }
  uint32_t state = 125;
  const auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (uint32_t n = next(64); n > 0; --n) {
      const uint32_t pick = next(8);
      if (pick < 3) {
        text += '\x01';
      } else if (pick < 6) {
        text += static_cast<char>(next(0x22));  // the old ops and the bytes around them
      } else {
        text += pick == 6 ? "漢" : "a";
      }
    }
    check(text);
  }
}

}  // namespace
