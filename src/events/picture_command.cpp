// Command 150, Picture: decodes the option word and the arguments and hands them to the picture list.
#include <algorithm>
#include <string>

#include "data/event_command.h"
#include "events/game_event_runner.h"
#include "media/game_picture_list.h"
#include "text/encoded_text.h"

namespace {

// Handed over as both zooms in zoom mode 4, where no zoom is read from the arguments.
constexpr int kKeep = -1000000;

// An argument past the end of the list reads as 0, so a short command never indexes outside it.
int Arg(const EventCommand& c, size_t i) { return i < c.args.size() ? c.args[i] : 0; }

}  // namespace

bool Game_EventRunner::CommandPicture() {
  const EventCommand& c = *currentCommand;
  const size_t count = c.args.size();
  const int word = Arg(c, 1);
  // The low four bits pick the operation and the next four the source kind: a word ending in 0x31
  // is operation 1 with kind 3.
  const int operation = word & 15;
  const int kind = (word >> 4) & 15;
  auto value = [&](size_t i) { return GetNumber(Arg(c, i)); };

  int colour = 0x646464;
  int delay = 0;
  int zoom1 = 100, zoom2 = 100;
  if (operation == 0 || operation == 1) {
    if (count >= 14) {
      colour = Arg(c, 13);  // a packed colour is stored as it is, never read as a value
      // Bit 25 of the packed colour says that the channels come from arguments 16 to 18 instead.
      // Each is held to 0 to 200; three times 100 gives 0x646464, the same as the default.
      if (colour & (1 << 25)) {
        const int r = std::clamp(value(16), 0, 200), g = std::clamp(value(17), 0, 200), b = std::clamp(value(18), 0, 200);
        colour = r * 65536 + g * 256 + b;
      }
    }
    if (count >= 15) delay = value(14);
    // Modes 1 and 2 read one zoom and leave the other at 100; mode 3 takes the second from
    // argument 19.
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
    colour = 0x1000000;
  }

  int first = value(2), last = first;
  // Bit 24 asks for a range of pictures. Its end sits at a different argument for each operation,
  // and a list too short to hold it leaves the single picture.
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
      // The larger end is taken before first is overwritten: 8 and 3 give last 8, then first 3.
      // The other order would lose the 8.
      last = std::max(first, end);
      first = std::min(first, end);
    }
  }

  // Bits 8-11 carry the blend type and 12-15 the anchor: the picture reads them at these places.
  int options = (word >> 8) & 15;
  // Bit 27 wins when bit 25 is set too; blend type 2 with bit 27 gives 514.
  if (word & (1 << 27)) {
    options += 512;
  } else if (word & (1 << 25)) {
    options += 256;
  }
  const int anchor = (word >> 12) & 15;
  const bool relative = ((word >> 16) & 15) == 1;

  if (operation == 0) {
    const bool fourCorners = (word & (1 << 26)) != 0;
    std::string source;
    bool window = false;
    switch (kind) {
      case 0: source = c.strings.empty() ? std::string() : c.strings[0]; break;
      // Kinds 1 and 4 fetch their text through the string reference in argument 12, whereas 0 and
      // 3 use the command's own first string.
      case 1: source = EncodedToTextCodesOneLine(GetString(Arg(c, 12))); break;
      case 3:
        source = c.strings.empty() ? std::string() : c.strings[0];
        window = true;
        break;
      case 4:
        source = EncodedToTextCodes(GetString(Arg(c, 12)));
        window = true;
        break;
      default: return false;
    }
    if (fourCorners && !window) return false;  // the four-corner show comes with its own form
    pictureList.ShowRangeFromText(first, last, source, value(4), value(5), value(8), value(9), value(6), value(7),
                                  options, value(3), zoom1, zoom2, value(11), anchor, colour, delay, relative, window);
  }
  return false;
}
