#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The system part of the kit: start and end, the one window, the message pump, the clocks, message
// boxes, display queries and the present of the back screen (platform/graphics/kit_screen.h).
//
// Everything here runs on the main thread. Window settings made before KitSystemInit are kept and
// applied to the window it creates; made afterwards they act at once.
//
// Headless runs (SDL's "dummy" or "offscreen" video driver) have a window that is always active and
// never waits for the focus; message boxes print to stderr and take the test answer.

// ---- Start and end ----

// The screen mode, set before initialisation (and again at any time): the back screen becomes
// width x height (cleared to black), the window follows at the current window scale. colourBits and
// refreshRate are accepted for the callers' sake; the window always shows 32-bit colour at the
// display's own rate. Returns 0, or -1 for a size outside 1..8192 (nothing changes then).
int KitScreenSetMode(int width, int height, int colourBits, int refreshRate);

// Opens the window (caption, icon, style, scale, position, display and full-screen choice as set so
// far) and the input devices. Returns 0, or -1 when the window system cannot start. Calling it again
// while running does nothing and returns 0.
int KitSystemInit();

// Closes the window and every device; settings go back to their start values. Safe to call twice.
void DxSystemEnd();

// Whether KitSystemInit succeeded and DxSystemEnd has not run since.
bool KitSystemIsRunning();

// The exit watchdog: once started, it ends the process within a second (exit code 0, or 128 + the
// signal's number after SIGTERM or SIGINT), wherever the process waits, but never while a
// KitEndGuard is held (platform/base/kit_end_guard.h). Before it ends the process it runs the last
// writes set with KitEndSetLastWrites, which keep their own bound and may add it to that second. The
// window's close button and SIGTERM or SIGINT start it; an end the game asks for itself starts it
// here, once its files are written. It exists from the first KitSystemInit on; before that, starting
// it does nothing. A process forked from one that started the kit has a watchdog of its own once it
// calls KitSystemInit or starts it.
void KitEndWatchdogStart();
// Whether the watchdog has been started in this process.
bool KitEndWatchdogIsStarted();

// Whether a close has been asked of the game: the window's close (once a message pump has seen it,
// while the kit runs), or SIGTERM or SIGINT. DxProcessMessages reports it from its next call on.
bool KitCloseAsked();

// Handles every pending window and device message. Returns 0, or -1 once the window has been asked
// to close (the close stays reported until DxSystemEnd). Without run-while-inactive, a real window
// that lost the focus makes this wait here until it is active again or closes.
int DxProcessMessages();

// Run while inactive: on, the game keeps running when its window loses the focus; off (the default),
// DxProcessMessages waits while the window is inactive.
void KitSystemSetRunInBackground(bool on);

// The display's colour depth in bits: 16 for 15- and 16-bit displays, else 32 (a display without an
// alpha channel counts as 32, as its pixels are 32 bits wide).
int KitDisplayGetColourDepth();

// ---- Clocks ----

// Milliseconds of a monotonic clock (wraps after about 24 days, as a 32-bit tick count does).
int DxTimeGetMillis();
// Waits the given milliseconds while handling window messages. Returns 0, or -1 when the window was
// asked to close during the wait (the wait then ends early).
int DxTimeWait(int millis);
// Waits until the microsecond clock has passed deadline while handling window messages: sleeps
// until spinMicros before it, then spins for the rest, as a sleep wakes up too late by up to a
// scheduler tick. Returns 0, or -1 when the window was asked to close (the wait then ends early).
// The manual test clock jumps to the deadline.
int KitTimeWaitUntilMicros(int64_t deadline, int64_t spinMicros);

// ---- The window ----

// The window caption, UTF-8.
void DxWindowSetTitle(const char* utf8);
const std::string& KitWindowGetTitle();
// The program's own icon (drawn by the kit).
void KitWindowSetIcon();
// An icon from pixels in the kit's format (0xAARRGGBB, premultiplied), width x height.
void KitWindowSetIconPixels(const uint32_t* pixels, int width, int height);

// Window style: 7 is the framed window (title bar, system menu, minimise and maximise boxes); 2 the
// pop-up window without title bar or frame. Other values give the framed window. Returns 0.
int DxWindowSetStyle(int style);
int KitWindowGetStyle();
// Lets the user resize the window by its frame.
void KitWindowSetResizable(bool on);

// Window scale: the window's client area is the screen size times the scale (when windowed and not
// maximised). y below 0 means the same as x. Scales are limited to 0.1 .. 16. Returns 0.
int DxWindowSetScale(double x, double y = -1.0);
// The window's x scale; the x and y scales through the pointers when they are given. After the user
// resized the window by its frame, the scale of the new size.
double DxWindowGetScale(double* x = nullptr, double* y = nullptr);

// Position of the window's client area on the desktop. Returns 0.
int DxWindowSetPosition(int x, int y);
int DxWindowGetPosition(int* x, int* y);
// The client area's size in window pixels.
void KitWindowGetClientSize(int* width, int* height);

// Windowed (1) or full screen (0). Full screen is the desktop's own mode: the window covers the
// selected display and the game is scaled into it with its aspect kept. Returns 0.
int ChangeWindowMode(int windowed);
bool KitWindowIsFullScreen();

// Maximise and restore the window (what the window's maximise and restore buttons do).
void KitWindowMaximize();
void KitWindowRestore();
bool KitWindowIsMaximized();
// Called from the message pump when the window becomes maximised (1) or is restored (0).
using KitWindowMaximizeHook = void (*)(int maximised);
void KitWindowSetMaximizeHook(KitWindowMaximizeHook hook);

// 1 while the window has the input focus (always 1 headless, unless a test says otherwise).
int DxWindowIsActive();
// True once after the window lost the input focus (to the Windows key's menu, another window, ...);
// the next call gives false until the focus is lost again.
bool KitWindowTakeFocusLoss();
// An opaque id of the main window, 0 when there is none.
uintptr_t DxWindowGetHandle();

// ---- Displays ----

struct KitRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

int KitDisplayGetCount();
// Bounds of a display on the desktop; false for an index that does not exist.
bool KitDisplayGetBounds(int index, KitRect* out);
// The part of the display that windows may use (without panels and task bars).
bool KitDisplayGetUsableBounds(int index, KitRect* out);
// The display under the mouse cursor, else the nearest one; 0 when that cannot be told.
int KitDisplayGetUnderMouse();
// The display the window opens on: -1 (the default) is the display under the mouse cursor.
void KitDisplaySelect(int index);
int KitDisplayGetSelected();
// The display that holds the window's centre (the selected or default display before the start).
int KitWindowGetDisplay();

// ---- Graphics ----

// Software drawing only (soft mode): the window's renderer is the software one.
void KitGraphicsSetSoftware(bool on);
// 1 when the window's renderer is hardware accelerated, else 0.
int DxGraphicsIsHardware();
// Called after the renderer lost and rebuilt its device (the kit's own copy of the screen survives).
using KitGraphicsRestoreHook = void (*)();
void KitGraphicsSetRestoreHook(KitGraphicsRestoreHook hook);

// Shows the back screen in the window: scaled to the client area with the aspect kept, the rest black.
// Headless the frame is kept for KitTestGetPresentedFrame. Returns 0.
int DxScreenPresent();
// The game area inside the client area (the letterbox rectangle), in window pixels.
KitRect KitScreenGetViewport();

// Confines the mouse cursor to the game area of the window (on) or frees it (off).
void KitMouseSetConfined(bool on);
// The last confinement asked for.
bool KitMouseIsConfined();

// ---- Message boxes ----

enum KitMessageBoxButtons { kMessageBoxOk = 0, kMessageBoxOkCancel = 1, kMessageBoxYesNo = 2 };
enum KitMessageBoxAnswer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// Shows a modal message box and returns the button chosen (a KitMessageBoxAnswer). Closing the box
// without a button gives Cancel, or No for Yes/No. ownedByWindow puts it over the game window.
int KitMessageBoxShow(std::string_view textUtf8, std::string_view captionUtf8, int buttons,
                      bool ownedByWindow = false);
// The same with UTF-16 texts (as the message catalogue's wide lookup gives them); null is empty.
int KitMessageBoxShow(const char16_t* text, const char16_t* caption, int buttons, bool ownedByWindow = false);

// ---- System information ----

// The English name of the language of the process locale ("Japanese", "English", ...).
std::string KitSystemGetLanguageName();
// The same for a locale name such as "ja_JP.UTF-8"; "C", "POSIX" and "" give "English", an unknown
// language its code as given.
std::string KitLanguageNameFromLocale(std::string_view locale);
// Physical memory available to new allocations, in bytes; 0 when it cannot be read.
uint64_t KitMemoryGetAvailablePhysical();
// This process's resident memory (its working set), in bytes; 0 when it cannot be read.
uint64_t KitMemoryGetProcessUsage();

// ---- Test hooks ----

// The exit watchdog's grace in milliseconds (900 unless set): a test in a child process may lengthen
// it so that only the exit path itself can end the child.
void KitTestSetEndGraceMillis(int millis);

// The answer that headless message boxes take (a KitMessageBoxAnswer; 0 = the first button, the
// default). While a test answer is set, no box is ever put on a real screen.
void KitTestSetMessageBoxAnswer(int answer);
struct KitMessageBoxRecord {
  std::string text;
  std::string caption;
  int buttons = 0;
  int answer = 0;
};
// Every message box shown since the last clear, oldest first.
const std::vector<KitMessageBoxRecord>& KitTestGetMessageBoxes();
void KitTestClearMessageBoxes();

// Overrides whether the window counts as active: 1 or 0; -1 follows the window again.
void KitTestSetWindowActive(int active);
// Asks the window to close, as the user's close button does.
void KitTestRequestClose();

// The last presented frame (0xAARRGGBB, width x height, stride = width) and the number of presents
// since start. False when nothing was presented yet.
bool KitTestGetPresentedFrame(std::vector<uint32_t>* pixels, int* width, int* height);
int KitTestGetPresentCount();
// Called at the start of every present until cleared (null): a test makes a present stall there, as
// one on a busy window system does.
void KitTestSetPresentHook(void (*hook)());
// The number of DxProcessMessages calls since the program started.
int KitTestGetMessagePumpCount();
// Reads back what the window shows of the last present at the current window size (the whole client
// area, letterbox included), 0xAARRGGBB.
bool KitTestReadWindowPixels(std::vector<uint32_t>* pixels, int* width, int* height);
// Reports a lost and rebuilt graphics device, as a driver reset does.
void KitTestResetGraphicsDevice();
// Takes the input focus from the window as another window would (through the event queue: the next
// message processing sees it).
void KitTestLoseFocus();
// Resizes the window's client area as a user dragging its frame would.
void KitTestResizeWindow(int width, int height);
