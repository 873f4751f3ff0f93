#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "map/shift_history.h"

class CharacterSprite;
class GridX;

// Reports a change of a character's x to the current map's column index of its events, when the
// character is one of them (defined with the index, map/event_columns.cpp).
void GridXChanged(const GridX* coordinate);

// The column of a character in half tiles. It reads as an int; every change reports itself, so the
// map's index of which event stands where follows its events however their x is written.
class GridX {
 public:
  constexpr GridX() = default;
  constexpr explicit GridX(int v) : v_(v) {}
  GridX(const GridX&) = default;
  GridX& operator=(const GridX& other) { return *this = other.v_; }
  GridX& operator=(int v) {
    if (v != v_) {
      v_ = v;
      GridXChanged(this);
    }
    return *this;
  }
  constexpr operator int() const { return v_; }

 private:
  int v_ = 0;
};

// One character on the current map: the player, a follower or a map event. Positions are in half
// tiles (a character covers the columns x and x + 1, its feet are the row y + 1); the drawn position
// is in quarter pixels and follows the grid position in Update. Real positions are 64-bit: a position
// written through a variable may be any int, and x·2T must not overflow.
class Game_Character {
 public:
  Game_Character();
  Game_Character(const Game_Character&) = default;
  Game_Character& operator=(const Game_Character&) = default;
  virtual ~Game_Character() = default;

  // Map events choose and apply a page; the others have none.
  virtual void RefreshPage(bool /*lookOnly*/) {}
  // The step that autonomous moves take: map events check the event touch on the cell ahead first.
  virtual void EventStep(int dir, bool face) { StepToward(dir, face); }

  void ApplySystemSettings();

  bool CanMove(int x, int y, int dir) const;
  void PlaceAt(int x, int y, bool inHalfTiles);
  void Update();
  bool CheckMoving();
  bool IsBusy() const { return moving || movedLastFrame || movedTwoFramesAgo; }
  bool IsJumping() const { return jumpCounter > 0; }
  void ResetPattern();
  bool IsTalking() const { return talking != 0; }
  bool HasGraphic() const { return tileGraphic != -1 || !graphicName.empty(); }
  void StartMoveRoute(const MoveRoute& route);
  void FaceTowardPlayerForTalk();
  void RestoreDirectionAfterTalk();

  int GetScreenX(bool wrap) const;
  int GetDrawY(bool wrap) const;
  int GetBaseY(bool wrap) const;
  int GetDrawPriority() const { return alwaysOnTop ? 999 : 0; }
  int GetTileTag() const;

  void SetGraphic(const std::string& name);
  void SetLayeredGraphic(const std::string& name, int slot);

  void StartColorTint(int packed, int frames);
  void StartShake(int ampX, int ampY, int count, int frames);
  void StartFlash(int packed, int mode, int period);
  void StartOpacityChange(int target, int frames);

  bool WriteSave() const;
  // intoGame false fills this object only (no reload mark of the running game).
  bool ReadSave(bool intoGame = true);

  // Movement steps and facings.
  void StepDown(bool face) { StepStraight(2, face); }
  void StepLeft(bool face) { StepStraight(4, face); }
  void StepRight(bool face) { StepStraight(6, face); }
  void StepUp(bool face) { StepStraight(8, face); }
  void StepDownLeft(bool face) { StepDiagonal(1, face); }
  void StepDownRight(bool face) { StepDiagonal(3, face); }
  void StepUpLeft(bool face) { StepDiagonal(7, face); }
  void StepUpRight(bool face) { StepDiagonal(9, face); }
  // The plain step toward a numpad direction (1 to 9 but 5); other values do nothing.
  void StepToward(int dir, bool face);
  void StepRandom();
  void StepTowardPlayer();
  void StepTowardCharacter(bool byId, int target, int targetY);
  void StepAwayFromPlayer();
  void StepForward();
  void StepBackward();
  void Jump(int dx, int dy);
  void FaceDown() { FaceStraight(2); }
  void FaceLeft() { FaceStraight(4); }
  void FaceRight() { FaceStraight(6); }
  void FaceUp() { FaceStraight(8); }
  void FaceDownLeft() { FaceDiagonal(1); }
  void FaceDownRight() { FaceDiagonal(3); }
  void FaceUpLeft() { FaceDiagonal(7); }
  void FaceUpRight() { FaceDiagonal(9); }
  // The facing of a numpad direction; 0, 5 and other values do nothing.
  void Face(int dir);
  void TurnClockwise();
  void TurnCounterclockwise();
  void TurnRandom();
  void FaceRandom();
  void FaceTowardPlayer();
  void FaceAwayFromPlayer();
  void FaceTowardOffset(int dx, int dy);
  void MoveByPixels(int dx, int dy);
  void ResetStandTime() { standTime = 0; }

  // Autonomous moves of map events (move types 2 and 3) and the event step variants they take.
  void AutoMoveRandom();
  void AutoMoveApproach();
  void StepRandomAuto();
  void StepTowardTarget();
  void StepNumpadHeld();

  std::string graphicName;
  int id = -2;
  GridX x;
  int y = 0;
  int64_t realX = 0, realY = 0;
  int tileGraphic = -1;
  uint16_t opacity = 255;
  uint16_t blendMode = 0;
  uint16_t direction = 2;
  uint16_t pattern = 1;
  uint16_t stopPattern = 1;
  uint16_t pageDirection = 2;
  int16_t graphicKind = 0;
  uint8_t routeRunning = 0;
  uint8_t passThrough = 0;
  uint8_t isPlayer = 0;
  uint8_t eightDirChips = 0;
  uint16_t moveType = 0;
  uint16_t moveSpeed = 3;
  uint16_t animSpeed = 2;
  uint16_t moveFrequency = 6;
  uint16_t animPhase = 0;
  uint16_t basePattern = 1;
  int standTime = 0;
  int jumpCounter = 0;
  int jumpPeak = 0;
  int routeWait = 0;
  int talkDirection = 0;
  MoveRoute route;
  MoveRoute savedRoute;
  // ints: a route may hold 65,536 steps, whose end index a u16 could not reach. Saves keep a u16.
  int routeIndex = 0;
  int savedRouteIndex = 0;
  uint8_t walkAnimation = 1;
  uint8_t stepAnimation = 0;
  uint8_t directionFix = 0;
  uint8_t alwaysOnTop = 0;
  uint8_t talking = 0;
  int stepSize = 1;
  uint8_t tall = 0;
  uint8_t diagonalSlide = 0;
  uint8_t slideState = 0;
  int16_t loadedShadow = -1;
  uint8_t erased = 0;
  uint8_t isFollower = 0;
  uint8_t stepped = 0;
  uint8_t moving = 0;
  uint8_t movedLastFrame = 0;
  int height = 0;
  std::vector<int32_t> extraValues;
  int cellWidth = 0, cellHeight = 0;
  int tintColor = 0;
  int tintTotal = 1, tintRest = 0;
  int shakeAmpX = 0, shakeAmpY = 0;
  int shakeCount = 0;
  int shakeHalf = 1;
  int shakeTime = 0;
  int drawOffsetX = 0, drawOffsetY = 0;
  int flashColor = 0;
  int flashPeriod = 0;
  int flashTime = 0;
  int flashMode = 0;
  int lastStepDirection = 0;
  uint8_t movedTwoFramesAgo = 0;
  std::vector<uint8_t> pageOptions{0};
  std::vector<int> stepHistory;
  int opacityTarget = 0, opacityStart = 0;
  int opacityRest = 0, opacityTotal = 0;
  std::vector<std::string> layeredGraphics;
  int cellOverride = 0;
  int alwaysAnimate = 0;
  int layersChanged = 0;
  uint8_t masked = 0;
  CharacterSprite* sprite = nullptr;
  int pixelShiftX = 0, pixelShiftY = 0;
  // The pixel move of this frame: [0] pending, [1] the grid position changed, [2] and [3] the pixels
  // asked for, [4] and [5] the pixels moved. The last two are kept for one and two frames.
  int pixelMove[6] = {0, 0, 0, 0, 0, 0};
  int pixelMoved1[2] = {0, 0};
  int pixelMoved2[2] = {0, 0};
  // The player's pixel shifts (Game_Player::RecordShift), newest first.
  ShiftHistory followerShifts;
  uint8_t shifted = 0;
  double animTime = 0;

 protected:
  void StepStraight(int d, bool face);
  void StepDiagonal(int d, bool face);
  void FaceStraight(int d);
  void FaceDiagonal(int d);
  // The step choice toward a target place in half tiles (target steps), through step(dir, face).
  template <typename StepFn>
  void ChooseStepToward(int tx, int ty, StepFn step);
  bool CanMoveOnce(int x, int y, int dir) const;
  void RecordPlayerStep(int d);
  void CheckShiftX();
  void CheckShiftY();
  void FollowWithCamera(int64_t oldRealX, int64_t oldRealY);
};

// Whether no solid map event (one with a graphic and not passing through) stands on the half cell.
bool IsCellFreeOfEvents(int x, int y);
// The id of the first map event in list order that is not fading and stands at (X, Y): in half tiles
// when precise, else at the tile its half-tile place falls in by truncating division. -1 when none.
int FirstEventIdAt(int X, int Y, bool precise);

// The move-speed table entry (quarter pixels per frame) of a speed, clamped to 0 .. 6.
int CharacterMoveDistance(int speed, bool playerTable);
// The animation wait of an animation speed, clamped to 0 .. 6.
int CharacterAnimWait(int speed);

// The move-route interpreters live with the routes. Until they are installed a route does nothing.
struct MoveRouteCalls {
  void (*runCommandRoute)(Game_Character& character) = nullptr;  // one run of a command's route
  void (*runPageRoute)(Game_Character& event) = nullptr;         // one run of a map event's page route
};
extern MoveRouteCalls moveRouteCalls;
