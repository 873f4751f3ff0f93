/*
 * Holds the system state of a play, sets its screen defaults and moves it to and from the save
 * stream. SaveStateRecord writes the fields in one fixed order without tags, and LoadStateRecord
 * walks the same order, using the save's version to pass over items that older saves lack, so the
 * two must change together. Items a save lacks keep what the record held before, which after
 * construction is the default. The frame-skip level takes another path: SetFrameSkipLevel puts it
 * into the frame clock, the live gameSystem and the Game.ini value, and a record being reset
 * copies it from the clock.
 */
#include "events/store/game_system.h"
#include "core/frame_hooks.h"
#include "core/start_settings.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstring>

#include "data/data_reader.h"
#include "data/game_basic_info.h"
#include "data/save_stream.h"
#include "events/store/db_link.h"
#include "core/globals.h"
#include "core/input.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "text/old_text_codes.h"

// The live record. The destructor recognises it by its address, and SetFrameSkipLevel writes to it
// by name whichever record is being reset.
Game_System gameSystem;

namespace {
// The save part stores the button enables in pairs (general, player's own) in the order confirm,
// cancel, sub, down, left, right and last up, which the input record keeps fourth.
constexpr int kSavedButtonOrder[7] = {kInputConfirm, kInputCancel, kInputSub, kInputDown,
                                      kInputLeft,    kInputRight,  kInputUp};
}  // namespace

// Takes a snapshot by value, so later changes to the live input do not reach it. Button i of the
// saved order fills bytes 2i and 2i+1: kInputUp is at i = 6 and so lands in bytes 12 and 13, the
// last of the 14.
SavedInputEnables SavedInputEnablesFromLive() {
  SavedInputEnables e;
  for (int i = 0; i < 7; ++i) {
    e.buttonPairs[2 * i] = inputState.buttonEnabled[kSavedButtonOrder[i]];
    e.buttonPairs[2 * i + 1] = inputState.playerButtonEnabled[kSavedButtonOrder[i]];
  }
  std::memcpy(e.keyEnabled, inputState.keyEnabled, sizeof e.keyEnabled);
  e.mouseEnabled = inputState.mouseEnabled;
  e.padEnabled = inputState.padEnabled;
  return e;
}

// The exact inverse of SavedInputEnablesFromLive. Both go through kSavedButtonOrder, so a change
// to that table moves the two directions together but alters the meaning of the bytes in existing
// saves.
void SavedInputEnablesToLive(const SavedInputEnables& e) {
  for (int i = 0; i < 7; ++i) {
    inputState.buttonEnabled[kSavedButtonOrder[i]] = e.buttonPairs[2 * i];
    inputState.playerButtonEnabled[kSavedButtonOrder[i]] = e.buttonPairs[2 * i + 1];
  }
  std::memcpy(inputState.keyEnabled, e.keyEnabled, sizeof e.keyEnabled);
  inputState.mouseEnabled = e.mouseEnabled;
  inputState.padEnabled = e.padEnabled;
}

// The member initialisers have already run here; ResetScreenState then replaces some of them, such
// as fontSize, with values that depend on the screen and tile size.
Game_System::Game_System() {
  mainRunner.Init(true);
  ResetScreenState();
}

// These two are the Release arguments of the LiveHandle captures. Drop calls them only for a
// handle other than -1, so they need no check of their own.
void ReleaseSoftImage(int handle) { DxSoftImageDelete(handle); }
void ReleaseImage(int handle) { DxHandleDelete(handle, 0); }

Game_System::~Game_System() {
  // The live record dies at process exit, after the kit's tables may be gone; the process takes its
  // images with it. Any other record that still holds a capture was handed it by a move.
  if (this == &gameSystem) return;
  for (auto& soft : captureSoftImage) soft.Drop();
}

void Game_System::ResetScreenState() {
  // The width before scaling picks the font sizes: a 1280 wide screen at scale 2 counts as 640 and
  // gets 22 and 10, while a width of 320 gets 12 and 5. A scale of 0 would divide by zero, so the
  // width is then taken as it is.
  const int w = screenScale > 0 ? screenWidth / screenScale : screenWidth;
  const int t = tileSize;
  fontSize = w >= 800 ? 28 : (w < 640 ? 12 : 22);
  rubyFontSize = w < 640 ? 5 : 10;
  framesElapsed = 0;
  seVolumeCorrection = bgsVolumeCorrection = bgmVolumeCorrection = 100;
  characterOffsetY = 0;
  drawRate = 1.0f;
  // Positions are tenths of a tile. Multiplying before dividing keeps the fraction: for a tile of
  // 32 the four values are 320, 137, 150 and 400.
  pauseCursorX = static_cast<int16_t>(t * 10);
  pauseCursorY = static_cast<int16_t>(t * 43 / 10);
  textInputX = static_cast<int16_t>(t * 47 / 10);
  textInputY = static_cast<int16_t>(t * 125 / 10);
  // The frame skip is the running program's setting, not the play's: a fresh record (a new play, a
  // loaded save, a save read for its values) takes the level the program runs at, the Game.ini value
  // until the player changes it, and applies it. A save's own level is never read back.
  SetFrameSkipLevel(gameIniFrameSkip);
  // SetFrameSkipLevel wrote to gameSystem, not to this record. When the two differ, these copies
  // are what give this record the clamped level and its matching rate.
  skipLevel = frameClock.skipLevel;
  drawRate = frameClock.drawRate;
  sharpScaling = 0;
  fontWeight = 5;
  seamFix = 0;
  diagonalSpeedX = diagonalSpeedY = 100;
  SetFilterEffect(-1, 0, 0, 0, 0);
  hsbMode[0] = hsbMode[1] = 0;
  // Data before version 230 gets -999 in both margins. Later data gets 14 divided by the scale in
  // whole numbers, so scale 2 gives 7 and scale 3 gives 4.
  choiceMarginX = choiceMarginY = dataVersion < 230 ? -999 : 14 / (screenScale > 0 ? screenScale : 1);
  languageSetting = -1;
  fontSlotDefault.clear();
  // The name list and the found marks start with the same five slots. LoadStateRecord can lengthen
  // fontNames but does not shorten it.
  fontNames.assign(5, std::string());
  fontFound.assign(5, 0);
}

namespace {

// The twelve ints of a filter layer in their saved order.
// (Layer is FilterLayer or const FilterLayer.)
template <typename Layer>
std::array<decltype(&std::declval<Layer&>().blurTotal), 12> FilterLayerFields(Layer& l) {
  // This order is part of the save format. Saving and loading both take it from here, so they
  // cannot drift apart. The pointers lead into the layer passed in, and a const layer gives const
  // pointers.
  return {&l.hsbTarget[0], &l.hsbTarget[1], &l.hsbTarget[2], &l.hsbFrom[0], &l.hsbFrom[1], &l.hsbFrom[2],
          &l.blurTarget,   &l.blurFrom,     &l.hsbRemaining, &l.hsbTotal,   &l.blurRemaining, &l.blurTotal};
}

// Texts of the save part: text16 (int16 length counting the NUL) and text32.
void WriteText16(SaveStream& s, const std::string& text) {
  // A text16 length is read back as signed: longer texts are cut so the length fits, at a character
  // boundary so the saved text stays valid UTF-8.
  const std::string cut = text.size() > 32766 ? DataTextBound(text, 32767) : text;
  // The stored length includes the NUL: 32766 bytes of text give 32767, the largest int16 value.
  // An empty text is stored as length 1 followed by the single zero byte.
  const size_t n = cut.size();
  s.WriteInt16(static_cast<int16_t>(n + 1));
  if (n) s.WriteBytes(cut.data(), static_cast<int>(n));
  s.WriteByte(0);
}

// oldCodes: the text may hold the text codes of saves before version 125.
bool ReadText16(SaveStream& s, std::string& out, bool oldCodes = false) {
  int16_t length = 0;
  if (!s.ReadInt16(length)) return false;
  // A length of zero or less has no bytes after it, not even a NUL, and counts as an empty text
  // rather than a failure.
  if (length <= 0) {
    out.clear();
    return true;
  }
  std::string bytes(static_cast<size_t>(length), '\0');
  if (!s.ReadBytes(bytes.data(), length)) return false;
  // The stored length counts the NUL, so the text ends at the first one and anything behind it is
  // dropped.
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  // The character conversion comes first, so ConvertOldTextCodes is given UTF-8 whatever the
  // encoding of the save. The caller's string is replaced only after the bytes were read in full.
  if (!s.textIsUtf8 && !bytes.empty()) bytes = DataTextToUtf8KeepCodes(bytes);
  if (oldCodes && s.saveVersion < 125) bytes = ConvertOldTextCodes(bytes);
  out = bytes;
  return true;
}

void WriteTextList(SaveStream& s, const std::vector<std::string>& list) {
  s.WriteInt32(static_cast<int32_t>(list.size()));
  for (const auto& t : list) s.WriteString(t);
}

bool ReadTextList(SaveStream& s, std::vector<std::string>& list) {
  int32_t n = 0;
  if (!s.ReadCount(n, 4)) return false;
  // The list grows to the saved count but is not cut to it. A save with 3 entries read into a list
  // of 5 replaces the first three and leaves the last two as they were.
  if (n > static_cast<int32_t>(list.size())) list.resize(n);
  for (int i = 0; i < n; ++i)
    if (!s.ReadString(list[i])) return false;
  return true;
}

void WriteIntList(SaveStream& s, const std::vector<int32_t>& list) {
  s.WriteInt32(static_cast<int32_t>(list.size()));
  for (int32_t v : list) s.WriteInt32(v);
}

bool ReadIntList(SaveStream& s, std::vector<int32_t>& list) {
  int32_t n = 0;
  if (!s.ReadCount(n, 4)) return false;
  // Grows but does not shrink, as in ReadTextList: followerShadowNumbers starts with five entries
  // of -1, and a shorter saved list leaves the remaining ones in place.
  if (n > static_cast<int32_t>(list.size())) list.resize(n);
  for (int i = 0; i < n; ++i)
    if (!s.ReadInt32(list[i])) return false;
  return true;
}

// Uses the row counts in saveStream.live when they are set, otherwise those of the system
// database; type 1 is soundRows[0]. With 50 rows, 39 is saved as it is, while 40 and above,
// including numbers past the end, become -3.
int32_t SoundNumberForSave(int32_t number, int type) {
  const SaveLiveValues* live = saveStream.live;
  const int count = live != nullptr ? live->soundRows[type - 1] : SystemSoundRows(type);
  return number >= count - 10 ? -3 : number;
}

}  // namespace

// Checks only the upper end of type, so callers must not pass a negative one. A type the database
// does not have counts as 0 rows.
int32_t SystemSoundRows(int type) {
  Game_Database* sys = DbSystem();
  return sys && type < DbTypeCount(sys) ? DbDataCount(sys, type) : 0;
}

bool Game_System::SaveStateRecord() const { return SaveStateRecord(SavedInputEnablesFromLive()); }

// Each write must have its counterpart at the same place in LoadStateRecord. Nothing in the stream
// marks where a field begins, so one value of the wrong width or out of order shifts everything
// after it.
bool Game_System::SaveStateRecord(const SavedInputEnables& enables) const {
  SaveStream& s = saveStream;
  s.WriteByte(spareByteA);
  s.WriteByte(spareByteB);
  s.WriteInt32(playTime);
  s.WriteInt32(spareInt);
  s.WriteInt32(SoundNumberForSave(bgmNumber, 1));
  s.WriteInt32(SoundNumberForSave(bgsNumber, 2));
  // Written as the raw four bytes of the float; LoadStateRecord passes over them with an int32
  // read of the same size.
  s.WriteBytes(&drawRate, 4);
  s.WriteInt32(skipLevel);
  for (int32_t v : {faceNumber, messageX, messageY, choiceX, choiceY, choiceSeDecide, choiceSeMove, choiceSeCancel,
                    nextChoiceRow})
    s.WriteInt32(v);
  for (int16_t v : toneCurrent) s.WriteInt16(v);
  for (int16_t v : toneTarget) s.WriteInt16(v);
  for (int16_t v : toneFrom) s.WriteInt16(v);
  s.WriteInt16(toneRemaining);
  s.WriteInt16(toneTotal);
  for (int16_t v : screenFlashColor) s.WriteInt16(v);
  s.WriteInt16(screenFlashRemaining);
  s.WriteInt16(screenFlashTotal);
  s.WriteInt32(fontSize);
  for (int32_t v : {panoramaNumber, panoramaSpeedX, panoramaSpeedY, fogNumber, fogSpeedX, fogSpeedY, fogBlend, fogOpacity})
    s.WriteInt32(v);
  s.WriteByte(moveDuringEvents);
  s.WriteInt16(playerShadowNumber);
  s.WriteInt32(keyRepeatDelay);
  s.WriteInt32(keyRepeatInterval);
  for (int16_t v : {pauseCursorX, pauseCursorY, textInputX, textInputY}) s.WriteInt16(v);
  for (int32_t v : {typingSpeed, pictureTypingSpeed, messageOpenDelay}) s.WriteInt32(v);
  s.WriteByte(choiceShown);
  s.WriteInt32(scrollLocked);
  s.WriteInt32(textShadow);
  s.WriteInt32(mouseForMessages);
  s.WriteInt32(transitionNumber);
  s.WriteInt32(transitionFrames);
  s.WriteByte(transitionFlag);
  // These two lists carry their own counts, so the position of everything behind them depends on
  // their contents.
  WriteTextList(s, savedPartyGraphics);
  WriteIntList(s, followerShadowNumbers);
  for (int32_t v : {choiceCursorMode, panoramaFactor, fogFactor, repeatConfirmKey, repeatCancelKey}) s.WriteInt32(v);
  for (int32_t v : {confirmKeyCode, confirmPadMask, cancelKeyCode, cancelPadMask, subKeyCode, subPadMask}) s.WriteInt32(v);
  s.WriteInt16(followerSpacing);
  // The two text forms are not interchangeable: this one has an int16 length and is read by
  // ReadText16, whereas titleTemplate further down uses WriteString and ReadString.
  WriteText16(s, messagePrefix);
  WriteText16(s, messageSuffix);
  s.WriteInt32(framesElapsed);
  for (int32_t v : {bgmVolumeCorrection, bgsVolumeCorrection, seVolumeCorrection}) s.WriteInt32(v);
  WriteText16(s, bgmFile);
  for (int32_t v : {bgmVolume, bgmTempo, bgmThird}) s.WriteInt32(v);
  WriteText16(s, bgsFile);
  for (int32_t v : {bgsVolume, bgsTempo, bgsThird}) s.WriteInt32(v);
  WriteText16(s, panoramaFile);
  WriteText16(s, fogFile);
  s.WriteByte(mouseCursorShown);
  s.WriteByte(followerSpeedSync);
  WriteText16(s, spareTextA);
  WriteText16(s, spareTextB);
  WriteText16(s, spareTextC);
  s.WriteInt32(characterOffsetY);
  s.WriteInt32(textInputAntialias);
  s.WriteInt32(playerRouteOption);
  s.WriteInt32(rubyFontSize);
  s.WriteInt32(mapDrawMode);
  s.WriteInt32(sharpScaling);
  s.WriteInt32(fontWeight);
  s.WriteInt32(seamFix);
  s.WriteInt32(saveWithoutTiles);
  for (int32_t v : {diagonalSpeedX, diagonalSpeedY, playerCentreCorrectionX, playerCentreCorrectionY}) s.WriteInt32(v);
  s.WriteByte(povMoves);
  s.WriteByte(stickMoves);
  s.WriteInt32(zoomSpanMode);
  for (int32_t v : {filtersOn, hsbMode[0], hsbMode[1]}) s.WriteInt32(v);
  // Layer A goes first, then layer B, twelve ints each, so 24 in all.
  for (const FilterLayer* layer : {&filterLayerA, &filterLayerB})
    for (const int32_t* p : FilterLayerFields(*layer)) s.WriteInt32(*p);
  for (int32_t v : {mapMaskMode, choiceMarginX, choiceMarginY, languageSetting}) s.WriteInt32(v);
  s.WriteString(titleTemplate);
  WriteTextList(s, fontNames);
  // The literal sizes here and in the loader must match the arrays of SavedInputEnables.
  s.WriteBytes(enables.buttonPairs, 14);
  s.WriteBytes(enables.keyEnabled, 256);
  s.WriteByte(enables.mouseEnabled);
  s.WriteByte(enables.padEnabled);
  return true;
}

// Fields are filled as they are read, so after a false result the record holds a mix of saved and
// earlier values.
bool Game_System::LoadStateRecord(SavedInputEnables* enables, bool* enablesRead) {
  // Cleared before the first read, so an early return cannot leave the caller's old value
  // standing.
  if (enablesRead) *enablesRead = false;
  SaveStream& s = saveStream;
  const int v = s.saveVersion;
  int32_t skipped = 0;
  // These short readers return false on a failed read. Chained with || they run from left to right
  // and stop at the first failure, so the order within a condition is the order in the save.
  auto i32 = [&](int32_t& x) { return s.ReadInt32(x); };
  auto i16 = [&](int16_t& x) { return s.ReadInt16(x); };
  auto u8 = [&](uint8_t& x) { return s.ReadByte(x); };

  if (!u8(spareByteA) || !u8(spareByteB) || !i32(playTime) || !i32(spareInt) || !i32(bgmNumber) || !i32(bgsNumber))
    return false;
  if (!i32(skipped) || !i32(skipped)) return false;  // draw rate and frame-skip level: not read back
  for (int32_t* p : {&faceNumber, &messageX, &messageY, &choiceX, &choiceY, &choiceSeDecide, &choiceSeMove,
                     &choiceSeCancel, &nextChoiceRow})
    if (!i32(*p)) return false;
  for (int16_t* x : {&toneCurrent[0], &toneCurrent[1], &toneCurrent[2], &toneTarget[0], &toneTarget[1], &toneTarget[2],
                     &toneFrom[0], &toneFrom[1], &toneFrom[2], &toneRemaining, &toneTotal, &screenFlashColor[0],
                     &screenFlashColor[1], &screenFlashColor[2], &screenFlashRemaining, &screenFlashTotal})
    if (!i16(*x)) return false;
  if (!i32(fontSize)) return false;
  for (int32_t* p : {&panoramaNumber, &panoramaSpeedX, &panoramaSpeedY, &fogNumber, &fogSpeedX, &fogSpeedY, &fogBlend,
                     &fogOpacity})
    if (!i32(*p)) return false;
  if (!u8(moveDuringEvents) || !i16(playerShadowNumber) || !i32(keyRepeatDelay) || !i32(keyRepeatInterval)) return false;
  for (int16_t* p : {&pauseCursorX, &pauseCursorY, &textInputX, &textInputY})
    if (!i16(*p)) return false;
  for (int32_t* p : {&typingSpeed, &pictureTypingSpeed, &messageOpenDelay})
    if (!i32(*p)) return false;
  if (!u8(choiceShown)) return false;
  // Saves up to version 96 hold one more int here that has no field in the record. It must still
  // be consumed, or scrollLocked would receive its value.
  if (v <= 96 && !i32(skipped)) return false;
  if (!i32(scrollLocked)) return false;
  // Version 97 has neither the extra int above nor these two values.
  if (v >= 98 && (!i32(textShadow) || !i32(mouseForMessages))) return false;
  if (v >= 100) {
    if (!i32(transitionNumber) || !i32(transitionFrames) || !u8(transitionFlag)) return false;
    if (!ReadTextList(s, savedPartyGraphics) || !ReadIntList(s, followerShadowNumbers)) return false;
    for (int32_t* p : {&choiceCursorMode, &panoramaFactor, &fogFactor, &repeatConfirmKey, &repeatCancelKey})
      if (!i32(*p)) return false;
  }
  // For a save below 101 the key codes and pad masks stay as the record had them, 144 to 146 and
  // 0x10 to 0x40 in a new one.
  if (v >= 101)
    for (int32_t* p : {&confirmKeyCode, &confirmPadMask, &cancelKeyCode, &cancelPadMask, &subKeyCode, &subPadMask})
      if (!i32(*p)) return false;
  if (v >= 102 && !i16(followerSpacing)) return false;
  if (v >= 103 && (!ReadText16(s, messagePrefix) || !ReadText16(s, messageSuffix))) return false;
  if (v >= 104 && !i32(framesElapsed)) return false;
  if (v >= 106)
    for (int32_t* p : {&bgmVolumeCorrection, &bgsVolumeCorrection, &seVolumeCorrection})
      if (!i32(*p)) return false;
  if (v >= 108) {
    if (!ReadText16(s, bgmFile) || !i32(bgmVolume) || !i32(bgmTempo) || !i32(bgmThird)) return false;
    if (!ReadText16(s, bgsFile) || !i32(bgsVolume) || !i32(bgsTempo) || !i32(bgsThird)) return false;
  }
  if (v >= 109) {
    if (!ReadText16(s, panoramaFile, true) || !ReadText16(s, fogFile, true) || !u8(mouseCursorShown)) return false;
    DxMouseSetVisible(mouseCursorShown ? 1 : 0);
  }
  if (v >= 110 && !u8(followerSpeedSync)) return false;
  // Present from version 119, while the old text codes end with 124, so the conversion applies
  // only to saves of versions 119 to 124.
  if (v >= 119 &&
      (!ReadText16(s, spareTextA, true) || !ReadText16(s, spareTextB, true) || !ReadText16(s, spareTextC, true)))
    return false;
  if (v >= 121 && !i32(characterOffsetY)) return false;
  if (v >= 122 && !i32(textInputAntialias)) return false;
  if (v >= 124 && !i32(playerRouteOption)) return false;
  if (v >= 126 && !i32(rubyFontSize)) return false;
  if (v >= 128 && !i32(mapDrawMode)) return false;
  if (v >= 129 && (!i32(sharpScaling) || !i32(fontWeight))) return false;
  if (v >= 130 && !i32(seamFix)) return false;
  if (v >= 131 && !i32(saveWithoutTiles)) return false;
  if (v >= 132)
    for (int32_t* p : {&diagonalSpeedX, &diagonalSpeedY, &playerCentreCorrectionX, &playerCentreCorrectionY})
      if (!i32(*p)) return false;
  if (v >= 134 && !u8(povMoves)) return false;
  if (v >= 136 && !u8(stickMoves)) return false;
  if (v >= 137) {
    if (!i32(zoomSpanMode)) return false;
    for (int32_t* p : {&filtersOn, &hsbMode[0], &hsbMode[1]})
      if (!i32(*p)) return false;
    // The pointers from FilterLayerFields are written through here, which fills the layers in the
    // order the save side used.
    for (FilterLayer* layer : {&filterLayerA, &filterLayerB})
      for (int32_t* p : FilterLayerFields(*layer))
        if (!i32(*p)) return false;
  }
  if (v >= 138) {
    for (int32_t* p : {&mapMaskMode, &choiceMarginX, &choiceMarginY, &languageSetting})
      if (!i32(*p)) return false;
    if (!s.ReadString(titleTemplate) || !ReadTextList(s, fontNames)) return false;
  }
  if (v >= 141) {
    // Read into a local copy, so a stream that ends early leaves *enables untouched. Without a
    // target the bytes are still consumed, and the starting values are overwritten in full by a
    // successful read.
    SavedInputEnables in = enables ? *enables : SavedInputEnablesFromLive();
    if (!s.ReadBytes(in.buttonPairs, 14) || !s.ReadBytes(in.keyEnabled, 256) || !u8(in.mouseEnabled) ||
        !u8(in.padEnabled))
      return false;
    if (enables) *enables = in;
    if (enablesRead) *enablesRead = true;
  }
  // An older save also succeeds; the caller learns from *enablesRead being false that it held no
  // input enables.
  return true;
}

// Level 3 is clamped to 2 and gives a rate of 0.25; each level halves the rate. The rate and level
// are set in pairs so they agree, and the clamped level is what gameIniFrameSkip keeps.
// SettingsChanged comes last, when the new values are in place. ResetScreenState calls this too,
// so building a new record also runs it.
void SetFrameSkipLevel(int level) {
  level = std::clamp(level, 0, 2);
  static const float rates[3] = {1.0f, 0.5f, 0.25f};
  frameClock.drawRate = rates[level];
  frameClock.skipLevel = level;
  gameSystem.drawRate = rates[level];
  gameSystem.skipLevel = level;
  gameIniFrameSkip = level;
  SettingsChanged();
}

