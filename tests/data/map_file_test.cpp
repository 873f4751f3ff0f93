// Map files: round trips, layers, event order, pages, conditions and failures.
#include "data/map_file.h"
#include "data_test_support.h"
#include "datawriter/data_writer.h"
#include "core/globals.h"
#include "support/temp_dir.h"

namespace {

using data_test::DataTest;

// Checks the map loader by writing a small known map with MapFileWrite, reading it back with
// MapFileLoadBytes and comparing the parts. Failures are judged by the false result and by the
// message boxes collected in notices(). Page conditions are tested apart from any file, with
// dataVariableReadHook standing in for the game's variables and recording which ids are asked for.
// The load by file name depends on the global dataPath, which its test swaps and restores.
class MapFileTest : public DataTest {
 protected:
  static MapFileRecord Sample() {
    MapFileRecord m;
    m.name = "町 Town";
    m.tilesetId = 3;
    m.width = 4;
    m.height = 3;
    for (int l = 0; l < 3; ++l) {
      // Cells are indexed by layer, then x, then y, so each layer is four columns of three. The
      // value spells out the position: layer 2, x 3, y 1 holds 2031, and swapped axes would show
      // at once.
      m.layers[static_cast<size_t>(l)].assign(4, std::vector<int32_t>(3));
      for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y) m.layers[static_cast<size_t>(l)][static_cast<size_t>(x)][static_cast<size_t>(y)] = l * 1000 + x * 10 + y;
      }
    }
    // The ids are out of order and 2 occurs twice, which tests both the sorting and the order of
    // equal ids. The names ev0 to ev3 keep track of the stored order.
    const int ids[] = {5, 2, 9, 2};
    for (int i = 0; i < 4; ++i) {
      MapEventDef e;
      e.id = ids[i];
      e.name = "ev" + std::to_string(i);
      e.x = i;
      e.y = 2;
      e.extraBytes = {1, 2};
      // A new event already has one page, so page 0 is filled in place and only the second is
      // appended.
      e.pages[0].graphicFile = "chara.png";
      e.pages[0].direction = 8;
      e.pages[0].conditions.trigger = 3;
      // The low bit marks the condition as in use and the upper four bits hold the operator, here
      // 2.
      e.pages[0].conditions.ops[0] = 0x21;
      e.pages[0].conditions.left[0] = 1100003;
      e.pages[0].conditions.right[0] = 7;
      e.pages[0].route.optionFlags = 0xC8;
      // The second command is left without arguments, since the last of a list is read back as the
      // end mark.
      e.pages[0].commands.resize(2);
      e.pages[0].commands[0].args = {101};
      e.pages[0].pageOptions = {4, 1, 2};
      e.pages.push_back(EventPage());
      e.pages[1].tileGraphic = 123;
      m.events.push_back(e);
    }
    return m;
  }
};

TEST_F(MapFileTest, RoundTripInEveryFormAndEncoding) {
  for (DataHeaderForm form : {DataHeaderForm::Plain, DataHeaderForm::Scrambled}) {
    for (bool utf8 : {false, true}) {
      DataWriteOptions o;
      o.form = form;
      o.utf8 = utf8;
      o.seeds = {0, 17, 0};
      MapFileRecord m;
      ASSERT_TRUE(MapFileLoadBytes(m, MapFileWrite(Sample(), o), "Map001.mps"));
      SCOPED_TRACE(std::to_string(static_cast<int>(form)) + (utf8 ? " UTF-8" : " code page"));
      EXPECT_EQ(m.name, "町 Town");
      EXPECT_EQ(m.tilesetId, 3);
      EXPECT_EQ(m.width, 4);
      EXPECT_EQ(m.height, 3);
      EXPECT_EQ(m.eventCount, 4);
      EXPECT_EQ(m.layers[2][3][1], 2031);
      EXPECT_EQ(m.layers[0][0][2], 2);
      // Stored ids 5, 2, 9, 2 sort to 2, 2, 5, 9; the first 2 is the one stored second.
      ASSERT_EQ(m.events.size(), 4u);
      EXPECT_EQ(m.events[0].id, 2);
      EXPECT_EQ(m.events[0].name, "ev1");
      EXPECT_EQ(m.events[1].name, "ev3");
      EXPECT_EQ(m.events[2].id, 5);
      EXPECT_EQ(m.events[3].id, 9);
      // The result is an index into the sorted events, not an id: 9 is found at 3, the repeated 2
      // at its first place, and an id that does not occur gives -1.
      EXPECT_EQ(m.FindEventIndex(9), 3);
      EXPECT_EQ(m.FindEventIndex(2), 0);
      EXPECT_EQ(m.FindEventIndex(4), -1);
      // Index 2 is the event with id 5, the one stored first.
      const MapEventDef& e = m.events[2];
      EXPECT_EQ(e.pageCount, 2);
      ASSERT_EQ(e.pages.size(), 2u);
      EXPECT_EQ(e.extraBytes, (std::vector<uint8_t>{1, 2}));
      EXPECT_EQ(e.pages[0].graphicFile, "chara.png");
      EXPECT_EQ(e.pages[0].direction, 8);
      EXPECT_EQ(e.pages[0].conditions.trigger, 3);
      EXPECT_EQ(e.pages[0].conditions.left[0], 1100003);
      // The option flags 0xC8 are binary 11001000, so bits 7 and 6 are set.
      EXPECT_TRUE(e.pages[0].route.GetFlagBit6());
      EXPECT_TRUE(e.pages[0].route.GetFlagBit7());
      EXPECT_EQ(e.pages[0].commandCount, 2);
      EXPECT_EQ(e.pages[0].commands[1].GetCode(), -1);
      EXPECT_EQ(e.pages[0].pageOptions, (std::vector<uint8_t>{4, 1, 2}));
      EXPECT_EQ(e.pages[1].tileGraphic, 123);
      EXPECT_TRUE(notices().boxes.empty());
    }
  }
}

TEST_F(MapFileTest, LayerMarkerPagesAndOptions) {
  MapFileRecord source = Sample();
  source.events.resize(1);
  // The explicit 0 makes the writer store no pages, although the source event still has two in its
  // vector.
  source.events[0].pageCount = 0;
  MapFileRecord m;
  // The false argument leaves the layers out of the file. The loader still builds them at the size
  // in the header and fills each cell with 100000.
  ASSERT_TRUE(MapFileLoadBytes(m, MapFileWrite(source, {}, false), "Map.mps"));
  for (const auto& layer : m.layers) {
    ASSERT_EQ(layer.size(), 4u);
    for (const auto& column : layer) EXPECT_EQ(column, std::vector<int32_t>(3, 100000));
  }
  EXPECT_EQ(m.events[0].pageCount, 0);
  EXPECT_EQ(m.events[0].pages.size(), 1u) << "a definition keeps its one default page";

  // A stored option list of one byte leaves entries 1 and 2 at their defaults.
  source = Sample();
  source.events.resize(1);
  source.events[0].pages[0].pageOptions = {9};
  ASSERT_TRUE(MapFileLoadBytes(m, MapFileWrite(source, {}), "Map.mps"));
  EXPECT_EQ(m.events[0].pages[0].pageOptions, (std::vector<uint8_t>{9, 0, 0}));
  // The format letter "e" reads the same way.
  ASSERT_TRUE(MapFileLoadBytes(m, MapFileWrite(source, {}, true, 'e'), "Map.mps"));
  EXPECT_EQ(m.events.size(), 1u);
}

TEST_F(MapFileTest, PageConditions) {
  // Being static, the list can be used by the lambda without a capture, and it stays alive for as
  // long as the hook can be called.
  static std::vector<int> seen;
  // Ids below 1,000,000 answer with themselves, so they act as plain numbers in the cases below.
  // Two self variable ids have fixed values, and other ids give 0.
  dataVariableReadHook = [](int id) {
    seen.push_back(id);
    return id == 1000073 ? 13 : id == 9100072 ? 5 : id < 1000000 ? id : 0;
  };
  PageCondition c;
  EXPECT_TRUE(c.IsMet(7)) << "no condition in use";
  // 0x20 carries an operator but has its low bit clear, so the first condition counts as unused
  // and the three used ones behind it have no effect.
  c.ops = {0x20, 0x21, 0x21, 0x21};
  c.left[1] = 99999999;  // later conditions are not looked at
  EXPECT_TRUE(c.IsMet(7));

  struct Case {
    const char* name;
    int left;
    int right;
    int op;
    bool met;
    int leftId;
    int rightId;
  };
  // An event's own variables are found by adding ten times its id: for event 7, 1,100,003 becomes
  // 1,000,000 + 70 + 3 = 1,000,073, and 9,190,002 becomes 9,100,072. The form 1,000,003 is
  // translated only on the left; on the right it is read as it stands. Operator 6 needs all bits
  // of the right side: 13 & 5 is 5 and holds, but 13 & 6 is 4, not 6, and fails.
  const Case cases[] = {
      {"self 1,100,003 of event 7", 1100003, 13, 2, true, 1000073, 13},
      {"self 1,000,003 on the left too", 1000003, 12, 0, true, 1000073, 12},
      {"9,190,002 of event 7", 9190002, 5, 2, true, 9100072, 5},
      {"right 1,000,003 is not self", 5, 1000003, 2, false, 5, 1000003},
      {"right 1,100,003 is self", 13, 1100003, 2, true, 13, 1000073},
      {"AND with 13 and 5", 13, 5, 6, true, 13, 5},
      {"AND with 13 and 6", 13, 6, 6, false, 13, 6},
      {"operator 7 never holds", 1, 1, 7, false, 1, 1},
  };
  for (const auto& k : cases) {
    seen.clear();
    PageCondition p;
    p.ops[0] = static_cast<uint8_t>((k.op << 4) | 1);
    p.left[0] = k.left;
    p.right[0] = k.right;
    EXPECT_EQ(p.IsMet(7), k.met) << k.name;
    // Both sides are read, left before right, even for operator 7, which never holds.
    ASSERT_GE(seen.size(), 2u) << k.name;
    EXPECT_EQ(seen[0], k.leftId) << k.name;
    EXPECT_EQ(seen[1], k.rightId) << k.name;
  }
}

TEST_F(MapFileTest, Failures) {
  const std::string saved = dataPath;
  pyrel_test::TempDir dir;
  dataPath = dir.path().string() + "/";
  MapFileRecord m;
  EXPECT_FALSE(MapFileLoad(m, ""));
  EXPECT_FALSE(MapFileLoad(m, "Missing.mps"));
  // The path is restored before the first ASSERT, because a failed ASSERT leaves the test at once
  // and would skip it.
  dataPath = saved;
  ASSERT_EQ(notices().boxes.size(), 2u);
  EXPECT_EQ(notices().boxes[0].first, "読み込みエラー");
  EXPECT_EQ(notices().boxes[0].second, "マップファイル名が設定されていないマップに移動しようとしました。");
  EXPECT_EQ(notices().boxes[1].second, "マップファイル " + dir.path().string() + "/Missing.mps がありません");

  const std::vector<uint8_t> good = MapFileWrite(Sample(), {});
  std::vector<std::pair<const char*, std::vector<uint8_t>>> broken;
  broken.emplace_back("format letter", good);
  // Offset 24 holds the format letter in a file written with default options.
  broken.back().second[24] = 'g';
  broken.emplace_back("cut in the events", std::vector<uint8_t>(good.begin(), good.end() - 30));
  broken.emplace_back("cut in the layers", std::vector<uint8_t>(good.begin(), good.begin() + 60));
  broken.emplace_back("shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 12));
  // A header announcing 50000 x 50000 cells: 3 x w x h x 4 bytes would overflow 32 bits.
  broken.emplace_back("huge size with layers", good);
  // Width starts at offset 38 and height at 42, both little-endian. 0x50 and 0xC3 make 0xC350 =
  // 50000, since the upper bytes of the small sample sizes are already 0. The layers would need
  // 30,000,000,000 bytes, far above the 4,294,967,296 that 32 bits can count.
  for (int k : {38, 42}) {
    broken.back().second[static_cast<size_t>(k)] = 0x50;
    broken.back().second[static_cast<size_t>(k + 1)] = 0xC3;
  }
  // Without stored layers there is no missing cell data to give the size away, so the size itself
  // has to be refused before the layers are filled with their default.
  MapFileRecord hugeNoLayers = Sample();
  hugeNoLayers.width = 50000;
  hugeNoLayers.height = 50000;
  broken.emplace_back("huge size without layers", MapFileWrite(hugeNoLayers, {}, false));
  // Here width times height is 0, so a limit on the number of cells alone would let it through,
  // and two billion empty columns would be created.
  MapFileRecord thin = Sample();
  thin.width = 2000000000;
  thin.height = 0;
  broken.emplace_back("a side of billions and no cells", MapFileWrite(thin, {}, false));
  MapFileRecord negative = Sample();
  negative.width = -4;
  broken.emplace_back("negative width", MapFileWrite(negative, {}, false));
  for (const auto& [name, bytes] : broken) {
    // Each broken file must give one box with the same title and text, whichever part of it is
    // damaged.
    notices().boxes.clear();
    EXPECT_FALSE(MapFileLoadBytes(m, bytes, "Map001.mps")) << name;
    ASSERT_EQ(notices().boxes.size(), 1u) << name;
    EXPECT_EQ(notices().boxes[0].first, "マップ移動エラー") << name;
    EXPECT_EQ(notices().boxes[0].second,
              "エラー：マップデータ Map001.mps が破損しているか、\r\nマップファイル形式ではありません。");
  }
}

}  // namespace
