#pragma once

// The screen colour tone and the flash of the system state (Game_System::SetTone and the rest, in
// screen_effects.cpp): ScreenEffectsInstall puts their update and drawing passes into the frame.
void ScreenEffectsInstall();

// A percent of command 151 as a tone or flash channel: (p - 100) x 255 / 100 in 64 bits, truncated
// toward zero, then held to the 16-bit range the system state stores (-255..255 for 0..200 %).
int ScreenColorChannel(int percent);
