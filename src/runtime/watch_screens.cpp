#include "runtime/watch_screens.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report_screen.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "platform/base/kit_numbers.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "core/input.h"
#include "media/pictures/game_picture_list.h"
#include "runtime/function_keys.h"
#include "text/encoded_text.h"

namespace {

// The listing's horizontal offset, kept between openings. The listing does not scroll sideways after
// its last page (the screen leaves), so the offset stays 0.
int listingOffset = 0;

// At most n bytes of a text, cut back to the start of a character so that no broken UTF-8 is drawn.
std::string FirstBytes(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  size_t end = n;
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
    entry(MessageFormat(MessageTranslate("●S%.2i:%s(%s)"), k, FirstBytes(gameVariables.GetString(3000000 + k), 32),
                        db.GetDataName(4, k)));
  }
  header("■ｼｽﾃﾑ変数-----");
  for (int k = 0; k < db.GetDataCount(6); ++k) {
    entry(MessageFormat(MessageTranslate("★Sys%.2i:%5d(%s)"), k, gameVariables.GetNumber(9000000 + k), db.GetDataName(6, k)));
  }
  header("■ｼｽﾃﾑ文字列(読み取り専用)---");
  for (int k = 0; k < db.GetDataCount(5); ++k) {
    entry(MessageFormat(MessageTranslate("※SysS%.2i:%s(%s)"), k, FirstBytes(gameVariables.GetString(9900000 + k), 32),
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
  // The press that turned the last page closed the listing: it is the listing's own, and the game
  // must not take it for a new press next frame (it would advance a message or pick a row).
  InputSwallowNextPoll();
}

// ---- picture watch ----

namespace {

int watchPage = 0;  // the page shown when the screen was last left

std::string PlaceText(int mapId, int eventId, int commonId, int line, const char* eventLabel) {
  std::string text;
  if (eventId != -1) text += MessageFormat(" Map%d%s%d", mapId, eventLabel, eventId);
  if (commonId != -1) text += MessageTranslate(" コモン") + std::to_string(commonId);
  if (line != -1) text += " / " + std::to_string(line) + MessageTranslate("行 ");
  return text;
}

std::string SourceText(const Game_Picture& p) {
  if (p.isString) {
    std::string text = EncodedToTextCodes(EncodedTextToPlain(p.textObject.sourceText));
    text = FirstBytes(text, 150);
    std::string shown;
    for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    return MessageTranslate("文字列:") + shown;
  }
  return MessageTranslate(p.isWindow ? "ウィンドウ:" : "ファイル:") + p.sourceName;
}

// The frames left of the first delayed command, 0 when none waits. (Counting it only while a second
// one waits too would show 0 for a picture with one delayed command.)
int DelayLeft(const Game_Picture& p) {
  if (p.delayedCommands.empty() || p.delayedCommands[0].empty()) return 0;
  return std::max(p.delayedCommands[0][0], 0);
}

bool Passes(Game_Picture& p, bool filter) { return !filter || p.GetInfo(8) == 1; }

}  // namespace

std::vector<std::string> PictureWatchRows(Game_Picture& p) {
  std::vector<std::string> rows;
  const int c = std::max(p.frameCounter, 0), t = std::max(p.frameTotal, 1);
  // The values in flight saturate: a loaded save may hold any counter and total, and a counter past its
  // total carries a corner or a zoom beyond its target, past the int range.
  auto inFlight = [&](double target, double origin) { return KitSaturateInt(target + (origin - target) * c / t); };
  if (p.freeTransform) {
    int corner[8];
    for (int k = 0; k < 4; ++k) {
      corner[2 * k] = inFlight(p.cornerXTarget[k], p.cornerXOrigin[k]);
      corner[2 * k + 1] = inFlight(p.cornerYTarget[k], p.cornerYOrigin[k]);
    }
    rows.push_back(MessageFormat(MessageTranslate("■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s"),
                                 p.number, corner[0], corner[1], corner[2], corner[3], corner[4], corner[5], corner[6],
                                 corner[7], MessageTranslate("自由変形:"), p.sourceName));
  } else {
    static const char* const anchors[7] = {"左上", "中心", "左下", "右上", "右下", "中央上", "中央下"};
    const std::string anchor = p.anchor < 7 ? MessageTranslate(anchors[p.anchor]) : "";
    rows.push_back(MessageFormat(MessageTranslate("■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"), p.number, p.GetInfo(0),
                                 p.GetInfo(1), anchor, p.GetInfo(2), p.GetInfo(3), SourceText(p), ""));
  }
  rows.push_back(MessageFormat(MessageTranslate("　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
                               p.GetInfo(5), p.GetInfo(6), inFlight(p.zoomXTarget, p.zoomXOrigin),
                               inFlight(p.zoomYTarget, p.zoomYOrigin), c, DelayLeft(p)));
  rows.push_back(MessageFormat(MessageTranslate("　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】"),
                               PlaceText(p.shownMapId, p.shownMapEventId, p.shownCommonEventId, p.shownLine, " Ev"),
                               PlaceText(p.movedMapId, p.movedMapEventId, p.movedCommonEventId, p.movedLine, " MapEv")));
  return rows;
}

namespace {

// Beside the rows of a picture, at y1, a small view of where it lies on the screen, scaled down by d.
void DrawThumbnail(Game_Picture& p, int y1, int d) {
  const uint32_t frame = DxColorMake(155, 155, 155), edge = DxColorMake(255, 105, 105);
  if (p.freeTransform) {
    DxDrawBox(549, y1 - 1, 591, y1 + 31, frame, 0);
    const int c = std::max(p.frameCounter, 0), t = std::max(p.frameTotal, 1);
    int x[4], y[4];
    for (int k = 0; k < 4; ++k) {
      const int cx = KitSaturateInt(p.cornerXTarget[k] + (p.cornerXOrigin[k] - p.cornerXTarget[k]) * c / t);
      const int cy = KitSaturateInt(p.cornerYTarget[k] + (p.cornerYOrigin[k] - p.cornerYTarget[k]) * c / t);
      x[k] = 550 + cx / d;
      y[k] = y1 + cy / d;
    }
    const uint32_t fill = DxColorMake(105, 55, 55);
    DxDrawTriangle(x[0], y[0], x[1], y[1], x[2], y[2], fill, 1);
    DxDrawTriangle(x[3], y[3], x[1], y[1], x[2], y[2], fill, 1);
    DxDrawLine(x[0], y[0], x[1], y[1], edge);
    DxDrawLine(x[1], y[1], x[3], y[3], edge);
    DxDrawLine(x[3], y[3], x[2], y[2], edge);
    DxDrawLine(x[2], y[2], x[0], y[0], edge);
    return;
  }
  const int x0 = screenWidth > 800 ? 630 : 500;
  DxDrawBox(x0 - 1, y1 - 1, x0 + 30 * screenWidth / std::max(screenHeight, 1) + 1, y1 + 31, frame, 0);
  // The hit box of a zoomed picture passes the int range (a zoom is any game number): saturated, the
  // box still runs off the thumbnail on the side where the picture does.
  const int left = KitSaturateInt(x0 + p.hitX[0] / d), top = KitSaturateInt(y1 + p.hitY[0] / d);
  const int right = KitSaturateInt(x0 + 1 + p.hitX[1] / d), bottom = KitSaturateInt(y1 + 1 + p.hitY[1] / d);
  DxDrawSetBlendMode(1, 120);
  DxDrawBox(left, top, right, bottom, DxColorMake(205, 105, 105), 1);
  DxDrawSetBlendMode(0, 255);
  DxDrawBox(left, top, right, bottom, edge, 0);
}

// The bar at the right edge: where the pictures of this page lie in the whole list. Screens between
// 640 and 800 pixels wide have none.
void DrawScrollBar(int after, int shownOnPage, int total) {
  total = std::max(total, 1);
  int x = 0, height = 0;
  if (screenWidth <= 640) {
    x = 620;
    height = 470;
  } else if (screenWidth >= 800) {
    x = 780;
    height = screenHeight - 10;
  } else {
    return;
  }
  DxDrawSetBlendMode(1, 190);
  DxDrawBox(x, 5, x + 16, 5 + height, DxColorMake(225, 225, 255), 0);
  DxDrawBox(x, 5 + (after - shownOnPage) * height / total, x + 16, 5 + after * height / total,
            DxColorMake(125, 125, 255), 1);
  DxDrawSetBlendMode(0, 255);
}

}  // namespace

void PictureWatchScreen() {
  if (!testPlay) return;
  std::vector<Game_Picture>& pictures = pictureList.pictures;
  // The filter is taken once, with the mouse where it was at the opening.
  const bool filter = inputState.shiftHeld != 0 || inputState.mouseHeld[2] != 0;
  const int captured = DxImageMakeScreen(screenWidth, screenHeight);
  DxScreenSetDrawTarget(-2);
  if (captured >= 0) DxScreenCopyToImage(0, 0, screenWidth, screenHeight, captured);
  DxDrawSetBright(255, 255, 255);
  const int h = tileSize == 16 && screenScale == 1 ? 9 : 10;
  ErrorFontSet();
  std::vector<size_t> shown;
  for (size_t i = 0; i < pictures.size(); ++i)
    if (Passes(pictures[i], filter)) shown.push_back(i);
  const int n = static_cast<int>(shown.size());
  const int perPage = std::max(1, (screenHeight - 28) / (4 * h));
  const int lastPage = std::max(0, (n - 1) / perPage);
  const int d = std::max(1, screenHeight / 30 / std::max(screenScale, 1));
  const uint32_t white = DxColorMake(255, 255, 255), grey = DxColorMake(220, 220, 220),
                 yellow = DxColorMake(255, 255, 111);
  int page = std::min(watchPage, lastPage);
  auto leave = [&](int keep) {
    watchPage = keep;
    if (captured >= 0) DxHandleDelete(captured);
    DxFontSetDefaultSize(gameSystem.fontSize);
    // The key or click that left the screen is the screen's own, as is any key still held from its
    // pages: the game sees none of them as a new press next frame.
    InputSwallowNextPoll();
  };
  for (;;) {
    DrawShade(captured);
    DxTextDraw(0, 0, MessageTranslate("■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"), yellow, 0);
    int y = h;
    int index = page * perPage;
    const int first = index;
    for (; index < n && y < screenHeight - 28; ++index) {
      Game_Picture& picture = pictures[shown[static_cast<size_t>(index)]];
      const std::vector<std::string> rows = PictureWatchRows(picture);
      DrawThumbnail(picture, y, d);
      for (size_t r = 0; r < rows.size(); ++r) {
        DxTextDraw(0, y, rows[r].c_str(), r == 0 ? white : grey, 0);
        y += h;
      }
      DxDrawLine(0, y + 4, std::min(screenWidth - 30, 770), y + 4, DxColorMake(127, 127, 255));
      y += h;
    }
    DxTextDraw(0, y, MessageFormat(MessageTranslate("■■■■  %d / %d ■■■■"), std::min((page + 1) * perPage, n), n).c_str(),
               yellow, 0);
    DrawScrollBar(index, index - first, n);
    const ToolKeys before = ToolKeysRead();
    unsigned char lastKeys[256] = {};
    DxKeyGetAll(lastKeys);
    DxMouseGetWheel(1);
    DxScreenPresent();
    // The wait: down (confirm, a click, the down key, the wheel towards the player) pages on, and
    // confirm and the click leave from the last page; up pages back. Held for more than 12 polls a
    // key acts again each poll.
    ToolKeys last = before;
    int turn = 0;  // +1 next, -1 previous, 2 leave to page 0, 3 leave keeping the page
    int heldDown = 0, heldUp = 0;
    while (turn == 0) {
      if (DxProcessMessages() != 0) {
        if (captured >= 0) DxHandleDelete(captured);
        runtimeState.gameState = -1;
        return;
      }
      const ToolKeys k = ToolKeysRead();
      unsigned char keys[256] = {};
      DxKeyGetAll(keys);
      const int wheel = DxMouseGetWheel(1);
      auto newly = [&](int a, int b) { return (keys[a] && !lastKeys[a]) || (keys[b] && !lastKeys[b]); };
      const bool downKey = keys[0xD0] || keys[0x50], upKey = keys[0xC8] || keys[0x48];
      heldDown = (k.confirm || k.left || downKey) ? heldDown + 1 : 0;
      heldUp = upKey ? heldUp + 1 : 0;
      const bool more = n > (page + 1) * perPage;
      const bool repeat = heldDown > 12;
      if ((k.confirm && !last.confirm) || (k.left && !last.left) || (repeat && (k.confirm || k.left))) {
        turn = more ? 1 : 2;
      } else if (newly(0xD0, 0x50) || wheel < 0 || (repeat && downKey)) {
        if (more) turn = 1;
      } else if (newly(0xC8, 0x48) || wheel > 0 || heldUp > 12) {
        if (page > 0) turn = -1;
      } else if (newly(0x1D, 0x9D) || k.cancel || k.right) {
        turn = 3;
      }
      last = k;
      std::copy(keys, keys + 256, lastKeys);
      if (turn == 0) DxTimeWait(16);
    }
    if (turn == 2 || turn == 3) {
      leave(turn == 2 ? 0 : page);
      return;
    }
    page += turn;
  }
}

int PictureWatchRememberedPage() { return watchPage; }
