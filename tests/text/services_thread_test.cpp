#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fake_text_services.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

namespace {

// Two threads expand at once, each with its own services: every value, report and translation stays
// with the thread that asked for it.
TEST(ExpandTextCodes, EachThreadUsesOnlyItsOwnServices) {
  auto run = [](int value, FakeTextCodeServices* game, bool* allEqual) {
    game->numbers[2000001] = value;
    const std::string expected = std::to_string(value) + Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 0x10, 0x01}) + "x" +
                                 Bytes({0x01, 0x02, 0x01}) + "q0[2";
    *allEqual = true;
    for (int i = 0; i < 2000; ++i) {
      EncodedText out = ExpandTextCodes(*game, "\\v[1]\\c[2]x\\q\\v[2", 0, 0, 0, false, false, nullptr, nullptr, false);
      if (out != expected) *allEqual = false;
    }
  };
  FakeTextCodeServices main;
  FakeTextCodeServices worker;
  worker.location = "worker";
  bool mainOk = false;
  bool workerOk = false;
  std::thread other(run, 2, &worker, &workerOk);
  run(1, &main, &mainOk);
  other.join();
  EXPECT_TRUE(mainOk);
  EXPECT_TRUE(workerOk);
  ASSERT_EQ(main.reports.size(), 2000u);
  ASSERT_EQ(worker.reports.size(), 2000u);
  EXPECT_EQ(main.reports.back()[1], "LOC");
  EXPECT_EQ(worker.reports.back()[1], "worker");
}

}  // namespace
