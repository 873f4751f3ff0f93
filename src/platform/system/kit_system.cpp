#include "platform/system/kit_system.h"
#include "platform/base/kit_clock.h"
#include "platform/base/kit_end_guard.h"
#include "platform/text/kit_text_util.h"

#include <SDL.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/system/kit_input.h"
#include "platform/graphics/gfx_bands.h"
#include "platform/graphics/kit_screen.h"
#include "platform/sound/kit_sound.h"
#include "platform/system/kit_system_internal.h"
#include "platform/base/kit_numbers.h"
#include "platform/system/kit_tool_window.h"

namespace {

constexpr int kStyleFramed = 7;
constexpr int kStylePopup = 2;
constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 16.0;
constexpr int kMaxScreenSide = 8192;

struct SystemState {
  // Start-up settings, kept across KitSystemInit.
  std::string title;
  int style = kStyleFramed;
  bool resizable = false;
  double scaleX = 1.0;
  double scaleY = 1.0;
  bool positionSet = false;
  int positionX = 0;
  int positionY = 0;
  bool windowed = true;
  bool maximized = false;
  int display = -1;
  bool software = false;
  bool runInBackground = false;
  bool confined = false;
  std::vector<uint32_t> iconPixels;  // straight alpha, for SDL
  int iconWidth = 0;
  int iconHeight = 0;
  KitWindowMaximizeHook maximizeHook = nullptr;
  KitGraphicsRestoreHook restoreHook = nullptr;

  // While running.
  bool videoStarted = false;
  bool padsStarted = false;
  bool running = false;
  bool closing = false;
  bool focused = false;
  bool focusLost = false;  // the window lost the input focus since KitWindowTakeFocusLoss last asked
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;

  // Test hooks.
  int activeOverride = -1;
  int messageBoxAnswer = 0;
  bool messageBoxAnswerSet = false;
  std::vector<KitMessageBoxRecord> messageBoxes;
  int presentCount = 0;
};

SystemState& State() {
  static SystemState state;
  return state;
}

// ---- Helpers ----

bool DriverIsHeadless(const char* name) {
  return name != nullptr && (SDL_strcasecmp(name, "dummy") == 0 || SDL_strcasecmp(name, "offscreen") == 0);
}

bool EnsureVideo() {
  SystemState& s = State();
  if (s.videoStarted) return true;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // A full-screen game stays on its display when the user switches to another window.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "kit: the window system did not start: %s\n", SDL_GetError());
    return false;
  }
  s.videoStarted = true;
  return true;
}

int ScreenWidth() { return kit::BackScreenForReading().width; }
int ScreenHeight() { return kit::BackScreenForReading().height; }

// The game area inside a client area of cw x ch for a screen of sw x sh: as large as fits, aspect
// kept, centred; the rest is black bars.
KitRect Letterbox(int cw, int ch, int sw, int sh) {
  KitRect r;
  if (cw <= 0 || ch <= 0 || sw <= 0 || sh <= 0) return r;
  // Integer cross-multiplication decides which side binds, so exact multiples give exact sizes.
  if (static_cast<int64_t>(cw) * sh <= static_cast<int64_t>(ch) * sw) {
    r.width = cw;
    r.height = static_cast<int>(static_cast<int64_t>(cw) * sh / sw);
  } else {
    r.height = ch;
    r.width = static_cast<int>(static_cast<int64_t>(ch) * sw / sh);
  }
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  r.x = (cw - r.width) / 2;
  r.y = (ch - r.height) / 2;
  return r;
}

int ScaledSide(int side, double scale) { return std::max(1, static_cast<int>(std::lround(side * scale))); }

bool WindowIsResizableMode() {
  SystemState& s = State();
  return s.window != nullptr && s.windowed && !s.maximized;
}

void ApplyWindowSize() {
  SystemState& s = State();
  if (!WindowIsResizableMode()) return;
  SDL_SetWindowSize(s.window, ScaledSide(ScreenWidth(), s.scaleX), ScaledSide(ScreenHeight(), s.scaleY));
}

void ApplyConfinement() {
  SystemState& s = State();
  if (s.window == nullptr) return;
  if (s.confined) {
    KitRect v = KitScreenGetViewport();
    SDL_Rect rect{v.x, v.y, v.width, v.height};
    SDL_SetWindowMouseRect(s.window, &rect);
  } else {
    SDL_SetWindowMouseRect(s.window, nullptr);
  }
}

void ApplyIcon() {
  SystemState& s = State();
  if (s.window == nullptr || s.iconPixels.empty()) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(s.iconPixels.data(), s.iconWidth, s.iconHeight, 32,
                                                            s.iconWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(s.window, surface);
  SDL_FreeSurface(surface);
}

void DestroyTexture() {
  SystemState& s = State();
  if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
  s.texture = nullptr;
  s.textureWidth = s.textureHeight = 0;
}

bool EnsureTexture(int width, int height) {
  SystemState& s = State();
  if (s.renderer == nullptr) return false;
  if (s.texture != nullptr && s.textureWidth == width && s.textureHeight == height) return true;
  DestroyTexture();
  s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (s.texture == nullptr) return false;
  s.textureWidth = width;
  s.textureHeight = height;
  return true;
}

// Draws the texture into the renderer's back buffer: letterboxed, the bars black.
void DrawFrame() {
  SystemState& s = State();
  int ow = 0;
  int oh = 0;
  if (SDL_GetRendererOutputSize(s.renderer, &ow, &oh) != 0) KitWindowGetClientSize(&ow, &oh);
  KitRect v = Letterbox(ow, oh, s.textureWidth, s.textureHeight);
  // Whole-number magnifications stay sharp; others are smoothed.
  bool whole = v.width % s.textureWidth == 0 && v.height % s.textureHeight == 0;
  SDL_SetTextureScaleMode(s.texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  SDL_Rect dst{v.x, v.y, v.width, v.height};
  SDL_RenderCopy(s.renderer, s.texture, nullptr, &dst);
}

// Follows a size change of the client area: a window the user resized by its frame takes the scale
// of its new size; sizes the kit set itself (scale rounded to whole pixels) leave the scale alone.
void OnClientResized(int width, int height) {
  SystemState& s = State();
  // The size change of a maximise may arrive before the maximise itself: the flags tell.
  if (WindowIsResizableMode() && !(SDL_GetWindowFlags(s.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED))) {
    if (width != ScaledSide(ScreenWidth(), s.scaleX)) s.scaleX = static_cast<double>(width) / ScreenWidth();
    if (height != ScaledSide(ScreenHeight(), s.scaleY)) s.scaleY = static_cast<double>(height) / ScreenHeight();
  }
  ApplyConfinement();
}

// ---- SIGTERM, SIGINT and the window's close button ----
//
// A signal closes the game as the window's close button does: the main loop sees it at its next
// message pump and the program ends through its exit path. That path can wait (on the sound device's
// thread, on a file, on the window system), so a watchdog, woken by the signal, by the close button
// or by an end the game asked for itself (KitEndWatchdogStart), ends the process with _exit when it
// has not ended within kSignalGraceMillis: the process ends within a second at any point of play,
// but for the last writes. Before it ends the process it runs them (KitEndSetLastWrites): the saves
// the game queued in a frame that the close cut short, and Game.ini with the settings as they stand,
// are written then, not lost with the frame; they keep their own bound (the saves wait for a save read
// or written at that moment, not for the player), so the end may take that much longer.
// The one wait the watchdog keeps is for a file written under a KitEndGuard (the saves, Game.ini):
// it decides the end (KitEndDecide), after which no new guard is granted, and ends the process once
// the guards granted before are let go: those files are never cut short, and the wait is bounded by
// the writes under way, however often the game writes.
constexpr int kSignalGraceMillis = 900;
std::atomic<int> endGraceMillis{kSignalGraceMillis};
std::atomic<int> caughtSignal{0};
std::atomic<bool> watchdogStarted{false};
sem_t signalWatch;
std::atomic<bool> signalWatchReady{false};
// The process whose watchdog thread runs. A child forked from the process (a test's child) inherits
// the handlers, the semaphore and the flags but no thread: the child starts its own when it first
// starts the kit or the watchdog, so an end in the child is watched as in its parent.
std::atomic<pid_t> watchdogThreadOwner{0};

// A close and a restart meet at one step of the end guard's word (KitEndAskClose): a signal caught
// before the restart decided its exec makes the restart give way, and the game ends as after any
// close. One caught after that decision comes while the process is about to be replaced, with the
// restart's files (the saves, Game.ini) written and its scratch files removed: it ends the process
// here, as the watchdog would, so that the new program does not start. Only a signal that comes once
// the exec has begun reaches the new program instead (its handlers, or the default end, before they
// are installed). The signal is noted for the kit (KitCloseAsked) before the word is marked: the
// handler may run on another thread, and a restart that gave way to the mark must find the close
// asked when it asks the kit, or it would report a failed restart.
void OnSignal(int number) {
  caughtSignal.store(number);
  if (KitEndAskClose()) _exit(128 + number);  // async-signal-safe, as the word's fetch-or is
  watchdogStarted.store(true);  // lock-free: async-signal-safe
  sem_post(&signalWatch);       // async-signal-safe
}

void SignalWatchdog() {
  // Named, as it waits for the life of the process: a process listing (or a test that finds it left
  // running) tells it from the other threads.
  pthread_setname_np(pthread_self(), "pyrel watchdog");
  while (sem_wait(&signalWatch) != 0) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(endGraceMillis.load()));
  // The frame the close came in has not ended (a command that runs for seconds): what the game
  // queued to be written at the frame's end is written now, whole, while guards are still granted.
  KitEndRunLastWrites();
  // From the first call on a write that asks for its guard does not start; once the guards granted
  // before are let go nothing is under way, and nothing can start before the _exit below. The
  // scratch files of work still under way (a download's temporary file) are removed then.
  KitEndFinish();
  static const char kText[] = "pyrel: the game did not end within a second of its close; ending it now\n";
  ssize_t written = write(2, kText, sizeof(kText) - 1);
  (void)written;
  int number = caughtSignal.load();
  _exit(number != 0 ? 128 + number : 0);  // a close by the window's button is an ordinary end
}

// Starts the watchdog thread when this process has none yet. Not from a signal handler.
void EnsureWatchdogThread() {
  const pid_t self = getpid();
  pid_t owner = watchdogThreadOwner.load();
  if (owner == self || !watchdogThreadOwner.compare_exchange_strong(owner, self)) return;
  std::thread(SignalWatchdog).detach();
}

// The window's close button: the game ends as after a signal (only a real window sends this).
void WatchClose() {
  if (!signalWatchReady.load()) return;
  EnsureWatchdogThread();
  watchdogStarted.store(true);
  sem_post(&signalWatch);
}

// Installed after SDL's video start, which puts its own handlers in place; ours replaces them (and
// SDL leaves a handler that is not its own alone when it quits). Calling it again only gives a forked
// child its watchdog thread.
void InstallSignalHandlers() {
  static bool installed = false;
  if (!installed) {
    installed = true;
    sem_init(&signalWatch, 0, 0);
    signalWatchReady.store(true);
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
  }
  EnsureWatchdogThread();
}

void HandleEvent(const SDL_Event& e) {
  SystemState& s = State();
  if (KitToolWindowTakeEvent(e)) return;
  switch (e.type) {
    case SDL_QUIT:
      s.closing = true;
      return;
    case SDL_WINDOWEVENT:
      if (s.window == nullptr || e.window.windowID != SDL_GetWindowID(s.window)) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          s.closing = true;
          WatchClose();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          s.focused = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          s.focused = false;
          s.focusLost = true;
          kit::internal::InputOnFocusLost();
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (!s.maximized) {
            s.maximized = true;
            if (s.maximizeHook != nullptr) s.maximizeHook(1);
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
          if (s.maximized) {
            s.maximized = false;
            if (s.maximizeHook != nullptr) s.maximizeHook(0);
          }
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          OnClientResized(e.window.data1, e.window.data2);
          break;
        default:
          break;
      }
      kit::internal::InputHandleEvent(e);
      return;
    case SDL_RENDER_DEVICE_RESET:
    case SDL_RENDER_TARGETS_RESET:
      // The texture's contents (or the texture itself) are gone; the next present uploads again.
      if (e.type == SDL_RENDER_DEVICE_RESET) DestroyTexture();
      if (s.restoreHook != nullptr) s.restoreHook();
      return;
    default:
      kit::internal::InputHandleEvent(e);
      return;
  }
}

bool WindowActive() {
  SystemState& s = State();
  if (s.activeOverride >= 0) return s.activeOverride != 0;
  if (s.window == nullptr) return false;
  if (kit::internal::Headless()) return true;
  return s.focused || (SDL_GetWindowFlags(s.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void PumpOnce() {
  SystemState& s = State();
  if (caughtSignal.load() != 0) s.closing = true;
  if (!s.videoStarted) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

// ---- The program's own icon: a 32 x 32 blue gem on a transparent ground. ----

std::vector<uint32_t> BuiltInIcon(int size) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0);
  const double c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double d = std::abs(x - c) + std::abs(y - c);  // a diamond
      if (d > c) continue;
      double shade = 1.0 - 0.5 * (d / c);
      uint32_t r = static_cast<uint32_t>(40 * shade + 20);
      uint32_t g = static_cast<uint32_t>(120 * shade + 40);
      uint32_t b = static_cast<uint32_t>(200 * shade + 55);
      if (x < c && y < c && d < c * 0.5) r = g = b = 235;  // the highlight
      px[static_cast<size_t>(y) * size + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  return px;
}

// ---- UTF-16 to UTF-8 for the wide message boxes; unpaired surrogates become U+FFFD. ----

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; text[i] != 0; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    KitUtf8Append(out, static_cast<char32_t>(cp));
  }
  return out;
}

// An answer the box can give: a test answer that names a button the box lacks maps to its
// counterpart (Yes <-> OK, No <-> Cancel); 0 or anything else is the first button.
int NormaliseAnswer(int buttons, int answer) {
  switch (buttons) {
    case kMessageBoxOkCancel:
      if (answer == kAnswerCancel || answer == kAnswerNo) return kAnswerCancel;
      return kAnswerOk;
    case kMessageBoxYesNo:
      if (answer == kAnswerNo || answer == kAnswerCancel) return kAnswerNo;
      return kAnswerYes;
    default:
      return kAnswerOk;
  }
}

int ShowSdlMessageBox(const std::string& text, const std::string& caption, int buttons, bool owned, bool* shown) {
  SystemState& s = State();
  SDL_MessageBoxButtonData data[2];
  int count = 0;
  auto add = [&](int id, const char* label, Uint32 flags) { data[count++] = SDL_MessageBoxButtonData{flags, id, label}; };
  int closed = kAnswerOk;
  if (buttons == kMessageBoxOkCancel) {
    add(kAnswerOk, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
    add(kAnswerCancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    closed = kAnswerCancel;
  } else if (buttons == kMessageBoxYesNo) {
    add(kAnswerYes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
    add(kAnswerNo, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    closed = kAnswerNo;
  } else {
    add(kAnswerOk, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
  }
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = owned ? s.window : nullptr;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = count;
  box.buttons = data;
  int hit = -1;
  *shown = SDL_ShowMessageBox(&box, &hit) == 0;
  if (!*shown) return 0;
  return hit < 0 ? closed : hit;
}

}  // namespace

// ---- Internal interface ----

namespace kit::internal {

SDL_Window* MainWindow() { return State().window; }

bool Headless() {
  if (State().videoStarted) return DriverIsHeadless(SDL_GetCurrentVideoDriver());
  return DriverIsHeadless(SDL_getenv("SDL_VIDEODRIVER"));
}

// Both conversions saturate at the int range: a game may set the mouse anywhere (system values 71
// and 72 take any number), and a window smaller or larger than the game screen scales that number
// past it. The cursor itself is kept on the desktop by the system, and the input poll clamps what the
// game reads back to the screen, so the ends of the range are as good as the exact value.
void WindowToScreen(double windowX, double windowY, int* screenX, int* screenY) {
  KitRect v = KitScreenGetViewport();
  int sw = ScreenWidth();
  int sh = ScreenHeight();
  if (v.width <= 0 || v.height <= 0) {
    *screenX = KitSaturateInt(std::floor(windowX));
    *screenY = KitSaturateInt(std::floor(windowY));
    return;
  }
  *screenX = KitSaturateInt(std::floor((windowX - v.x) * sw / v.width));
  *screenY = KitSaturateInt(std::floor((windowY - v.y) * sh / v.height));
}

void ScreenToWindow(int screenX, int screenY, int* windowX, int* windowY) {
  KitRect v = KitScreenGetViewport();
  int sw = ScreenWidth();
  int sh = ScreenHeight();
  if (v.width <= 0 || v.height <= 0 || sw <= 0 || sh <= 0) {
    *windowX = screenX;
    *windowY = screenY;
    return;
  }
  // The centre of the game pixel, so that converting back gives the same pixel.
  *windowX = KitSaturateInt(v.x + std::floor((screenX + 0.5) * v.width / sw));
  *windowY = KitSaturateInt(v.y + std::floor((screenY + 0.5) * v.height / sh));
}

void RequestClose() { State().closing = true; }

}  // namespace kit::internal

// ---- Start and end ----

int KitScreenSetMode(int width, int height, int /*colourBits*/, int /*refreshRate*/) {
  if (width < 1 || height < 1 || width > kMaxScreenSide || height > kMaxScreenSide) return -1;
  kit::BackScreenResize(width, height);
  SystemState& s = State();
  if (s.running) {
    EnsureTexture(width, height);
    ApplyWindowSize();
    ApplyConfinement();
  }
  return 0;
}

int KitSystemInit() {
  SystemState& s = State();
  if (s.running) {
    InstallSignalHandlers();  // a forked child of a running kit gets its own watchdog thread
    return 0;
  }
  if (!EnsureVideo()) return -1;
  // Pads are optional: a system without them still runs.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "kit: pads are not available: %s\n", SDL_GetError());
  } else {
    s.padsStarted = true;
  }
  InstallSignalHandlers();
  int display = s.display;
  if (display < 0 || display >= SDL_GetNumVideoDisplays()) display = KitDisplayGetUnderMouse();

  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (s.style == kStylePopup) flags |= SDL_WINDOW_BORDERLESS;
  if (!s.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (s.maximized && s.windowed) flags |= SDL_WINDOW_MAXIMIZED;
  int x = s.positionSet ? s.positionX : static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  int y = s.positionSet ? s.positionY : static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  kit::Surface screen = kit::BackScreenForReading();
  s.window = SDL_CreateWindow(s.title.c_str(), x, y, ScaledSide(screen.width, s.scaleX),
                              ScaledSide(screen.height, s.scaleY), flags);
  if (s.window == nullptr) {
    std::fprintf(stderr, "kit: the window could not be opened: %s\n", SDL_GetError());
    return -1;
  }
  Uint32 rendererFlags = s.software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
  s.renderer = SDL_CreateRenderer(s.window, -1, rendererFlags);
  if (s.renderer == nullptr && !s.software) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  if (s.renderer == nullptr && !kit::internal::Headless()) {
    std::fprintf(stderr, "kit: no renderer for the window: %s\n", SDL_GetError());
    SDL_DestroyWindow(s.window);
    s.window = nullptr;
    return -1;
  }
  EnsureTexture(screen.width, screen.height);
  ApplyIcon();
  s.running = true;
  s.closing = false;
  s.focused = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  kit::internal::InputOpen();
  ApplyConfinement();
  KitSoundInit();  // a game without sound still runs: it plays silently
  PumpOnce();
  return 0;
}

namespace {

int SDLCALL KeepUnlessOfWindow(void* windowId, SDL_Event* e) {
  return e->type == SDL_WINDOWEVENT && e->window.windowID == *static_cast<const Uint32*>(windowId) ? 0 : 1;
}

}  // namespace

void DxSystemEnd() {
  SystemState& s = State();
  if (s.running) kit::internal::InputClose();
  KitSoundEnd();
  DestroyTexture();
  if (s.renderer != nullptr) SDL_DestroyRenderer(s.renderer);
  if (s.window != nullptr) {
    // A window started later may get this one's number: what this one still has queued (a size
    // change, a close) must not reach that one, were the queue to outlive the end.
    Uint32 id = SDL_GetWindowID(s.window);
    SDL_DestroyWindow(s.window);
    SDL_FilterEvents(KeepUnlessOfWindow, &id);
  }
  s.renderer = nullptr;
  s.window = nullptr;
  // Each start of a subsystem holds the event queue once, so each is ended by its own call: the queue
  // then stops with the kit and drops whatever the window left unread.
  if (s.padsStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  if (s.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // Back to the start values; the test hooks' records stay for the test to read.
  SystemState fresh;
  fresh.activeOverride = s.activeOverride;
  fresh.messageBoxAnswer = s.messageBoxAnswer;
  fresh.messageBoxAnswerSet = s.messageBoxAnswerSet;
  fresh.messageBoxes = std::move(s.messageBoxes);
  fresh.presentCount = s.presentCount;
  s = std::move(fresh);
}

bool KitSystemIsRunning() { return State().running; }

void KitEndWatchdogStart() { WatchClose(); }

bool KitCloseAsked() {
  const SystemState& s = State();
  return (s.running && s.closing) || caughtSignal.load() != 0;
}

namespace kit::internal {

bool PumpForClose() {
  PumpOnce();
  return KitCloseAsked();
}

}  // namespace kit::internal

bool KitEndWatchdogIsStarted() { return watchdogStarted.load(); }

void KitTestSetEndGraceMillis(int millis) { endGraceMillis.store(std::max(0, millis)); }

namespace {
int messagePumpCount = 0;
}  // namespace

int DxProcessMessages() {
  SystemState& s = State();
  ++messagePumpCount;
  PumpOnce();
  // Without run-while-inactive a real window that lost the focus holds the game here.
  while (s.running && !s.closing && caughtSignal.load() == 0 && !s.runInBackground && s.activeOverride < 0 && !kit::internal::Headless() &&
         !WindowActive()) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100)) HandleEvent(e);
    KitToolWindowDispatch();
  }
  KitToolWindowDispatch();
  if (caughtSignal.load() != 0) s.closing = true;
  return s.closing ? -1 : 0;
}

void KitSystemSetRunInBackground(bool on) { State().runInBackground = on; }

int KitDisplayGetColourDepth() {
  if (!EnsureVideo()) return 32;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  return (bits > 0 && bits <= 16) ? 16 : 32;
}

// ---- Clocks ----

int DxTimeGetMillis() {
  // Truncated to 32 bits through unsigned arithmetic, as a wrapping tick count.
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(KitTimeGetMicros() / 1000)));
}

int DxTimeWait(int millis) {
  SystemState& s = State();
  if (KitClockIsManual()) {
    KitTestClockAdvance(static_cast<int64_t>(millis) * 1000);
    PumpOnce();
    return s.closing ? -1 : 0;
  }
  const int64_t end = KitClockRealMicros() + std::max(0, millis) * int64_t{1000};
  for (;;) {
    PumpOnce();
    if (s.closing) return -1;
    int64_t left = end - KitClockRealMicros();
    if (left <= 0) return 0;
    // Short sleeps keep the window answering while a long wait runs.
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left, 5000)));
  }
}

int KitTimeWaitUntilMicros(int64_t deadline, int64_t spinMicros) {
  SystemState& s = State();
  if (KitClockIsManual()) {
    KitClockManualAdvanceTo(deadline);
    PumpOnce();
    return s.closing ? -1 : 0;
  }
  // The default timer slack (50 us) would move every wake-up late; the game loop wants them exact.
  static const bool slackSet = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  (void)slackSet;
  for (;;) {
    PumpOnce();
    if (s.closing) return -1;
    const int64_t left = deadline - KitClockRealMicros();
    if (left <= 0) return 0;
    if (left <= spinMicros) break;
    // A frame's wait is one sleep: each wake-up and message pump costs CPU time, more than the
    // spin, and the frame pumps the messages before and after its wait anyway. Slices of at most
    // 20 ms keep the window answering during a longer wait (a command's).
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left - spinMicros, 20000)));
  }
  // The last stretch reads only the clock: messages were handled just before it.
  while (KitClockRealMicros() < deadline) {
  }
  return 0;
}

// ---- The window ----

void DxWindowSetTitle(const char* utf8) {
  SystemState& s = State();
  s.title = utf8 != nullptr ? utf8 : "";
  if (s.window != nullptr) SDL_SetWindowTitle(s.window, s.title.c_str());
}

const std::string& KitWindowGetTitle() { return State().title; }

void KitWindowSetIcon() {
  constexpr int kSize = 32;
  std::vector<uint32_t> px = BuiltInIcon(kSize);
  KitWindowSetIconPixels(px.data(), kSize, kSize);
}

void KitWindowSetIconPixels(const uint32_t* pixels, int width, int height) {
  SystemState& s = State();
  if (pixels == nullptr || width < 1 || height < 1 || width > 1024 || height > 1024) return;
  s.iconPixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  // SDL wants straight alpha.
  for (uint32_t& p : s.iconPixels) {
    uint32_t a = p >> 24;
    if (a == 0 || a == 255) continue;
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    p = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
  }
  s.iconWidth = width;
  s.iconHeight = height;
  ApplyIcon();
}

int DxWindowSetStyle(int style) {
  SystemState& s = State();
  s.style = style == kStylePopup ? kStylePopup : kStyleFramed;
  if (s.window != nullptr) SDL_SetWindowBordered(s.window, s.style == kStylePopup ? SDL_FALSE : SDL_TRUE);
  return 0;
}

int KitWindowGetStyle() { return State().style; }

void KitWindowSetResizable(bool on) {
  SystemState& s = State();
  s.resizable = on;
  if (s.window != nullptr) SDL_SetWindowResizable(s.window, on ? SDL_TRUE : SDL_FALSE);
}

int DxWindowSetScale(double x, double y) {
  SystemState& s = State();
  if (!(x > 0)) x = 1.0;  // also catches NaN
  if (!(y > 0)) y = x;
  s.scaleX = std::clamp(x, kMinScale, kMaxScale);
  s.scaleY = std::clamp(y, kMinScale, kMaxScale);
  ApplyWindowSize();
  ApplyConfinement();
  return 0;
}

double DxWindowGetScale(double* x, double* y) {
  SystemState& s = State();
  if (x != nullptr) *x = s.scaleX;
  if (y != nullptr) *y = s.scaleY;
  return s.scaleX;
}

int DxWindowSetPosition(int x, int y) {
  SystemState& s = State();
  s.positionSet = true;
  s.positionX = x;
  s.positionY = y;
  if (s.window != nullptr) SDL_SetWindowPosition(s.window, x, y);
  return 0;
}

int DxWindowGetPosition(int* x, int* y) {
  SystemState& s = State();
  int px = s.positionX;
  int py = s.positionY;
  if (s.window != nullptr) SDL_GetWindowPosition(s.window, &px, &py);
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
  return 0;
}

void KitWindowGetClientSize(int* width, int* height) {
  SystemState& s = State();
  int w = ScaledSide(ScreenWidth(), s.scaleX);
  int h = ScaledSide(ScreenHeight(), s.scaleY);
  if (s.window != nullptr) SDL_GetWindowSize(s.window, &w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

int ChangeWindowMode(int windowed) {
  SystemState& s = State();
  bool want = windowed != 0;
  if (s.window != nullptr && want != s.windowed) {
    SDL_SetWindowFullscreen(s.window, want ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  s.windowed = want;
  if (want) ApplyWindowSize();
  ApplyConfinement();
  return 0;
}

bool KitWindowIsFullScreen() { return !State().windowed; }

void KitWindowMaximize() {
  SystemState& s = State();
  if (s.window == nullptr) {
    s.maximized = true;
    return;
  }
  SDL_MaximizeWindow(s.window);
  // Some window systems (and the headless one) report nothing back: the request is the state.
  if (!s.maximized) {
    s.maximized = true;
    if (s.maximizeHook != nullptr) s.maximizeHook(1);
  }
  ApplyConfinement();
}

void KitWindowRestore() {
  SystemState& s = State();
  if (s.window == nullptr) {
    s.maximized = false;
    return;
  }
  SDL_RestoreWindow(s.window);
  if (s.maximized) {
    s.maximized = false;
    if (s.maximizeHook != nullptr) s.maximizeHook(0);
  }
  ApplyWindowSize();
  ApplyConfinement();
}

bool KitWindowIsMaximized() { return State().maximized; }

void KitWindowSetMaximizeHook(KitWindowMaximizeHook hook) { State().maximizeHook = hook; }

int DxWindowIsActive() { return WindowActive() ? 1 : 0; }

bool KitWindowTakeFocusLoss() {
  SystemState& s = State();
  const bool lost = s.focusLost;
  s.focusLost = false;
  return lost;
}

uintptr_t DxWindowGetHandle() {
  SystemState& s = State();
  return s.window != nullptr ? SDL_GetWindowID(s.window) : 0;
}

// ---- Displays ----

int KitDisplayGetCount() {
  if (!EnsureVideo()) return 0;
  return std::max(0, SDL_GetNumVideoDisplays());
}

bool KitDisplayGetBounds(int index, KitRect* out) {
  if (out == nullptr || index < 0 || index >= KitDisplayGetCount()) return false;
  SDL_Rect r;
  if (SDL_GetDisplayBounds(index, &r) != 0) return false;
  *out = KitRect{r.x, r.y, r.w, r.h};
  return true;
}

bool KitDisplayGetUsableBounds(int index, KitRect* out) {
  if (out == nullptr || index < 0 || index >= KitDisplayGetCount()) return false;
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(index, &r) != 0) return false;
  *out = KitRect{r.x, r.y, r.w, r.h};
  return true;
}

int KitDisplayGetUnderMouse() {
  int count = KitDisplayGetCount();
  if (count <= 1) return 0;
  int mx = 0;
  int my = 0;
  SDL_GetGlobalMouseState(&mx, &my);
  int best = 0;
  int64_t bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    int64_t dx = mx < r.x ? r.x - mx : (mx >= r.x + r.w ? mx - (r.x + r.w - 1) : 0);
    int64_t dy = my < r.y ? r.y - my : (my >= r.y + r.h ? my - (r.y + r.h - 1) : 0);
    int64_t distance = dx * dx + dy * dy;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void KitDisplaySelect(int index) { State().display = index < 0 ? -1 : index; }

int KitDisplayGetSelected() { return State().display; }

int KitWindowGetDisplay() {
  SystemState& s = State();
  if (s.window != nullptr) {
    int index = SDL_GetWindowDisplayIndex(s.window);
    if (index >= 0) return index;
  }
  return s.display >= 0 ? s.display : KitDisplayGetUnderMouse();
}

// ---- Graphics ----

void KitGraphicsSetSoftware(bool on) { State().software = on; }

int DxGraphicsIsHardware() {
  SystemState& s = State();
  if (s.renderer == nullptr) return 0;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(s.renderer, &info) != 0) return 0;
  return (info.flags & SDL_RENDERER_ACCELERATED) ? 1 : 0;
}

void KitGraphicsSetRestoreHook(KitGraphicsRestoreHook hook) { State().restoreHook = hook; }

namespace {
void (*presentHook)() = nullptr;
}  // namespace

int DxScreenPresent() {
  if (presentHook != nullptr) presentHook();
  gfx::BandsFlush();
  SystemState& s = State();
  const kit::Surface screen = kit::BackScreenForReading();
  if (kit::internal::Headless() || !s.running) kit::BackScreenKeepShown();
  ++s.presentCount;
  // A headless window shows nothing: its texture is filled only when a test reads the window back,
  // which keeps an idle headless game from paying a software render every frame.
  if (s.running && !kit::internal::Headless() && EnsureTexture(screen.width, screen.height)) {
    SDL_UpdateTexture(s.texture, nullptr, screen.pixels, screen.stride * 4);
    DrawFrame();
    SDL_RenderPresent(s.renderer);
  }
  kit::internal::InputOnPresent();
  return 0;
}

KitRect KitScreenGetViewport() {
  int cw = 0;
  int ch = 0;
  KitWindowGetClientSize(&cw, &ch);
  return Letterbox(cw, ch, ScreenWidth(), ScreenHeight());
}

void KitMouseSetConfined(bool on) {
  State().confined = on;
  ApplyConfinement();
}

bool KitMouseIsConfined() { return State().confined; }

// ---- Message boxes ----

int KitMessageBoxShow(std::string_view textUtf8, std::string_view captionUtf8, int buttons, bool ownedByWindow) {
  SystemState& s = State();
  if (buttons != kMessageBoxOkCancel && buttons != kMessageBoxYesNo) buttons = kMessageBoxOk;
  std::string text(textUtf8);
  std::string caption(captionUtf8);
  int answer = 0;
  bool shown = false;
  if (!s.messageBoxAnswerSet && !kit::internal::Headless()) {
    answer = ShowSdlMessageBox(text, caption, buttons, ownedByWindow, &shown);
  }
  if (!shown) {
    // No screen to show it on: the text goes to standard error and the box answers by itself.
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    answer = NormaliseAnswer(buttons, s.messageBoxAnswer);
  }
  s.messageBoxes.push_back(KitMessageBoxRecord{std::move(text), std::move(caption), buttons, answer});
  return answer;
}

int KitMessageBoxShow(const char16_t* text, const char16_t* caption, int buttons, bool ownedByWindow) {
  return KitMessageBoxShow(Utf16ToUtf8(text), Utf16ToUtf8(caption), buttons, ownedByWindow);
}

// ---- System information ----

std::string KitLanguageNameFromLocale(std::string_view locale) {
  // The language is the part before the territory, code set and modifier: "ja_JP.UTF-8" -> "ja".
  size_t end = locale.find_first_of("_.@-");
  std::string code(locale.substr(0, end));
  for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (code.empty() || code == "c" || code == "posix") return "English";
  static const struct {
    const char* code;
    const char* name;
  } kNames[] = {
      {"ja", "Japanese"}, {"en", "English"},    {"ko", "Korean"},     {"zh", "Chinese"},   {"de", "German"},
      {"fr", "French"},   {"es", "Spanish"},    {"it", "Italian"},    {"pt", "Portuguese"}, {"ru", "Russian"},
      {"nl", "Dutch"},    {"sv", "Swedish"},    {"no", "Norwegian"},  {"nb", "Norwegian"}, {"da", "Danish"},
      {"fi", "Finnish"},  {"pl", "Polish"},     {"cs", "Czech"},      {"hu", "Hungarian"}, {"tr", "Turkish"},
      {"el", "Greek"},    {"he", "Hebrew"},     {"ar", "Arabic"},     {"th", "Thai"},      {"vi", "Vietnamese"},
      {"id", "Indonesian"}, {"ms", "Malay"},    {"uk", "Ukrainian"},  {"ro", "Romanian"},  {"bg", "Bulgarian"},
      {"hr", "Croatian"}, {"sk", "Slovak"},     {"sl", "Slovenian"},  {"ca", "Catalan"},   {"hi", "Hindi"},
  };
  for (const auto& n : kNames) {
    if (code == n.code) return n.name;
  }
  return code;
}

std::string KitSystemGetLanguageName() {
  // The process locale as the C library would take it from the environment for messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != 0) return KitLanguageNameFromLocale(value);
  }
  return KitLanguageNameFromLocale("");
}

namespace {

// The value in kB of a "Name:   123 kB" line of a /proc file, in bytes; 0 when missing.
uint64_t ProcKilobytes(const char* path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream fields(line.substr(key.size()));
    uint64_t kb = 0;
    if (fields >> kb) return kb * 1024;
    return 0;
  }
  return 0;
}

}  // namespace

uint64_t KitMemoryGetAvailablePhysical() { return ProcKilobytes("/proc/meminfo", "MemAvailable:"); }

uint64_t KitMemoryGetProcessUsage() { return ProcKilobytes("/proc/self/status", "VmRSS:"); }

// ---- Test hooks ----

void KitTestSetMessageBoxAnswer(int answer) {
  SystemState& s = State();
  s.messageBoxAnswer = answer;
  s.messageBoxAnswerSet = true;
}

const std::vector<KitMessageBoxRecord>& KitTestGetMessageBoxes() { return State().messageBoxes; }

void KitTestClearMessageBoxes() { State().messageBoxes.clear(); }

void KitTestSetWindowActive(int active) { State().activeOverride = active < 0 ? -1 : (active != 0 ? 1 : 0); }

void KitTestRequestClose() {
  SystemState& s = State();
  if (!s.videoStarted) {
    s.closing = true;
    return;
  }
  // Through the event queue, as a click on the window's close button arrives.
  SDL_Event e{};
  e.type = SDL_QUIT;
  if (SDL_PushEvent(&e) < 0) s.closing = true;
}

bool KitTestGetPresentedFrame(std::vector<uint32_t>* pixels, int* width, int* height) {
  const kit::Surface shown = kit::ShownFrame();
  if (shown.pixels == nullptr) return false;
  if (pixels != nullptr) pixels->assign(shown.pixels, shown.pixels + static_cast<size_t>(shown.width) * shown.height);
  if (width != nullptr) *width = shown.width;
  if (height != nullptr) *height = shown.height;
  return true;
}

int KitTestGetPresentCount() { return State().presentCount; }

void KitTestSetPresentHook(void (*hook)()) { presentHook = hook; }

int KitTestGetMessagePumpCount() { return messagePumpCount; }

bool KitTestReadWindowPixels(std::vector<uint32_t>* pixels, int* width, int* height) {
  SystemState& s = State();
  if (s.renderer == nullptr || pixels == nullptr) return false;
  const kit::Surface shown = kit::ShownFrame();
  if (kit::internal::Headless() && shown.pixels != nullptr && EnsureTexture(shown.width, shown.height)) {
    SDL_UpdateTexture(s.texture, nullptr, shown.pixels, shown.stride * 4);
  }
  if (s.texture == nullptr) return false;
  int w = 0;
  int h = 0;
  if (SDL_GetRendererOutputSize(s.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  // What a present shows, drawn again and read before it is shown: after a present the contents of a
  // hardware renderer's buffers are undefined.
  DrawFrame();
  pixels->assign(static_cast<size_t>(w) * h, 0);
  if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels->data(), w * 4) != 0) return false;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return true;
}

void KitTestResetGraphicsDevice() {
  if (!State().videoStarted) return;
  SDL_Event e{};
  e.type = SDL_RENDER_DEVICE_RESET;
  SDL_PushEvent(&e);
}

void KitTestLoseFocus() {
  SystemState& s = State();
  if (s.window == nullptr) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  e.window.windowID = SDL_GetWindowID(s.window);
  SDL_PushEvent(&e);
}

void KitTestResizeWindow(int width, int height) {
  SystemState& s = State();
  if (s.window == nullptr || width < 1 || height < 1) return;
  SDL_SetWindowSize(s.window, width, height);
  PumpOnce();
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(s.window, &w, &h);
  OnClientResized(w, h);
}
