#pragma once

// The name the save commands give a save when the game gives a slot number: slot 1 is the file
// Save/SaveData01.sav below the game folder.
inline constexpr const char* kSaveDefaultName = "Save/SaveData";

// Installs the save subsystem's hooks: the end-of-frame flush of single-value writes (also before a
// flushing error report), the load of a staged save at the end of the frame's update, and its parts
// of the rebuild after a load (common events read again, the main runner restarted).
void SaveCommandsInstall();

// The saves' part of the exit watchdog's last writes (platform/base/kit_end_guard.h): the saves the
// game queued in a frame that a close cut short, written on the watchdog's thread with their own
// bound. The program puts it first in its last writes.
void SaveWriteQueuedAtClose();
