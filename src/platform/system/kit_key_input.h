#pragma once

#include <string>

// The drawn keyboard-entry field: the text typed so far, the cursor, and the composition the
// system's input method is building, in colours the game chooses. The text is drawn with the kit's
// default font, size and type.

// Colour roles, in the order DxKeyInputSetColors takes them.
enum KitKeyInputColor {
  kKeyInputNormalText,
  kKeyInputNormalCursor,
  kKeyInputImeTextBack,      // behind the composition
  kKeyInputImeCursor,        // the cursor inside the composition
  kKeyInputImeUnderline,     // under the composition
  kKeyInputImeSelectedText,  // the composition's text
  kKeyInputImeModeText,      // the input method's mode sign, when the system tells one
  kKeyInputNormalEdge,       // edges of the text, for the edged font types
  kKeyInputImeEdge,
  kKeyInputImeSelectedEdge,
  kKeyInputSelectBack,       // behind a selection of the typed text
  kKeyInputColorCount
};

// Sets count colours (0xRRGGBB) from role 0 on; -1 puts back the kit's default of that role (white
// text and cursors, a dark blue composition background, black edges). Returns 0, -1 for a null list.
int DxKeyInputSetColors(const int* colors, int count);
int KitKeyInputColorGet(int role);

// Draws the field at (x, y) of the current draw target: the text with the composition inserted at
// cursorByte (on its background, underlined, with its own cursor at compositionCursorByte), or the
// text with the cursor as a bar when there is no composition. With candidates, the system's input
// method is told where the field is, so that its candidate window opens under it (the window itself
// is the system's). Returns 0.
int DxKeyInputDraw(int x, int y, const std::string& text, int cursorByte, const std::string& composition,
                   int compositionCursorByte, bool candidates);
