// Command 260: downloads, answers into string variables, form posts and web pages in the browser.
#include "events/commands/internet_command.h"

#include "catalogue/message_catalogue.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/http_request.h"
#include "core/text_encoding.h"
#include "data/game_basic_info.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "events/interpreter/preprocess.h"
#include "platform/system/kit_tool_window.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

bool (*internetUrlOpener)(const std::string& url) = &KitOpenFileWithDesktop;

namespace {

const char* Locale() { return localeNames[charSetIndex >= 0 && charSetIndex < 10 ? charSetIndex : 0]; }

// Stores a received text, which the request's worker has already cut and converted. Its text codes
// are expanded here, on the main thread, and not on the worker beside the conversion: a code reads the
// game's variables, databases and pictures as they are in this frame, display codes read the screen
// width and the test-play flag straight from the globals, and a malformed code reports through the
// error report; all of it is main-thread state that the running game changes at any time, so on the
// worker the expansion would race the game (and could see another frame's values). The cost of that
// choice is the expander's own walk in this frame; a text whose codes need neither the game nor that
// walk, the common case for large answers (none at all, or only the carriage returns of its line ends),
// skips it.
void DeliverText(int kind, std::string text, bool converted, int eventId, int commonId, int mapId) {
  if (!ExpandTextWithoutServices(text, converted))
    text = ExpandTextCodes(std::move(text), eventId, commonId, mapId, false, false, nullptr, nullptr, false);
  gameVariables.SetString(kind, nullptr, text);
}

}  // namespace

void InternetCommandsInstall() {
  if (!httpTextDelivery) httpTextDelivery = &DeliverText;
  HttpRequestInstall();
}

bool Game_EventRunner::CommandInternetAccess() {
  const EventCommand& c = *currentCommand;
  const int flags = Arg(c, 1);
  const int options = c.args.size() >= 4 ? Arg(c, 3) : 0;
  const bool utf8Game = gameBasicInfo.IsUtf8() == 1;
  std::string url = EventExpandText(ArgString(c, 0), eventId, commonId, mapId);
  const std::string target = EncodedToTextCodes(EventExpandText(ArgString(c, 1), eventId, commonId, mapId));
  int kind = Arg(c, 2);
  // Ids of this common event's self variables.
  if (kind >= 1600000 && kind <= 1699999) kind = 15000000 + commonId * 100 + kind % 100;

  if (kind == -1 || kind == -4) {
    // Decision: the browser gets the URL as the game wrote it (UTF-8); only servers get code pages.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
      EventErrorReport(MessageTranslate("【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。"),
                       url, ErrorLocationText());
    } else if (internetUrlOpener) {
      internetUrlOpener(url);
    }
    return true;
  }

  if (!((options & 0x2) && utf8Game)) url = Utf8ToCodePageOwned(Locale(), url);
  const bool convertText = !((options & 0x100) && utf8Game);
  if (options & 0x4) {
    const size_t query = url.find('?');
    if (query != std::string::npos) url = url.substr(0, query + 1) + UrlEncode(url.substr(query + 1));
  }
  bool post = false;
  std::string requestText;
  if ((options & 0x10) && c.strings.size() >= 3) {
    post = true;
    requestText = EncodedToTextCodes(EventExpandText(ArgString(c, 2), eventId, commonId, mapId));
    if (!((options & 0x20) && utf8Game)) requestText = Utf8ToCodePageOwned(Locale(), requestText);
    if (options & 0x40) requestText = UrlEncode(requestText);
  }
  // Decision: an empty target is the game folder itself (the file keeps the URL's name).
  if (!target.empty() && !IsSafeRelativePath(1, target)) {
    EventErrorReport(MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), target,
                     ErrorLocationText());
    return true;
  }
  if (httpRequest.Busy()) {
    EventErrorReport(MessageTranslate("前のインターネット接続が未終了です、以下のURLに接続できませんでした"), ArgString(c, 0),
                     std::string());
    return true;
  }
  httpRequest.runnerEventId = eventId;
  httpRequest.runnerCommonId = commonId;
  httpRequest.runnerMapId = mapId;
  const bool wait = (flags & 0x2) != 0;
  if (httpRequest.Start(url, target, (flags & 0x1) != 0, kind, wait, post, requestText, convertText, ErrorLocationText()) &&
      wait && httpRequest.Busy()) {
    waitRequest = httpRequest.WaitToken();
  }
  return true;
}
