#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "events/interpreter/game_event_runner.h"

// The input enables in the form a save carries them (items of version 141): pairs (general, player's
// own) of confirm, cancel, sub, down, left, right and last up; the 256 key enables; mouse and pad.
struct SavedInputEnables {
  uint8_t buttonPairs[14];
  uint8_t keyEnabled[256];
  uint8_t mouseEnabled;
  uint8_t padEnabled;
};
// The live input state's enables in that form, and back into the live input state.
SavedInputEnables SavedInputEnablesFromLive();
void SavedInputEnablesToLive(const SavedInputEnables& enables);

// The rows of system database type 1 (BGM) or 2 (BGS): a save stores a sound number within the last
// ten of them as "none" (-3).
int32_t SystemSoundRows(int type);

// The record owns the main common-event runner (it is saved and loaded with it), so it lives in the
// game-state layer beside the runners rather than with the data readers.
// The savable system state of a play: the main common-event runner, window settings, screen tone,
// flash and filter layers, panorama and fog, key configuration, playing BGM and BGS, fonts, the
// window-title template and the play clock. Most fields are system values (sv n) or system strings.
// One filter layer: a hue/saturation/brightness change and a blur change, each a value in flight.
struct FilterLayer {
  int32_t hsbTarget[3] = {0, 0, 0};  // hue, saturation, brightness
  int32_t hsbFrom[3] = {0, 0, 0};
  int32_t blurTarget = 0;  // hundredths of the kit's blur unit
  int32_t blurFrom = 0;
  int32_t hsbRemaining = 0;
  int32_t hsbTotal = 0;
  int32_t blurRemaining = 0;
  int32_t blurTotal = 0;
};

void ReleaseSoftImage(int handle);
void ReleaseImage(int handle);
inline void KeepHandle(int) {}  // a handle that the kit's image deletions take care of

// A kit handle that only the live system state holds. Copies of the record (each GameStateSet, the
// save cache) would otherwise share the running game's captures, and a dying copy would delete what
// the game still shows: a copy holds -1, a move hands the handle over, and assigning over a record
// that holds one releases it once. The record's destructor releases what it still holds.
template <void (*Release)(int)>
class LiveHandle {
 public:
  LiveHandle() = default;
  LiveHandle(const LiveHandle&) {}
  LiveHandle(LiveHandle&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
  LiveHandle& operator=(const LiveHandle& o) {
    if (this != &o) Drop();
    return *this;
  }
  LiveHandle& operator=(LiveHandle&& o) noexcept {
    if (this != &o) {
      Drop();
      handle_ = o.handle_;
      o.handle_ = -1;
    }
    return *this;
  }
  ~LiveHandle() = default;
  // Takes a new handle; the caller has dealt with the old one.
  LiveHandle& operator=(int handle) {
    handle_ = handle;
    return *this;
  }
  operator int() const { return handle_; }
  // Releases the handle and holds -1.
  void Drop() {
    if (handle_ != -1) Release(handle_);
    handle_ = -1;
  }

 private:
  int handle_ = -1;
};

class Game_System {
 public:
  Game_System();
  Game_System(const Game_System&) = default;
  Game_System(Game_System&&) = default;
  Game_System& operator=(const Game_System&) = default;
  Game_System& operator=(Game_System&&) = default;
  ~Game_System();

  // Appends the save part (always version 141) to saveStream with the given input enables (items
  // 53-55); always true. Without an argument the live enables are written.
  bool SaveStateRecord(const SavedInputEnables& enables) const;
  bool SaveStateRecord() const;
  // Reads the save part of saveStream.saveVersion into this record only; false when the stream ran
  // out. The input enables (version 141 and later) go to *enables when given, and *enablesRead tells
  // whether the save held them. Nothing of the running game changes: the UI language, the mouse
  // cursor, the input enables and the effect buffer follow a save only when it is loaded into the game.
  bool LoadStateRecord(SavedInputEnables* enables = nullptr, bool* enablesRead = nullptr);
  float GetSpeed() const { return drawRate; }
  // The screen-state reset: the fields whose default is "reset".
  void ResetScreenState();

  // Screen effects (media/screen/screen_effects.cpp).
  void SetTone(int r, int g, int b, int frames);
  void SetFlash(int r, int g, int b, int frames);
  void UpdateEffects();
  void DrawTone(bool positivePass, bool reset, int* brightOut) const;
  void DrawFlash() const;
  void CreateEffectBuffer();
  void SetFilterEffect(int type, int a, int b, int c, int frames);
  // Stage 0 points the frame at the effect buffer (or the back screen); 1 applies layer A; 2 layer B,
  // then copies the buffer to the back screen (media/screen/screen_filters.cpp).
  void ApplyFilterEffects(int stage) const;

  float drawRate = 1.0f;
  Game_EventRunner mainRunner;
  uint8_t spareByteA = 0, spareByteB = 0;
  int32_t playTime = 0;
  int32_t spareInt = 0;
  int32_t secondStartMillis = 0;  // not saved
  int32_t bgmNumber = -1, bgsNumber = -1;
  int32_t measuredFps = 0, drawnFps = 0;  // not saved
  int32_t faceNumber = 0;
  int32_t messageX = -1, messageY = -1, choiceX = -1, choiceY = -1;
  int32_t choiceSeDecide = -1, choiceSeMove = -1, choiceSeCancel = -1;
  int32_t nextChoiceRow = 0;
  // Screen colour tone (-255..255 per channel) and flash (colour shifted by +255), in frames.
  int16_t toneCurrent[3] = {0, 0, 0};
  int16_t toneTarget[3] = {0, 0, 0};
  int16_t toneFrom[3] = {0, 0, 0};
  int16_t toneRemaining = -1;  // -1: no change running
  int16_t toneTotal = 0;
  int16_t screenFlashColor[3] = {0, 0, 0};
  int16_t screenFlashRemaining = 0;
  int16_t screenFlashTotal = 0;
  int32_t loadResult = 0;      // not saved
  int32_t skipLevel = 0;
  int32_t fontSize = 0;
  int32_t panoramaNumber = -1, panoramaSpeedX = 0, panoramaSpeedY = 0;
  int32_t fogNumber = -1, fogSpeedX = 0, fogSpeedY = 0, fogBlend = 0, fogOpacity = 255;
  int16_t playerShadowNumber = 0;
  int32_t keyRepeatDelay = 16, keyRepeatInterval = 5;
  int32_t saveNumber = -1;
  uint8_t moveDuringEvents = 0;
  int16_t pauseCursorX = 0, pauseCursorY = 0;
  uint8_t mapShown = 1;  // not saved
  int16_t followerSpacing = 2;
  int32_t textInputState = 0;  // not saved
  int16_t textInputX = 0, textInputY = 0;
  int32_t typingSpeed = 120, pictureTypingSpeed = 1000000, messageOpenDelay = 1;
  uint8_t choiceShown = 1;
  int32_t scrollLocked = 0;
  int32_t textShadow = 0;
  int32_t mouseForMessages = 0;
  int32_t transitionNumber = -1, transitionFrames = 20;
  uint8_t transitionFlag = 0;
  std::vector<std::string> savedPartyGraphics;
  std::vector<int32_t> followerShadowNumbers = std::vector<int32_t>(5, -1);
  int32_t choiceCursorMode = 0;
  int32_t panoramaFactor = 0, fogFactor = 0;
  int32_t repeatConfirmKey = 0, repeatCancelKey = 0;
  int32_t confirmKeyCode = 144, cancelKeyCode = 145, subKeyCode = 146;
  int32_t confirmPadMask = 0x10, cancelPadMask = 0x20, subPadMask = 0x40;
  int32_t framesElapsed = 0;
  std::string messagePrefix, messageSuffix;
  int32_t bgmVolumeCorrection = 100, bgsVolumeCorrection = 100, seVolumeCorrection = 100;
  std::string bgmFile;
  int32_t bgmVolume = 0, bgmTempo = 0, bgmThird = 0;
  std::string bgsFile;
  int32_t bgsVolume = 0, bgsTempo = 0, bgsThird = 0;
  std::string panoramaFile, fogFile;
  std::string spareTextA, spareTextB, spareTextC;
  uint8_t mouseCursorShown = 1;
  uint8_t followerSpeedSync = 1;
  int32_t characterOffsetY = 0;
  int32_t textInputAntialias = 1;
  int32_t playerRouteOption = 0;
  int32_t rubyFontSize = 0;
  int32_t mapDrawMode = 0;
  // Image lists of the tileset graphics; copied with the record, not saved.
  std::vector<std::string> mapSettingNames;
  std::vector<int32_t> mapSettingOffsetsX, mapSettingOffsetsY, mapSettingFrameCounts, mapSettingFrameWaits;
  int32_t sharpScaling = 0;
  int32_t seamFix = 0;
  int32_t fontWeight = 5;
  int32_t saveWithoutTiles = 0;
  int32_t diagonalSpeedX = 100, diagonalSpeedY = 100;
  int32_t playerCentreCorrectionX = 0, playerCentreCorrectionY = 0;
  uint8_t povMoves = 1, stickMoves = 1;
  std::vector<int32_t> tileGraphicsListA, tileGraphicsListB;  // not saved
  int32_t zoomSpanMode = 1;
  // Screen effect buffer, filter pass and layers (the buffer is not saved).
  LiveHandle<&KeepHandle> effectBuffer;  // screen image the frame draws into while the filter pass is on
  int32_t filtersOn = 0;
  int32_t hsbMode[2] = {0, 0};  // layer A, layer B: 0 relative hue, 1 absolute hue
  FilterLayer filterLayerA;     // applied after the map scene
  FilterLayer filterLayerB;     // applied to the finished frame
  // Screen captures, [0] the map capture, [1] the screen capture; not saved.
  LiveHandle<&ReleaseSoftImage> captureSoftImage[2];
  LiveHandle<&ReleaseImage> captureImage[2];
  int32_t captureRequest[2] = {0, 0};
  int32_t capturedThisFrame[2] = {0, 0};
  int32_t mapMaskMode = 0;
  int32_t choiceMarginX = 0, choiceMarginY = 0;
  std::string titleTemplate;
  std::vector<std::string> fontNames;
  std::string fontSlotDefault;     // not saved
  std::vector<int32_t> fontFound;  // not saved
  int32_t languageSetting = -1;
};

extern Game_System gameSystem;

// Sets the frame-skip level (clamped to 0..2): the loop's draw rate, the system state's copy for saves
// and the level that "Game.ini" keeps.
void SetFrameSkipLevel(int level);
