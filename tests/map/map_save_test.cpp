/*
 * Checks that a map's saved part reads back as it was written, that parts in older layouts still
 * load, and that cut or altered bytes are refused. The tests share the global saveStream and
 * gameMap: Write collects the bytes of WriteSave, and Read starts the stream on a byte vector with
 * a version and then calls ReadSave. Older parts are written value by value into the same stream,
 * copied out up to its position and released before reading starts.
 */
#include <gtest/gtest.h>

#include "data/save_stream.h"
#include "map_world.h"
#include "support/save_bytes.h"

using namespace mapworld;

namespace {

class MapSave : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    // The tests below count on the width of 6, the height of 4 and the two events.
    Load(Blank(6, 4), ChipFlags({0, 0x0F}), {}, {MakeEvent(0, 1, 1, "a.png"), MakeEvent(1, 2, 2, "b.png")});
  }
  static std::vector<uint8_t> Write(const Game_Map& map) { return pyrel_test::SavedBytes([&] { map.WriteSave(); }); }
  // The stream is not released here, so that a test can look at its position and overflow flag
  // after the read.
  static bool Read(Game_Map& into, std::vector<uint8_t> bytes, int version = kSaveVersion) {
    saveStream.BeginRead(std::move(bytes), static_cast<int16_t>(version), true);
    const bool ok = into.ReadSave(false);
    return ok;
  }
};

TEST_F(MapSave, RoundTrip) {
  SetTile(1, 3, 2, Chip(1));
  gameMap.scrollX = 123;
  gameMap.events[1].x = 9;
  gameMap.events[1].direction = 8;
  gameMap.events[1].SetLayeredGraphic("hat.png", 2);
  gameMap.events[1].pixelShiftX = 3;
  gameMap.StartZoom(10, 20, 150, 30);
  gameMap.extraValues = {7, -8};
  const std::vector<uint8_t> bytes = Write(gameMap);
  Game_Map copy;
  copy.events.resize(2);
  ASSERT_TRUE(Read(copy, bytes));
  EXPECT_EQ(saveStream.position, static_cast<int>(bytes.size()));
  EXPECT_EQ(copy.mapId, 1);
  EXPECT_EQ(copy.scrollX, 123);
  EXPECT_EQ(copy.mapFile.layers[1][3][2], Chip(1));
  EXPECT_EQ(copy.tileFlags, gameMap.tileFlags);
  EXPECT_EQ(copy.events[1].x, 9);
  EXPECT_EQ(copy.events[1].direction, 8);
  EXPECT_EQ(copy.events[1].graphicName, "b.png");
  EXPECT_EQ(copy.events[1].layeredGraphics, gameMap.events[1].layeredGraphics);
  // 9 tiles of 64 units plus a shift of 3 pixels at 4 units each make 588. The test sets x and
  // pixelShiftX but never realX, so the value has to be worked out from them.
  EXPECT_EQ(copy.events[1].realX, 9 * 64 + 12);
  EXPECT_EQ(copy.zoomTargetPercent, 150);
  EXPECT_EQ(copy.extraValues, gameMap.extraValues);
  // Writing the copy again also covers saved values that have no check of their own above.
  EXPECT_EQ(Write(copy), bytes) << "the copy writes the same bytes";
  EXPECT_FALSE(runtimeState.tileReloadRequest) << "a detached read touches nothing else";
}

TEST_F(MapSave, OlderVersions) {
  // Build a version-104 part by hand: no size, no tiles, 7 autotile names, no zoom block.
  saveStream.BeginCount();
  saveStream.BeginWrite(4096);
  SaveStream& s = saveStream;
  s.WriteInt32(1);
  s.WriteInt32(0);
  s.WriteInt32(0);
  s.WriteString("base.png");
  for (int k = 0; k < 7; ++k) s.WriteString("");
  // A count of 2 and then the two flags. They must be read to reach the event count behind them,
  // even though the tileset's flags are expected in the end.
  s.WriteInt32(2);
  s.WriteInt32(0x0F);
  s.WriteInt32(0x10);
  s.WriteInt32(0);  // no events
  s.WriteInt32(0);  // no extra values
  std::vector<uint8_t> old(s.buffer.begin(), s.buffer.begin() + s.position);
  s.Release();
  // Starts as a copy of gameMap, because this layout carries neither size nor tiles and the layers
  // must already be there.
  Game_Map v104 = gameMap;
  ASSERT_TRUE(Read(v104, old, 104));
  EXPECT_EQ(v104.mapFile.layers, gameMap.mapFile.layers) << "version 104 keeps the file's tiles";
  EXPECT_EQ(v104.tileFlags, gameMap.tilesetList[0].flags) << "before 115 the tileset's flags come back";
  EXPECT_EQ(v104.zoomPercent, 100);
}

TEST_F(MapSave, FlagsOfVersion137AndAnimationOfVersion111) {
  gameMap.tileFlags.assign(40, 5);
  // Version 137 writes 15 autotile names: rebuild the part with that layout.
  saveStream.BeginCount();
  saveStream.BeginWrite(1 << 16);
  SaveStream& s = saveStream;
  s.WriteInt32(1);
  s.WriteInt32(0);
  s.WriteInt32(0);
  s.WriteInt32(6);
  s.WriteInt32(4);
  s.WriteInt32(-1);  // no tiles
  s.WriteString("");
  for (int k = 0; k < 15; ++k) s.WriteString("");
  s.WriteInt32(40);
  for (int k = 0; k < 40; ++k) s.WriteInt32(5);
  s.WriteInt32(0);
  for (int k = 0; k < 11; ++k) s.WriteInt32(k == 4 || k == 5 || k == 10 ? 100 : 0);
  s.WriteInt32(0);
  std::vector<uint8_t> bytes(s.buffer.begin(), s.buffer.begin() + s.position);
  s.Release();
  Game_Map m;
  ASSERT_TRUE(Read(m, bytes, 137));
  ASSERT_EQ(m.tileFlags.size(), 56u);
  // The 40 saved flags grow to 56 by 16 zeros put in at index 16: old flag 15 stays at 15, old
  // flag 16 moves to 32 and old flag 39 to 55.
  for (int k = 0; k < 56; ++k) EXPECT_EQ(m.tileFlags[static_cast<size_t>(k)], k >= 16 && k < 32 ? 0 : 5) << k;
  EXPECT_TRUE(m.tilesMissing);
  EXPECT_EQ(m.GetTileFlagIndex(0, 0, 0), -1) << "no tiles until the reload";

  // A character block of version 111 lacks the animation bytes: the defaults stay.
  Game_Character c;
  // The opposite of what source gets below, so animation values taken from the block would show up
  // as a change.
  c.walkAnimation = 1;
  c.stepAnimation = 0;
  saveStream.BeginCount();
  saveStream.BeginWrite(4096);
  Game_Character source;
  source.walkAnimation = 0;
  source.stepAnimation = 1;
  source.WriteSave();
  std::vector<uint8_t> block(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position);
  saveStream.Release();
  saveStream.BeginRead(block, 111, true);
  ASSERT_TRUE(c.ReadSave(false));
  EXPECT_EQ(c.walkAnimation, 1);
  EXPECT_EQ(c.stepAnimation, 0);
}

TEST_F(MapSave, MoreSavedEventsThanTheMapHasGrowsTheList) {
  // Taken while the map still has two events; the reload below leaves it with one.
  const std::vector<uint8_t> bytes = Write(gameMap);
  Load(Blank(6, 4), ChipFlags({0, 0x0F}), {}, {MakeEvent(0, 1, 1, "a.png")});
  saveStream.BeginRead(bytes, kSaveVersion, true);
  ASSERT_TRUE(gameMap.ReadSave(false));
  ASSERT_EQ(gameMap.events.size(), 2u);
  EXPECT_EQ(gameMap.events[1].graphicName, "b.png");
  EXPECT_EQ(gameMap.savedEventCount, 2);
  EXPECT_TRUE(reports.empty()) << "a detached read reports nothing";
}

TEST_F(MapSave, CutAndHostilePartsFail) {
  const std::vector<uint8_t> bytes = Write(gameMap);
  // No bytes at all, a cut inside the first int32, one byte past the five int32 that end with the
  // height, the middle, and one byte short of the end.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{21}, bytes.size() / 2, bytes.size() - 1}) {
    Game_Map m;
    EXPECT_FALSE(Read(m, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)))) << cut;
    EXPECT_TRUE(saveStream.overflow) << cut;
  }
  // Three int32 come before the width, which puts it at offset 12 and the height at 16. A width of
  // 9999 is within the 10,000 limit, so it has to be refused for want of bytes.
  struct Hostile {
    const char* what;
    size_t offset;  // an int32 to overwrite
    int32_t value;
  } hostile[] = {
      {"width beyond 10,000", 12, 100000},
      {"negative height", 16, -3},
      {"a side that does not fit the bytes", 12, 9999},
  };
  for (const auto& h : hostile) {
    std::vector<uint8_t> b = bytes;
    // Low byte first: 100000 is 0x000186A0 and becomes A0 86 01 00. The cast to unsigned makes -3
    // shift as 0xFFFFFFFD.
    for (int k = 0; k < 4; ++k) b[h.offset + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(h.value) >> (8 * k));
    Game_Map m;
    EXPECT_FALSE(Read(m, b)) << h.what;
    EXPECT_TRUE(saveStream.overflow) << h.what;
    // A refused size must not leave a huge layer behind: layer 0 is empty or has no more than the
    // 6 columns of the real map.
    EXPECT_TRUE(m.mapFile.layers[0].empty() || m.mapFile.layers[0].size() <= 6) << h.what;
  }
}

}  // namespace
