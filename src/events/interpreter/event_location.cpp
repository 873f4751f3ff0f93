/*
 * Turns runner positions into text for error messages. The current runner supplies the event,
 * common event and line; without one, the published globals stand in. Ids of -1 are left out, and
 * callers are added by following the parent links.
 */
#include "events/interpreter/event_location.h"

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "events/interpreter/game_event_runner.h"

Game_EventRunner* currentRunner = nullptr;

namespace {
std::string ChainLine(const Game_EventRunner& r) {
  std::string line;
  if (r.eventId != -1) line += "Ev" + std::to_string(r.eventId) + " ";
  if (r.commonId != -1) line += "Common" + std::to_string(r.commonId);
  // A runner with children names the line before its pc: a pc of 8 gives line7.
  const int position = r.children.empty() ? r.pc : r.pc - 1;
  return line + " line" + std::to_string(position);
}
}  // namespace

std::string EventRunnerChainText(const Game_EventRunner* runner, bool upward) {
  if (!runner) return "";
  std::string text;
  if (upward) {
    for (const Game_EventRunner* r = runner; r; r = r->parent) {
      if (!text.empty()) text += " <- \r\n";
      text += ChainLine(*r);
    }
    return text;
  }
  // Whichever runner was passed in, the downward text starts at the outermost one.
  const Game_EventRunner* r = runner;
  while (r->parent) r = r->parent;
  for (; r; r = r->children.empty() ? nullptr : r->children.back().get()) {
    if (!text.empty()) text += " -> \r\n";
    text += ChainLine(*r);
  }
  return text;
}

std::string ErrorLocationText() {
  std::string text = MessageTranslate("処理地点:【");
  const int event = currentRunner ? currentRunner->eventId : currentMapEventId;
  const int common = currentRunner ? currentRunner->commonId : currentCommonEventId;
  const int line = currentRunner ? currentRunner->pc : currentCommandIndex;
  if (event != -1) text += MessageFormat(MessageTranslate("マップEv %d "), event);
  if (common != -1) text += MessageFormat(MessageTranslate("コモンEv %d "), common);
  text += MessageFormat(MessageTranslate("行 %d 】"), line);
  if (currentRunner && currentRunner->parent) {
    std::string chain = EventRunnerChainText(currentRunner->parent, true);
    // Dropping the line breaks of the separators keeps the whole location on one line.
    std::string flat;
    for (char c : chain)
      if (c != '\r' && c != '\n') flat.push_back(c);
    text += "       <=[ " + flat + " ]";
  }
  return text;
}

void ErrorLocationText(std::string& out) { out = ErrorLocationText(); }
