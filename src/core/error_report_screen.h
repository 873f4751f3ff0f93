#pragma once

#include <string>

// The parts of the error report that talk to the kit: the message box of start-up reports, the band
// over the game screen, the confirm wait, the debug window and the code-page conversion of the
// debug log.

// Converts a UTF-8 text to the game's code page for the debug log.
std::string ErrorReportToCodePage(const std::string& utf8);
// Shows an OK message box over no window (start-up reports).
void ErrorReportMessageBox(const std::string& text, const std::string& caption);
// True once the window has been asked to close.
bool ErrorReportWindowClosing();
// The kit's default font as the error band and the test-play screens draw with it.
void ErrorFontSet();
// Draws the dark band with the three lines and presents the back screen.
void ErrorReportDraw(const std::string& line1, const std::string& line2, const std::string& line3);
// Shows the end of the debug log in the debug window when it is open.
void ErrorReportRefreshDebugWindow();
// Installed by the debug window (the shell) so that the error report can refresh it.
extern void (*debugWindowRefreshHook)();
// Waits for the confirm key or a left click. False when the window closed during the wait.
bool ErrorReportWaitForConfirm();
