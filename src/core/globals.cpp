#include "core/globals.h"

int programVersion = 0;
int screenWidth = 640;
int screenHeight = 480;
int screenScale = 1;
int tileSize = 32;
int frameStep = 1;
int testPlay = 0;
int softMode = 0;
int windowMode = 1;
int soundMode = 3;
std::string dataFolder = "Data/";
std::string dataPath = "Data/";
std::string gameFolder;
int uiLanguage = 1;
int charSetIndex = 0;
// Locale names by the character-set index of Game.dat; the number after the "." is the code page.
const char* const localeNames[10] = {"jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936",
                                     "ENU_USA.1252", "DEU_DEU.1252", "", "", ""};
int defaultFilterMode = 0;
int midiEnabled = 0;
int debugWindowOpen = 0;
std::string debugLogText;
int debugLogChanged = 0;
int currentMapEventId = -1;
int currentCommonEventId = -1;
int currentCommandIndex = -1;
