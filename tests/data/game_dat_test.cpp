// Game.dat: round trips, the character-set and language matrix, the clamps and the failures.
#include "data/game_basic_info.h"
#include "data_test_support.h"
#include "datawriter/data_writer.h"
#include "core/globals.h"

namespace {

using data_test::DataTest;

// Builds settings in memory, turns them into file bytes with GameDatWrite, loads those into a
// fresh Game_BasicInfo and checks the values after the loader's corrections. A load also changes
// globals such as charSetIndex, uiLanguage and dataVersion, so the fixture puts them back after
// each test. Messages that a load would show are collected in notices(), split into boxes and
// reports, and a test that expects a certain number clears the list between loads.
class GameDatTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    saved = {charSetIndex, uiLanguage, programVersion};
    // The required version in word 18 is compared with this value: 250 in Source() passes without
    // a message, while 512 in the failure test brings up the warning.
    programVersion = 300;
  }
  // The three saved globals get their earlier values back, but dataVersion, which loads overwrite,
  // is set to a fixed 10000. The base class is torn down last, mirroring SetUp.
  void TearDown() override {
    charSetIndex = saved[0];
    uiLanguage = saved[1];
    programVersion = saved[2];
    dataVersion = 10000;
    DataTest::TearDown();
  }
  // Byte 21 is 1 so that the stored 800 x 600 survives the load; with 0 the 16-pixel tile in byte
  // 0 would turn it into 320 x 240. Text 1 is filled on purpose, since only a stored text can show
  // that the reader drops it. Text 0 goes beyond ASCII, so its bytes differ between the two
  // encodings.
  static Game_BasicInfo Source() {
    Game_BasicInfo info;
    info.settingBytes[0] = 16;
    info.settingBytes[21] = 1;
    info.texts[0] = "デモ～ゲーム";
    info.texts[1] = "skipped one";
    info.texts[3] = "Font A";
    info.texts[12] = "<TITLE> caption";
    info.settingWords[15] = 231;
    info.settingWords[16] = 800;
    info.settingWords[17] = 600;
    info.settingWords[18] = 250;
    return info;
  }
  std::array<int, 3> saved{};
};

// Three header forms times two encodings give six files, and each has to come back with the same
// values and without a message box.
TEST_F(GameDatTest, RoundTripInEveryFormAndEncoding) {
  const DataHeaderForm forms[] = {DataHeaderForm::Plain, DataHeaderForm::Ptk, DataHeaderForm::Scrambled};
  for (DataHeaderForm form : forms) {
    for (bool utf8 : {false, true}) {
      DataWriteOptions o;
      o.form = form;
      o.utf8 = utf8;
      o.seeds = {21, 0, 99};
      Game_BasicInfo info;
      ASSERT_TRUE(info.LoadBytes(GameDatWrite(Source(), o), "Game.dat", true)) << static_cast<int>(form) << utf8;
      EXPECT_EQ(info.IsUtf8(), utf8 ? 1 : 0);
      EXPECT_EQ(info.GetSettingByte(0), 16);
      EXPECT_EQ(info.GetText(0), "デモ～ゲーム");
      EXPECT_EQ(info.GetText(1), "") << "texts 1 and 2 are skipped";
      EXPECT_EQ(info.GetText(3), "Font A");
      EXPECT_EQ(info.GetText(12), "<TITLE> caption");
      EXPECT_EQ(info.GetSettingWord(16), 800);
      EXPECT_EQ(info.GetSettingWord(17), 600);
      EXPECT_EQ(info.GetDataVersion(), 231);
      EXPECT_TRUE(notices().boxes.empty());
    }
  }
}

TEST_F(GameDatTest, CharacterSetAndLanguageMatrix) {
  struct Case {
    int charSet;
    int language;
    int expectedIndex;
    int expectedLanguage;
  };
  // Character sets 1 to 9 are kept, and the values tried outside that range become 1. The language
  // follows the stored set, not the corrected one: set 1 keeps language 0, but set 10, which also
  // ends as index 1, forces language 1. Sets 2, 5 and 9 force it too.
  const Case cases[] = {
      {0, 0, 1, 0},   {-3, 1, 1, 1},  {1, 0, 1, 0},  {1, 1, 1, 1},  {2, 0, 2, 1},
      {5, 0, 5, 1},   {9, 0, 9, 1},   {10, 0, 1, 1},  {127, 0, 1, 1},
  };
  for (const auto& c : cases) {
    Game_BasicInfo source;
    // The setting is a single byte, so -3 is stored as 253.
    source.settingBytes[17] = static_cast<uint8_t>(c.charSet);
    source.settingBytes[20] = static_cast<uint8_t>(c.language);
    Game_BasicInfo info;
    ASSERT_TRUE(info.LoadBytes(GameDatWrite(source, {}), "Game.dat", false));
    EXPECT_EQ(charSetIndex, c.expectedIndex) << c.charSet;
    EXPECT_EQ(uiLanguage, c.expectedLanguage) << c.charSet << "/" << c.language;
  }
}

TEST_F(GameDatTest, ClampsOfSizeSpeedAndVersion) {
  struct Case {
    const char* name;
    int tile;
    int sizeMode;
    int width;
    int height;
    int speed;
    int expectedWidth;
    int expectedHeight;
  };
  // With size mode 1 the stored size is limited: 80 x 90 rises to 100 x 100 and 2000 x 2000 drops
  // to 1920 x 1440. With mode 0 the stored size is ignored and the window becomes 20 x 15 tiles:
  // 48 gives 960 x 720 and 16 gives 320 x 240.
  const Case cases[] = {
      {"width 80 becomes 100", 32, 1, 80, 90, 3, 100, 100},
      {"width 2000 becomes 1920", 32, 1, 2000, 2000, 3, 1920, 1440},
      {"derived from a 48-pixel tile", 48, 0, 111, 222, 3, 960, 720},
      {"derived from a 16-pixel tile", 16, 0, 640, 480, 3, 320, 240},
      {"an odd tile size derives from 32", 100, 0, 640, 480, 3, 640, 480},
      {"speed 0 and below become 1", 32, 1, 640, 480, 0, 640, 480},
  };
  for (const auto& c : cases) {
    Game_BasicInfo source;
    source.settingBytes[0] = static_cast<uint8_t>(c.tile);
    source.settingBytes[21] = static_cast<uint8_t>(c.sizeMode);
    source.settingWords[16] = static_cast<int16_t>(c.width);
    source.settingWords[17] = static_cast<int16_t>(c.height);
    // Odd and even words get different values. Speed 3 gives 2 and 3, which are valid, while speed
    // 0 gives -1 and 0, which both have to come out as 1.
    for (int i = 1; i <= 14; ++i) source.settingWords[static_cast<size_t>(i)] = static_cast<int16_t>(c.speed - i % 2);
    Game_BasicInfo info;
    ASSERT_TRUE(info.LoadBytes(GameDatWrite(source, {}), "Game.dat", false)) << c.name;
    EXPECT_EQ(info.GetSettingWord(16), c.expectedWidth) << c.name;
    EXPECT_EQ(info.GetSettingWord(17), c.expectedHeight) << c.name;
    for (int i = 1; i <= 14; ++i) EXPECT_GE(info.GetSettingWord(i), 1) << c.name;
  }
  // A code-page file of version 10000 or more gets 229; a UTF-8 file keeps its value.
  Game_BasicInfo source;
  source.settingWords[15] = 12000;
  DataWriteOptions codePage;
  codePage.utf8 = false;
  Game_BasicInfo a;
  ASSERT_TRUE(a.LoadBytes(GameDatWrite(source, codePage), "Game.dat", false));
  EXPECT_EQ(a.GetDataVersion(), 229);
  // The load hands the corrected version to the global as well, so both places must agree.
  EXPECT_EQ(dataVersion, 229);
  Game_BasicInfo b;
  ASSERT_TRUE(b.LoadBytes(GameDatWrite(source, {}), "Game.dat", false));
  EXPECT_EQ(b.GetDataVersion(), 12000);
  EXPECT_EQ(dataVersion, 12000);
}

TEST_F(GameDatTest, ShortFileChangesOnlyWhatItStores) {
  Game_BasicInfo source;
  // Assigning these lists shortens the source's arrays, and the file then holds three bytes, one
  // text and two words.
  source.settingBytes = {16, 4, 4};
  source.texts = {"Only title"};
  source.settingWords = {0, 9};
  Game_BasicInfo info;
  info.settingBytes[5] = 77;  // an earlier read's value stays
  ASSERT_TRUE(info.LoadBytes(GameDatWrite(source, {}), "Game.dat", false));
  EXPECT_EQ(info.GetSettingByte(0), 16);
  EXPECT_EQ(info.GetSettingByte(2), 4);
  // Bytes 3 and 4 and word 3 are not in the file, so they show the defaults of a new object. The
  // byte array also keeps its full 35 entries and does not shrink to the three that were stored.
  EXPECT_EQ(info.GetSettingByte(3), 1);
  EXPECT_EQ(info.GetSettingByte(5), 77);
  EXPECT_EQ(info.GetSettingByte(4), 60);
  EXPECT_EQ(info.GetText(0), "Only title");
  EXPECT_EQ(info.GetSettingWord(1), 9);
  EXPECT_EQ(info.GetSettingWord(3), 2);
  EXPECT_EQ(info.settingBytes.size(), 35u);
}

TEST_F(GameDatTest, FrameStepAndTileSize) {
  // The step is 60 divided by the rate: 30 gives 2 and 20 gives 3. A rate of 0 cannot be divided
  // by, and 120 or 255 would give 0 in whole numbers, so these end at 1.
  const std::pair<int, int> rates[] = {{60, 1}, {30, 2}, {20, 3}, {0, 1}, {120, 1}, {255, 1}};
  // Both functions read the global settings, so a copy is kept and put back at the end.
  const Game_BasicInfo saved = gameBasicInfo;
  for (const auto& [rate, step] : rates) {
    gameBasicInfo.settingBytes[4] = static_cast<uint8_t>(rate);
    EXPECT_EQ(BasicInfoFrameStep(), step) << rate;
  }
  gameBasicInfo.settingBytes[0] = 40;
  EXPECT_EQ(BasicInfoTileSize(), 40);
  // 40 is an accepted tile size; 33 is not and falls back to 32.
  gameBasicInfo.settingBytes[0] = 33;
  EXPECT_EQ(BasicInfoTileSize(), 32);
  gameBasicInfo = saved;
}

TEST_F(GameDatTest, Failures) {
  // A newer required runtime warns and still loads.
  Game_BasicInfo source;
  source.settingWords[18] = 512;
  Game_BasicInfo info;
  EXPECT_TRUE(info.LoadBytes(GameDatWrite(source, {}), "Game.dat", true));
  ASSERT_EQ(notices().boxes.size(), 1u);
  EXPECT_EQ(notices().boxes[0].first, "エラー");
  // Versions are stored as hundredths: 512 is shown as 5.12, and the pinned 300 as 3.00.
  EXPECT_NE(notices().boxes[0].second.find("ゲームデータのバージョン:5.12\r\nPyrel.exeのバージョン:3.00"), std::string::npos);

  // A wrong version byte is reported; the settings read so far stay.
  notices().boxes.clear();
  // 100 is below the program version, so the version warning stays out of this case.
  source.settingWords[18] = 100;
  source.settingBytes[1] = 4;
  Game_BasicInfo wrong;
  // The version byte is the last one in the file. By the time 0xC1 is found wrong, the settings
  // are already in the object, which is why byte 1 still reads 4 after a failed load.
  EXPECT_FALSE(wrong.LoadBytes(GameDatWrite(source, {}, 0xC1), "Game.dat", true));
  ASSERT_EQ(notices().reports.size(), 1u);
  EXPECT_EQ(notices().reports[0][0], "基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません");
  EXPECT_EQ(wrong.GetSettingByte(1), 4);

  // Malformed bodies and a missing file show the "not found" box.
  std::vector<uint8_t> file = GameDatWrite(source, {});
  const std::vector<std::vector<uint8_t>> broken = {
      std::vector<uint8_t>(file.begin(), file.begin() + 30),   // cut inside the texts
      std::vector<uint8_t>(file.begin(), file.end() - 1),      // version byte missing
      std::vector<uint8_t>(file.begin(), file.begin() + 5),    // shorter than the header
  };
  for (const auto& bytes : broken) {
    // Clearing inside the loop lets each broken file be held to exactly one box.
    notices().boxes.clear();
    Game_BasicInfo b;
    EXPECT_FALSE(b.LoadBytes(bytes, "Data/BasicData/Game.dat", true));
    ASSERT_EQ(notices().boxes.size(), 1u);
    EXPECT_EQ(notices().boxes[0].first, "読み込みエラー");
    EXPECT_NE(notices().boxes[0].second.find("基本情報データ Data/BasicData/Game.dat が見つかりません。"), std::string::npos);
  }
  notices().boxes.clear();
  Game_BasicInfo missing;
  EXPECT_FALSE(missing.Load("/nonexistent/Game.dat", true));
  EXPECT_EQ(notices().boxes.size(), 1u);
  // The count is still 1 from the call before, so a silent failure must leave it unchanged.
  EXPECT_FALSE(missing.Load("/nonexistent/Game.dat", false));
  EXPECT_EQ(notices().boxes.size(), 1u) << "without report nothing is shown";
}

}  // namespace
