#pragma once

// The name the save commands give a save when the game gives a slot number: slot 1 is the file
// Save/SaveData01.sav below the game folder.
inline constexpr const char* kSaveDefaultName = "Save/SaveData";

// Installs the save subsystem's hooks: the end-of-frame flush of single-value writes (also before a
// flushing error report), the load of a staged save at the end of the frame's update, and its parts
// of the rebuild after a load (common events read again, the main runner restarted).
void SaveCommandsInstall();
