#include "runtime/watch_screens.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report_screen.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/game_system.h"
#include "events/game_variables.h"
#include "platform/kit_font.h"
#include "platform/kit_graphics.h"
#include "platform/kit_system.h"
#include "runtime/function_keys.h"

namespace {

// The listing's horizontal offset, kept between openings. The listing does not scroll sideways after
// its last page (the screen leaves), so the offset stays 0.
int listingOffset = 0;

// At most 32 bytes of a text, cut back to the start of a character so that no broken UTF-8 is drawn.
std::string First32Bytes(const std::string& text) {
  if (text.size() <= 32) return text;
  size_t end = 32;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

int PageWidth() { return std::max(320, (screenWidth / screenScale * screenScale + 20) / 320 * 320); }

void DrawShade(int captured) {
  if (captured >= 0) DxDrawImage(0, 0, captured, 0);
  DxDrawSetBlendMode(1, 190);
  DxDrawBox(0, 0, screenWidth, screenHeight, DxColorMake(0, 0, 0), 1);
  DxDrawSetBlendMode(0, 255);
}

void DrawPageBar(int first, int last, int total) {
  total = std::max(total, 1);
  DxDrawSetBlendMode(1, 190);
  DxDrawBox(5, screenHeight - 10, screenWidth - 5, screenHeight, DxColorMake(225, 225, 255), 0);
  DxDrawBox(first * (screenWidth - 10) / total + 5, screenHeight - 10, last * (screenWidth - 10) / total + 5,
            screenHeight, DxColorMake(125, 125, 255), 1);
  DxDrawSetBlendMode(0, 255);
}

// The wait of a page, against the keys as they were before the page was shown: false when the window
// closed.
bool WaitForPageTurn(ToolKeys last) {
  int held = 0;
  while (DxProcessMessages() == 0) {
    const ToolKeys k = ToolKeysRead();
    if ((k.confirm && !last.confirm) || (k.left && !last.left)) return true;
    held = (k.confirm || k.left) ? held + 1 : 0;
    if (held > 30) return true;
    last = k;
    DxTimeWait(16);
  }
  runtimeState.gameState = -1;
  return false;
}

}  // namespace

VariableListing VariableListingLayout() {
  VariableListing out;
  const Game_Database& db = systemDatabase;
  const int arrays = static_cast<int>(gameVariables.variableArrays.size());
  for (int a = 0; a < arrays; ++a) out.total += std::max(0, db.GetDataCount(14 + a));
  for (int type : {4, 6, 5}) out.total += std::max(0, db.GetDataCount(type));

  const int width = PageWidth();
  int page = 0, x = 0, y = 10, entries = 0;
  if (screenHeight - 8 <= 10) {
    x = 320;
    y = 0;
  }
  auto header = [&](const char* text) {
    if (y >= screenHeight - 8) {
      x += 320;
      y = 0;
    }
    out.lines.push_back({page, x, y, MessageTranslate(text), true});
    y += 10;
  };
  auto entry = [&](const std::string& text) {
    if (y >= screenHeight - 28) {
      x += 320;
      y = 0;
    }
    if (x >= width) {
      out.pageEnds.push_back(entries);
      ++page;
      x = 0;
    }
    out.lines.push_back({page, x, y, text, false});
    y += 10;
    ++entries;
  };
  header("■通常変数-----");
  for (int a = 0; a < arrays; ++a) {
    for (int k = 0; k < db.GetDataCount(14 + a); ++k) {
      entry(MessageFormat(MessageTranslate("■V%d-%.2i:%5d(%s)"), a, k, gameVariables.GetNumber(2000000 + 100000 * a + k),
                          db.GetDataName(14 + a, k)));
    }
  }
  header("■文字列変数---");
  for (int k = 0; k < db.GetDataCount(4); ++k) {
    entry(MessageFormat(MessageTranslate("●S%.2i:%s(%s)"), k, First32Bytes(gameVariables.GetString(3000000 + k)),
                        db.GetDataName(4, k)));
  }
  header("■ｼｽﾃﾑ変数-----");
  for (int k = 0; k < db.GetDataCount(6); ++k) {
    entry(MessageFormat(MessageTranslate("★Sys%.2i:%5d(%s)"), k, gameVariables.GetNumber(9000000 + k), db.GetDataName(6, k)));
  }
  header("■ｼｽﾃﾑ文字列(読み取り専用)---");
  for (int k = 0; k < db.GetDataCount(5); ++k) {
    entry(MessageFormat(MessageTranslate("※SysS%.2i:%s(%s)"), k, First32Bytes(gameVariables.GetString(9900000 + k)),
                        db.GetDataName(5, k)));
  }
  out.pageEnds.push_back(entries);
  return out;
}

void VariableListingScreen(bool resetOffset) {
  if (!testPlay) return;
  if (resetOffset) listingOffset = 0;
  const int captured = DxImageMakeScreen(screenWidth, screenHeight);
  DxScreenSetDrawTarget(-2);
  if (captured >= 0) DxScreenCopyToImage(0, 0, screenWidth, screenHeight, captured);
  DxDrawSetBright(255, 255, 255);
  ErrorFontSet();
  const VariableListing listing = VariableListingLayout();
  const uint32_t white = DxColorMake(255, 255, 255), yellow = DxColorMake(255, 255, 111);
  DrawShade(-1);
  const Game_EventRunner& main = gameSystem.mainRunner;
  DxTextDraw(-listingOffset, 0, MessageFormat(MessageTranslate("Ev%d CommonEv%d %d行"), main.eventId, main.commonId, main.pc).c_str(),
             white, 0);
  size_t next = 0;
  for (size_t page = 0; page < listing.pageEnds.size(); ++page) {
    if (page > 0) DrawShade(captured);
    for (; next < listing.lines.size() && listing.lines[next].page == static_cast<int>(page); ++next) {
      const ListingLine& line = listing.lines[next];
      DxTextDraw(line.x - listingOffset, line.y, line.text.c_str(), line.header ? yellow : white, 0);
    }
    DrawPageBar(page == 0 ? 0 : listing.pageEnds[page - 1], listing.pageEnds[page], listing.total);
    const ToolKeys before = ToolKeysRead();
    DxScreenPresent();
    if (!WaitForPageTurn(before)) {
      if (captured >= 0) DxHandleDelete(captured);
      return;
    }
  }
  if (captured >= 0) DxHandleDelete(captured);
  DxFontSetDefaultSize(gameSystem.fontSize);
}
