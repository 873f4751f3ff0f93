// Command 150, Picture: the arguments decoded and handed to the picture list.
#include <algorithm>
#include <string>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "data/event_command.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/game_event_runner.h"
#include "events/commands/picture_watch.h"
#include "events/interpreter/preprocess.h"
#include "media/pictures/game_picture_list.h"
#include "text/encoded_text.h"

// Turns one picture command into at most one call on the picture list. The packed word in argument
// 1 gives the operation, the content kind, the option bits and whether a range of numbers is
// meant; later arguments supply the values. Once the range is in order, PictureWatchLines logs a
// line for each watched number inside it, provided the debug window is open, and the list gets its
// call after that. The screen effect command logs through the same function.
void PictureWatchLines(int first, int last, const std::string& operation, int delay) {
  if (debugWindowOpen < 1 || pictureWatchNumbers.empty()) return;
  for (int n : pictureWatchNumbers) {
    if (n < first || n > last) continue;
    std::string text = MessageTranslate(operation);
    if (delay >= 1 && operation != "Delay Reset" && operation != "Effect") text += "(D" + std::to_string(delay) + ")";
    std::string line = MessageFormat(MessageTranslate("# PictureWatch=> %d <%s>"), n, text);
    line += "\r\n    ";
    line += " -->[";
    if (currentMapEventId != -1) line += MessageFormat("MapEv%d/", currentMapEventId);
    if (currentCommonEventId != -1) line += MessageFormat(MessageTranslate("ｺﾓﾝ%d/"), currentCommonEventId);
    line += MessageFormat(MessageTranslate("%d行]"), currentCommandIndex);
    DebugLogAppend(line + "\r\n");
  }
}

namespace {

// Passed for both zooms in zoom mode 4, and for the zooms and argument 11 in the four-corner
// calls.
constexpr int kKeep = -1000000;

}  // namespace

bool Game_EventRunner::CommandPicture() {
  const EventCommand& c = *currentCommand;
  const size_t count = c.args.size();
  // Bits 0-3 are the operation, 4-7 the kind, 16-19 the relative mode, 20-23 the zoom mode and 24
  // the range switch. So 0x1000012 is operation 2, kind 1, with a range.
  const int word = Arg(c, 1);
  const int operation = word & 15;
  const int kind = (word >> 4) & 15;
  auto value = [&](size_t i) { return GetNumber(Arg(c, i)); };

  // 100 in each channel, kept when a show or move has fewer than 14 arguments.
  int colour = 0x646464;
  int delay = 0;
  int zoom1 = 100, zoom2 = 100;
  if (operation == 0 || operation == 1) {
    if (count >= 14) {
      colour = Arg(c, 13);  // a packed colour is stored as it is, never read as a value
      // This is bit 25 of the colour argument, not of the word: the channels then stand in
      // arguments 16-18. The clamp keeps each inside its byte, so 200, 100, 0 packs to 0xC86400.
      if (colour & (1 << 25)) {
        const int r = std::clamp(value(16), 0, 200), g = std::clamp(value(17), 0, 200), b = std::clamp(value(18), 0, 200);
        colour = r * 65536 + g * 256 + b;
      }
    }
    if (count >= 15) delay = value(14);
    switch ((word >> 20) & 15) {
      case 0: zoom1 = zoom2 = value(10); break;
      case 1: zoom2 = value(10); break;
      case 2: zoom1 = value(10); break;
      case 3: zoom1 = value(10); zoom2 = value(19); break;
      case 4: zoom1 = zoom2 = kKeep; break;
      default: break;
    }
  } else if (operation == 2) {
    if (count >= 5) delay = value(4);
    // Lies above the three colour bytes; EraseRange receives it in place of a colour.
    colour = 0x1000000;
  }

  int first = value(2), last = first;
  // The end number sits at a different index for each operation. A command too short to hold it
  // keeps the single number.
  if (word & (1 << 24)) {
    bool ranged = false;
    int end = 0;
    if ((operation == 0 || operation == 1) && count >= 16) {
      end = value(15);
      ranged = true;
    } else if (operation == 2 && count >= 7) {
      end = value(6);
      ranged = true;
    } else if (operation == 3 && count >= 4) {
      end = value(3);
      ranged = true;
    }
    if (ranged) {
      // last must be set before first is overwritten: 8 and 3 give 3..8, while the other order
      // would give 3..3.
      last = std::max(first, end);
      first = std::min(first, end);
    }
  }

  static const char* const kOperationTexts[4] = {"New", "Move", "Delete", "Delay Reset"};
  // The test keeps the index inside the four texts; higher operations log nothing and do nothing
  // below.
  if (operation <= 3) PictureWatchLines(first, last, kOperationTexts[operation], delay);

  // Bits 8-11 carry the blend type and 12-15 the anchor: the picture reads them at these places.
  const int blendBits = (word >> 8) & 15;
  // Bit 27 wins over bit 25 when both are set. Only showing uses these extra bits; a move passes
  // blendBits alone.
  int options = blendBits;
  if (word & (1 << 27)) {
    options += 512;
  } else if (word & (1 << 25)) {
    options += 256;
  }
  const int anchor = (word >> 12) & 15;
  const bool relative = ((word >> 16) & 15) == 1;
  const bool fourCorners = (word & (1 << 26)) != 0;

  switch (operation) {
    case 0: {
      std::string source;
      switch (kind) {
        case 0:
        case 3: source = ArgString(c, 0); break;
        case 1: source = EncodedToTextCodesOneLine(GetString(Arg(c, 12))); break;
        case 4: source = EncodedToTextCodes(GetString(Arg(c, 12))); break;
        case 2: source = EventExpandText(ArgString(c, 0), eventId, commonId, mapId); break;
        default: return false;
      }
      if (kind == 2) {
        pictureList.ShowRangeString(first, last, source, value(8), value(9), value(6), value(7), options, value(3),
                                    zoom1, zoom2, value(11), anchor, colour, delay, relative);
      } else if ((kind == 0 || kind == 1) && fourCorners) {
        pictureList.ShowRangeFromFile(first, last, source, value(4), value(5), value(8), value(9), value(20),
                                      value(21), value(22), value(23), value(24), value(25), value(6), value(7),
                                      options, value(3), kKeep, kKeep, kKeep, anchor, colour, delay, relative);
      } else {
        pictureList.ShowRangeFromText(first, last, source, value(4), value(5), value(8), value(9), value(6), value(7),
                                      options, value(3), zoom1, zoom2, value(11), anchor, colour, delay, relative,
                                      kind == 3 || kind == 4);
      }
      break;
    }
    case 1:
      // A move does not look at the kind, so the bit alone decides here.
      if (fourCorners) {
        pictureList.MoveRangeEx(first, last, value(8), value(9), value(20), value(21), value(22), value(23), value(24),
                                value(25), value(6), value(7), blendBits, value(3), kKeep, kKeep, kKeep, colour, delay,
                                relative);
      } else {
        pictureList.MoveRange(first, last, value(8), value(9), value(6), value(7), blendBits, value(3), zoom1, zoom2,
                              value(11), colour, delay, relative);
      }
      break;
    case 2: pictureList.EraseRange(first, last, value(3), delay, colour); break;
    case 3: pictureList.ClearDelayedRange(first, last); break;
    default: break;
  }
  return false;
}
