#pragma once

#include <ctime>
#include <string>

// The function keys: one pass a frame after the frame's update and drawing, reading the function-key
// flags of the input record. F2 copies the selected text, F3 the debug window (test play), F4 the
// window size, F5 the frame skip, F8 the information title, F9 the mouse confinement, F11 full
// screen, F12 the way back to the title, the screenshot key a PNG of the game screen.

// The handler of the main loop.
void FunctionKeysHandle();

// The error overlay's call while F11 or F12 is held in its wait. That wait sits inside a running
// command, so whatever F11 and F12 free would be pulled from under it: the key is only recorded and
// abortFlag set (no further command of the frame runs); the main loop's own pass acts on it.
bool FunctionKeysFromErrorReport();

// Puts the handler and the information overlay into the frame hooks, and the handler into the error
// overlay's hook (where they are empty).
void FunctionKeysInstall();

// The text F2 puts on the clipboard: the chosen row of the last choice, else the text of the topmost
// visible string picture under the mouse; empty when there is none or the game's settings
// ("SelectedText_to_ClipBoard_F2=", "ClipBoard_Use=") do not allow the copy.
std::string SelectedText();

// "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png" for the local time t; when taken is given and says
// that name exists, "_2", "_3", ... go before ".png" until a free name is found.
std::string ScreenshotFileName(const std::tm& t, bool (*taken)(const std::string& name) = nullptr);

// The keys a tool screen's wait reads from the devices directly: such a wait must not record or play
// back a replay frame, nor use up the game's one-poll automatic input.
struct ToolKeys {
  bool confirm = false, cancel = false, escape = false, left = false, right = false, functionKey = false;
};
ToolKeys ToolKeysRead();
