#include "catalogue/message_catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"

namespace {

class MessageCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = uiLanguage; }
  void TearDown() override { uiLanguage = saved_; }
  int saved_ = 1;
};

std::string Narrow(const char* s) { return s; }

TEST_F(MessageCatalogueTest, TableHoldsEveryRowOnceAndTheArrowsTwice) {
  // 382 distinct source texts: 371 of the runtime's and eleven of our own (the failed row copy of the
  // database command, the failed download write, the failed restart, seven for damaged, other games'
  // and newer saves that cannot be renamed aside, and the text that special codes would make longer
  // than 64 MiB); the four arrow-key names stand twice.
  EXPECT_EQ(MessageCatalogueRowCount(), 386u);
}

TEST_F(MessageCatalogueTest, AnswersInBothLanguages) {
  struct Case {
    const char* source;
    const char* english;
  } cases[] = {
      {"Main 初期化開始\n", "Main Initializing System\n"},
      {"エラー", "Error"},
      {"□ ", "|"},  // an escaped vertical bar in the table
      {"%d行]", "%dline]"},
      {"コモンイベントファイル \"%s\"が破損しています。", "Exception : \"%s\" is broken."},
      {"エラー：\\v[の「]」が見つかりません", "ERROR: Cannot find \\v[ of ]"},
      {"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください",
       "Failed to read database file. Shutting down.Check for file \n\r\n\r%s\r\n"},
      // kept typos and double spaces
      {"シード読込 %d", "Seed Load  %d"},
      {"音声ファイル読み込みエラー", "Sound File Rear Error"},
      // rows whose English text is the source text
      {"公式サイトのURLには接続できません", "公式サイトのURLには接続できません"},
      {"Effect", "Effect"},
      // a row of our own
      {"セーブデータが破損していますが、ファイル名を変更できなかったため、上書きせずに書き込みを中止しました",
       "Save data is corrupted and could not be renamed, so the write was refused to keep it from being overwritten."},
      // the last row of the table
      {"■LoadGraphic error:動画ファイルは読み込めません", "LoadGraphic ERROR: Video files cannot be read."},
  };
  for (const Case& c : cases) {
    uiLanguage = 1;
    EXPECT_EQ(Narrow(MessageTranslate(c.source)), c.english) << c.source;
    uiLanguage = 0;
    EXPECT_EQ(Narrow(MessageTranslate(c.source)), c.source);
  }
}

TEST_F(MessageCatalogueTest, ArrowKeysTakeTheirLaterRow) {
  uiLanguage = 1;
  for (const char* arrow : {"←", "↑", "→", "↓"}) EXPECT_EQ(Narrow(MessageTranslate(arrow)), arrow);
  EXPECT_EQ(Narrow(MessageTranslate("左Shift")), "Left Shift");
}

TEST_F(MessageCatalogueTest, GameIniTemplateFirstLineEndsWithCarriageReturn) {
  uiLanguage = 1;
  std::string text = MessageTranslate(
      "[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ "
      "2:BGMのみ 3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\n"
      "Display_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\n"
      "SelectedText_to_ClipBoard_F2=%d\n");
  EXPECT_EQ(text.substr(0, 11), "[DEFAULT]\r\n");
  EXPECT_NE(text.find("SEandBGM=%d  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\n"), std::string::npos);
}

TEST_F(MessageCatalogueTest, MissesGiveTheErrorString) {
  uiLanguage = 1;
  for (const char* near : {"エラー\n", "エラー ", "ｴﾗｰ", "", "Error"}) {
    EXPECT_EQ(Narrow(MessageTranslate(near)), "<ERROR STRING>") << near;
    EXPECT_EQ(std::u16string(MessageTranslateWide(near)), u"<ERROR STRING>");
  }
  for (int language : {2, -1}) {
    uiLanguage = language;
    EXPECT_EQ(Narrow(MessageTranslate("エラー")), "<ERROR STRING>");
    EXPECT_EQ(std::u16string(MessageTranslateWide("エラー")), u"<ERROR STRING>");
  }
}

TEST_F(MessageCatalogueTest, RingOfThirtyAdvancesOnlyOnHits) {
  uiLanguage = 0;
  const char* first = MessageTranslate("エラー");
  EXPECT_EQ(Narrow(first), "エラー");
  for (int i = 0; i < 29; ++i) MessageTranslate("初期化失敗");
  MessageTranslate("no such text");  // a miss does not move the ring
  EXPECT_EQ(Narrow(first), "エラー");  // still valid through 29 further hits
  const char* thirtyFirst = MessageTranslate("画面モード調整");
  EXPECT_EQ(thirtyFirst, first);  // the 31st hit reuses the first slot
  EXPECT_EQ(Narrow(first), "画面モード調整");
}

TEST_F(MessageCatalogueTest, LanguageSwitchTakesEffectAtTheNextCall) {
  uiLanguage = 0;
  EXPECT_EQ(Narrow(MessageTranslate("読み込みエラー")), "読み込みエラー");
  EXPECT_EQ(std::u16string(MessageTranslateWide("読み込みエラー")), u"読み込みエラー");
  uiLanguage = 1;
  EXPECT_EQ(Narrow(MessageTranslate("読み込みエラー")), "Read Error");
  EXPECT_EQ(std::u16string(MessageTranslateWide("読み込みエラー")), u"Read Error");
  const char16_t* wide = MessageTranslateWide("初期化失敗");
  EXPECT_EQ(wide, MessageTranslateWide("初期化失敗"));  // stored in the map, stable while the language stays
}

TEST_F(MessageCatalogueTest, DestroyThenLookupRebuilds) {
  uiLanguage = 1;
  MessageCatalogueDestroy();
  EXPECT_EQ(Narrow(MessageTranslate("エラー")), "Error");
  EXPECT_EQ(std::u16string(MessageTranslateWide("確認")), u"Confirmation");
}

}  // namespace
