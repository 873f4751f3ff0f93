/*
 * Checks the strings built for the loading screen: the window caption by step, language and
 * software mode, and the picture names once their tags are replaced.
 */
#include "runtime/loading_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/globals.h"

namespace {

TEST(WindowCaption, StepsAndSoftMode) {
  uiLanguage = 0;
  EXPECT_EQ(WindowCaptionText(0, "T", "", 0), "起動中です、初期化処理を行っています □ □ □ □   ");
  EXPECT_EQ(WindowCaptionText(4, "T", "", 1), "起動中です、初期化処理を行っています ■ ■ ■ ■   【ソフトウェアモード】");
  // Step -1 gives the running game's caption, which carries no software mode mark although the
  // last argument is 1.
  EXPECT_EQ(WindowCaptionText(-1, "Game", "+", 1), "Game+　 　 F4:画面変更 / F8:情報変更");
  uiLanguage = 1;
  EXPECT_EQ(WindowCaptionText(2, "T", "", 0), "Starting up, initializing system //||  ");
  EXPECT_EQ(WindowCaptionText(-1, "Game", "", 0), "Game      F4:Change Display / F8:Change Info");
}

TEST(LoadingScreen, RandomTagsShareOneValue) {
  // Both tags get the same number, 5 % 2 + 1 = 2.
  EXPECT_EQ(LoadingPictureName("Data/L<RAND2>_<RAND2>.png", 5), "Data/L2_2.png");
  std::set<std::string> seen;
  for (int r = 0; r < 12; ++r) seen.insert(LoadingPictureName("a<RAND3>", r));
  EXPECT_EQ(seen, (std::set<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(LoadingPictureName("a<RAND0>b", 7), "a1b");     // no division by zero
  EXPECT_EQ(LoadingPictureName("a<RANDx>b", 7), "a1b");
  EXPECT_EQ(LoadingPictureName("a<RAND3", 7), "a<RAND3");   // no closing ">"
  bool additive = false;
  EXPECT_EQ(LightPictureName("Data/li<LIGHT>ght.png", &additive), "Data/light.png");
  EXPECT_TRUE(additive);
  // The flag is still true from the call before, so this shows that a name without the tag clears
  // it.
  EXPECT_EQ(LightPictureName("Data/light.png", &additive), "Data/light.png");
  EXPECT_FALSE(additive);
}

}  // namespace
