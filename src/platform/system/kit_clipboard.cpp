#include "platform/system/kit_clipboard.h"

#include <SDL.h>

#include <cstring>

namespace {

// The clipboard needs a real video driver; the dummy driver (headless) has none worth the name.
bool ClipboardAvailable() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

}  // namespace

bool KitClipboardSet(const std::string& utf8) {
  if (utf8.empty() || !ClipboardAvailable()) return false;
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::string KitClipboardGet() {
  if (!ClipboardAvailable() || SDL_HasClipboardText() != SDL_TRUE) return "";
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return "";
  std::string result = text;
  SDL_free(text);
  return result;
}
