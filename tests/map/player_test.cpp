// The player's frame: steps by the direction input with the player's own enables, the confirm button's
// start checks, touch events that start even when the step is blocked, the followers in its footsteps.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>

#include "core/input.h"
#include "data/data_notice.h"
#include "data/save_stream.h"
#include "events/commands/move_routes.h"
#include "map/map_scene.h"
#include "map_world.h"
#include "support/reference_follower_shifts.h"
#include "support/save_bytes.h"

using namespace mapworld;

namespace {

// Drives the global gamePlayer through its input state. Input and settings outlive a test, so they
// are cleared before and after it. Tests with several cases call SetUp() again for each one, so
// that a disabled button or an old position doesn't carry over.
class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    InputReset();
    inputState.dir8 = inputState.dir4 = 0;
    inputState.buttonsPressed[kInputConfirm] = 0;
    // Setting 8 makes the player read dir8; the direction test covers 4, which reads dir4, and 2,
    // under which no step is taken.
    gameBasicInfo.settingBytes[2] = 8;
  }
  void TearDown() override {
    InputReset();
    inputState.dir8 = inputState.dir4 = 0;
    inputState.buttonsPressed[kInputConfirm] = 0;
  }
  // One frame of the player in the newer order: the rest half, then the movement half.
  static void Frame() {
    // A single movement half is enough to start a step or an event, so many tests call that alone.
    // Tests that follow a walk over several frames need both halves.
    gamePlayer.Update(false, true);
    gamePlayer.Update(true, false);
  }
};

TEST_F(Player, DirectionInputWithThePlayersEnables) {
  struct Case {
    const char* name;
    int setting;
    int dir8, dir4;
    std::vector<int> disabled;
    int dx, dy;
  };
  // Directions are laid out as on a number pad: 2 down, 4 left, 6 right, 8 up and 7 up-left. A
  // diagonal with one half disabled falls back to the other half, so 7 without left gives (0, -1).
  // The "four ways" case sets dir8 to 9 to show that it is ignored.
  const Case cases[] = {
      {"eight ways: up-left", 8, 7, 0, {}, -1, -1},
      {"up-left with left disabled steps up", 8, 7, 0, {kInputLeft}, 0, -1},
      {"up-left with up disabled steps left", 8, 7, 0, {kInputUp}, -1, 0},
      {"up-left with up and left disabled does nothing", 8, 7, 0, {kInputUp, kInputLeft}, 0, 0},
      {"four ways take dir4", 4, 9, 6, {}, 1, 0},
      {"a disabled straight direction", 4, 0, 6, {kInputRight}, 0, 0},
      {"another setting never steps", 2, 6, 6, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Load(Blank(20, 15));
    gameBasicInfo.settingBytes[2] = static_cast<uint8_t>(c.setting);
    // With true the coordinates are half tiles; with false they are whole tiles, so PlaceAt(5, 5,
    // false) puts the player on cell (10, 10).
    gamePlayer.PlaceAt(10, 10, true);
    for (int b : c.disabled) inputState.playerButtonEnabled[b] = 0;
    inputState.dir8 = c.dir8;
    inputState.dir4 = c.dir4;
    // The logical cell x, y changes within this one update, so a single call shows the whole step.
    gamePlayer.Update(true, false);
    EXPECT_EQ(gamePlayer.x - 10, c.dx) << c.name;
    EXPECT_EQ(gamePlayer.y - 10, c.dy) << c.name;
  }
}

TEST_F(Player, ConfirmStartsTheEventHereOrInFront) {
  struct Case {
    const char* name;
    int eventX, eventY;  // tiles; the player stands on (5, 5) facing down
    const char* graphic;
    bool starts;
  };
  const Case cases[] = {
      {"a graphic-less event in front on a passable cell is stepped on, not started", 5, 6, "", false},
      {"the same under the player starts", 5, 5, "", true},
      {"an event with a graphic in front starts", 5, 6, "npc.png", true},
      {"two tiles away nothing starts", 5, 7, "npc.png", false},
  };
  for (const Case& c : cases) {
    SetUp();
    Program page;
    page.Comment();
    Load(Blank(20, 15), ChipFlags({0}), {}, {MakeEvent(0, c.eventX, c.eventY, c.graphic, 0x03, 0, 0, page.list)});
    gamePlayer.PlaceAt(5, 5, false);
    gamePlayer.stepSize = 2;  // whole tiles
    gamePlayer.direction = 2;
    // The press is set by hand just before the update that reads it. No direction is given, so a
    // start can come from the confirm button alone.
    inputState.buttonsPressed[kInputConfirm] = 1;
    gamePlayer.Update(true, false);
    EXPECT_EQ(gameMap.events[0].startRequest != 0, c.starts) << c.name;
  }
  // Across a counter: the counter tile in front, the event two half tiles behind it.
  for (bool counter : {true, false}) {
    SetUp();
    Program page;
    page.Comment();
    // Chips 1 and 2 are both solid and differ in the counter bit 0x80 alone. The event is two
    // tiles from the player, a distance at which the table above starts nothing, so the counter
    // has to be what extends the reach.
    Load(Blank(20, 15), ChipFlags({0, 0x0F | 0x80, 0x0F}), {}, {MakeEvent(0, 5, 7, "clerk.png", 0x03, 0, 0, page.list)});
    SetTile(0, 5, 6, Chip(counter ? 1 : 2));
    gamePlayer.PlaceAt(5, 5, false);
    gamePlayer.stepSize = 2;
    gamePlayer.direction = 2;
    inputState.buttonsPressed[kInputConfirm] = 1;
    gamePlayer.Update(true, false);
    EXPECT_EQ(gameMap.events[0].startRequest != 0, counter) << (counter ? "across the counter" : "across a plain wall");
  }
  // A tall player facing up looks two half tiles up whatever its step size.
  struct Tall {
    bool tall;
    int eventY;  // half tiles; the player stands on row 10
    bool starts;
  };
  for (const Tall& c : {Tall{true, 8, true}, Tall{false, 9, true}, Tall{false, 8, false}}) {
    SetUp();
    Program page;
    page.Comment();
    Load(Blank(20, 15), ChipFlags({0}), {}, {MakeEvent(0, 5, 5, "npc.png", 0x03, 0, 0, page.list)});
    // MakeEvent takes whole tiles, so the half-tile row is written afterwards. Tile 5 is row 10,
    // where the player stands; the tall player reaches row 10 - 2 = 8, the other one with step
    // size 1 reaches row 9.
    gameMap.events[0].y = c.eventY;
    gamePlayer.PlaceAt(10, 10, true);
    gamePlayer.tall = c.tall;
    gamePlayer.stepSize = 1;
    gamePlayer.direction = 8;
    inputState.buttonsPressed[kInputConfirm] = 1;
    gamePlayer.Update(true, false);
    EXPECT_EQ(gameMap.events[0].startRequest != 0, c.starts) << "tall " << c.tall << ", event on row " << c.eventY;
  }

  SetUp();
  Program page;
  page.Comment();
  Load(Blank(20, 15), ChipFlags({0}), {}, {MakeEvent(0, 5, 5, "", 0x03, 0, 0, page.list)});
  gamePlayer.PlaceAt(5, 5, false);
  inputState.buttonsPressed[kInputConfirm] = 1;
  // The placement is that of the second case above, which does start, so the disabled button is
  // what makes the difference.
  inputState.playerButtonEnabled[kInputConfirm] = 0;
  gamePlayer.Update(true, false);
  EXPECT_EQ(gameMap.events[0].startRequest, 0) << "confirm switched off for the player";
}

TEST_F(Player, ATouchEventStartsEvenWhenTheStepIsBlocked) {
  Program page;
  page.Comment();
  // Trigger 3 is the touch kind here, and the confirm button stays up. The event on tile 6 begins
  // at cell 12, right beside the player, who covers cells 10 and 11.
  Load(Blank(20, 15), ChipFlags({0}), {}, {MakeEvent(0, 6, 5, "door.png", 0x03, 0, 3, page.list)});
  gamePlayer.PlaceAt(5, 5, false);
  const int x = gamePlayer.x;
  inputState.dir8 = 6;
  gamePlayer.Update(true, false);
  EXPECT_EQ(gamePlayer.x, x) << "the solid event blocks the step";
  // The refused step and the start request come from the same update, so the touch check can't
  // depend on the step having been taken.
  EXPECT_EQ(gameMap.events[0].startRequest, 1);
}

TEST_F(Player, FollowersWalkInTheFootsteps) {
  Load(Blank(30, 15));
  gamePlayer.PlaceAt(4, 5, false);
  gamePlayer.ResetFollowers();
  // The smallest useful spacing, so 40 frames are enough for the whole line to spread out behind
  // the player.
  gameSystem.followerSpacing = 1;
  for (auto& f : gamePlayer.followers) f.SetGraphic("f.png");
  inputState.dir8 = 6;
  std::vector<int> firstX;
  for (int frame = 0; frame < 40; ++frame) {
    Frame();
    firstX.push_back(gamePlayer.followers[0].x);
  }
  EXPECT_GT(gamePlayer.x, 8 + 4);
  EXPECT_GT(gamePlayer.followers[0].x, 8) << "follower 1 walks behind";
  EXPECT_LT(gamePlayer.followers[0].x, gamePlayer.x);
  EXPECT_LT(gamePlayer.followers[4].x, gamePlayer.followers[0].x);
  // A spacing of 20 leaves the fifth follower without steps.
  SetUp();
  Load(Blank(30, 15));
  gamePlayer.PlaceAt(4, 5, false);
  gamePlayer.ResetFollowers();
  gameSystem.followerSpacing = 20;
  inputState.dir8 = 6;
  for (int frame = 0; frame < 60; ++frame) Frame();
  // At this spacing 60 frames of walking are too short for follower 5 to get its turn, so it is
  // still on its first cell: tile 4, which is cell 8.
  EXPECT_EQ(gamePlayer.followers[4].x, 8);
}

TEST_F(Player, AfterATransferFollowerOneMovesOnThePlayersSecondStep) {
  Load(Blank(40, 15));
  gamePlayer.PlaceAt(2, 2, false);
  gameSystem.followerSpacing = 1;
  // Map 1 is the one already set up, so the transfer needs no map file. The target is in half
  // tiles, and the player starts away from it, at cell (4, 4), so the followers have to be moved
  // along.
  runtimeState.startMapId = 1;
  runtimeState.startX = 8;
  runtimeState.startY = 10;
  MapScenePerformTransfer();
  for (const auto& f : gamePlayer.followers) {
    EXPECT_EQ(f.x, 8);
    EXPECT_EQ(f.realY, gamePlayer.realY) << "the followers stand on the player";
  }
  inputState.dir8 = 6;
  int stepsSeen = 0, stepWhenFollowerMoved = 0;
  // Counts the player's steps by changes of x, not frames, since a step can last several frames.
  // The loop ends at the first movement of follower 1; reaching 60 frames without one leaves 0 and
  // fails the check.
  for (int frame = 0; frame < 60 && stepWhenFollowerMoved == 0; ++frame) {
    const int before = gamePlayer.x;
    Frame();
    if (gamePlayer.x != before) ++stepsSeen;
    if (gamePlayer.followers[0].x != 8) stepWhenFollowerMoved = stepsSeen;
  }
  EXPECT_EQ(stepWhenFollowerMoved, 2);
  EXPECT_EQ(gamePlayer.followers[1].x, 8) << "follower 2 waits for the third step";
  // runtimeState is global, so the transfer's target is wiped and the game state set again for the
  // tests that follow.
  runtimeState = RuntimeState();
  runtimeState.gameState = 1;
}

TEST_F(Player, HeldFollowersRepeatThePlayersLastStep) {
  Load(Blank(40, 15));
  gamePlayer.PlaceAt(8, 10, true);
  gamePlayer.ResetFollowers();
  gameSystem.followerSpacing = 1;
  // With the hold on, the followers don't trail through the history: each copies the one step kept
  // in heldStep. The player goes from row 10 to 11 in the first frame, and the followers reach row
  // 11 in the second, in which there is no input.
  gamePlayer.followersHold = 1;
  inputState.dir8 = 2;
  Frame();  // the step down
  inputState.dir8 = 0;
  Frame();  // the followers take it
  EXPECT_EQ(gamePlayer.y, 11);
  EXPECT_EQ(gamePlayer.heldStep, 2);
  EXPECT_EQ(gamePlayer.stepHistory, std::vector<int>(100, 0)) << "nothing is recorded while they hold";
  for (const auto& f : gamePlayer.followers) EXPECT_EQ(f.y, 11) << "every follower repeats the held step";
}

TEST_F(Player, ARouteGivenToThePlayerRunsInItsOwnUpdate) {
  Load(Blank(40, 15));
  gamePlayer.PlaceAt(8, 10, true);
  MoveRoutesInstall();
  MoveRoute route;
  RouteCommand right;
  right.code = 2;
  // Each command moves one half tile to the right, so the three lead from 8 to 11. The direction
  // input stays 0, which leaves the route as the only source of movement.
  route.steps = {right, right, right};
  gamePlayer.StartMoveRoute(route);
  for (int frame = 0; frame < 40; ++frame) Frame();
  EXPECT_EQ(gamePlayer.x, 11) << "every step of the route, though the player's move type is 0";
  EXPECT_EQ(gamePlayer.routeRunning, 0);
}

TEST_F(Player, LoopWrapTakesWholeSpansAndAZeroAxisNeverWraps) {
  Load(Blank(10, 10));
  gameMap.loopX = true;
  gamePlayer.PlaceAt(0, 0, true);
  // The map is 10 tiles or 20 cells wide, and 2000000000 is a multiple of 20. One update has to
  // bring it into 0 to 19, which taking off one span per frame could not do.
  gamePlayer.x = 2000000000;
  // realX counts quarter pixels: a cell is 16 pixels, or 64 units. The 2LL makes the product
  // 64-bit, since 2000000000 x 64 doesn't fit an int. The wrap must move x and realX by the same
  // distance, or the player would be drawn away from its cell.
  gamePlayer.realX = 2LL * gamePlayer.x * tileSize;
  gamePlayer.Update(false, true);
  EXPECT_GE(gamePlayer.x, 0);
  EXPECT_LT(gamePlayer.x, 20);
  EXPECT_EQ(gamePlayer.realX, 2LL * gamePlayer.x * tileSize);
}

// A player placed at the int range's ends looks for events at the cell ahead (a pixel move's touch,
// the confirm button's look) held to the range, instead of wrapping to the other end.
TEST_F(Player, TouchesAndLooksAheadAtTheIntRangesEnds) {
  Load(Blank(10, 10));
  for (int at : {INT_MAX, INT_MIN}) {
    for (int dx : {-1, 0, 1}) {
      for (int dy : {-1, 1}) {
        // PlaceAt gives each round a known starting state. The cell and the real position are then
        // moved together, so that the player counts as standing still at the extreme cell.
        gamePlayer.PlaceAt(0, 0, true);
        gamePlayer.x = gamePlayer.y = at;
        gamePlayer.realX = 2LL * at * tileSize;
        gamePlayer.realY = 2LL * at * tileSize;
        gamePlayer.pixelMove[2] = dx;
        gamePlayer.pixelMove[3] = dy;
        gamePlayer.Update(true, false);
        // Looking one cell past the end, for example INT_MAX + 1, must neither overflow nor move
        // the player.
        EXPECT_EQ(gamePlayer.x, at) << dx << " " << dy;
      }
    }
  }
  // A tall player at the top end, facing up, looks two half tiles past it with the confirm button.
  gamePlayer.PlaceAt(0, 0, true);
  // The pixel move left from the loop is cleared so that this update gets to the confirm button.
  // The look ahead would be INT_MIN - 2.
  gamePlayer.pixelMove[2] = gamePlayer.pixelMove[3] = 0;
  gamePlayer.y = INT_MIN;
  gamePlayer.realY = 2LL * INT_MIN * tileSize;
  gamePlayer.tall = true;
  gamePlayer.direction = 8;
  inputState.buttonsPressed[kInputConfirm] = 1;
  gamePlayer.Update(true, false);
  EXPECT_EQ(gamePlayer.y, INT_MIN);
}

TEST_F(Player, TransfersOnTheMapShownAndToAMapThatCannotBeRead) {
  Load(Blank(30, 20), ChipFlags({0}), {}, {MakeEvent(0, 3, 3, "npc.png")});
  // MakeEvent put the event on tile 3, cell 6. A reload would rebuild it there, so finding 17
  // afterwards shows that the events were left alone.
  gameMap.events[0].x = 17;  // a live change that a reload would lose
  gamePlayer.PlaceAt(2, 2, false);
  runtimeState.transferPending = true;
  runtimeState.startMapId = 1;
  runtimeState.startX = 20;
  runtimeState.startY = 16;
  MapScenePerformTransfer();
  EXPECT_FALSE(runtimeState.transferPending);
  EXPECT_EQ(gamePlayer.x, 20);
  EXPECT_EQ(gamePlayer.y, 16);
  EXPECT_EQ(gameMap.events[0].x, 17) << "the map shown is not loaded again";
  EXPECT_EQ(gamePlayer.followers[4].x, 20) << "the followers stand on the player";
  EXPECT_EQ(gamePlayer.loadedShadow, -1);

  runtimeState.gameState = 1;
  runtimeState.startMapId = 7;  // no such map file
  runtimeState.startX = 4;
  static int reportsSeen = 0;
  reportsSeen = 0;
  // The hook takes the report of the missing file in place of the normal handling. The lambda
  // captures nothing, hence the static counter, and the hook is removed again right after the
  // transfer.
  dataErrorReportHook = [](bool, const std::string&, const std::string&, const std::string&) { ++reportsSeen; };
  MapScenePerformTransfer();
  dataErrorReportHook = nullptr;
  EXPECT_EQ(reportsSeen, 1) << "the missing file is reported";
  EXPECT_EQ(runtimeState.gameState, -1) << "a broken map ends the game";
  // The player is still at 20 rather than the requested 4, so the map has to be read successfully
  // before the position is applied.
  EXPECT_EQ(gamePlayer.x, 20) << "without moving the player";
  runtimeState = RuntimeState();
}

TEST_F(Player, ATransferToAnotherMapReleasesTheIdleSoundsBeforeItsSetUp) {
  Load(Blank(30, 20));
  static std::vector<int> releasedOnMap;
  releasedOnMap.clear();
  const MapSoundCalls saved = mapSoundCalls;
  // Notes which map is set up at the moment of the call. A single 1 in the list therefore proves
  // both the number of calls and their order: a release after the change of map would note another
  // id.
  mapSoundCalls.releaseIdle = [] { releasedOnMap.push_back(gameMap.mapId); };
  runtimeState.startMapId = 1;  // the map shown: nothing is released
  MapScenePerformTransfer();
  EXPECT_TRUE(releasedOnMap.empty());
  runtimeState.startMapId = 7;  // another map (its file is missing, which ends the game)
  static int reportsSeen = 0;
  dataErrorReportHook = [](bool, const std::string&, const std::string&, const std::string&) { ++reportsSeen; };
  MapScenePerformTransfer();
  dataErrorReportHook = nullptr;
  // Put back before the check, because mapSoundCalls is global and later tests must not end up in
  // this recorder.
  mapSoundCalls = saved;
  EXPECT_EQ(releasedOnMap, std::vector<int>{1}) << "once, while the map left behind is still set up";
  runtimeState = RuntimeState();
}

TEST_F(Player, CentringTheScrollOnThePlayer) {
  Load(Blank(40, 30));
  gamePlayer.MoveTo(40, 30);  // tile (20, 15)
  // The player's centre is at 40 x 16 + 16 = 656 pixels, and half a screen less is 336 pixels, or
  // 1344 quarter pixels: the same as 82 x 32 - 1280.
  EXPECT_EQ(gameMap.scrollX, (2 * 40 + 2) * 32 - 2 * 640);
  EXPECT_EQ(gameMap.scrollY, (2 * 30 + 2) * 32 - 2 * 480);
  gamePlayer.MoveTo(0, 0);
  EXPECT_EQ(gameMap.scrollX, 0) << "clamped at the map's edge";
  gamePlayer.MoveTo(79, 59);
  // Centring on cell 79 would ask for 160 x 32 - 1280 = 3840, but the map ends 640 pixels past the
  // left limit, so the scroll stops at 2560.
  EXPECT_EQ(gameMap.scrollX, (40 * 32 - 640) * 4);
}

std::vector<uint8_t> Written(const Game_Player& p) {
  return pyrel_test::SavedBytes([&] { p.WriteSave(); });
}

// Reads the player's block in its current form, with too many followers, in the form before
// version 138 and with a damaged count. Comparing the stream position with the block's size shows
// that the reader took exactly the bytes that belong to the player; anything else would shift
// whatever follows in a save.
TEST_F(Player, SaveBlockKeepsFiveFollowersAndChecksItsCounts) {
  Game_Player out;
  out.x = 12;
  out.followers[4].x = 44;
  out.followersHold = 1;
  out.stepHistory = {6, 6, 2};
  out.followerShifts.PushFront(-1, 5);
  out.followerShifts.PushFront(3, 0);
  const std::vector<uint8_t> bytes = Written(out);
  saveStream.BeginRead(bytes, 141, true);
  Game_Player in;
  ASSERT_TRUE(in.ReadSave());
  EXPECT_EQ(saveStream.position, static_cast<int>(bytes.size()));
  saveStream.Release();
  EXPECT_EQ(in.x, 12);
  EXPECT_EQ(in.followers[4].x, 44);
  EXPECT_EQ(in.followersHold, 1);
  EXPECT_EQ(in.stepHistory, out.stepHistory);
  EXPECT_TRUE(in.followerShifts == out.followerShifts);

  // Seven follower blocks from another writer: the extra two are read and dropped.
  auto sevenFollowers = [&] {
    Game_Character extra;
    extra.x = 77;
    // The cast selects the base class's WriteSave, which writes the character part alone. The
    // follower count, the blocks, two bytes and the two empty lists are then added by hand in the
    // order ReadSave expects.
    static_cast<const Game_Character&>(out).WriteSave();
    saveStream.WriteInt32(7);
    for (const auto& f : out.followers) f.WriteSave();
    extra.WriteSave();
    extra.WriteSave();
    saveStream.WriteByte(0);
    saveStream.WriteByte(0);
    saveStream.WriteInt32(0);
    saveStream.WriteInt32(0);
  };
  std::vector<uint8_t> seven = pyrel_test::SavedBytes([&] { sevenFollowers(); });
  saveStream.BeginRead(seven, 141, true);
  Game_Player wide;
  ASSERT_TRUE(wide.ReadSave());
  EXPECT_EQ(saveStream.position, static_cast<int>(seven.size()));
  saveStream.Release();
  EXPECT_EQ(wide.followers.size(), 5u);
  EXPECT_EQ(wide.followers[4].x, 44);

  // Before version 138 the character blocks end after their opacity change and the player's block
  // after the steps: the shift lists stay as they were.
  auto block137 = [](const Game_Character& c) {
    // The first pass only measures the block, so that the second can be given a buffer of that
    // size with 8 bytes to spare. The version-137 form is then the written block without its last
    // 23 bytes, a length that must be adjusted if fields are added to the end of the character
    // block.
    saveStream.BeginCount();
    c.WriteSave();
    saveStream.BeginWrite(saveStream.position + 8);
    c.WriteSave();
    // Rows 15 to 20 of a block without layered graphics: 2 + 4 + 1 + 8 + 4 + 4 bytes.
    std::vector<uint8_t> b(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position - 23);
    saveStream.Release();
    return b;
  };
  auto int32 = [](std::vector<uint8_t>& b, int32_t v) {
    // Lowest byte first, as the save stream stores it. The cast to unsigned keeps the shifts well
    // defined for negative values.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  std::vector<uint8_t> old = block137(out);
  int32(old, 5);
  for (const auto& f : out.followers) {
    const std::vector<uint8_t> b = block137(f);
    old.insert(old.end(), b.begin(), b.end());
  }
  old.push_back(1);
  old.push_back(0);
  int32(old, 3);
  for (int d : out.stepHistory) int32(old, d);
  saveStream.BeginRead(old, 137, true);
  Game_Player kept;
  // The old block has no shift list, so this entry must still be there after the read. A reader
  // that cleared the list, or looked for one in the data, would fail the checks below.
  kept.followerShifts.PushFront(9, -9);
  ASSERT_TRUE(kept.ReadSave());
  EXPECT_EQ(saveStream.position, static_cast<int>(old.size()));
  saveStream.Release();
  EXPECT_EQ(kept.stepHistory, out.stepHistory);
  ASSERT_EQ(kept.followerShifts.size(), 1u);
  EXPECT_EQ(kept.followerShifts.Dx(0), 9);
  EXPECT_EQ(kept.followerShifts.Dy(0), -9);

  // A step count far beyond the data is refused before anything is sized.
  std::vector<uint8_t> broken = bytes;
  // Counted back from the end: the shift list takes 4 bytes for its count and 8 for each of two
  // entries, the three steps take 12, and the step count itself 4, so it starts 36 bytes before
  // the end.
  const size_t stepCountAt = bytes.size() - (4 + 2 * 8) - 3 * 4 - 4;
  // This is the highest byte of the count, which turns 3 into 2130706435.
  broken[stepCountAt + 3] = 0x7F;
  saveStream.BeginRead(broken, 141, true);
  Game_Player refused;
  EXPECT_FALSE(refused.ReadSave());
  EXPECT_TRUE(saveStream.overflow);
  saveStream.Release();
}

// Random plays of shifts, holds, trims, transfers, saves and loads through the player and through the
// shift lists as they were kept before: every follower's shift, every entry and the saved bytes agree.
// Long holds grow the history and the trims that follow wear it down through many compactions.
TEST_F(Player, ShiftHistoryAnswersAsTheFrontInsertedListsDid) {
  // The fixed seed repeats the same plays on every run with the same standard library, so the play
  // and op numbers in a failure message can be found again.
  std::mt19937 rng(65);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // The picks below use the index ranges 0 to 8 and 0 to 5, which have to follow the lengths of
  // these two lists.
  const int spacings[] = {-32768, -1, 0, 1, 2, 3, 7, 40, 32767};
  const int extremes[] = {0, 0, 1, -1, INT_MAX, INT_MIN};
  auto bytesOf = [](const std::vector<int32_t>& ints) {
    std::vector<uint8_t> b;
    for (int32_t v : ints)
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return b;
  };
  // The reference keeps the x shifts in lists[0] and the y shifts in lists[1], with the same index
  // for the same step.
  auto sameEntries = [](const Game_Player& p, const ReferenceFollowerShifts& ref) {
    if (p.followerShifts.size() != ref.lists[0].size()) return false;
    for (size_t i = 0; i < ref.lists[0].size(); ++i)
      if (p.followerShifts.Dx(i) != ref.lists[0][i] || p.followerShifts.Dy(i) != ref.lists[1][i]) return false;
    return true;
  };
  size_t longest = 0;
  for (int play = 0; play < 12; ++play) {
    auto player = std::make_unique<Game_Player>();
    ReferenceFollowerShifts ref;
    gameSystem.followerSpacing = static_cast<int16_t>(spacings[pick(0, 8)]);
    for (int op = 0; op < 4000; ++op) {
      // Taken anew for each operation, because a save and load replaces the player object and a
      // reference kept from outside the loop would dangle.
      Game_Player& p = *player;
      // Out of 100: 70 frames, 10 separate trims, 8 switches of the hold, 6 new spacings, 1 reset
      // and 5 rounds of save and load. Resets are rare so that the history has time to grow.
      const int what = pick(0, 99);
      if (what < 70) {
        // A frame: the shift (often none), the followers' replay, the trim.
        const int dx = pick(0, 3) == 0 ? extremes[pick(0, 5)] : pick(-2, 2);
        const int dy = pick(0, 3) == 0 ? extremes[pick(0, 5)] : pick(-2, 2);
        p.RecordShift(dx, dy);
        ASSERT_EQ(p.shifted != 0, ref.Record(dx, dy));
        // Followers replay and the history is trimmed only in frames that recorded a shift; the
        // reference has to skip the same frames to stay in step.
        if (p.shifted) {
          for (size_t k = 1; k <= 5; ++k)
            ASSERT_EQ(p.FollowerShift(k), ref.FollowerShift(k, gameSystem.followerSpacing, p.followersHold != 0)) << op;
          p.TrimShifts();
          ref.Trim(gameSystem.followerSpacing, p.followersHold != 0);
        }
      } else if (what < 80) {
        // A trim on its own, which wears the history down (never on an empty list: today's pop is not safe there).
        if (!ref.lists[0].empty()) {
          p.TrimShifts();
          ref.Trim(gameSystem.followerSpacing, p.followersHold != 0);
        }
      } else if (what < 88) {
        p.followersHold = p.followersHold ? 0 : 1;
      } else if (what < 94) {
        gameSystem.followerSpacing = static_cast<int16_t>(spacings[pick(0, 8)]);
      } else if (what < 95) {
        p.ResetFollowers();
        ref.lists[0].clear();
        ref.lists[1].clear();
      } else {
        const std::vector<uint8_t> bytes = Written(p);
        const std::vector<uint8_t> tail = bytesOf(ref.SavedInts());
        ASSERT_GE(bytes.size(), tail.size());
        // The shift history is the last part of the player's block, so the reference's bytes are
        // compared with the end of it. New fields written after the history would break this.
        ASSERT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()))) << op;
        saveStream.BeginRead(bytes, 141, true);
        auto loaded = std::make_unique<Game_Player>();
        loaded->followerShifts.PushFront(5, 5);  // overwritten by the block
        ASSERT_TRUE(loaded->ReadSave());
        saveStream.Release();
        ASSERT_TRUE(loaded->followerShifts == p.followerShifts);
        // Writing the loaded player again must give the same bytes, which also covers fields this
        // test doesn't compare by name.
        ASSERT_EQ(Written(*loaded), bytes);
        // The play goes on with the loaded player while the reference stays as it was, so a flaw
        // in the loaded history would also show up in later operations.
        player = std::move(loaded);
      }
      longest = std::max(longest, ref.lists[0].size());
      // Comparing every entry costs time in proportion to the history, so it is done on every 64th
      // operation and once more at the end of each play.
      if (op % 64 == 0) {
        ASSERT_TRUE(sameEntries(*player, ref)) << "play " << play << " op " << op;
      }
    }
    ASSERT_TRUE(sameEntries(*player, ref));
  }
  // Guards the test itself: if the mix of operations changed and histories stayed short, the
  // comparisons would still pass while proving much less.
  EXPECT_GT(longest, 200u) << "the plays should reach long histories";
}

}  // namespace
