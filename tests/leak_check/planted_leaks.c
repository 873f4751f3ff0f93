// Makes one SDL surface, one fontconfig pattern or one whole fontconfig configuration and never frees
// it, as a fault in our own code would; "freed" makes all three and frees them. leak_check_test.cpp
// runs it under the LeakSanitizer options the project passes and expects a report for each leak and
// none for "freed".
// The configuration is loaded as the font lookup loads the system's (FcInitLoadConfigAndFonts), the
// font tests' fixture fonts added to it file by file as the lookup adds the folders tests give it,
// and its fonts sorted as the lookup sorts them. It is loaded from fonts.conf beside this file,
// with that folder as fontconfig's system root: a whole system configuration, with the rule files
// fontconfig reads from its own folders besides, is thousands of allocations, and with the fast
// unwinder the report of that many takes a minute on a busy machine; this one is under two hundred.
#include <SDL.h>
#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void AddFixtureFonts(FcConfig* config) {
  DIR* dir = opendir(PLANTED_FONT_DIR);
  if (!dir) return;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", PLANTED_FONT_DIR, entry->d_name);
    FcConfigAppFontAddFile(config, (const FcChar8*)path);
  }
  closedir(dir);
}

static void* Plant(void* what) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  FcPattern* pattern = FcPatternCreate();
  FcConfig* config = FcInitLoadConfigAndFonts();
  AddFixtureFonts(config);
  FcPattern* query = FcPatternCreate();
  FcConfigSubstitute(config, query, FcMatchPattern);
  FcDefaultSubstitute(query);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(config, query, FcFalse, NULL, &result);
  FcPatternDestroy(query);
  // A configuration without the fixture fonts would plant less than it says: the run fails instead.
  void* fontsFound = sorted && sorted->nfont > 0 ? what : NULL;
  // The sorted fonts are freed even when the configuration is not: the report is then the
  // configuration's own allocations alone.
  if (sorted) FcFontSetDestroy(sorted);
  if (strcmp(what, "surface") != 0) SDL_FreeSurface(surface);
  if (strcmp(what, "pattern") != 0) FcPatternDestroy(pattern);
  if (strcmp(what, "configuration") != 0) FcConfigDestroy(config);
  return fontsFound;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  setenv("FONTCONFIG_SYSROOT", PLANTED_DIR, 1);
  setenv("FONTCONFIG_FILE", PLANTED_DIR "/fonts.conf", 1);
  // On a thread that has ended before the check at exit: a stale copy of a pointer on a live stack
  // would hide the leak.
  pthread_t thread;
  if (pthread_create(&thread, NULL, Plant, argv[1]) != 0) return 2;
  void* fontsFound = NULL;
  pthread_join(thread, &fontsFound);
  return fontsFound ? 0 : 3;
}
