#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "platform/fonts/font_fixture.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "text/encoded_text.h"
#include "text/font_cache.h"
#include "text/text_link.h"
#include "text/text_object.h"

// The game a text test sees: settings, system-state fields, colours and images in plain members.
class TestTextLink : public TextGameLink {
 public:
  int version = 10000;
  std::map<int, int> bytes;  // setting bytes that differ from the defaults
  std::array<std::string, 4> gameFonts;
  int fontSize = 22, typingSpeed = 1000000, shadow = 0, ruby = 10, thickness = 5;
  std::vector<std::array<int, 3>> colors;
  std::map<std::string, int> images;  // cached images by name
  std::map<std::string, int> files;   // images the caller owns, by name
  int cachedLoads = 0;
  std::array<std::string, 5> slotNames;
  std::array<int, 5> slotMarks{};
  std::string keyboardName;

  int DataVersion() override { return version; }
  int SettingByte(int k) override {
    auto it = bytes.find(k);
    return it != bytes.end() ? it->second : TextGameLink::SettingByte(k);
  }
  std::string GameFontName(int slot) override { return gameFonts[static_cast<size_t>(slot)]; }
  int DefaultFontSize() override { return fontSize; }
  int DefaultTypingSpeed() override { return typingSpeed; }
  int ShadowOffset() override { return shadow; }
  int RubyFontSize() override { return ruby; }
  int FontThickness() override { return thickness; }
  void StoreFontSlot(int slot, const std::string& name, int mark) override {
    slotNames[static_cast<size_t>(slot)] = name;
    slotMarks[static_cast<size_t>(slot)] = mark;
  }
  void StoreKeyboardFontName(const std::string& name) override { keyboardName = name; }
  int TextColorCount() override { return static_cast<int>(colors.size()); }
  int TextColorComponent(int row, int item) override {
    return colors[static_cast<size_t>(row)][static_cast<size_t>(item)];
  }
  int CachedImage(const std::string& name) override {
    ++cachedLoads;
    auto it = images.find(name);
    return it == images.end() ? -1 : it->second;
  }
  // Images in `files`, else (with loadFromDisk) the file below dataPath.
  bool loadFromDisk = false;
  std::vector<std::string> loaded;
  int LoadImageFile(int, int, std::vector<int>*, bool, const std::string& name) override {
    loaded.push_back(name);
    auto it = files.find(name);
    if (it != files.end()) return it->second;
    return loadFromDisk ? DxImageLoad((dataPath + name).c_str()) : -1;
  }
};

// Reports of the text subsystem, collected instead of shown.
inline std::vector<std::array<std::string, 3>>& TextReports() {
  static std::vector<std::array<std::string, 3>> reports;
  return reports;
}
inline void CollectReport(const std::string& a, const std::string& b, const std::string& c) {
  TextReports().push_back({a, b, c});
}

// Installs the test link, the fixture fonts and a 640 x 480 screen at scale 1, frame step 1.
class TextTest : public ::testing::Test {
 protected:
  TestTextLink link;

  void SetUp() override {
    UseFixtureFonts();
    InstallTextGameLink(&link);
    eventErrorSink = &CollectReport;
    TextReports().clear();
    screenWidth = 640, screenHeight = 480, screenScale = 1, tileSize = 32, frameStep = 1, softMode = 0;
    defaultFilterMode = 0;
    runtimeState = RuntimeState();
    link.colors = {{255, 255, 255}, {255, 64, 64}, {64, 255, 64}, {64, 64, 255}, {255, 255, 0}, {0, 0, 0},
                   {128, 128, 128}, {0, 255, 255}, {255, 0, 255}, {255, 128, 0}, {32, 32, 32},
                   {200, 200, 200}, {100, 50, 0}, {255, 200, 120}};
    SelectDefaultFont();
    fontCache.iconHandles.clear();
    fontCache.iconWidths.assign(10000, 0);
    fontCache.iconHeights.assign(10000, 0);
    ForgetMissingInlineImages();
  }
  void TearDown() override {
    fontCache.Clear();
    InstallTextGameLink(nullptr);
    eventErrorSink = nullptr;
    frameStep = 1;
  }

  // A text object holding the encoded text, laid out once.
  static void Prepare(TextObject& t, const std::string& encoded) {
    t.sourceText = encoded;
    t.Render(false, 0.0, 1.0, 1.0);
  }
};

// Escapes as the expander writes them.
inline std::string Esc(int op, const std::string& args = "") {
  std::string s;
  s += static_cast<char>(kEscapeByte);
  s += static_cast<char>(2 + args.size());
  s += static_cast<char>(op);
  return s + args;
}
inline std::string EscClosed(int op, const std::string& args) { return Esc(op, args + "\x01"); }
