#pragma once

// Installs the event system's parts of the title point and of the frame (the main runner, the
// parallel common events, the replay recorder, fresh variables and system state) into the runtime's
// call tables. Entries another subsystem already installed are left alone.
void EventSystemInstall();
