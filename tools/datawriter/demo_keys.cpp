#include "datawriter/demo_keys.h"

#include <string>
#include <vector>

#include "datawriter/demo_events.h"
#include "datawriter/demo_pictures.h"
#include "datawriter/demo_png.h"

namespace {

EventCommand Command(std::vector<int32_t> args, int indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c = DemoCommand(std::move(args), std::move(strings));
  c.indent = static_cast<int8_t>(indent);
  return c;
}

// The key line shown again at once, naming the confirm key just set.
EventCommand KeyLine(int indent) {
  EventCommand c = DemoKeyLineShow(0);
  c.indent = static_cast<int8_t>(indent);
  return c;
}

// A signpost in every cell of a 3 x 4 sheet of 32 x 32: a light board with lines of writing on a
// dark post.
uint32_t SignPixel(int x, int y) {
  const int cx = x % 32, cy = y % 32;
  const bool board = cx >= 4 && cx < 28 && cy >= 6 && cy < 20;
  if (board) {
    const bool rim = cx == 4 || cx == 27 || cy == 6 || cy == 19;
    const bool writing = (cy == 10 || cy == 13 || cy == 16) && cx >= 8 && cx < 24 && (cx * 7 + cy) % 5 != 0;
    return rim || writing ? 0xFF503018u : 0xFFE8D0A0u;
  }
  if (cx >= 14 && cx < 18 && cy >= 20 && cy < 31) return 0xFF6A4424u;
  return 0;
}

}  // namespace

bool DemoKeysAddSign(const std::string& dataFolder, MapFileRecord& map, std::string* error) {
  if (!DemoSaveImage(dataFolder + "CharaChip/sign.png", 96, 128, &SignPixel, error)) return false;
  MapEventDef sign = DemoPerson(map, "Sign", 5, 5, "CharaChip/sign.png", 2);
  sign.pages[0].commands = {
      Command({101}, 0, {"Arrows walk. \\sysS[1], Enter or Space: talk and confirm.\n"
                         "X or Esc: cancel. The key keeper next to this sign\n"
                         "can make another key confirm."}),
      Command({101}, 0, {"S saves in slot 1, L loads it back.\n"
                         "E writes the party to Export/Party.csv,\n"
                         "P saves the screen as Shot.png."}),
      Command({101}, 0, {"F4 window size, F11 full screen,\n"
                         "Print Screen a screenshot in the game folder."}),
      Command({101}, 0, {"Face the music box by the brick wall and press \\sysS[1]:\n"
                         "it changes the song, and the evening comes with the waltz."}),
      Command({101}, 0, {"Follow the sand path east to the door and walk into it:\n"
                         "it leads to a second map, whose door brings you back."}),
      Command({101}, 0, {"To leave the demo, press Esc on the map: it asks first.\n"
                         "\"Quit\" ends the game; \"Play on\", X or Esc go back to it."}),
      Command({-1}),
  };
  map.events.push_back(sign);
  return true;
}

void DemoKeysAddKeeper(MapFileRecord& map) {
  constexpr int kChanges = 2000002, kKey = 2000010, kEscape = 2000011, kHeld = 2000015;
  constexpr int kKeyEscape = 100 + 0x01;
  constexpr int kLiteral = 16, kEquals = 2 | kLiteral, kDiffers = 5;  // condition operators
  constexpr int kConfirmKey = 9000052;  // system value: the confirm button's keyboard code
  constexpr int kKeyZ = 100 + 0x2C;
  constexpr int kPrompt = 21;           // the picture that says what to press while she waits
  MapEventDef keeper = DemoPerson(map, "Key keeper", kDemoKeeperX, kDemoKeeperY, "CharaChip/villager.png", 2);
  keeper.pages[0].commands = {
      Command({101}, 0, {"I keep the keys. I can make another key your confirm key.\n"
                         "Enter and Space always confirm, whatever you choose."}),
      // Three rows; cancel picks the last one.
      Command({102, 3 | (2 + 2) << 4}, 0, {"Choose a new key", "Put Z back", "Leave it"}),
      Command({401, 2}, 0),
      // Said before the wait, on screen for as long as she waits: the next key pressed is taken.
      Command({150, 2 << 4 | 1 << 12, kPrompt, 0, 0, 0, 1, 255, 320, 64, 100, 0, 0, 0x646464, 0}, 1,
              {"Press the key that should confirm (a letter or a number).\nEsc: leave it as it is."}),
      // Once a frame the wait reads Esc and then any other key. A key counts once the frame before
      // found nothing held, so the confirm that chose this row, still held, is not taken for an
      // answer. Esc is read by itself: the plain key read never answers with it, and it leaves the
      // wait with nothing taken.
      Command({121, kHeld, 1, 0, 0}, 1),  // as if a key were held
      Command({170}, 1),
      Command({180, 1}, 2),
      Command({123, kEscape, 0x100 | 0x1000, kKeyEscape}, 2),
      Command({111, 1, kEscape, kKeyEscape, kEquals}, 2),
      Command({401, 1}, 2),
      Command({121, kKey, 0, 0, 0}, 3),
      Command({171}, 3),
      Command({499}, 2),
      Command({123, kKey, 0x100}, 2),
      Command({111, 1, kHeld, 0, kEquals}, 2),  // nothing was held at the read before
      Command({401, 1}, 2),
      Command({111, 1, kKey, 0, kDiffers | kLiteral}, 3),
      Command({401, 1}, 3),
      Command({171}, 4),
      Command({499}, 3),
      Command({499}, 2),
      Command({121, kHeld, kKey, 0, 0}, 2),
      Command({498}, 1),
      Command({150, 2, kPrompt, 0}, 1),  // the prompt goes
      Command({111, 1, kKey, 0, kEquals}, 1),
      Command({401, 1}, 1),
      Command({101}, 2, {"Then all stays as it is: \\sysS[1] confirms."}),
      Command({420, 0}, 1),
      Command({121, kConfirmKey, kKey, 0, 0}, 2),
      Command({121, kChanges, 1, 0, 1 << 8}, 2),
      KeyLine(2),
      Command({101}, 2, {"Now \\sysS[1] confirms. Talk to me again to put Z back."}),
      Command({499}, 1),
      Command({401, 3}, 0),
      Command({121, kConfirmKey, kKeyZ, 0, 0}, 1),
      Command({121, kChanges, 1, 0, 1 << 8}, 1),
      KeyLine(1),
      Command({101}, 1, {"Z confirms again."}),
      Command({401, 4}, 0),
      Command({101}, 1, {"Then all stays as it is: \\sysS[1] confirms."}),
      Command({499}, 0),
      Command({-1}),
  };
  map.events.push_back(keeper);
}
