// Makes one SDL surface, one fontconfig pattern or one whole fontconfig configuration (the system's,
// loaded, with its fonts sorted as the font lookup sorts them) and never frees it, as a fault in our
// own code would; "freed" makes all three and frees them. leak_check_test.cpp runs it under the
// LeakSanitizer options the project passes and expects a report for each leak and none for "freed".
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <string.h>

static void* Plant(void* what) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  FcPattern* pattern = FcPatternCreate();
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* query = FcPatternCreate();
  FcConfigSubstitute(config, query, FcMatchPattern);
  FcDefaultSubstitute(query);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(config, query, FcFalse, NULL, &result);
  FcPatternDestroy(query);
  // The sorted fonts are freed even when the configuration is not: the report is then the
  // configuration's own allocations alone.
  if (sorted) FcFontSetDestroy(sorted);
  if (strcmp(what, "surface") != 0) SDL_FreeSurface(surface);
  if (strcmp(what, "pattern") != 0) FcPatternDestroy(pattern);
  if (strcmp(what, "configuration") != 0) FcConfigDestroy(config);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // On a thread that has ended before the check at exit: a stale copy of a pointer on a live stack
  // would hide the leak.
  pthread_t thread;
  if (pthread_create(&thread, NULL, Plant, argv[1]) != 0) return 2;
  pthread_join(thread, NULL);
  return 0;
}
