#pragma once

#include <string>

// The system clipboard as text (SDL). Without a video system (headless runs, tests) the clipboard
// is empty and setting it fails.

// Puts UTF-8 text on the clipboard; false for an empty text or when there is no clipboard.
bool KitClipboardSet(const std::string& utf8);
// The clipboard's text as UTF-8, "" when it holds none or there is no clipboard.
std::string KitClipboardGet();
