#include "media/text_game_link.h"

#include <string>
#include <vector>

#include "core/frame_hooks.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "core/globals.h"
#include "events/game_system.h"
#include "media/image_cache.h"
#include "platform/kit_file.h"
#include "text/font_cache.h"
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
  int TextColorComponent(int row, int item) override { return systemDatabase.GetNumber(kTextColorType, row, item); }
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
};

GameTextLink gameTextLink;

void SelectFonts() {
  SelectDefaultFont();
  IconListLoad();
}

}  // namespace

void TextSystemInstall() {
  InstallTextGameLink(&gameTextLink);
  InstallIfEmpty(titlePointCalls.selectFonts, &SelectFonts);
}
