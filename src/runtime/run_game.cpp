#include "runtime/run_game.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "data/archive_probe.h"
#include "data/common_event.h"
#include "data/data_notice.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "platform/system/kit_clipboard.h"
#include "platform/files/kit_file.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/files/kit_os.h"
#include "platform/sound/kit_sound.h"
#include "platform/system/kit_process.h"
#include "platform/base/kit_end_guard.h"
#include "platform/system/kit_system.h"
#include "events/saves/save_cache.h"
#include "events/saves/save_commands.h"
#include "events/saves/save_file.h"
#include "runtime/command_line.h"
#include "runtime/debug_window.h"
#include "runtime/function_keys.h"
#include "core/error_report.h"
#include "core/file_helpers.h"
#include "core/http_request.h"
#include "core/program_restart.h"
#include "runtime/game_ini.h"
#include "core/globals.h"
#include "core/input.h"
#include "runtime/loading_screen.h"
#include "runtime/main_loop.h"
#include "events/interpreter/event_system.h"
#include "map/map_install.h"
#include "media/sound/game_sound.h"
#include "media/media_install.h"
#include "media/screen/screen_effects.h"
#include "media/text_game_link.h"
#include "media/screen/transition.h"
#include "core/runtime_state.h"


void (*programEndHook)(int code) = nullptr;

namespace {

constexpr int kStopped = 1;  // exit code of a start-up that stopped with a message

template <typename F, typename... A>
void Call(F f, A... args) {
  if (f) f(args...);
}

// A start-up message box, its text through the catalogue and formatted.
template <typename... Args>
void StartupMessage(const char* caption, const char* source, const Args&... args) {
  KitMessageBoxShow(MessageFormat(MessageTranslate(source), args...), caption, kMessageBoxOk, KitSystemIsRunning());
}

void StartupLog(const char* source) {
  if (testPlay) std::fputs(MessageTranslate(source), stderr);
}

void FadeSteps(std::initializer_list<int> values) {
  for (int v : values) {
    LoadingScreenShow(v);
    DxTimeWait(16);
  }
}

// The program version as major x 100 + minor / 10, from the build's "major.minor.patch".
int VersionFromText(std::string_view text) {
  int major = std::atoi(std::string(text).c_str());
  size_t dot = text.find('.');
  int minor = dot == std::string_view::npos ? 0 : std::atoi(std::string(text.substr(dot + 1)).c_str());
  return major * 100 + minor / 10;
}

// Finds the data folder or the archives and hands the archive key to the file layer. False when
// start-up must stop (the message was shown).
bool ArchivesSetUp() {
  std::string key = ArchiveKeyStoreRead(1);
  std::string probed = gameFolder + dataFolder.substr(0, dataFolder.empty() ? 0 : dataFolder.size() - 1) + archiveExtension;
  int kind = ArchiveProbe(probed);
  std::string reported = probed;
  if (kind == -1) {
    StartupMessage("Error!", "以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s",
                   gameFolder + dataFolder);
    return false;
  }
  if (kind == -3) {
    StartupMessage("Error!", "以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s", probed);
    return false;
  }
  std::string secondKey;
  if (kind == 0) {
    // A plain data folder: archives inside it must all be of one kind.
    secondKey = ArchiveKeyStoreRead(2);
    std::vector<KitFolderEntry> files;
    KitFolderFind(dataPath + "*" + archiveExtension, &files);
    int seenKind = 0;
    std::string seenName;
    int lastKind = 0;
    std::string lastName;
    for (const KitFolderEntry& file : files) {
      int k = ArchiveProbe(dataPath + file.name);
      lastKind = k;
      lastName = file.name;
      if (k >= 10 && k <= 1999) {
        if (seenKind != 0 && k != seenKind) {
          StartupMessage("Error!",
                         "以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを"
                         "読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s",
                         seenName, file.name);
          return false;
        }
        seenKind = k;
        seenName = file.name;
      } else if (k == -3) {
        StartupMessage("Error!",
                       "以下の暗号化データは、現在の Pyrel.exe では\r\n動作させられない未知のバージョンのため読み込めません。"
                       "\r\n起動を中断します。\r\n\r\n %s",
                       file.name);
        return false;
      } else if (k == 9) {
        StartupMessage("Error!",
                       "以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断"
                       "します。\r\n\r\n %s",
                       file.name);
        return false;
      }
    }
    kind = lastKind;
    reported = dataFolder + lastName;
  }
  if (kind == 10) {
    key = !secondKey.empty() ? secondKey : ArchiveBuiltInKey(10);
  } else if (kind == 11 || kind == 12) {
    key = ArchiveBuiltInKey(kind);
  } else if (kind == 1000) {
    if (key.empty()) key = ArchiveKeyStoreRead(2);
  } else if (kind == -2 || kind == 9) {
    StartupMessage("Error!",
                   "以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止"
                   "します。\r\n\r\n %s",
                   reported);
    return false;
  }
  std::string extension = archiveExtension.starts_with(".") ? archiveExtension.substr(1) : archiveExtension;
  DxArchiveSetExtension(extension.c_str());
  DxArchiveSetKey(key.c_str());
  // The key does not stay in memory longer than needed.
  for (char& c : key) c = static_cast<char>(std::rand());
  key.clear();
  return true;
}

void ScreenSetUp() {
  int bits = KitDisplayGetColourDepth() == 16 ? 16 : 32;
  screenScale = 1;
  tileSize = BasicInfoTileSize();
  int width = gameBasicInfo.GetSettingWord(16);
  int height = gameBasicInfo.GetSettingWord(17);
  if (width == 320 && height == 240) screenScale = 2;
  screenWidth = width * screenScale;
  screenHeight = height * screenScale;
  KitScreenSetMode(screenWidth, screenHeight, bits, 60);
  KitWindowSetResizable(true);
  // Frames advance by at least one game frame whatever the data says.
  frameStep = BasicInfoFrameStep();
  if (frameStep < 1) frameStep = 1;
  defaultFilterMode = static_cast<int8_t>(gameBasicInfo.GetSettingByte(18));
}

void RegisterFonts(const std::string& folder, const std::string& keptPrefix) {
  for (const char* pattern : {"*.ttf", "*.ttc"}) {
    std::vector<KitFolderEntry> files;
    KitFolderFind(folder + pattern, &files);
    for (const KitFolderEntry& file : files) {
      if (KitFontRegisterPrivateFile((folder + file.name).c_str())) privateFonts.push_back(keptPrefix + file.name);
    }
  }
}

bool SizeFits(int64_t size, int64_t budget) { return size > 0 && size < 134217728 && size < budget; }

void PreloadArchives() {
  preloadedArchives.clear();
  int64_t budget = static_cast<int64_t>(KitMemoryGetAvailablePhysical() / 10 * 6);
  if (budget > 3145728000LL) budget = 3145728000LL;
  std::string single = gameFolder + dataFolder;
  if (!single.empty() && single.back() == '/') single.pop_back();
  single += ".yarb";
  if (KitPathExists(single)) {
    if (SizeFits(DxFileGetSize(single.c_str()), budget) && DxArchivePreload(single.c_str()) >= 0) {
      preloadedArchives.push_back(single);
    }
    return;
  }
  std::vector<KitFolderEntry> files;
  KitFolderFind(dataPath + "*.yarb", &files);
  for (const KitFolderEntry& file : files) {
    std::string path = dataPath + file.name;
    int64_t size = DxFileGetSize(path.c_str());
    if (!SizeFits(size, budget)) continue;
    budget -= size;
    if (DxArchivePreload(path.c_str()) >= 0) preloadedArchives.push_back(path);
    DxProcessMessages();
  }
}

void DeleteKitImages() {
  DxScreenSetDrawTarget(-2);
  Call(titlePointCalls.clearImages);
  DxImageDeleteAll();
}

std::string GameDatPath() { return gameFolder + dataFolder + "BasicData/Game.dat"; }

bool firstTitlePass = true;

// Rebuilds every object of a play and starts the game's main common event. False when the common
// events cannot be read.
bool TitlePoint() {
  LoadingScreenShow(20);
  Call(titlePointCalls.resetScreenBuffers);
  if (!gameBasicInfo.Load(GameDatPath(), false)) gameBasicInfo.Load(gameFolder + "Game.dat", true);
  if (!systemLanguageName.empty() && systemLanguageName != "Japanese") uiLanguage = 1;
  drawFilterMode = gameBasicInfo.GetSettingByte(18);
  LoadingScreenShow(30);
  runInBackground = gameBasicInfo.GetSettingByte(19);
  KitSystemSetRunInBackground(runInBackground != 0);

  CommonEventListClear();
  LoadingScreenShow(33);
  if (!CommonEventLoad("BasicData/CommonEvent.dat")) return false;
  LoadingScreenShow(37);
  CommonEventBuildNameIndex();

  LoadingScreenShow(40);
  WindowCaptionUpdate(2);
  Call(titlePointCalls.stopSound);
  LoadingScreenShow(45);
  Call(titlePointCalls.resetSound);
  LoadingScreenShow(50);
  loadedThisFrame = 0;
  // Every cached save and pending mark belongs to the play that ends here.
  SaveCacheReset();
  SaveDropStaged();
  Call(titlePointCalls.resetReplay);
  if (!firstTitlePass || testPlay) DatabaseLoadAll(false);
  LoadingScreenShow(55);
  Call(titlePointCalls.selectFonts);
  LoadingScreenShow(63);
  Call(titlePointCalls.loadIcons);
  LoadingScreenShow(67);
  runtimeState = RuntimeState();
  Call(titlePointCalls.initSoundSlots);
  LoadingScreenShow(71);
  Call(titlePointCalls.resetGameObjects);
  InputReset();
  LoadingScreenShow(77);
  frameClock.playTime = gameSystem.playTime;  // a fresh play starts its own play time
  SetFrameSkipLevel(gameIniFrameSkip);
  LoadingScreenShow(80);

  runtimeState.gameState = 1;
  runtimeState.transferPending = false;
  runtimeState.startMapId = systemDatabase.GetNumber(7, 0, 0);
  runtimeState.startX = systemDatabase.GetNumber(7, 0, 1) * 2;
  runtimeState.startY = systemDatabase.GetNumber(7, 0, 2) * 2;
  Call(titlePointCalls.loadTilesets);
  LoadingScreenShow(85);
  if (testPlay) {
    DatabaseBuildNameMaps();
    runtimeState.infoMode = 1;
  } else {
    runtimeState.infoMode = -10;
  }
  WindowCaptionUpdate(3);
  LoadingScreenShow(90);
  Call(titlePointCalls.preprocessCommonEvents);
  LoadingScreenShow(100);
  WindowCaptionUpdate(4);
  firstTitlePass = false;
  Call(titlePointCalls.startMainRunner);
  // The databases were replaced above (outside test play nothing else links them again): the data
  // names that one database takes from another read through these links.
  DatabaseLinkAll();
  FadeSteps({100, 130, 160, 190});
  LoadingScreenShow(-999);
  return true;
}

void BackToTitle() {
  runtimeState.abortFlag = true;
  DxScreenSetDrawTarget(-2);
  LoadingScreenShow(-999);
  DeleteKitImages();
  LoadingScreenShow(-1000);
  FadeSteps({-100, -67, -34, -1});
}

// The end of a run, in the order that keeps the player's files whole: the pending saves and, when
// the kit ran, Game.ini are written first, under a guard that the exit watchdog waits for, then the
// internet request is stopped; only then may anything cut the process short. The program then ends its
// process: the frees, the device and window teardown and the static objects' destructors that follow
// in-process runs are skipped, as the system takes all of it back at once (with a real display the
// teardown waited for seconds, on the renderer, the sound device and the libraries' exit handlers).
// Returns code when the process goes on.
int EndRun(int code, bool flushSaves, bool writeIni) {
  // An end that leaves Game.ini as it is leaves it so also when the watchdog ends the process first.
  if (!writeIni) GameIniPublishStop();
  // The request's cancel is raised at once, so that it commits nothing into the game's files from
  // here on; the saves and Game.ini do not wait for its worker, which may be held in the system's name
  // lookup (a worker left running commits nothing, and the end removes its temporary file).
  httpRequest.Cancel();
  bool iniStored = true;
  {
    // Not granted when the watchdog already decided the end (a close that the game was too slow to
    // follow): the files keep what they hold and nothing is reported, the process is ending.
    KitEndGuard guard;
    if (guard.granted()) {
      if (flushSaves) Call(frameCalls.flushSaves);
      if (writeIni) iniStored = GameIniStoreCurrent();
    }
  }
  // Written: the watchdog, which may still end the process, has nothing more to write of it.
  GameIniPublishStop();
  httpRequest.Stop();
  if (!iniStored) GameIniReportWriteFailure();
  if (programEndHook != nullptr) {
    // Whatever waits from here on, the process ends within a second.
    KitEndWatchdogStart();
    if (writeIni) DxTimeWait(100);  // over at once when the window was closed
    programEndHook(code);
  }
  Call(titlePointCalls.exitRelease);
  for (const std::string& path : preloadedArchives) DxArchiveRelease(path.c_str());
  preloadedArchives.clear();
  if (KitSystemIsRunning()) {
    DxImageDeleteAll();
    DxFontDeleteAll();
  }
  if (writeIni && programEndHook == nullptr) DxTimeWait(100);
  KitFontRemovePrivateAll();
  privateFonts.clear();
  DebugWindowClose();
  if (KitSystemIsRunning()) DxSystemEnd();
  return code;
}

void DataMessageBoxShow(const std::string& caption, const std::string& text) {
  KitMessageBoxShow(text, caption, kMessageBoxOk, KitSystemIsRunning());
}

// Commands 1001 and 10001/14, after the request was stopped and the saves written. The new process
// gets the window system, the sound device and the files back from the system, so the kit is not
// ended first: when the start fails, the game still runs and goes on; when a close was asked before
// the exec was decided, the restart gives way and this run ends through EndRun as after any close.
bool RestartProgram() {
  if (!GameIniStoreCurrent()) GameIniReportWriteFailure();
  return KitProcessRestart(commandLineTokens, gameFolder);
}

// The exit watchdog's last writes, after a close in a frame that outlasted its grace: the saves the
// game queued first (the player's progress, and they wait for the game's save work), then Game.ini.
void WriteAtClose() {
  SaveWriteQueuedAtClose();
  GameIniWriteAtClose();
}

// A damaged data file ends the program: Game.ini is left as it is.
void DataExit(int code) {
  code = EndRun(code == 0 ? kStopped : code, false, false);
  std::fflush(nullptr);
  std::exit(code);
}

// Start-up up to the kit's window. Returns false when it stopped with a message.
bool StartUp(int argc, char** argv) {
  programVersion = VersionFromText(PYREL_VERSION);
  CommandLineScan(argc, argv);
  uiLanguage = 1;
  systemLanguageName = KitSystemGetLanguageName();
  if (systemLanguageName == "Japanese") uiLanguage = 0;
  int displayDepth = KitDisplayGetColourDepth();
  StartupLog("Main 初期化開始\n");

  FunctionKeysInstall();
  gameFolder = KitProcessFolderGet();
  KitFileSetGameFolder(gameFolder);
  KitCurrentFolderSet(gameFolder);  // game paths are relative to the game folder
  // Decision: the temporary files that a killed run left beside its saves and Game.ini go now,
  // before this run writes anything: the save folder and the game folder are the folders the run
  // writes into most, and whose writes a kill or a power cut most likely cut short. Only these two,
  // each without the folders below it: a walk through the whole game (thousands of files) would slow
  // every start. Any other temporary file is hidden from the game's listings and goes with the first
  // write into its folder.
  KitFolderRemoveStaleTemporaries(gameFolder);
  const std::string_view saveName = kSaveDefaultName;
  KitFolderRemoveStaleTemporaries(gameFolder + std::string(saveName.substr(0, saveName.rfind('/'))));
  dataPath = gameFolder + dataFolder;
  startOptions = 0;
  if (testPlay && KitPathExists(gameFolder + "Game_PosErrorStop.txt")) startOptions |= 1;
  // The log of this run starts empty before anything can report into it.
  ErrorLogDelete();
  if (!errorReportWindowFontSizeHook) errorReportWindowFontSizeHook = [] { return static_cast<int>(gameSystem.fontSize); };
  dataMessageBoxHook = DataMessageBoxShow;
  dataProgramExitHook = DataExit;
  programRestartHook = RestartProgram;

  DxArchiveSetEnabled(1);
  if (!ArchivesSetUp()) return false;
  NetDownloadMerge();

  gameBasicInfo.Load(GameDatPath(), true);
  midiEnabled = 1;
  // Old games give levels on a 0..100 scale: the kit reads them x 2.5 so they sound as new ones do.
  DxSoundSetVolumeMode(dataVersion <= 210 ? 1 : 0);
  for (int k : {15, 16}) {
    if (gameBasicInfo.settingBytes.size() > static_cast<size_t>(k) && gameBasicInfo.settingBytes[k] < 4) {
      gameBasicInfo.settingBytes[k] = 4;
    }
  }
  StartupLog("ゲーム基本情報ファイル読み込み完了\n");
  ScreenSetUp();

  GameIniValues ini = GameIniRead();
  if (displayDepth == 24 && windowMode == 1) {
    windowMode = 0;
    KitMessageBoxShow(MessageTranslate("24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。"),
                      MessageTranslate("画面モード調整"), kMessageBoxOk);
  }
  KitDisplaySelect(displayNumber > 0 ? displayNumber - 1 : -1);
  if (displayNumber <= 0) KitDisplayGetBounds(KitDisplayGetUnderMouse(), &startMonitorRect);
  if (ini.start == 1) {
    windowMode = 1;
    KitMessageBoxShow(MessageTranslate(
                          "前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどち"
                          "らかをお試しください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモー"
                          "ド」にする。\r\n\r\n- または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替"
                          "える。"),
                      MessageTranslate("起動中です、初期化処理を行っています"), kMessageBoxOk);
  }
  ChangeWindowMode(windowMode == 1 ? 1 : 0);
  if (softMode == 1) {
    KitGraphicsSetSoftware(true);
  } else {
    GameIniWrite(1, 0);  // a crash inside the window's start is seen at the next start
  }
  DxWindowSetStyle(7);
  WindowCaptionUpdate(-1);
  DxWindowSetScale(1.0, -1.0);
  if (KitSystemInit() != 0) {
    KitMessageBoxShow(MessageTranslate("起動に失敗しました。\r\nすでにPyrel.exeが実行されている可能性があります。\r\n\r\n"
                                       "※タスクバー上にもPyrelを確認できない場合は、\r\n　Ctrl+Alt+Delの「タスクマネージャ」"
                                       "からPyrelプロセスを切ってください。"),
                      MessageTranslate("エラー"), kMessageBoxOk);
    GameIniWrite(0, 0);
    return false;
  }
  WindowCaptionUpdate(0);
  LoadingScreenShow(-1000);
  FadeSteps({-100, -90, -80, -70, -60, -50, -40, -30, -20, -10, 0});

  privateFonts.clear();
  RegisterFonts(gameFolder, "");
  RegisterFonts(dataPath, dataFolder);
  PreloadArchives();
  LoadingScreenShow(7);
  KitWindowSetMaximizeHook([](int maximised) { windowMaximised = maximised; });
  WindowCaptionUpdate(1);
  if (CommandLineWantsDebugWindow() && windowMode != 0) DebugWindowOpen();
  if (gameBasicInfo.GetSettingByte(3) == 1 &&
      !(titlePointCalls.loadMidiLibrary && titlePointCalls.loadMidiLibrary(gameBasicInfo.GetSettingByte(6)))) {
    KitMessageBoxShow(MessageTranslate("実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。"),
                      MessageTranslate("初期化失敗"), kMessageBoxOkCancel);
    midiEnabled = 0;
  }
  GameIniWrite(0, 0);
  startClipboardText = KitClipboardGet();
  LoadingScreenShow(12);
  DatabaseLoadAll(false);
  DatabaseBuildNameMaps();
  LoadingScreenShow(17);
  StartupLog("タイトル処理開始\n");
  DeleteKitImages();
  LoadingScreenShow(-1000);
  firstTitlePass = true;
  return true;
}

}  // namespace

int RunGame(int argc, char** argv) {
  if (!StartUp(argc, argv)) {
    // Nothing of the run to free but what the window start may have taken.
    if (KitSystemIsRunning()) DxSystemEnd();
    return kStopped;
  }
  // From here on the end of the run writes Game.ini, and so does the watchdog if it ends the process.
  GameIniPublishStart();
  FramePacing pacing;
  pacing.drawAccumulator = frameClock.drawRate;
  bool title = true;
  while (DxProcessMessages() == 0) {
    if (title) {
      if (!TitlePoint()) {
        // The common events cannot be read: the game cannot run.
        return EndRun(kStopped, false, true);
      }
      title = false;
    }
    if (runtimeState.gameState == 1) MainLoopFrame(pacing);
    if (runtimeState.gameState == 0) {
      BackToTitle();
      title = true;
    } else if (runtimeState.gameState == -1) {
      break;
    }
  }
  return EndRun(0, true, true);
}

void InstallGameSystems() {
  KitEndSetLastWrites(&WriteAtClose);
  EventSystemInstall();
  MediaInstall();
  SoundInstall();
  ScreenEffectsInstall();
  TransitionInstall();
  TextSystemInstall();
  MapInstall();
}
