#pragma once

#include <cstdint>
#include <string>

class Game_EventRunner;

// The keyboard text entry that the string command opens: one field at a time (textEntryOpen of
// RuntimeState blocks the others), fed by the kit's text input (typed and committed text of the
// system's input method), Backspace, Enter (ends it) and Escape (cancels it when that is allowed).
struct StringEntryField {
  int handle = 0;         // 0 none; the runner keeps it in keyInputHandle
  std::string text;       // UTF-8, as typed
  int maxBytes = 0;       // the text never grows beyond this many bytes (whole characters only)
  bool cancellable = false;
  int state = 0;          // 0 open, 1 ended with Enter, -1 cancelled
  unsigned char keys[256] = {};  // key states of the previous look, for presses
};
extern StringEntryField stringEntryField;

// Opens the field (text input of the kit switched on) and returns its handle.
int StringEntryOpen(int maxBytes, bool cancellable, const std::string& startText);
// Takes the typed text and the key presses since the last look. Escape (pressed now) is returned.
bool StringEntryPoll();
// Installs the drawing of the open entry fields into the frame.
void StringInputDrawInstall();

// Closes the field and switches the kit's text input off.
void StringEntryClose();

// The runner's part, once per frame while its keyInputHandle is not 0: true when the entry has ended
// (the typed text, or the text from before the entry when it was cancelled, is stored) and the
// runner goes on; false while the entry is still open.
bool StringEntryFinish(Game_EventRunner& runner);

// The play length in milliseconds of a sound file, or -1 when it cannot be loaded. The sound
// subsystem installs it; without it every length is -1.
extern int (*soundFileLengthMillis)(const std::string& path);
