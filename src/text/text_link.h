#pragma once

#include <string>
#include <vector>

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
};

// The installed link, or the base class's answers.
TextGameLink& TextGame();
// Installs the game's link (null puts the base class back). The link must outlive its use.
void InstallTextGameLink(TextGameLink* link);
