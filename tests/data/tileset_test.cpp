// TileSetData.dat: the four format levels, widening, chip numbers and failures.
#include "data/tileset.h"
#include "data_test_support.h"
#include "datawriter/data_writer.h"

namespace {

using data_test::DataTest;

class TilesetTest : public DataTest {
 protected:
  static TilesetRecord Stored(int names, int entries, int32_t firstFlag) {
    TilesetRecord t;
    t.name = "草原";
    t.imageNames.assign(static_cast<size_t>(names), "");
    for (int i = 0; i < names; ++i) t.imageNames[static_cast<size_t>(i)] = "img" + std::to_string(i);
    t.tags.assign(static_cast<size_t>(entries), 0);
    t.flags.assign(static_cast<size_t>(entries), 0);
    for (int i = 0; i < entries; ++i) {
      t.tags[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
      t.flags[static_cast<size_t>(i)] = i == 0 ? firstFlag : 1;
    }
    return t;
  }
};

TEST_F(TilesetTest, LevelsAreWidenedToTheCurrentLayout) {
  struct Case {
    int level;
    int names;
    int entries;  // stored tags and flags
    int32_t firstFlag;
    int32_t expectedFirstFlag;
    size_t expectedSize;
  };
  const Case cases[] = {
      {1, 8, 8, 0x10, 0x210, 32},          // 8 stored, 24 zeros
      {2, 8, 40, 0x100, 0x300, 64},        // 8 autotiles + 32 chips, two insertions
      {3, 16, 16, 0x10, 0x10, 32},         // names 16..31 empty, 16 zeros at index 16
      {4, 32, 40, 0x110, 0x110, 40},       // taken as stored
      {1, 8, 3, 0x10, 0x210, 32},          // shorter than 8: padded before the insertion
  };
  for (const auto& c : cases) {
    for (int form = 0; form < 6; ++form) {
      DataWriteOptions o;
      o.utf8 = form % 2 == 1;
      o.form = form < 2 ? DataHeaderForm::Plain : form < 4 ? DataHeaderForm::Scrambled : DataHeaderForm::Ptk;
      o.seeds = {static_cast<uint8_t>(c.level), 0, 0};
      std::vector<TilesetRecord> list;
      ASSERT_TRUE(TilesetLoadBytes(list, TilesetFileWrite({Stored(c.names, c.entries, c.firstFlag)}, c.level, o), "ts"))
          << c.level;
      EXPECT_EQ(tilesetFormatLevel, c.level);
      ASSERT_EQ(list.size(), 1u);
      const TilesetRecord& t = list[0];
      SCOPED_TRACE("level " + std::to_string(c.level) + " entries " + std::to_string(c.entries));
      EXPECT_EQ(t.name, "草原");
      EXPECT_EQ(t.imageNames.size(), 32u);
      EXPECT_EQ(t.imageNames[7], "img7");
      EXPECT_EQ(t.imageNames[15], c.names >= 16 ? "img15" : "");
      EXPECT_EQ(t.imageNames[31], c.names >= 32 ? "img31" : "");
      EXPECT_EQ(t.tags.size(), c.expectedSize);
      EXPECT_EQ(t.flags.size(), c.expectedSize);
      EXPECT_EQ(t.flags[0], c.expectedFirstFlag);
      if (c.level <= 3) {
        EXPECT_EQ(t.tags[16], 0);
        EXPECT_EQ(t.flags[31], 0);
      }
      if (c.level == 2) {
        // Stored chip 0 (entry 8) moves to index 32 and its 0x100 priority gains 0x200 as well.
        EXPECT_EQ(t.tags[32], 9);
        EXPECT_EQ(t.flags[32], 1);
      }
      if (c.level == 4) {
        EXPECT_EQ(t.flags[39], 1) << "no 0x200 at level 4";
      }
    }
  }
}

TEST_F(TilesetTest, ChipNumbers) {
  const std::pair<int, int> cases[] = {{0, 0}, {5, 5}, {7, 7}, {8, 32}, {100, 124}, {-11, 8}, {-34, 31}};
  for (const auto& [n, index] : cases) EXPECT_EQ(ChipNumberConvert(n), index) << n;
  EXPECT_TRUE(notices().reports.empty());
  for (int bad : {-5, -1, -10, -35}) {
    notices().reports.clear();
    EXPECT_EQ(ChipNumberConvert(bad), 0);
    ASSERT_EQ(notices().reports.size(), 1u);
    EXPECT_EQ(notices().reports[0][0], "チップ番号変換に失敗しました、開発者に連絡してください");
    EXPECT_EQ(notices().reports[0][1], "変換しようとしたチップ番号 [" + std::to_string(bad) + "]");
    EXPECT_EQ(notices().reports[0][2], "LOC");
  }
}

TEST_F(TilesetTest, Failures) {
  std::vector<TilesetRecord> list(2);
  list[1].name = "kept";
  std::vector<uint8_t> file = TilesetFileWrite({Stored(32, 40, 0)}, 4, {});

  // A version byte outside the table: false, no message, the list unchanged.
  std::vector<uint8_t> wrongVersion = file;
  wrongVersion[10] = 0xD3;
  EXPECT_FALSE(TilesetLoadBytes(list, wrongVersion, "ts"));
  EXPECT_TRUE(notices().boxes.empty());
  EXPECT_EQ(list[1].name, "kept");

  // Wrong terminator, cuts and impossible counts fail with the load-failed box.
  std::vector<std::vector<uint8_t>> broken;
  broken.push_back(file);
  broken.back().back() = 0xD0;
  broken.emplace_back(file.begin(), file.end() - 1);
  broken.emplace_back(file.begin(), file.begin() + 60);
  broken.push_back(file);
  broken.back()[11] = 0xFF;  // record count of millions
  broken.back()[14] = 0x7F;
  for (const auto& bytes : broken) {
    notices().boxes.clear();
    EXPECT_FALSE(TilesetLoadBytes(list, bytes, "ts"));
    ASSERT_EQ(notices().boxes.size(), 1u);
    EXPECT_EQ(notices().boxes[0].first, "ファイル読み込みエラー");
    EXPECT_EQ(notices().boxes[0].second, "タイルセットデータの読み込みに失敗しました");
    EXPECT_EQ(list[1].name, "kept");
  }

  // A wrong check byte warns and the record still loads.
  notices().boxes.clear();
  TilesetRecord t = Stored(8, 8, 0);
  std::vector<uint8_t> checked = TilesetFileWrite({t}, 1, {});
  // Header 10, version 1, count 4, the name, eight names (8 x 9): the check byte follows.
  const size_t checkAt = 10 + 1 + 4 + (4 + t.name.size() + 1) + 8 * 9;
  ASSERT_EQ(checked[checkAt], 0xFF);
  checked[checkAt] = 0x00;
  EXPECT_TRUE(TilesetLoadBytes(list, checked, "ts"));
  ASSERT_EQ(notices().boxes.size(), 1u);
  EXPECT_EQ(notices().boxes[0].first, "");
  EXPECT_EQ(notices().boxes[0].second, "タイルセットのロードに失敗しました、ファイル破損の可能性があります");
}

}  // namespace
