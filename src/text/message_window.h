#pragma once

#include <string>
#include <vector>

#include "text/text_object.h"

class Game_EventRunner;

// The message window: it picks up the pending message of the runtime state, waits its opening delay,
// types the text, stops at key waits with an animated cursor and closes on confirm, cancel, a click
// (mouse input on) or by itself (auto-close); closing lets the waiting runner go on. It draws no
// frame: the text and the key-wait cursor only.
class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // (Re)loads the key-wait cursor (system database type 10, data 0) and resets the window's state.
  void LoadCursorImage();
  // Top of the key-wait cursor in game pixels (before the pixel scale).
  int CursorTop() const;
  void Open();
  void UpdatePosition();
  void Update();
  void Draw();
  void Close();

  TextObject textObject;
  bool open = false;
  bool cursorShown = false;
  int cursorImage = -1;
  bool busyMarked = false;
  int waitCountdown = 0;
  int cursorCounter = 0;
  int cursorCells = 1;
  int cursorWidth = 0, cursorHeight = 0;
  bool cursorLoaded = false;
};

// The choice window: the rows of the pending choice in a framed box with a blinking, animated cursor;
// the player picks a row with the keys or the mouse and the answer goes to the waiting runner's
// branch result.
class ChoiceWindow {
 public:
  ChoiceWindow();
  ~ChoiceWindow();
  ChoiceWindow(const ChoiceWindow&) = delete;
  ChoiceWindow& operator=(const ChoiceWindow&) = delete;

  // (Re)loads the frame (type 10, data 1, 3 x 3 cells) and the cursor (data 2, 3 x 3 cells per
  // animation cell).
  void LoadImages();
  void FreeImages();
  void Open();
  void UpdatePosition();
  void Update();
  void Draw();
  void Close();

  // Height of a row, 0 for a row past the recorded lines.
  int RowHeight(int row) const;
  // The cursor box of a row in game pixels (left, top, right, bottom).
  void CursorBox(int row, int* l, int* t, int* r, int* b) const;
  // The frame box in game pixels.
  void FrameBox(int* l, int* t, int* r, int* b) const;

  TextObject textObject;
  int frameShown = 0;
  bool open = false;
  std::vector<int> frameCells;
  std::vector<int> cursorCells;
  int frameCellWidth = 0, cursorCellWidth = 0, frameCellHeight = 0, cursorCellHeight = 0;
  int split = 1;
  int cursorCounter = 0;
  int cursorImage = -1;
  int fadeAlpha = 0;
  int blinkPhase = 0;
  int blinkAlpha = 255;
  int selected = 0;
  int positioned = 0;
  int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  int waitCountdown = 0;
  bool frameLoaded = false, cursorLoaded = false;

 private:
  void StepRow(int direction);
  void DrawNine(const std::vector<int>& cells, int first, int l, int t, int r, int b, int w, int h) const;
};

// The two windows of the running game; null while there is none (before the kit runs, after exit).
extern MessageWindow* messageWindow;
extern ChoiceWindow* choiceWindow;
// Builds both windows once the kit runs (they load images), and destroys them before it ends.
void WindowsCreate();
void WindowsDestroy();
// Closes both windows, the message first; without windows it clears the requests and links.
void WindowsClose();

// The window links of the runtime state. A window never touches a runner that is gone: the links are
// cleared when the runner is reset or destroyed, and these do nothing without a linked owner.
void LinkMessageWindow(int kind, Game_EventRunner* owner);
void UnlinkMessageWindow();
void LinkChoiceWindow(int indent, Game_EventRunner* owner);
// Stores the answer in the linked runner's branch result at the choice's indent (0 to 49 only) and
// lets the runner go on.
void SetChoiceResult(int value);
