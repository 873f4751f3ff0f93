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
  constexpr int kChanges = 2000002, kKey = 2000010, kEscape = 2000011, kRefused = 2000014, kHeld = 2000015;
  constexpr int kChoosing = kDemoKeeperChoosingVariable;
  constexpr int kKeyEscape = 100 + 0x01;
  constexpr int kLiteral = 16, kEquals = 2 | kLiteral, kDiffers = 5;  // condition operators
  constexpr int kConfirmKey = 9000052;  // system value: the confirm button's keyboard code
  constexpr int kKeyZ = 100 + 0x2C;
  constexpr int kPrompt = 21;           // the picture that says what to press while she waits
  // The keys the demo already gives a meaning, as its key line and its sign name them, each with her
  // reason for refusing it: made the confirm key, any of them would do two things at one press. The
  // demo's corners read S, L, E and P; the player walks with the arrows and cancels with X; F4, F11
  // and Print Screen are the runtime's window and screenshot keys that the sign names. Esc is not
  // listed: in her wait it means "leave it as it is". Decision: keys the demo names nowhere (the
  // numpad, Scroll Lock, the other function keys) are left to the runtime's own rules and taken.
  struct UsedKey {
    std::vector<int> codes;  // keyboard codes (100 + scan code)
    const char* line;
  };
  const std::vector<UsedKey> used = {
      {{100 + 0x1F}, "S already saves in slot 1 in this demo."},
      {{100 + 0x26}, "L already loads slot 1 back in this demo."},
      {{100 + 0x12}, "E already exports the party in this demo."},
      {{100 + 0x19}, "P already saves the screen as Shot.png here."},
      {{100 + 0x2D}, "X already cancels in this demo."},
      {{100 + 0xC8, 100 + 0xD0, 100 + 0xCB, 100 + 0xCD}, "The arrows already walk in this demo."},
      {{100 + 0x3E}, "F4 already changes the window size."},
      {{100 + 0x57}, "F11 already switches to full screen."},
      {{100 + 0xB7}, "Print Screen already takes a screenshot."},
  };
  // The plain key read answers with the keys of scan codes up to 146 only; the others of the list
  // are read one by one, as Esc is, so that she can name them too.
  std::vector<int> readApart;
  for (const UsedKey& k : used)
    for (int code : k.codes)
      if (code - 100 > 146) readApart.push_back(code);

  std::vector<EventCommand> choose = {
      Command({121, kChoosing, 1, 0, 0}, 1),
      // Asked again after each refused key, until a key is taken or Esc leaves.
      Command({170}, 1),
      // Said before the wait, on screen for as long as she waits: the next key pressed is taken.
      Command({150, 2 << 4 | 1 << 12, kPrompt, 0, 0, 0, 1, 255, 320, 64, 100, 0, 0, 0x646464, 0}, 2,
              {"Press the key that should confirm (a letter or a number).\nEsc: leave it as it is."}),
      // Once a frame the wait reads Esc and then any other key. A key counts once the frame before
      // found nothing held, so the confirm that chose this row or closed her refusal, still held, is
      // not taken for an answer. Esc is read by itself: the plain key read never answers with it, and
      // it leaves the wait with nothing taken.
      Command({121, kHeld, 1, 0, 0}, 2),  // as if a key were held
      Command({170}, 2),
      Command({180, 1}, 3),
      Command({123, kEscape, 0x100 | 0x1000, kKeyEscape}, 3),
      Command({111, 1, kEscape, kKeyEscape, kEquals}, 3),
      Command({401, 1}, 3),
      Command({121, kKey, 0, 0, 0}, 4),
      Command({171}, 4),
      Command({499}, 3),
      Command({123, kKey, 0x100}, 3),
  };
  for (int code : readApart) {
    choose.push_back(Command({111, 1, kKey, 0, kEquals}, 3));
    choose.push_back(Command({401, 1}, 3));
    choose.push_back(Command({123, kKey, 0x100 | 0x1000, code}, 4));
    choose.push_back(Command({499}, 3));
  }
  const std::vector<EventCommand> waitEnd = {
      Command({111, 1, kHeld, 0, kEquals}, 3),  // nothing was held at the read before
      Command({401, 1}, 3),
      Command({111, 1, kKey, 0, kDiffers | kLiteral}, 4),
      Command({401, 1}, 4),
      Command({171}, 5),
      Command({499}, 4),
      Command({499}, 3),
      Command({121, kHeld, kKey, 0, 0}, 3),
      Command({498}, 2),
      Command({150, 2, kPrompt, 0}, 2),  // the prompt goes
      Command({121, kRefused, 0, 0, 0}, 2),
  };
  choose.insert(choose.end(), waitEnd.begin(), waitEnd.end());
  for (const UsedKey& k : used)
    for (int code : k.codes) {
      choose.push_back(Command({111, 1, kKey, code, kEquals}, 2));
      choose.push_back(Command({401, 1}, 2));
      choose.push_back(Command({121, kRefused, 1, 0, 0}, 3));
      choose.push_back(Command({101}, 3, {std::string(k.line) + "\nIt cannot confirm as well: choose another key."}));
      choose.push_back(Command({499}, 2));
    }
  const std::vector<EventCommand> chosen = {
      Command({111, 1, kRefused, 0, kEquals}, 2),
      Command({401, 1}, 2),
      Command({171}, 3),
      Command({499}, 2),
      Command({498}, 1),
      Command({111, 1, kKey, 0, kEquals}, 1),
      Command({401, 1}, 1),
      Command({101}, 2, {"Then all stays as it is: \\sysS[1] confirms."}),
      Command({420, 0}, 1),
      Command({121, kConfirmKey, kKey, 0, 0}, 2),
      Command({121, kChanges, 1, 0, 1 << 8}, 2),
      KeyLine(2),
      Command({101}, 2, {"Now \\sysS[1] confirms. Talk to me again to put Z back."}),
      Command({499}, 1),
      // Cleared only after her answer: a corner key pressed in the frame of the key she took is hers too.
      Command({121, kChoosing, 0, 0, 0}, 1),
  };
  choose.insert(choose.end(), chosen.begin(), chosen.end());

  MapEventDef keeper = DemoPerson(map, "Key keeper", kDemoKeeperX, kDemoKeeperY, "CharaChip/villager.png", 2);
  keeper.pages[0].commands = {
      Command({101}, 0, {"I keep the keys. I can make another key your confirm key.\n"
                         "Enter and Space always confirm, whatever you choose."}),
      // Three rows; cancel picks the last one.
      Command({102, 3 | (2 + 2) << 4}, 0, {"Choose a new key", "Put Z back", "Leave it"}),
      Command({401, 2}, 0),
  };
  keeper.pages[0].commands.insert(keeper.pages[0].commands.end(), choose.begin(), choose.end());
  const std::vector<EventCommand> rest = {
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
  keeper.pages[0].commands.insert(keeper.pages[0].commands.end(), rest.begin(), rest.end());
  map.events.push_back(keeper);
}
