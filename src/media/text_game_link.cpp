#include "media/text_game_link.h"

#include <string>
#include <vector>

#include "core/frame_hooks.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "core/globals.h"
#include "events/store/game_system.h"
#include "media/sound/game_sound.h"
#include "media/images/image_cache.h"
#include "platform/files/kit_file.h"
#include "events/interpreter/game_event_runner.h"
#include "text/font_cache.h"
#include "text/message_window.h"
#include "text/text_link.h"

namespace {

constexpr int kTextColorType = 12;

// The text subsystem's view of the game: Game.dat, the system state and the system database.
class GameTextLink final : public TextGameLink {
 public:
  int DataVersion() override { return dataVersion; }
  int SettingByte(int k) override { return gameBasicInfo.GetSettingByte(k); }
  std::string GameFontName(int slot) override { return gameBasicInfo.GetText(3 + slot); }
  int DefaultFontSize() override { return gameSystem.fontSize; }
  int DefaultTypingSpeed() override { return gameSystem.pictureTypingSpeed; }
  int ShadowOffset() override { return gameSystem.textShadow; }
  int RubyFontSize() override { return gameSystem.rubyFontSize; }
  int FontThickness() override { return gameSystem.fontWeight; }
  void StoreFontSlot(int slot, const std::string& name, int mark) override {
    if (gameSystem.fontNames.size() < 5) gameSystem.fontNames.resize(5);
    if (gameSystem.fontFound.size() < 5) gameSystem.fontFound.resize(5, 0);
    gameSystem.fontNames[static_cast<size_t>(slot)] = name;
    gameSystem.fontFound[static_cast<size_t>(slot)] = mark;
  }
  void StoreKeyboardFontName(const std::string& name) override { gameSystem.fontSlotDefault = name; }
  int TextColorCount() override { return systemDatabase.GetDataCount(kTextColorType); }
  // A colour row without the component reads 0, quietly: colours are read again at every restart of a
  // text, and one report per window would block the game.
  int TextColorComponent(int row, int item) override {
    const int32_t* cell = systemDatabase.GetNumberCell(kTextColorType, row, item);
    return cell != nullptr ? *cell : 0;
  }
  // Asks the cache only for files that exist, so that a missing name is reported once, by the
  // renderer, and not by the cache on every pass.
  int CachedImage(const std::string& name) override {
    if (const std::vector<int>* entry = imageCache.Find(name)) return entry->empty() ? -1 : (*entry)[0];
    const int file = DxFileOpen((dataPath + name).c_str(), 0);
    if (file == 0) return -1;
    DxFileClose(file);
    if (!imageCache.LoadDivided(1, 1, 0, name)) return -1;
    const std::vector<int>* entry = imageCache.Find(name);
    return entry == nullptr || entry->empty() ? -1 : (*entry)[0];
  }
  int LoadImageFile(int splitX, int splitY, std::vector<int>* cells, bool quiet, const std::string& name) override {
    return ImageLoadFile(splitX, splitY, cells, quiet, name);
  }
  WindowSettings Windows() override {
    const Game_System& g = gameSystem;
    WindowSettings s;
    s.messageX = g.messageX, s.messageY = g.messageY;
    s.messageSpeed = g.typingSpeed, s.messageWait = g.messageOpenDelay;
    s.pauseCursorX = g.pauseCursorX, s.pauseCursorDY = g.pauseCursorY;
    s.mouseInput = g.mouseForMessages;
    s.choiceX = g.choiceX, s.choiceY = g.choiceY;
    s.initialChoice = g.nextChoiceRow;
    s.choiceFrameShown = g.choiceShown;
    s.choiceCursorAdditive = g.choiceCursorMode;
    s.choiceMarginX = g.choiceMarginX, s.choiceMarginY = g.choiceMarginY;
    s.choiceDecideSe = g.choiceSeDecide, s.choiceCursorSe = g.choiceSeMove, s.choiceCancelSe = g.choiceSeCancel;
    return s;
  }
  void ResetInitialChoice() override { gameSystem.nextChoiceRow = 0; }
  std::string SystemDatabaseString(int type, int data, int item) override {
    // Window images are optional: a game without the rows or items gets no image and no report.
    if (data < 0 || data >= systemDatabase.GetDataCount(type) || systemDatabase.GetItemKind(type, item) != 2)
      return std::string();
    std::string out;
    systemDatabase.GetString(out, type, data, item);
    return out == "<<ERROR>>" ? std::string() : out;
  }
  int SystemDatabaseNumber(int type, int data, int item) override {
    const int32_t* cell = systemDatabase.GetNumberCell(type, data, item);
    return cell != nullptr ? *cell : 0;
  }
  void PlaySe(int number) override {
    if (number >= 0) gameSound.PlaySe(number);
  }
  void ReleaseRunner(Game_EventRunner* runner) override { runner->waitWindow = false; }
  void SetBranchResult(Game_EventRunner* runner, int indent, int value) override {
    runner->branchResults[indent] = value;
    runner->waitWindow = false;
  }
};

GameTextLink gameTextLink;

// The windows are built once the kit runs (at the first title point, after the databases) and
// rebuilt in place at every later one.
void WindowsReload() {
  if (messageWindow == nullptr || choiceWindow == nullptr) {
    WindowsCreate();
    return;
  }
  WindowsClose();
  messageWindow->LoadCursorImage();
  choiceWindow->LoadImages();
}

void SelectFonts() { SelectDefaultFont(); }

void LoadIcons() {
  IconListLoad();
  WindowsReload();
}

void (*previousExit)() = nullptr;

// The rebuild after a save was loaded into the running game: the choice closes first and reloads its
// images after the image cache was cleared; the message window's step also brings back the fonts the
// save names (default family, icons, then every saved slot).
void CloseChoiceWindow() {
  if (choiceWindow != nullptr) choiceWindow->Close();
}
void ReloadChoiceImages() {
  if (choiceWindow != nullptr) choiceWindow->LoadImages();
}
void CloseMessageWindow() {
  SelectDefaultFont();
  IconListLoad();
  const std::vector<std::string> names = gameSystem.fontNames;
  for (int slot = 0; slot < static_cast<int>(names.size()) && slot < 5; ++slot)
    FontSlotSet(slot, names[static_cast<size_t>(slot)]);
  if (messageWindow == nullptr) return;
  messageWindow->Close();
  messageWindow->LoadCursorImage();
}

void ExitRelease() {
  WindowsDestroy();
  if (previousExit != nullptr) previousExit();
}

void MessageUpdate() {
  if (messageWindow != nullptr) messageWindow->Update();
}
void ChoiceUpdate() {
  if (choiceWindow != nullptr) choiceWindow->Update();
}
void DrawMessage() {
  if (messageWindow != nullptr) messageWindow->Draw();
}
void DrawChoice() {
  if (choiceWindow != nullptr) choiceWindow->Draw();
}

// Puts fn into a slot that another subsystem may share, calling what was there after it.
void Chain(void (*&slot)(), void (*fn)(), void (*&previous)()) {
  if (slot == fn) return;
  previous = slot;
  slot = fn;
}

}  // namespace

void TextSystemInstall() {
  InstallTextGameLink(&gameTextLink);
  InstallIfEmpty(titlePointCalls.selectFonts, &SelectFonts);
  InstallIfEmpty(titlePointCalls.loadIcons, &LoadIcons);
  InstallIfEmpty(frameCalls.choiceUpdate, &ChoiceUpdate);
  InstallIfEmpty(frameCalls.messageUpdate, &MessageUpdate);
  InstallIfEmpty(frameCalls.drawMessage, &DrawMessage);
  InstallIfEmpty(frameCalls.drawChoice, &DrawChoice);
  InstallIfEmpty(frameCalls.closeWindows, &WindowsClose);
  InstallIfEmpty(frameCalls.rebuild.closeChoiceWindow, &CloseChoiceWindow);
  InstallIfEmpty(frameCalls.rebuild.reloadChoiceImages, &ReloadChoiceImages);
  InstallIfEmpty(frameCalls.rebuild.closeMessageWindow, &CloseMessageWindow);
  Chain(titlePointCalls.exitRelease, &ExitRelease, previousExit);
}
