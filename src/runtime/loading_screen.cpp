/*
 * Draws the start-up and title progress: a window caption with a gauge, and a loading screen of
 * two pictures named by the game's basic information. LoadingScreenShow is driven by one number: a
 * load call fills the image handles and sizes kept here, the frame calls that follow draw from
 * them, and a release call frees them. The random value is shared too, so the picture number holds
 * from one load until the next release. The caption functions build plain text, and only
 * WindowCaptionUpdate touches the window.
 */
#include "runtime/loading_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "data/game_basic_info.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "core/text_encoding.h"

namespace {

// A handle of -1 means no picture: DrawFrame skips it and Release has nothing to delete.
int loadingImage = -1;
int loadingImageWidth = 0;
int loadingImageHeight = 0;
int lightImage = -1;
int lightImageWidth = 0;
int lightImageHeight = 0;
int lightAdditive = 0;
bool randomTaken = false;
int loadingRandom = 0;

// The C runtime's generator, as the loading screen has always drawn its picture numbers with it.
int TakeRandom() {
  if (!randomTaken) {
    randomTaken = true;
    loadingRandom = std::rand();
  }
  return loadingRandom;
}

// New handles overwrite the old ones without freeing them, so callers run Release or delete all
// images before loading again. An empty name is skipped without an error.
void Load() {
  std::string errors;
  const std::string loadingName = gameBasicInfo.GetText(9);
  const std::string lightName = gameBasicInfo.GetText(10);
  if (!loadingName.empty()) {
    std::string path = LoadingPictureName(dataFolder + loadingName, TakeRandom());
    loadingImage = DxImageLoad(path.c_str());
    if (loadingImage == -1) {
      errors += MessageFormat(MessageTranslate("%s が見つかりません"), loadingName) + "\r\n\r\n";
    } else {
      DxImageGetSize(loadingImage, &loadingImageWidth, &loadingImageHeight);
    }
  }
  if (!lightName.empty()) {
    bool additive = false;
    std::string path = LightPictureName(dataFolder + lightName, &additive);
    if (additive) lightAdditive = 1;
    lightImage = DxImageLoad(path.c_str());
    if (lightImage == -1) {
      errors += MessageFormat(MessageTranslate("%s が見つかりません"), lightName) + "\r\n\r\n";
    } else {
      DxImageGetSize(lightImage, &lightImageWidth, &lightImageHeight);
    }
  }
  if (!errors.empty()) {
    DxFontSetDefaultSize(14);
    DxTextDraw(10, 120, errors.c_str(), DxColorMake(255, 255, 255), 0);
    DxTimeWait(1500);
  }
}

void Release() {
  std::srand(static_cast<unsigned>(DxTimeGetMillis()));
  // Marking the value as taken makes the next load use this draw; otherwise TakeRandom would draw
  // once more.
  randomTaken = true;
  loadingRandom = std::rand();
  if (loadingImage != -1) {
    DxHandleDelete(loadingImage);
    loadingImage = -1;
  }
  if (lightImage != -1) {
    DxHandleDelete(lightImage);
    lightImage = -1;
    lightImageWidth = 0;
    lightImageHeight = 0;
  }
}

void DrawFrame(int value) {
  const int s = screenScale;
  DxScreenClear();
  DxDrawSetBlendMode(1, 255);
  if (loadingImage != -1) {
    DxDrawImageStretched(0, 0, loadingImageWidth * s, loadingImageHeight * s, loadingImage, 1);
  }
  if (value >= 0 && lightImage != -1) {
    DxDrawSetBlendMode(lightAdditive ? 2 : 1, 255);
    int x = gameBasicInfo.GetSettingWord(19);
    int y = gameBasicInfo.GetSettingWord(20);
    // Past 100 (the fade-out) the whole light picture stays uncovered.
    int pw = std::min(value, 100) * lightImageWidth / 100;
    // At value 0 the width is 0 and no region is cut; a 300 pixel wide light at value 50 shows 150
    // pixels. The region is a handle of its own, deleted again in each frame.
    if (pw > 0) {
      int region = DxImageCreateRegion(0, 0, pw, lightImageHeight, lightImage);
      if (region != -1) {
        DxDrawImageStretched(x * s, y * s, (x + pw) * s, (y + lightImageHeight) * s, region, 1);
        DxHandleDelete(region);
      }
    }
  }
  // Bit 0 enables the fade from black, bit 1 the fade to black.
  int fades = gameBasicInfo.GetSettingByte(33);
  if (value < 0 && (fades & 1)) {
    // The black cover thins as the value rises: -100 gives 255, -67 gives 170, -1 gives 2.
    DxDrawSetBlendMode(1, value * -255 / 100);
    DxDrawBox(0, 0, screenWidth, screenHeight, DxColorMake(0, 0, 0), 1);
  }
  if (value > 100 && (fades & 2)) {
    // The cover thickens from 101 on: 130 gives 76, 190 gives 229.
    DxDrawSetBlendMode(1, (value - 100) * 255 / 100);
    DxDrawBox(0, 0, screenWidth, screenHeight, DxColorMake(0, 0, 0), 1);
  }
  DxScreenPresent();
}

}  // namespace

std::string LoadingPictureName(std::string name, int random) {
  size_t p = 0;
  while ((p = name.find("<RAND", p)) != std::string::npos) {
    size_t close = name.find('>', p);
    if (close == std::string::npos) break;  // no closing ">": the name is used as it stands
    std::string tag = name.substr(p, close - p + 1);
    int n = std::atoi(tag.c_str() + 5);
    if (n < 1) n = 1;
    // All identical tags are replaced at once and get the same number: with random 7, "<RAND 3>"
    // becomes 7 % 3 + 1 = 2. The search then goes on from the same position.
    name = ReplaceAll(std::move(name), tag, std::to_string(random % n + 1));
  }
  return name;
}

std::string LightPictureName(std::string name, bool* additive) {
  *additive = name.find("<LIGHT>") != std::string::npos;
  name = ReplaceAll(std::move(name), "<LIGHT>", "");
  return name;
}

int LoadingScreenRandom() { return TakeRandom(); }

std::string CaptionDefaultTemplate() {
  return MessageTranslate("<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
}

std::string CaptionTemplateFill(std::string text, const std::string& title, const std::string& titlePlus,
                                const std::string& soft) {
  // The order matters: a "<SOFT>" inside the title text is itself replaced by the last step.
  text = ReplaceAll(std::move(text), "<TITLE>", title);
  text = ReplaceAll(std::move(text), "<TITLE_PLUS>", titlePlus);
  text = ReplaceAll(std::move(text), "<SOFT>", soft);
  return text;
}

std::string WindowCaptionText(int step, const std::string& title, const std::string& titlePlus, int softModeSetting) {
  if (step == -1) return CaptionTemplateFill(CaptionDefaultTemplate(), title, titlePlus, "");
  std::string text = std::string(MessageTranslate("起動中です、初期化処理を行っています")) + " <GUAGE>" + "  <SOFT>";
  std::string gauge;
  for (int i = 0; i < step; ++i) gauge += MessageTranslate("■ ");
  for (int i = step; i < 4; ++i) gauge += MessageTranslate("□ ");
  text = ReplaceAll(std::move(text), "<GUAGE>", gauge);
  text = ReplaceAll(std::move(text), "<SOFT>", softModeSetting >= 1 ? MessageTranslate("【ソフトウェアモード】") : "");
  return text;
}

void WindowCaptionUpdate(int step) {
  DxWindowSetTitle(WindowCaptionText(step, gameBasicInfo.GetText(0), gameBasicInfo.GetText(8), softMode).c_str());
  // Step -1 is set before KitSystemInit, so messages are pumped for the later steps only.
  if (step != -1) DxProcessMessages();
}

void LoadingScreenShow(int value) {
  TakeRandom();
  if (value == -1000) {
    Load();
  } else if (value == -999) {
    Release();
  } else if (value >= -100 && value <= 199) {
    DrawFrame(value);
  }
}
