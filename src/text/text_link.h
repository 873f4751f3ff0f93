#pragma once

#include <string>
#include <vector>

class Game_EventRunner;

// The window settings of the system state, read by the message and choice windows every update.
struct WindowSettings {
  int messageX = -1, messageY = -1;
  int messageSpeed = 120;      // typing speed of messages
  int messageWait = 1;         // frames before a message types
  int pauseCursorX = 320, pauseCursorDY = 137;
  int mouseInput = 0;          // 1: messages and choices take the mouse
  int choiceX = -1, choiceY = -1;
  int initialChoice = 0;
  int choiceFrameShown = 1;
  int choiceCursorAdditive = 0;
  int choiceMarginX = 14, choiceMarginY = 14;
  int choiceDecideSe = -1, choiceCursorSe = -1, choiceCancelSe = -1;
};

// What the text subsystem reads and writes of the game above it: the basic settings, the system
// state's text fields, the text colours of the system database and the image loaders. The text layer
// lies below all of these, so it reaches them only through this link, which the game installs once
// (InstallTextGameLink). Until then, and in tests that want nothing of the game, the base class answers
// with the values of a freshly built game and loads no image.
class TextGameLink {
 public:
  virtual ~TextGameLink() = default;

  // Basic settings of Game.dat.
  virtual int DataVersion() { return 10000; }
  // Setting byte k as stored, 0 to 255 (callers take the signed ones as signed).
  virtual int SettingByte(int k);
  // The game's font name of slot 0 to 3 ("" when the game names none).
  virtual std::string GameFontName(int /*slot*/) { return std::string(); }

  // Text fields of the system state.
  virtual int DefaultFontSize() { return 0; }
  virtual int DefaultTypingSpeed() { return 1000000; }
  virtual int ShadowOffset() { return 0; }
  virtual int RubyFontSize() { return 0; }
  virtual int FontThickness() { return 5; }
  // The font slot's asked name and its mark (1 found, -1 not found, 0 none asked), slots 0 to 4.
  virtual void StoreFontSlot(int /*slot*/, const std::string& /*name*/, int /*mark*/) {}
  virtual void StoreKeyboardFontName(const std::string& /*name*/) {}

  // Text colours (system database type 12): the number of rows, and component 0 to 2 of a row.
  virtual int TextColorCount() { return 0; }
  virtual int TextColorComponent(int /*row*/, int /*item*/) { return 0; }

  // The whole image of an inline picture, loaded once and kept by name in the image cache; -1 when the
  // file cannot be loaded. Never reports: the caller reports once per name.
  virtual int CachedImage(const std::string& /*name*/) { return -1; }
  // One image that the caller owns (icons, window images), optionally cut into cells.
  virtual int LoadImageFile(int /*splitX*/, int /*splitY*/, std::vector<int>* /*cells*/, bool /*quiet*/,
                            const std::string& /*name*/) {
    return -1;
  }

  // The message and choice windows.
  virtual WindowSettings Windows() { return WindowSettings(); }
  virtual void ResetInitialChoice() {}
  // A cell of the system database (the window images of type 10); "" and 0 when there is none.
  virtual std::string SystemDatabaseString(int /*type*/, int /*data*/, int /*item*/) { return std::string(); }
  virtual int SystemDatabaseNumber(int /*type*/, int /*data*/, int /*item*/) { return 0; }
  // Plays a system sound effect by number (negative: none).
  virtual void PlaySe(int /*number*/) {}
  // The waiting runner of a window goes on: its window-wait mark is cleared.
  virtual void ReleaseRunner(Game_EventRunner* /*runner*/) {}
  // The answer of a choice: the runner's branch result at indent, and its wait mark cleared.
  virtual void SetBranchResult(Game_EventRunner* /*runner*/, int /*indent*/, int /*value*/) {}
};

// The installed link, or the base class's answers.
TextGameLink& TextGame();
// Installs the game's link (null puts the base class back). The link must outlive its use.
void InstallTextGameLink(TextGameLink* link);
