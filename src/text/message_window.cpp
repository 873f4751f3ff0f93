/*
 * Runs the message window and the choice window as two state machines that advance once per Update
 * and meet in runtimeState. Text placed there makes an Update open the window, lay the text out
 * and place it; later Updates type it and read input, and Close empties the shared fields and lets
 * go of the owner. When a message comes with choices, the choice window waits for messageTyped,
 * and its Close sets closeMessageAfterChoice, on which the message window closes itself. Draw only
 * shows the state that Update left.
 */
#include "text/message_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "platform/base/kit_numbers.h"
#include "platform/graphics/kit_graphics.h"
#include "text/text_link.h"

// Both pointers are null until WindowsCreate and again after WindowsDestroy, so WindowsClose tests
// them before use.
MessageWindow* messageWindow = nullptr;
ChoiceWindow* choiceWindow = nullptr;

namespace {

constexpr int kWindowImageType = 10;

// At least 1, because the result is also used as a divisor when windows are placed.
int Scale() { return std::max(screenScale, 1); }

bool ConfirmPressed() { return inputState.buttonsPressed[0] != 0; }
bool CancelPressed() { return inputState.buttonsPressed[1] != 0; }
bool MouseLeftPressed() { return inputState.mousePressed[0] != 0; }
bool MouseRightPressed() { return inputState.mousePressed[1] != 0; }

// The blend mode stays set in the kit until it is changed, so both Draw methods call this before
// they render text.
void NoBlend() { DxDrawSetBlendMode(0, 255); }

}  // namespace

// ---- window links ----------------------------------------------------------------------------------

void LinkMessageWindow(int kind, Game_EventRunner* owner) {
  runtimeState.messageOwnerKind = kind;
  runtimeState.messageOwner = owner;
}

void UnlinkMessageWindow() {
  // Only an owner of kind 1 is released. The link fields are left as they are, so the callers
  // reset them afterwards with LinkMessageWindow(-1, nullptr).
  if (runtimeState.messageOwnerKind == 1 && runtimeState.messageOwner != nullptr)
    TextGame().ReleaseRunner(runtimeState.messageOwner);
}

void LinkChoiceWindow(int indent, Game_EventRunner* owner) {
  runtimeState.choiceOwnerIndent = indent;
  runtimeState.choiceOwner = owner;
}

void SetChoiceResult(int value) {
  const int indent = runtimeState.choiceOwnerIndent;
  // A result is delivered only with an owner and an indent from 0 to 49; otherwise it is dropped
  // silently.
  if (runtimeState.choiceOwner == nullptr || indent < 0 || indent >= 50) return;
  TextGame().SetBranchResult(runtimeState.choiceOwner, indent, value);
}

void WindowsCreate() {
  if (messageWindow == nullptr) messageWindow = new MessageWindow();
  if (choiceWindow == nullptr) choiceWindow = new ChoiceWindow();
}

void WindowsClose() {
  if (messageWindow != nullptr) messageWindow->Close();
  // A choice that still has an owner hands over its current row as the result, just as if the
  // player had decided.
  if (choiceWindow != nullptr) choiceWindow->Close();
  // With both windows present their Close methods have already reset the shared fields. The rest
  // does that work for a window that does not exist.
  if (messageWindow != nullptr && choiceWindow != nullptr) return;
  RuntimeState& rs = runtimeState;
  UnlinkMessageWindow();
  // An owner is still set here only when there is no choice window, so the runner is released
  // without a branch result.
  if (rs.choiceOwner != nullptr) TextGame().ReleaseRunner(rs.choiceOwner);
  LinkMessageWindow(-1, nullptr);
  LinkChoiceWindow(-1, nullptr);
  rs.messageText.clear();
  rs.choiceText.clear();
  rs.messageCloseRequest = rs.choiceCloseRequest = false;
  rs.messageWithChoices = rs.closeMessageAfterChoice = false;
  rs.windowOpen = false;
}

void WindowsDestroy() {
  delete choiceWindow;
  choiceWindow = nullptr;
  delete messageWindow;
  messageWindow = nullptr;
}

// ---- message window --------------------------------------------------------------------------------

MessageWindow::MessageWindow() { LoadCursorImage(); }

MessageWindow::~MessageWindow() {
  if (cursorImage > 0) DxHandleDelete(cursorImage, 0);
}

void MessageWindow::LoadCursorImage() {
  if (cursorImage > 0) DxHandleDelete(cursorImage, 0);
  cursorImage = -1;
  busyMarked = false;
  waitCountdown = cursorCounter = 0;
  // The window is dropped without Close, so a text still waiting in runtimeState.messageText opens
  // it again at the next Update.
  open = cursorShown = false;
  TextGameLink& game = TextGame();
  const std::string file = game.SystemDatabaseString(kWindowImageType, 0, 0);
  cursorCells = std::max(game.SystemDatabaseNumber(kWindowImageType, 0, 1), 1);
  cursorImage = game.LoadImageFile(1, 1, nullptr, false, file);
  cursorLoaded = cursorImage != -1;
  textObject.colorsDirty = true;
  cursorWidth = cursorHeight = 0;
  if (cursorLoaded) DxImageGetSize(cursorImage, &cursorWidth, &cursorHeight);
  // Cells are stacked vertically, each at least one pixel high.
  cursorCells = std::clamp(cursorCells, 1, std::max(cursorHeight, 1));
}

void MessageWindow::Open() {
  TextGameLink& game = TextGame();
  const WindowSettings s = game.Windows();
  textObject.typingSpeed = s.messageSpeed;
  if (!runtimeState.messageText.empty()) {
    textObject.laidOutText.clear();
    textObject.sourceText = runtimeState.messageText;
  }
  // Data from version 315 on takes the delay from runtimeState, older data from the window
  // settings. Update types nothing and Draw hides the text until it has run out.
  waitCountdown = game.DataVersion() >= 315 ? runtimeState.messageDelayFrames : s.messageWait;
  textObject.Render(false, 0.0, 1.0, 1.0);
}

void MessageWindow::UpdatePosition() {
  const WindowSettings s = TextGame().Windows();
  // Positions a game sets may be any int: sums and products here are taken in 64 bits and
  // saturate, so a window far off the screen stays there.
  const int x = s.messageX == -1 ? (screenWidth / 2) / 20 : SaturateInt(int64_t{s.messageX} * Scale());
  const int y = s.messageY == -1 ? static_cast<int>(screenHeight * 9.5 / 15)
                                 : SaturateInt(int64_t{s.messageY} * Scale());
  textObject.originX = static_cast<float>(x);
  textObject.originY = static_cast<float>(y);
  // Lets Update clear windowOpen once after the window has closed.
  busyMarked = true;
}

void MessageWindow::Update() {
  RuntimeState& rs = runtimeState;
  const WindowSettings s = TextGame().Windows();
  // Set anew in each Update, so the choice window sees true only while a finished message is still
  // on show.
  rs.messageTyped = false;
  rs.messageWindowOpen = open ? 1 : 0;
  // Each cell lasts 5 Updates: with 4 cells the counter runs from 0 to 19, and a count of 12 shows
  // cell 2.
  cursorCounter = (cursorCounter + 1) % (cursorCells * 5);
  if (waitCountdown > 0) {
    // The position is read again when the delay ends, so a change of the settings made meanwhile
    // takes effect.
    if (--waitCountdown == 0) UpdatePosition();
    return;
  }
  textObject.AdvanceTyping();
  if (open) {
    const bool key = ConfirmPressed() || CancelPressed() || (s.mouseInput == 1 && MouseLeftPressed());
    // A close request takes effect even in the middle of typing, but a message with choices
    // ignores it and waits for the choice window.
    if (!rs.messageWithChoices && rs.messageCloseRequest) {
      Close();
      return;
    }
    if (textObject.stoppedAtKey) {
      cursorShown = true;
      // The press only releases the stop. Returning here keeps the same press from also closing
      // the message.
      if (key) textObject.stoppedAtKey = false;
      return;
    }
    if (textObject.IsTypingDone()) {
      rs.messageTyped = true;
      cursorShown = true;
      if (!rs.messageWithChoices) {
        if (key) Close();
        // The key may have closed the window on the line above, hence the second test of open;
        // autoClose needs no key at all.
        if (open && textObject.autoClose) Close();
      } else {
        cursorShown = false;  // the choice window takes the input
        if (rs.closeMessageAfterChoice) Close();
      }
    }
  }
  // Not an else branch: a window closed just above comes through here too. Close has emptied
  // messageText, so it does not reopen in the same Update but clears the busy mark.
  if (!open) {
    if (!rs.messageText.empty()) {
      open = true;
      rs.windowOpen = true;
      Open();
      UpdatePosition();
      busyMarked = true;
    } else if (busyMarked) {
      busyMarked = false;
      rs.windowOpen = false;
    }
  }
}

void MessageWindow::Close() {
  RuntimeState& rs = runtimeState;
  cursorShown = false;
  textObject.sourceText.clear();
  open = false;
  // The owner has to be released before the link is reset below, because UnlinkMessageWindow reads
  // its kind and pointer from runtimeState.
  if (rs.messageOwnerKind != -1) UnlinkMessageWindow();
  rs.messageCloseRequest = false;
  rs.messageText.clear();
  LinkMessageWindow(-1, nullptr);
  rs.windowOpen = false;
  rs.messageWithChoices = false;
  rs.closeMessageAfterChoice = false;
}

int MessageWindow::CursorTop() const {
  const WindowSettings s = TextGame().Windows();
  // On a screen 480 high the default is 454, and a cursor placed by the game is held between 0 and
  // 464.
  if (s.messageY == -1) return static_cast<int>(screenHeight * 14.2 / 15);
  return std::max(std::min(static_cast<int>(screenHeight * 14.5 / 15), SaturateInt(int64_t{s.messageY} + s.pauseCursorDY)), 0);
}

void MessageWindow::Draw() {
  const WindowSettings s = TextGame().Windows();
  if (cursorLoaded && cursorShown && cursorImage != -1) {
    if (softMode != 0)
      DxDrawSetBlendMode(1, 254);
    else
      NoBlend();
    const int scale = Scale();
    const int cellHeight = cursorHeight / cursorCells;
    const int cell = std::min(cursorCounter / 5, cursorCells - 1);
    // pauseCursorX is the middle of the cursor, so half the width is taken off.
    const int left = s.pauseCursorX - cursorWidth / 2;
    if (s.messageY == -1) {
      const int top = CursorTop();
      if (scale == 1) {
        DxDrawImagePart(left, top, 0, cell * cellHeight, cursorWidth, cellHeight, cursorImage, 1, 0, 0);
      } else {
        // The stretched draw takes a whole image, so the current cell is cut out as a region for
        // this one draw and deleted right after; otherwise each frame would leave a handle behind.
        const int region = DxImageCreateRegion(0, cell * cellHeight, cursorWidth, cellHeight, cursorImage);
        if (region > 0) {
          // Here top is derived from the screen height and is already in screen pixels, so it is
          // not scaled like the other edges.
          DxDrawImageStretched(left * scale, top, (left + cursorWidth) * scale,
                               (cellHeight + static_cast<int>(tileSize * 14.2)) * scale, region, 1);
          DxHandleDelete(region, 0);
        }
      }
    } else {
      const int y = CursorTop();
      if (scale == 1) {
        DxDrawImagePart(left, y, 0, cell * cellHeight, cursorWidth, cellHeight, cursorImage, 1, 0, 0);
      } else {
        const int region = DxImageCreateRegion(0, cell * cellHeight, cursorWidth, cellHeight, cursorImage);
        if (region > 0) {
          DxDrawImageStretched(left * scale, y * scale, (left + cursorWidth) * scale,
                               y * scale + cursorHeight * scale / cursorCells, region, 1);
          DxHandleDelete(region, 0);
        }
      }
    }
  }
  NoBlend();
  if (waitCountdown <= 0) textObject.Render(true, 0.0, 1.0, 1.0);
}

// ---- choice window ---------------------------------------------------------------------------------

ChoiceWindow::ChoiceWindow() {
  textObject.choiceRows = true;
  LoadImages();
}

ChoiceWindow::~ChoiceWindow() { FreeImages(); }

void ChoiceWindow::FreeImages() {
  // The whole image first, then its cells: each handle once.
  for (int h : frameCells)
    if (h > 0) DxHandleDelete(h, 0);
  for (int h : cursorCells)
    if (h > 0) DxHandleDelete(h, 0);
  frameCells.clear();
  cursorCells.clear();
  // The handle is the first entry of cursorCells and was deleted with it, so it is only forgotten
  // here.
  cursorImage = -1;
}

void ChoiceWindow::LoadImages() {
  FreeImages();
  TextGameLink& game = TextGame();
  const std::string frameFile = game.SystemDatabaseString(kWindowImageType, 1, 0);
  const std::string cursorFile = game.SystemDatabaseString(kWindowImageType, 2, 0);
  split = std::max(game.SystemDatabaseNumber(kWindowImageType, 2, 1), 1);
  cursorCounter = 0;

  const int frame = game.LoadImageFile(3, 3, &frameCells, false, frameFile);
  // A usable frame has 10 entries: the whole image at index 0 and its nine cells at 1 to 9, which
  // is why DrawNine starts at 1.
  frameLoaded = frame != -1 && frameCells.size() == 10;
  frameCellWidth = frameCellHeight = 0;
  if (frameLoaded) {
    int w = 0, h = 0;
    DxImageGetSize(frame, &w, &h);
    frameCellWidth = w / 3, frameCellHeight = h / 3;
  } else if (frame > 0 && frameCells.empty()) {
    // This handle never reached frameCells, so FreeImages would not find it.
    DxHandleDelete(frame, 0);
  }

  // The cursor is measured before it is cut: a split over a third of its height would give cells of
  // no height (and a huge one billions of regions), so it is reported and no cell is made.
  cursorImage = game.LoadImageFile(1, 1, nullptr, false, cursorFile);
  cursorLoaded = false;
  cursorCellWidth = cursorCellHeight = 0;
  const int askedSplit = split;
  split = 1;  // until the cells are made: the animation counter stays small
  if (cursorImage == -1) return;
  int w = 0, h = 0;
  DxImageGetSize(cursorImage, &w, &h);
  cursorCells.push_back(cursorImage);
  // Each animation cell is itself a 3 x 3 grid. A 96 x 48 image with split 2 has 6 rows and gives
  // pieces of 32 x 8; with split 20 the 60 rows exceed the height and the piece height becomes 0.
  // The product is taken in 64 bits because the split may be any positive int.
  const int64_t rows = 3 * static_cast<int64_t>(askedSplit);
  const int cellHeight = static_cast<int>(h / rows);
  if (cellHeight == 0) {
    EventErrorReport(MessageTranslate("システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                     MessageTranslate("選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                     MessageTranslate("「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
    return;
  }
  cursorCellWidth = w / 3;
  cursorCellHeight = cellHeight;
  // Pieces are added row by row behind the whole image, so animation cell n owns the nine entries
  // from 9 x n + 1, the index Draw passes on.
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 3; ++x)
      cursorCells.push_back(DxImageCreateRegion(x * cursorCellWidth, y * cellHeight, cursorCellWidth, cellHeight, cursorImage));
  split = askedSplit;
  cursorLoaded = true;
}

// Zero stands for a row that does not exist as well as for one without height; the cursor and the
// mouse pass over both.
int ChoiceWindow::RowHeight(int row) const {
  const std::vector<int32_t>& h = textObject.lineHeights;
  return row >= 0 && row < static_cast<int>(h.size()) ? h[static_cast<size_t>(row)] : 0;
}

void ChoiceWindow::StepRow(int direction) {
  const int count = runtimeState.choiceRowCount;
  if (count <= 0) return;  // no rows to move over
  // Adding count before the second modulo wraps a step up from row 0: with 4 rows, -1 becomes 3.
  int s = ((selected + direction) % count + count) % count;
  // At most count further steps, so the loop ends even when no row has a height.
  for (int k = 0; k < count && RowHeight(s) == 0; ++k) s = ((s + direction) % count + count) % count;
  selected = s;
}

void ChoiceWindow::Open() {
  RuntimeState& rs = runtimeState;
  TextGameLink& game = TextGame();
  const WindowSettings s = game.Windows();
  selected = s.initialChoice;
  // The initial choice counts for one opening only, so it is reset as soon as it has been read.
  game.ResetInitialChoice();
  // The lower bound is applied last, so row 0 results even when there are no rows.
  selected = std::max(std::min(selected, rs.choiceRowCount - 1), 0);
  // Replaces the 4 Updates of waiting that Update sets just before it calls Open.
  if (rs.messageWithChoices) waitCountdown = s.messageWait;
  if (!rs.choiceText.empty()) {
    textObject.laidOutText.clear();
    textObject.sourceText = rs.choiceText;
  }
  const bool wasInstant = textObject.instant;
  // The line tops, widths and heights read below come from this Render, so all rows are laid out
  // at once; the flag is put back afterwards.
  textObject.instant = true;
  textObject.Render(false, 0.0, 1.0, 1.0);
  textObject.instant = wasInstant;
  if (textObject.lineTops.empty()) {
    // A choice without lines ends as if cancelled. The row is set before Close, which hands it to
    // the owner, and a cancel row of -1 arrives there as 1.
    selected = rs.choiceCancelRow;
    Close();
    rs.chosenRow = selected;
    return;
  }
  const int count = rs.choiceRowCount;
  for (int k = 0; k < count && RowHeight(selected) == 0; ++k) selected = (selected + 1) % count;
  windowWidth = 0;
  for (int w : textObject.lineWidths) windowWidth = std::max(windowWidth, w);
  const int last = static_cast<int>(textObject.lineTops.size()) - 1;
  // The top of the last line plus its height is the height of the whole text.
  windowHeight = textObject.lineTops[static_cast<size_t>(last)] + RowHeight(last);
  if (game.DataVersion() < 230) windowWidth += 26, windowHeight += 26;
}

void ChoiceWindow::UpdatePosition() {
  TextGameLink& game = TextGame();
  const WindowSettings s = game.Windows();
  const int scale = Scale();
  // Any value other than 0 or 1 leaves the frame as it was.
  if (s.choiceFrameShown == 0) {
    frameShown = 0;
    fadeAlpha = 0;
  } else if (s.choiceFrameShown == 1) {
    frameShown = 1;
  }
  // choiceX is the middle of the window: 160 with a width of 100 puts the left edge at 110. In the
  // next line a given choiceY is the top edge, and only the default is centred, on 170 / scale.
  windowX = SaturateInt(int64_t{s.choiceX == -1 ? 10 * tileSize : s.choiceX} - windowWidth / 2);
  windowY = s.choiceY == -1 ? 170 / scale - windowHeight / 2 : s.choiceY;
  // Newer data moves the text down by its margin; older data insets it on both axes by a share of
  // the tile size, 16 x 4 / 10 + 2 = 8 for tiles of 16.
  if (game.DataVersion() >= 230) {
    textObject.originX = static_cast<float>(static_cast<double>(windowX) * scale);
    textObject.originY = static_cast<float>((static_cast<double>(windowY) + s.choiceMarginY) * scale);
  } else {
    const int c = tileSize * 4 / 10 + 2;
    textObject.originX = static_cast<float>((static_cast<double>(windowX) + c) * scale);
    textObject.originY = static_cast<float>((static_cast<double>(windowY) + c) * scale);
  }
  positioned = 1;
}

void ChoiceWindow::Update() {
  RuntimeState& rs = runtimeState;
  TextGameLink& game = TextGame();
  const WindowSettings s = game.Windows();
  blinkPhase = (blinkPhase + 3) % 140;
  // The alpha swings between 255 at phase 0 and 185 at phase 70.
  blinkAlpha = std::abs(blinkPhase - 70) + 185;
  cursorCounter = (cursorCounter + 1) % (split * 5);
  // The flags differ while a message with choices is still being typed, and also when a finished
  // message without choices is on show. In both cases the choice window stands still.
  if (rs.messageWithChoices != rs.messageTyped) {
    rs.chosenRow = -1;
    return;
  }
  if (waitCountdown > 0) {
    --waitCountdown;
    return;
  }
  textObject.AdvanceTyping();
  // A shown frame reaches full alpha in four Updates: 64, 128, 192, 255.
  if (positioned != 0 && frameShown != 0)
    fadeAlpha = std::min(fadeAlpha + 64, 255);
  else
    fadeAlpha = std::max(fadeAlpha - 60, 0);
  if (open) {
    if (!textObject.IsTypingDone()) return;
    if (rs.choiceCloseRequest) {
      // The row 100 tells the owner that the choice was broken off; without this flag the current
      // row is handed over.
      if (rs.choiceKeyFlags & 4) selected = 100;
      Close();
      return;
    }
    if (inputState.dir4Repeat == 8) {
      StepRow(-1);
      game.PlaySe(s.choiceCursorSe);
    } else if (inputState.dir4Repeat == 2) {
      StepRow(1);
      game.PlaySe(s.choiceCursorSe);
    }
    if (ConfirmPressed()) {
      // Close delivers selected to the owner, so in each branch the row has to be final before
      // this call.
      Close();
      game.PlaySe(s.choiceDecideSe);
      return;
    }
    if (CancelPressed() && rs.choiceCancelRow != -1) {
      selected = rs.choiceCancelRow;
      Close();
      game.PlaySe(s.choiceCancelSe);
      return;
    }
    // 98 and 99 stand for leaving with left or right, each only if its bit in choiceKeyFlags is
    // set.
    if (inputState.leftPressed && (rs.choiceKeyFlags & 1)) {
      selected = 98;
      Close();
      game.PlaySe(s.choiceCancelSe);
      return;
    }
    if (inputState.rightPressed && (rs.choiceKeyFlags & 2)) {
      selected = 99;
      Close();
      game.PlaySe(s.choiceCancelSe);
      return;
    }
    if (s.mouseInput == 1) {
      // Bounded by the laid out lines as well, because choiceRowCount is set elsewhere and may be
      // larger.
      const int rows = std::min(rs.choiceRowCount, static_cast<int>(textObject.lineTops.size()));
      for (int r = 0; r < rows; ++r) {
        if (RowHeight(r) == 0) continue;
        int l, t, right, b;
        CursorBox(r, &l, &t, &right, &b);
        if (inputState.mouseX > l && inputState.mouseX < right && inputState.mouseY > t && inputState.mouseY < b) {
          selected = r;
          break;
        }
      }
      // A click counts wherever the pointer is: with no row under it, the row selected before is
      // taken.
      if (MouseLeftPressed()) {
        Close();
        game.PlaySe(s.choiceDecideSe);
        return;
      }
      if (MouseRightPressed() && rs.choiceCancelRow != -1) {
        selected = rs.choiceCancelRow;
        Close();
        game.PlaySe(s.choiceCancelSe);
        return;
      }
    }
    rs.chosenRow = selected;
    return;
  }
  if (!rs.choiceText.empty()) {
    open = true;
    rs.windowOpen = true;
    positioned = 1;
    waitCountdown = 4;
    Open();
    // A choice without lines closed itself inside Open; it is not placed again.
    if (open) UpdatePosition();
    return;
  }
  if (positioned != 0) {
    positioned = 0;
    rs.windowOpen = false;
  }
  rs.chosenRow = -1;
}

void ChoiceWindow::Close() {
  RuntimeState& rs = runtimeState;
  textObject.sourceText.clear();
  open = false;
  positioned = 0;
  // Results are offset by 2, so row 0 arrives as 2 and the codes 98 to 100 as 100 to 102. This
  // must come before the link is reset below, since SetChoiceResult reads owner and indent from
  // it.
  if (rs.choiceOwnerIndent != -1) SetChoiceResult(selected + 2);
  rs.choiceText.clear();
  LinkChoiceWindow(-1, nullptr);
  rs.windowOpen = false;
  rs.choiceCloseRequest = false;
  rs.messageCloseRequest = false;
  fadeAlpha = 0;
  if (rs.messageWithChoices) rs.closeMessageAfterChoice = true;
}

void ChoiceWindow::CursorBox(int row, int* l, int* t, int* r, int* b) const {
  const WindowSettings s = TextGame().Windows();
  const int scale = Scale();
  const std::vector<int32_t>& tops = textObject.lineTops;
  const int top = row >= 0 && row < static_cast<int>(tops.size()) ? tops[static_cast<size_t>(row)] : 0;
  const int height = RowHeight(row);
  if (TextGame().DataVersion() >= 230) {
    // The box is in unscaled units, which DrawNine multiplies later, so the margins are divided
    // here: a choiceMarginX of 10 is capped at 4 and becomes 2 at scale 2.
    const int m = std::min(s.choiceMarginX, 4) / scale;
    *l = SaturateInt(int64_t{windowX} - m);
    *r = SaturateInt(int64_t{windowX} + windowWidth + m);
    *t = SaturateInt(int64_t{windowY} + top + s.choiceMarginY - 3 / scale);
    *b = SaturateInt(int64_t{windowY} + top + height + s.choiceMarginY + 3 / scale);
    return;
  }
  const int k = tileSize == 48 ? 3 : tileSize == 40 ? 2 : tileSize == 32 ? 1 : 0;
  // For tiles of 16, a is 6 and bb is 3, so the left edge is windowX + 6 + 3 - 3 = windowX + 6 and
  // the right edge lies 15 inside the window width.
  const int a = tileSize * 4 / 10, bb = tileSize * 2 / 10;
  static const int kLeft[4] = {-3, -8, -8, -13}, kRight[4] = {-9, 3, 13, 21};
  *l = SaturateInt(int64_t{windowX} + a + bb + kLeft[k]);
  *r = SaturateInt(int64_t{windowX} + windowWidth - a + kRight[k]);
  *t = SaturateInt(int64_t{windowY} + a + top + (k == 0 ? 1 : 0));
  *b = SaturateInt(int64_t{windowY} + a + top + height + 3);
}

void ChoiceWindow::FrameBox(int* l, int* t, int* r, int* b) const {
  const WindowSettings s = TextGame().Windows();
  const int version = TextGame().DataVersion();
  // windowY is the top of the frame and the text starts one choiceMarginY below it, so the height
  // grows by two margins to leave the same space underneath.
  if (version >= 230) {
    *l = SaturateInt(int64_t{windowX} - s.choiceMarginX);
    *t = windowY;
    *r = SaturateInt(int64_t{windowX} + windowWidth + s.choiceMarginX);
    *b = SaturateInt(int64_t{windowY} + windowHeight + 2 * int64_t{s.choiceMarginY});
    return;
  }
  const int k = tileSize == 48 ? 3 : tileSize == 40 ? 2 : tileSize == 32 ? 1 : 0;
  // The two bottom tables differ only for tiles of 40, where data before version 228 adds 2
  // instead of 8.
  static const int kRight[4] = {-8, 3, 13, 16}, kBottom[4] = {-10, 2, 8, 12}, kBottomOld[4] = {-10, 2, 2, 12};
  *l = SaturateInt(int64_t{windowX} - (k == 0 ? 1 : 0));
  *t = windowY;
  *r = SaturateInt(int64_t{windowX} + windowWidth + kRight[k]);
  *b = SaturateInt(int64_t{windowY} + windowHeight + (version < 228 ? kBottomOld[k] : kBottom[k]));
}

void ChoiceWindow::DrawNine(const std::vector<int>& cells, int first, int l, int t, int r, int b, int w,
                            int h) const {
  // first is the index of the top left piece; a list that ends before all nine pieces draws
  // nothing.
  if (static_cast<int>(cells.size()) < first + 9) return;
  const int s = Scale();
  auto cell = [&](int n) { return cells[static_cast<size_t>(first + n - 1)]; };
  // The box may reach the int range's ends: its pieces are placed in 64 bits and saturate.
  auto draw = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2, int n) {
    DxDrawImageStretched(SaturateInt(x1 * s), SaturateInt(y1 * s), SaturateInt(x2 * s), SaturateInt(y2 * s), cell(n), 1);
  };
  const int64_t L = l, T = t, R = r, B = b;
  // Corners keep their size, edges stretch one way and the centre both ways: in a box of 100 x 60
  // with 8 x 8 pieces, the centre covers 8 to 92 by 8 to 52. All of it is scaled in draw.
  draw(L, T, L + w, T + h, 1);
  draw(R - w, T, R, T + h, 3);
  draw(L + w, T, R - w, T + h, 2);
  draw(L, T + h, L + w, B - h, 4);
  draw(R - w, T + h, R, B - h, 6);
  draw(L + w, T + h, R - w, B - h, 5);
  draw(L, B - h, L + w, B, 7);
  draw(R - w, B - h, R, B, 9);
  draw(L + w, B - h, R - w, B, 8);
}

void ChoiceWindow::Draw() {
  if (positioned == 0) return;
  TextGameLink& game = TextGame();
  const WindowSettings s = game.Windows();
  if (fadeAlpha != 0 && frameLoaded) {
    if (fadeAlpha == 255)
      NoBlend();
    else
      DxDrawSetBlendMode(1, fadeAlpha);
    int l, t, r, b;
    FrameBox(&l, &t, &r, &b);
    DrawNine(frameCells, 1, l, t, r, b, frameCellWidth, frameCellHeight);
  }
  // The cursor waits until a shown frame has fully faded in; without a frame it appears at once.
  if ((frameShown == 0 || fadeAlpha == 255) && selected >= 0 && cursorLoaded) {
    DxDrawSetBlendMode(std::clamp(s.choiceCursorAdditive, 0, 1) + 1, blinkAlpha);
    // The last cell at most: a reload may have brought fewer cells than the counter has seen.
    const int cell = std::min(split - 1, cursorCounter / 5);
    int l, t, r, b;
    CursorBox(selected, &l, &t, &r, &b);
    DrawNine(cursorCells, 9 * cell + 1, l, t, r, b, cursorCellWidth, cursorCellHeight);
  }
  NoBlend();
  if (waitCountdown <= 0) textObject.Render(true, 0.0, 1.0, 1.0);
}
