#include "runtime/game_ini.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report_screen.h"
#include "core/frame_hooks.h"
#include "core/globals.h"
#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"


namespace {

constexpr size_t kMaxIniBytes = 1 << 20;  // a settings file is a few hundred bytes; more is not read

const char kTemplate[] =
    "[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ "
    "2:BGMのみ 3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\n"
    "Display_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\n"
    "SelectedText_to_ClipBoard_F2=%d\n";

// The decimal integer at the start of `text` (a leading "-" allowed; no digits give 0), as atoi
// reads it, but saturating instead of overflowing.
int LeadingInt(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = std::min(value * 10 + (text[i++] - '0'), 2147483648LL);
  }
  value = negative ? -value : value;
  return static_cast<int>(std::clamp(value, -2147483648LL, 2147483647LL));
}

// The value of a numeric key: the integer at the start of `width` characters after the key.
int ReadKey(const std::string& text, std::string_view key, size_t width, int fallback) {
  size_t at = text.find(key);
  if (at == std::string::npos) return fallback;
  return LeadingInt(std::string_view(text).substr(at + key.size(), width));
}

// A text key runs to the next line feed (or the end) and loses the character before it, the CR of
// the CR LF line end the file is written with.
std::string ReadTextKey(const std::string& text, std::string_view key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  size_t begin = at + key.size();
  size_t end = text.find('\n', begin);
  if (end == std::string::npos) end = text.size();
  if (end == begin) return "";
  return text.substr(begin, end - begin - 1);
}

// The copy the watchdog writes (GameIniPublish). Made on first use and never destroyed: the
// watchdog reads it while the process ends.
struct Published {
  // Guards the copy. Held only to set or take it, never across a wait.
  std::mutex mutex;
  bool on = false;
  std::string path;
  std::string text;
  // Held across a write of the copy, which takes the copy under it: one write at a time, and the
  // later one takes the copy as it stands after the one before.
  std::mutex writing;
};
Published& Copy() {
  static Published* copy = new Published;
  return *copy;
}

// Decision: the watchdog waits this long for either lock. The copy's is held for a copy of a few
// hundred bytes. The write's is held by the main thread's own write, one small file (a moment on a
// working disk), which puts the same settings or newer ones under a guard that the end waits for:
// the watchdog leaves the file to it once the wait is over.
constexpr std::chrono::seconds kWatchdogLockWait{1};

// Takes `mutex` within kWatchdogLockWait. Looked at every millisecond, as the saves' close writer
// does, rather than with a timed lock, whose wait on the system's clock ThreadSanitizer does not see.
std::unique_lock<std::mutex> LockWithinTheWait(std::mutex& mutex) {
  const auto until = std::chrono::steady_clock::now() + kWatchdogLockWait;
  while (!mutex.try_lock()) {
    if (std::chrono::steady_clock::now() >= until) return std::unique_lock<std::mutex>();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
}

// Replaces the file with the copy as it stands under `lock` (true, with nothing written, when there is
// none or the lock was not had). Called under `writing`.
bool WriteCopy(Published& p, std::unique_lock<std::mutex> lock) {
  if (!lock.owns_lock() || !p.on) return true;
  const std::string path = p.path;
  const std::string text = p.text;
  lock.unlock();
  return KitFileWriteAtomic(path, text.data(), text.size());
}

}  // namespace

std::string GameIniPath() { return gameFolder + "Game.ini"; }

GameIniValues GameIniParse(std::string text) {
  std::erase(text, ' ');
  GameIniValues v;
  // "Start=" takes every character up to the line end.
  v.start = ReadKey(text, "Start=", std::string::npos, 0);
  v.softMode = ReadKey(text, "SoftModeFlag=", 1, 0);
  v.windowMode = ReadKey(text, "WindowModeFlag=", 2, 1);
  v.soundMode = ReadKey(text, "SEandBGM=", 1, 3);
  v.frameSkip = ReadKey(text, "FrameSkip=", 1, 0);
  proxyHost = ReadTextKey(text, "Proxy=");
  proxyPort = ReadTextKey(text, "ProxyPort=");
  screenShotFlag = ReadKey(text, "ScreenShotFlag=", 1, 1);
  f12ResetFlag = ReadKey(text, "F12_Reset=", 1, 1);
  displayNumber = ReadKey(text, "Display_Number=", 1, 0);
  oldDirectXUse = ReadKey(text, "Old_DirectX_Use=", 1, 0);
  clipboardUse = ReadKey(text, "ClipBoard_Use=", 1, 1);
  mainTextToClipboard = ReadKey(text, "MainText_to_ClipBoard=", 1, 0);
  selectedTextToClipboardF2 = ReadKey(text, "SelectedText_to_ClipBoard_F2=", 1, 0);
  softMode = v.softMode;
  windowMode = v.windowMode;
  soundMode = v.soundMode;
  gameIniFrameSkip = v.frameSkip;
  return v;
}

GameIniValues GameIniRead() {
  std::string text;
  // The file the writes replace: its name matched without regard to case, as KitFileWriteAtomic
  // matches it, so that a "game.ini" is read and written as one file.
  if (std::FILE* file = std::fopen(KitPathResolve(GameIniPath()).c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while (text.size() < kMaxIniBytes && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    if (text.size() > kMaxIniBytes) text.resize(kMaxIniBytes);
  }
  return GameIniParse(std::move(text));
}

std::string GameIniFormat(int start, int frameSkip) {
  std::string text = MessageFormat(MessageTranslate(kTemplate), start, softMode, windowMode, soundMode, frameSkip,
                                   proxyHost, proxyPort, screenShotFlag, f12ResetFlag, displayNumber,
                                   oldDirectXUse, clipboardUse, mainTextToClipboard, selectedTextToClipboardF2);
  if (text.size() > 30000) text.resize(30000);
  // Written as a text file: every line feed becomes CR LF, so the first line, whose text already
  // ends in CR, ends in CR CR LF.
  std::string out;
  out.reserve(text.size() + 32);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

bool GameIniStore(int start, int frameSkip) {
  std::string text = GameIniFormat(start, frameSkip);
  // Replaced whole (a temporary file beside it, then a rename) under an end guard: a close, a signal
  // or the watchdog leaves the old settings or the new ones, never an empty or cut file. Once the end
  // of the process is decided the write does not start and the old file stays.
  return KitFileWriteAtomic(GameIniPath(), text.data(), text.size());
}

void GameIniReportWriteFailure() {
  // A write refused because the process is ending is no fault of the file: nothing is shown.
  if (KitEndDecided()) return;
  ErrorReportMessageBox(MessageTranslate("Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                        MessageTranslate("書き込みエラー"));
}

bool GameIniWrite(int start, int frameSkip) {
  // A short write is reported like a file that cannot be opened: the settings were not stored.
  if (GameIniStore(start, frameSkip)) return true;
  GameIniReportWriteFailure();
  return false;
}

void GameIniPublish() {
  std::string path = GameIniPath();
  std::string text = GameIniFormat(0, frameClock.skipLevel);
  Published& p = Copy();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.on = true;
  p.path.swap(path);
  p.text.swap(text);
}

void GameIniPublishStart() {
  settingsChangedHook = &GameIniPublish;
  GameIniPublish();
}

void GameIniPublishStop() {
  settingsChangedHook = nullptr;
  Published& p = Copy();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.on = false;
}

bool GameIniStoreCurrent() {
  GameIniPublish();
  Published& p = Copy();
  std::lock_guard<std::mutex> writing(p.writing);
  return WriteCopy(p, std::unique_lock<std::mutex>(p.mutex));
}

void GameIniWriteAtClose() {
  Published& p = Copy();
  const std::unique_lock<std::mutex> writing = LockWithinTheWait(p.writing);
  if (!writing.owns_lock()) return;
  WriteCopy(p, LockWithinTheWait(p.mutex));
}
