#pragma once

// Puts the media subsystem's functions into the shell's hook tables (frame and title point).
void MediaInstall();
