/*
 * Gives the start-up settings the values they hold until something writes them, and passes word of
 * later changes to a hook.
 */
#include "core/start_settings.h"

std::string proxyHost;
std::string proxyPort;
int screenShotFlag = 1;
int f12ResetFlag = 1;
int displayNumber = 0;
int oldDirectXUse = 0;
int clipboardUse = 1;
int mainTextToClipboard = 0;
int selectedTextToClipboardF2 = 0;
int gameIniFrameSkip = 0;
void (*settingsChangedHook)() = nullptr;
std::string systemLanguageName;
std::vector<std::string> preloadedArchives;
std::vector<std::string> privateFonts;
int startOptions = 0;
int drawFilterMode = 0;
int runInBackground = 0;
std::string startClipboardText;
int windowMaximised = 0;
KitRect startMonitorRect;

void SettingsChanged() {
  // Without a hook the call does nothing, so it needs no check by callers.
  if (settingsChangedHook != nullptr) settingsChangedHook();
}
