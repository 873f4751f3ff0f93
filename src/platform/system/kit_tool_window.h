#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small extra windows beside the main one (tool windows such as the debug log viewer). The caller
// draws their whole content into an ARGB image and hands it over; clicks and close requests come back
// through the kit's message pump (DxProcessMessages), after the pump has read all waiting events.
// Without a display (dummy video driver) no real window is made: the window still exists for the
// caller, keeps the last surface it was given and reports events only through KitToolWindowInject.

enum KitToolWindowEvent { kToolWindowClick = 1, kToolWindowClose = 2 };
// Called for a left click (x, y in window pixels) or a close request (x, y 0).
using KitToolWindowHandler = void (*)(int window, int event, int x, int y);

// A new hidden window with a caption (UTF-8) and a client size. Returns its number (1 or more) or -1.
int KitToolWindowCreate(const std::string& caption, int width, int height, KitToolWindowHandler handler);
void KitToolWindowDestroy(int window);
bool KitToolWindowExists(int window);
// The caption given at creation; "" for a window that does not exist.
std::string KitToolWindowGetCaption(int window);
// True when a real window is shown on a display.
bool KitToolWindowIsReal(int window);
void KitToolWindowSetPosition(int window, int x, int y);
// Shows the window; the main window keeps (or gets back) the focus when keepMainFocus is true.
void KitToolWindowShow(int window, bool keepMainFocus);
// Copies the pixels of a kit image (premultiplied 0xAARRGGBB) into the window and shows them.
bool KitToolWindowDraw(int window, int imageHandle);
// The last surface given to KitToolWindowDraw (rows packed); empty when none.
const std::vector<uint32_t>& KitToolWindowLastSurface(int window, int* width, int* height);
// Queues an event as if the user had made it; it is delivered by the next message pump.
void KitToolWindowInject(int window, int event, int x, int y);

// Opens a file with the desktop's program for it ("xdg-open", started without a shell, not waited
// for). False when there is no display (nothing is started) or the program could not be started.
bool KitOpenFileWithDesktop(const std::string& path);

// For the kit's message pump.
union SDL_Event;
bool KitToolWindowTakeEvent(const SDL_Event& e);  // true when the event belonged to a tool window
void KitToolWindowDispatch();                     // delivers queued events (not re-entered)
