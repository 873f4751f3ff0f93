#pragma once

// Installs the save subsystem's hooks: the end-of-frame flush of single-value writes (also before a
// flushing error report), the load of a staged save at the end of the frame's update, and its parts
// of the rebuild after a load (common events read again, the main runner restarted).
void SaveCommandsInstall();
