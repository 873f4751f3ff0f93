// The commands that talk to the player through the message and choice windows (101, 102, 104, 105)
// and the test-play text commands (106, 107). They fill the requests of the runtime state and make the
// runner wait; the windows show, answer and clear them.
#include "events/commands/message_commands.h"

#include <string>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "core/start_settings.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_system.h"
#include "media/pictures/game_picture.h"
#include "platform/system/kit_system.h"
#include "text/encoded_text.h"
#include "text/message_window.h"
#include "text/special_codes.h"

// Expands command text in the running event's context and hands it to the message and choice
// windows through the shared runtime state, or writes it to the debug log. A non-empty messageText
// or choiceText marks a request still pending, so message and choice commands test both before
// filling anything. A message followed directly by a choice command starts both in one call. The
// debug-text command also keeps the sets of watched pictures and variables; the map below holds
// the variable ids, and only the presence of a key counts, not its value.
std::map<int, int> valueWatchIds;

namespace {

constexpr size_t kRowTextSlots = 10;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The line is appended only while the debug window is open, but the log is marked as changed
// either way.
void AppendDebugLine(const std::string& line) {
  if (debugWindowOpen == 1) DebugLogAppend(line + "\r\n");
  debugLogChanged = 1;
}

}  // namespace

// Looks the id up exactly as given, so callers must pass the absolute form that CommandDebugText
// stores. An unwatched id returns before any text is formatted.
void ValueWatchLine(int id, const std::string& value) {
  if (valueWatchIds.empty() || valueWatchIds.count(id) == 0) return;
  DebugLogAppend(MessageFormat(MessageTranslate("# ValWatch=>  %d = %s"), id, value) + "\r\n    " +
                 ErrorPositionText() + "\r\n");
}

// The text must not be empty, because an empty messageText reads as no message pending.
void Game_EventRunner::ShowMessageText(const std::string& text) {
  waitWindow = true;
  LinkMessageWindow(1, this);
  runtimeState.messageText = text;
}

// Returns true when at least one row has text and the runner is left waiting for the window. When
// every row expands to nothing, it sets the result itself and returns false. The packed argument
// holds the row count in bits 0 to 3, the cancel setting in bits 4 to 7 and the key flags in bits
// 8 to 11: 0x123 gives 3 rows, cancel row 2 - 2 = 0 and key flags 1.
bool Game_EventRunner::OpenChoices(const EventCommand& command) {
  RuntimeState& rs = runtimeState;
  const int packed = Arg(command, 1);
  rs.choiceCloseRequest = false;
  rs.choiceRowCount = packed & 15;
  // Rows of an earlier, longer choice would otherwise remain in the slots this one does not fill.
  for (std::string& row : rs.choiceRowTexts) row.clear();
  bool anyRow = false;
  for (size_t i = 0; i < command.strings.size(); ++i) {
    const std::string row = ExpandTextCodes(command.strings[i], eventId, commonId, mapId, false, false, nullptr,
                                            nullptr, false);
    // Rows are appended without clearing first; both callers have already found choiceText empty.
    rs.choiceText += row;
    rs.choiceText += '\n';
    // Only ten rows are kept as system strings; later rows are still shown and chosen.
    if (i < kRowTextSlots) rs.choiceRowTexts[i] = row;
    anyRow |= !row.empty();
  }
  waitWindow = true;
  rs.choiceCancelRow = ((packed >> 4) & 15) - 2;
  rs.choiceKeyFlags = (packed >> 8) & 15;
  const int indent = command.indent;
  if (anyRow) {
    LinkChoiceWindow(indent, this);
    return true;
  }
  rs.choiceCloseRequest = true;
  rs.messageCloseRequest = false;
  // Even empty rows have added their line breaks, and leftover text would make later message and
  // choice commands see a pending choice.
  rs.choiceText.clear();
  LinkChoiceWindow(indent, this);
  // The result is the raw cancel setting, without the 2 subtracted for choiceCancelRow.
  SetChoiceResult((packed >> 4) & 15);
  // A malformed indent gets no result, but the runner does not wait for a window that never opens.
  waitWindow = false;
  return false;
}

bool Game_EventRunner::CommandMessage() {
  RuntimeState& rs = runtimeState;
  if (!rs.messageText.empty() || !rs.choiceText.empty()) return false;
  const std::string prefix = gameSystem.messagePrefix, suffix = gameSystem.messageSuffix;
  const std::string text =
      ExpandTextCodes(ArgString(*currentCommand, 0), eventId, commonId, mapId, false, true, &prefix, &suffix, true);
  // A message that expands to nothing is shown as one space so that it still counts as pending,
  // while lastMessageText keeps the empty string.
  ShowMessageText(text.empty() ? " " : text);
  rs.lastMessageText = text;
  rs.messageDelayFrames = gameSystem.messageOpenDelay;
  if (clipboardUse >= 1 && mainTextToClipboard >= 1) SetClipboardText(EncodedTextToPlain(text).c_str());
  rs.messageCloseRequest = false;
  // A choice right behind the message opens with it; the runner goes on after the choice.
  if (commandList != nullptr && pc + 1 < static_cast<int>(commandList->size()) &&
      Arg((*commandList)[static_cast<size_t>(pc) + 1], 0) == 102) {
    // The choice is run here, so pc moves onto it. OpenChoices is called directly because
    // CommandChoices would turn back at its own test, messageText being set by now.
    ++pc;
    currentCommand = &(*commandList)[static_cast<size_t>(pc)];
    rs.messageWithChoices = true;
    rs.closeMessageAfterChoice = false;
    if (!OpenChoices(*currentCommand)) rs.messageWithChoices = false;
  }
  if (messageWindow != nullptr) messageWindow->textObject.SetErrorLocation();
  ready = true;
  return true;
}

bool Game_EventRunner::CommandChoices() {
  RuntimeState& rs = runtimeState;
  if (!rs.messageText.empty() || !rs.choiceText.empty()) return false;
  rs.messageWithChoices = false;
  rs.closeMessageAfterChoice = false;
  // The return value can be ignored: with all rows empty, the result is already set and the wait
  // ended.
  OpenChoices(*currentCommand);
  return true;
}

bool Game_EventRunner::CommandChoiceClose() {
  runtimeState.choiceCloseRequest = true;
  return true;
}

bool Game_EventRunner::CommandMessageClose() {
  runtimeState.messageCloseRequest = true;
  return true;
}

namespace {

// "ON=" switches the watch on, "OFF=" (or anything else) off; the rest, expanded, is the number.
bool WatchText(Game_EventRunner& r, std::string rest, int* number) {
  bool on = false;
  if (StartsWith(rest, "ON=")) {
    on = true;
    rest.erase(0, 3);
  } else if (StartsWith(rest, "OFF=")) {
    rest.erase(0, 4);
  }
  *number = LeadingInteger(ExpandTextCodes(rest, r.eventId, r.commonId, r.mapId, false, false, nullptr, nullptr, false));
  return on;
}

}  // namespace

bool Game_EventRunner::CommandDebugText() {
  const std::string& text = ArgString(*currentCommand, 0);
  if (StartsWith(text, "MessageBox:")) {
    const std::string shown =
        ExpandTextCodes(text.substr(11), eventId, commonId, mapId, false, false, nullptr, nullptr, false);
    // There is no return after the box, so the whole text, prefix included, also goes to the log
    // below when the debug window is open.
    KitMessageBoxShow(EncodedTextToPlain(shown), "Message", kMessageBoxOk, false);
  }
  if (StartsWith(text, "PictureWatch:")) {
    int n = 0;
    if (WatchText(*this, text.substr(13), &n)) {
      pictureWatchNumbers.insert(n);
      AppendDebugLine(MessageFormat(MessageTranslate("# 開始 ﾋﾟｸﾁｬ番号監視 %d"), n));
    } else {
      pictureWatchNumbers.erase(n);
      AppendDebugLine(MessageFormat(MessageTranslate("# 終了 ﾋﾟｸﾁｬ番号監視 %d"), n));
    }
    return false;
  }
  if (StartsWith(text, "ValWatch:")) {
    int id = 0;
    const bool on = WatchText(*this, text.substr(9), &id);
    // Relative ids become absolute ones, so the watch stays tied to the event that set it. With
    // common event 12, 1600005 becomes 15001205; with map event 7, 1100003 becomes 1000073 and
    // 9190004 becomes 9100074.
    if (id >= 1600000 && id <= 1699999) {
      id = 15000000 + commonId * 100 + id % 100;
    } else if (id >= 1100000 && id <= 1199999) {
      // Without a calling map event there is no self variable to name, so nothing is watched.
      if (eventId == -1) {
        EventErrorReport(MessageFormat(MessageTranslate("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"), id),
                         ErrorLocationText(), "");
        return false;
      }
      id = 1000000 + eventId * 10 + id % 10;
    } else if (id >= 9190000 && id <= 9199999) {
      id = 9100000 + eventId * 10 + id % 10;
    }
    if (on) {
      valueWatchIds[id] = 1;
      AppendDebugLine(MessageFormat(MessageTranslate("# 開始 変数監視=> %d"), id));
    } else {
      valueWatchIds.erase(id);
      AppendDebugLine(MessageFormat(MessageTranslate("# 停止 変数監視=> %d"), id));
    }
    return false;
  }
  if (debugWindowOpen == 1) {
    std::string expanded = ExpandTextCodes(text, eventId, commonId, mapId, false, false, nullptr, nullptr, false);
    std::string lines;
    for (char ch : EncodedTextToPlain(expanded)) {
      // Each line feed gets a carriage return before it, matching the line ends used elsewhere in
      // the log.
      if (ch == '\n') lines += '\r';
      lines += ch;
    }
    DebugLogAppend(lines + ErrorPositionText() + "\r\n");
  }
  return false;
}

bool Game_EventRunner::CommandDebugTextClear() {
  if (debugWindowOpen == 1) {
    debugLogText.clear();
    debugLogChanged = 1;
  }
  return false;
}
