/*
 * Keeps the extra windows in a map from number to record and carries their input through one
 * queue. KitToolWindowTakeEvent turns SDL events into queued clicks and closes, and
 * KitToolWindowDispatch later calls the handlers, so no handler runs while an event is being
 * sorted. Drawing stores a copy of the image in the record and blits from that copy, so an exposed
 * window is repainted without asking the caller. The map, the queue and the viewer list have no
 * lock, so calls belong on one thread.
 */
#include "platform/system/kit_tool_window.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <deque>
#include <map>

#include "platform/graphics/kit_graphics_internal.h"
#include "platform/system/kit_system_internal.h"

extern char** environ;

namespace {

// window stays null without a display. width and height describe surface, not the client area, and
// are 0 until the first draw.
struct ToolWindow {
  SDL_Window* window = nullptr;
  KitToolWindowHandler handler = nullptr;
  std::string caption;
  std::vector<uint32_t> surface;
  int width = 0;
  int height = 0;
};

// Holds the window's number rather than a pointer, so an event that outlives its window is dropped
// at dispatch.
struct QueuedEvent {
  int window;
  int event;
  int x;
  int y;
};

std::map<int, ToolWindow>& Windows() {
  static std::map<int, ToolWindow> windows;
  return windows;
}
std::deque<QueuedEvent>& Queue() {
  static std::deque<QueuedEvent> queue;
  return queue;
}
// Counts up only, so an event still queued for a destroyed window cannot reach a newer one.
int nextNumber = 1;

std::vector<pid_t>& Viewers() {
  static std::vector<pid_t> viewers;
  return viewers;
}

// Collects viewer launchers that have ended, without waiting for the others.
void ReapViewers() {
  auto& viewers = Viewers();
  for (size_t i = 0; i < viewers.size();) {
    int status = 0;
    pid_t r = waitpid(viewers[i], &status, WNOHANG);
    // 0 means still running. An error also drops the entry, as a child that cannot be waited for
    // would otherwise stay listed and be asked about at every pump.
    if (r == viewers[i] || r < 0) {
      viewers.erase(viewers.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}
bool dispatching = false;

ToolWindow* Find(int window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : &it->second;
}

// Gives -1 for the main window's id too, which is how its events are told apart.
int NumberOf(uint32_t sdlId) {
  for (auto& [number, w] : Windows()) {
    if (w.window != nullptr && SDL_GetWindowID(w.window) == sdlId) return number;
  }
  return -1;
}

void Present(ToolWindow& w) {
  if (w.window == nullptr || w.surface.empty()) return;
  // Fetched anew each time, because SDL invalidates a window's surface when the window is resized.
  SDL_Surface* target = SDL_GetWindowSurface(w.window);
  if (target == nullptr) return;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(w.surface.data(), w.width, w.height, 32,
                                                           w.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (source == nullptr) return;
  // A surface with alpha blends by default, which would mix translucent pixels with the window's
  // previous content.
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(w.window);
}

}  // namespace

int KitToolWindowCreate(const std::string& caption, int width, int height, KitToolWindowHandler handler) {
  if (width <= 0 || height <= 0) return -1;
  ToolWindow w;
  w.handler = handler;
  w.caption = caption;
  if (!kit::internal::Headless() && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    w.window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, SDL_WINDOW_HIDDEN | SDL_WINDOW_UTILITY);
    if (w.window == nullptr) return -1;
  }
  // Taken only after the window was made, so a failed creation uses up no number.
  int number = nextNumber++;
  Windows()[number] = std::move(w);
  return number;
}

void KitToolWindowDestroy(int window) {
  auto it = Windows().find(window);
  if (it == Windows().end()) return;
  if (it->second.window != nullptr) SDL_DestroyWindow(it->second.window);
  Windows().erase(it);
}

bool KitToolWindowExists(int window) { return Find(window) != nullptr; }

std::string KitToolWindowGetCaption(int window) {
  const ToolWindow* w = Find(window);
  return w != nullptr ? w->caption : std::string();
}

bool KitToolWindowIsReal(int window) {
  ToolWindow* w = Find(window);
  return w != nullptr && w->window != nullptr;
}

void KitToolWindowSetPosition(int window, int x, int y) {
  ToolWindow* w = Find(window);
  if (w != nullptr && w->window != nullptr) SDL_SetWindowPosition(w->window, x, y);
}

void KitToolWindowShow(int window, bool keepMainFocus) {
  ToolWindow* w = Find(window);
  if (w == nullptr || w->window == nullptr) return;
  SDL_ShowWindow(w->window);
  Present(*w);
  SDL_Window* main = kit::internal::MainWindow();
  if (keepMainFocus && main != nullptr) SDL_RaiseWindow(main);
}

// The image's size replaces the recorded one. Rows are copied singly because the stride may exceed
// the width: at width 100 and stride 128, row 2 is read from pixel 256 and stored at 200. Without
// a real window the copy is still kept and the result is true.
bool KitToolWindowDraw(int window, int imageHandle) {
  ToolWindow* w = Find(window);
  if (w == nullptr) return false;
  kit::Surface s = KitImageSurface(imageHandle);
  if (s.pixels == nullptr || s.width <= 0 || s.height <= 0) return false;
  w->width = s.width;
  w->height = s.height;
  w->surface.resize(static_cast<size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    std::memcpy(&w->surface[static_cast<size_t>(y) * s.width], s.pixels + static_cast<size_t>(y) * s.stride,
                static_cast<size_t>(s.width) * 4);
  }
  Present(*w);
  return true;
}

// The reference points into the window's record: the next draw changes it and destroying the
// window ends it.
const std::vector<uint32_t>& KitToolWindowLastSurface(int window, int* width, int* height) {
  static const std::vector<uint32_t> none;
  ToolWindow* w = Find(window);
  if (width != nullptr) *width = w != nullptr ? w->width : 0;
  if (height != nullptr) *height = w != nullptr ? w->height : 0;
  return w != nullptr ? w->surface : none;
}

void KitToolWindowInject(int window, int event, int x, int y) { Queue().push_back({window, event, x, y}); }

bool KitOpenFileWithDesktop(const std::string& path) {
  ReapViewers();
  if (kit::internal::Headless() || path.empty()) return false;
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Some desktops keep xdg-open running as long as the viewer is open, so the game does not wait
  // for it; the message pump reaps it once it has ended.
  Viewers().push_back(child);
  return true;
}

bool KitToolWindowTakeEvent(const SDL_Event& e) {
  uint32_t id = 0;
  if (e.type == SDL_WINDOWEVENT) {
    id = e.window.windowID;
  } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    id = e.button.windowID;
  } else if (e.type == SDL_MOUSEMOTION) {
    id = e.motion.windowID;
  } else if (e.type == SDL_MOUSEWHEEL) {
    id = e.wheel.windowID;
  } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
    id = e.key.windowID;
  } else {
    return false;
  }
  int number = NumberOf(id);
  // Past this point the event counts as taken even if nothing is queued, as with a key press or a
  // right click.
  if (number < 0) return false;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
    Queue().push_back({number, kToolWindowClose, 0, 0});
  } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
    Present(*Find(number));
  } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
    Queue().push_back({number, kToolWindowClick, e.button.x, e.button.y});
  }
  return true;
}

void KitToolWindowDispatch() {
  if (!Viewers().empty()) ReapViewers();
  // A handler may pump messages itself (a save reports through a waiting message); those nested
  // pumps leave the queue to this outer loop.
  if (dispatching) return;
  dispatching = true;
  while (!Queue().empty()) {
    // Copied and removed before the call, as the handler may queue more events or destroy its own
    // window. Events it queues are delivered in this same loop.
    QueuedEvent q = Queue().front();
    Queue().pop_front();
    ToolWindow* w = Find(q.window);
    if (w != nullptr && w->handler != nullptr) w->handler(q.window, q.event, q.x, q.y);
  }
  dispatching = false;
}
