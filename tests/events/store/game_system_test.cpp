// The save part of the Game_System record: version 141 written and read back, and the layout of every
// older version read.
#include <gtest/gtest.h>

#include <cstring>

#include "core/input.h"
#include "platform/system/kit_input.h"
#include "events/store/game_system.h"
#include "data/save_stream.h"
#include "events/event_world.h"
#include "support/save_bytes.h"

using namespace world;

namespace {

// An independent writer of the save part as a save of version v lays it out.
struct Bytes {
  std::vector<uint8_t> b;
  void u8(int v) { b.push_back(static_cast<uint8_t>(v)); }
  // Low byte first. The comma joins two calls into one statement, so the order of the bytes is
  // fixed.
  void i16(int v) { u8(v & 0xFF), u8((v >> 8) & 0xFF); }
  void i32(int v) {
    // The cast to unsigned keeps the shift of a negative number well defined: -12345 is 0xFFFFCFC7
    // and goes out as C7 CF FF FF.
    for (int k = 0; k < 4; ++k) u8(static_cast<int>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
  }
  // The length counts the closing zero: "pre" becomes 04 00, the three letters, then 00.
  void text16(const std::string& t) {
    i16(static_cast<int>(t.size()) + 1);
    for (char c : t) u8(c);
    u8(0);
  }
  // The same form with a four-byte length. The two must not be swapped, since every later field
  // would shift by two bytes.
  void text32(const std::string& t) {
    i32(static_cast<int>(t.size()) + 1);
    for (char c : t) u8(c);
    u8(0);
  }
};

// Fields stand in stream order, each version test adding to what came before. Runs of numbers
// count up from their own base, so a read that slips by one field shows as a wrong value. The
// marker comes back as playTime.
std::vector<uint8_t> Layout(int v, int marker) {
  Bytes w;
  w.u8(1), w.u8(2), w.i32(marker), w.i32(3), w.i32(4), w.i32(5), w.i32(0), w.i32(2);
  for (int k = 0; k < 9; ++k) w.i32(10 + k);
  for (int k = 0; k < 11; ++k) w.i16(20 + k);
  for (int k = 0; k < 5; ++k) w.i16(40 + k);
  w.i32(24);
  for (int k = 0; k < 8; ++k) w.i32(50 + k);
  w.u8(1), w.i16(7), w.i32(17), w.i32(6);
  for (int k = 0; k < 4; ++k) w.i16(60 + k);
  w.i32(99), w.i32(98), w.i32(97);
  w.u8(0);
  // The one field that newer versions lose: 96 carries it, 97 does not and has nothing in its
  // place, so 97 is the shortest layout, four bytes less than 96.
  if (v <= 96) w.i32(-12345);
  w.i32(1);  // scrollLocked
  if (v >= 98) w.i32(2), w.i32(3);
  if (v >= 100) {
    w.i32(4), w.i32(5), w.u8(1);
    w.i32(1), w.text32("party.png");
    w.i32(5);
    for (int k = 0; k < 5; ++k) w.i32(70 + k);
    for (int k = 0; k < 5; ++k) w.i32(80 + k);
  }
  // Six numbers from 200 on; the first is read back as confirmKeyCode.
  if (v >= 101)
    for (int k = 0; k < 6; ++k) w.i32(200 + k);
  if (v >= 102) w.i16(3);
  if (v >= 103) w.text16("pre"), w.text16("suf");
  if (v >= 104) w.i32(600);
  if (v >= 106) w.i32(90), w.i32(91), w.i32(92);
  if (v >= 108) w.text16("bgm.ogg"), w.i32(1), w.i32(2), w.i32(3), w.text16("bgs.ogg"), w.i32(4), w.i32(5), w.i32(6);
  if (v >= 109) w.text16("pano.png"), w.text16("fog.png"), w.u8(0);
  if (v >= 110) w.u8(0);
  if (v >= 119) w.text16("a"), w.text16("b"), w.text16("c");
  if (v >= 121) w.i32(8);
  if (v >= 122) w.i32(0);
  if (v >= 124) w.i32(2);
  if (v >= 126) w.i32(11);
  if (v >= 128) w.i32(1);
  if (v >= 129) w.i32(1), w.i32(7);
  if (v >= 130) w.i32(1);
  if (v >= 131) w.i32(1);
  // The second of these, 102, is expected in diagonalSpeedY, which is 100 for older saves.
  if (v >= 132) w.i32(101), w.i32(102), w.i32(103), w.i32(104);
  if (v >= 134) w.u8(0);
  if (v >= 136) w.u8(0);
  if (v >= 137) {
    w.i32(2);
    w.i32(0), w.i32(1), w.i32(0);
    // The last of the 24 numbers is 300 + 23 = 323, which the test looks for in
    // filterLayerB.blurTotal. It proves the whole block was read in step.
    for (int k = 0; k < 24; ++k) w.i32(300 + k);
  }
  if (v >= 138) {
    // The fourth number, 5, is the language setting that the LanguageSetting test expects.
    w.i32(1), w.i32(30), w.i32(31), w.i32(5);
    w.text32("title %s");
    w.i32(2), w.text32("FontA"), w.text32("FontB");
  }
  if (v >= 141) {
    // Pairs (general, player) of confirm, cancel, sub, down, left, right, up: up off in general, the
    // cancel button off for the player.
    for (int k = 0; k < 14; ++k) w.u8(k == 12 || k == 3 ? 0 : 1);
    for (int k = 0; k < 256; ++k) w.u8(k == 30 ? 0 : 1);
    w.u8(0), w.u8(1);
  }
  return w.b;
}

// Loading and saving work on global state: the stream, the live input, the cursor and the
// language. The fixture puts back what a test may leave changed, so that no test depends on the
// one before.
class SystemSave : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    savedLanguage = uiLanguage;
  }
  void TearDown() override {
    eventErrorSink = nullptr;
    uiLanguage = savedLanguage;
    InputReset();
    DxMouseSetVisible(1);
  }
  int savedLanguage = 0;
};

// Load leaves the enables it read here, so a test can first check that the live input is untouched
// and then apply them with SavedInputEnablesToLive.
SavedInputEnables enables;

// Reads the bytes into sys and checks that the read ends exactly at their end; a field missed by
// the reader fails here even if no test looks at its value.
bool Load(Game_System& sys, std::vector<uint8_t> bytes, int version) {
  // Everything starts enabled, because a save before version 141 holds no enables and must leave
  // them on. Without this, values from an earlier load would stay in the shared record.
  enables = SavedInputEnables{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, 1, 1};
  for (auto& k : enables.keyEnabled) k = 1;
  // The size has to be taken before the bytes are moved into the stream.
  const size_t size = bytes.size();
  saveStream.BeginRead(std::move(bytes), static_cast<int16_t>(version), true);
  const bool ok = sys.LoadStateRecord(&enables);
  EXPECT_EQ(static_cast<size_t>(saveStream.position), size) << "version " << version << " read exactly its bytes";
  return ok;
}

// The list has the versions at and next to each change of the layout, including those that add
// nothing, such as 99 or 105.
TEST_F(SystemSave, EveryOlderLayoutIsReadWhole) {
  for (int v : {90, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 118, 119, 120, 121, 122,
                123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141}) {
    Game_System sys;
    // A load from 109 on hides the cursor, so it is shown again each time; otherwise the check
    // could not tell an older save that leaves it alone.
    DxMouseSetVisible(1);
    EXPECT_TRUE(Load(sys, Layout(v, 4000 + v), v)) << v;
    EXPECT_EQ(DxMouseIsVisible(), v >= 109 ? 0 : 1) << "the loaded cursor setting shows or hides the cursor";
    EXPECT_EQ(sys.playTime, 4000 + v);
    EXPECT_EQ(sys.scrollLocked, 1) << v;
    EXPECT_EQ(sys.confirmKeyCode, v >= 101 ? 200 : 144) << "the key configuration arrives with version 101";
    EXPECT_EQ(sys.followerSpacing, v >= 102 ? 3 : 2);
    EXPECT_EQ(sys.messagePrefix, v >= 103 ? "pre" : "");
    EXPECT_EQ(sys.bgmFile, v >= 108 ? "bgm.ogg" : "");
    EXPECT_EQ(sys.spareTextC, v >= 119 ? "c" : "");
    EXPECT_EQ(sys.diagonalSpeedY, v >= 132 ? 102 : 100);
    EXPECT_EQ(sys.filterLayerB.blurTotal, v >= 137 ? 323 : 0);
    EXPECT_EQ(sys.titleTemplate, v >= 138 ? "title %s" : "");
    EXPECT_EQ(inputState.keyEnabled[30], 1) << "reading a save never changes the live input";
    SavedInputEnablesToLive(enables);
    EXPECT_EQ(inputState.keyEnabled[30], v >= 141 ? 0 : 1) << "input enables only from version 141";
    EXPECT_EQ(inputState.buttonEnabled[kInputUp], v >= 141 ? 0 : 1) << "up is the last pair";
    EXPECT_EQ(inputState.playerButtonEnabled[kInputCancel], v >= 141 ? 0 : 1);
    // Both neighbours of the switched-off entries must still be 1, which catches pairs read in the
    // wrong order.
    EXPECT_EQ(inputState.buttonEnabled[kInputCancel] + inputState.buttonEnabled[kInputDown], 2);
    EXPECT_EQ(inputState.mouseEnabled, v >= 141 ? 0 : 1);
    // The enables just applied have key 30 off for version 141; without a reset the next pass
    // would start from them.
    InputReset();
    EXPECT_EQ(sys.drawRate, 1.0f) << "the draw rate is never read back";
  }
}

TEST_F(SystemSave, ShortSaveSetsOverflow) {
  // The three bytes cut off are the flag of key 255 and the two flags after the keys, so the
  // stream runs out only at the very end of the record.
  auto bytes = Layout(141, 1);
  bytes.erase(bytes.end() - 3, bytes.end());
  Game_System sys;
  saveStream.BeginRead(bytes, 141, true);
  EXPECT_FALSE(sys.LoadStateRecord());
  EXPECT_TRUE(saveStream.overflow);
}

TEST_F(SystemSave, LanguageSetting) {
  uiLanguage = 0;
  auto bytes = Layout(138, 1);
  Game_System sys;
  Load(sys, bytes, 138);
  EXPECT_EQ(sys.languageSetting, 5);
  EXPECT_EQ(uiLanguage, 0) << "the language follows a save only when it is loaded into the game";
}

TEST_F(SystemSave, WritesVersion141AndReadsItBack) {
  Game_System out;
  out.playTime = 3600;
  // With 100 rows the last ten entries are 90 to 99: 89 is just below them and is kept, while 95
  // falls among them.
  out.bgmNumber = 89;
  out.bgsNumber = 95;
  out.messagePrefix = "<";
  out.titleTemplate = "T";
  out.fontNames = {"A", "B", "C", "D", "E"};
  out.savedPartyGraphics = {"p1", "p2"};
  out.followerShadowNumbers = {1, 2, 3, 4, 5};
  out.filterLayerA.hsbFrom[0] = 33;
  out.languageSetting = -1;
  out.keyRepeatDelay = 12;
  systemDatabase.types[1].rows.resize(100);
  systemDatabase.types[2].rows.resize(100);
  // The first pass only counts, the second writes into a buffer of that size plus 8. The spare
  // bytes let a second pass of another length show up in the size check below.
  saveStream.BeginCount();
  out.SaveStateRecord();
  const int size = saveStream.position;
  saveStream.BeginWrite(size + 8);
  out.SaveStateRecord();
  // Only the part up to position was written, so the spare end of the buffer is left out.
  std::vector<uint8_t> bytes(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position);
  EXPECT_EQ(static_cast<int>(bytes.size()), size);
  Game_System in;
  Load(in, bytes, 141);
  EXPECT_EQ(in.playTime, 3600);
  EXPECT_EQ(in.bgmNumber, 89);
  EXPECT_EQ(in.bgsNumber, -3) << "a sound number among the last ten entries is saved as -3";
  EXPECT_EQ(in.messagePrefix, "<");
  EXPECT_EQ(in.titleTemplate, "T");
  EXPECT_EQ(in.fontNames, out.fontNames);
  EXPECT_EQ(in.savedPartyGraphics, out.savedPartyGraphics);
  EXPECT_EQ(in.followerShadowNumbers, out.followerShadowNumbers);
  EXPECT_EQ(in.filterLayerA.hsbFrom[0], 33);
  EXPECT_EQ(in.keyRepeatDelay, 12);
  saveStream.Release();
}

TEST_F(SystemSave, InputEnablesRoundTripThroughTheGlobalInputState) {
  inputState.buttonEnabled[kInputLeft] = 0;
  inputState.playerButtonEnabled[kInputConfirm] = 0;
  inputState.keyEnabled[0x2C] = 0;
  inputState.padEnabled = 0;
  Game_System out;
  // The record is given no enables here: SaveStateRecord takes them from the live input, so they
  // must be set before this call.
  std::vector<uint8_t> bytes = pyrel_test::SavedBytes([&] { out.SaveStateRecord(); });
  // Everything is switched on again, so the zeros expected below can only come from the saved
  // bytes.
  InputReset();
  Game_System in;
  Load(in, bytes, 141);
  EXPECT_EQ(inputState.buttonEnabled[kInputLeft], 1) << "only a load into the game changes the live input";
  SavedInputEnablesToLive(enables);
  EXPECT_EQ(inputState.buttonEnabled[kInputLeft], 0);
  EXPECT_EQ(inputState.buttonEnabled[kInputRight], 1);
  EXPECT_EQ(inputState.playerButtonEnabled[kInputConfirm], 0);
  EXPECT_EQ(inputState.buttonEnabled[kInputConfirm], 1);
  EXPECT_EQ(inputState.keyEnabled[0x2C], 0);
  EXPECT_EQ(inputState.padEnabled, 0);
  EXPECT_EQ(inputState.mouseEnabled, 1);
  saveStream.Release();
}

}  // namespace
