#pragma once

// Installs the text subsystem into the game: its link to the game's settings, system state, text
// colours and image loaders, and its part of the title point (fonts and icons).
void TextSystemInstall();
