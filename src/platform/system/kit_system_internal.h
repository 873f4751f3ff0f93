#pragma once

// Shared between the system, the input and the process parts of the kit; not for use outside
// src/platform.

#include <SDL.h>

namespace kit::internal {

// The main window, or null before KitSystemInit.
SDL_Window* MainWindow();
// True under SDL's dummy or offscreen video driver (or when one is asked for before start).
bool Headless();

// Window pixels <-> game-screen pixels through the letterbox of the current window size.
void WindowToScreen(double windowX, double windowY, int* screenX, int* screenY);
void ScreenToWindow(int screenX, int screenY, int* windowX, int* windowY);

// The input part's share of start, end, the message pump and present.
void InputOpen();
void InputClose();
void InputHandleEvent(const SDL_Event& event);
void InputOnPresent();
void InputOnFocusLost();

// Marks the window as asked to close.
void RequestClose();

// For the restart's waits (kit_process.cpp): handles the pending window messages, as a message pump
// does, and tells whether a close has been asked (KitCloseAsked).
bool PumpForClose();

}  // namespace kit::internal
