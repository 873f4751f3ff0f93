#include "datawriter/demo_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "datawriter/demo_png.h"

namespace {

constexpr int kKeyLineY = 420;  // the key line's top: two lines of text above the screen's foot
constexpr int kMessageY = 256;  // the messages' top: the key-wait cursor ends at 405
constexpr int kChoiceY = 136;   // the choice window's top

uint32_t Premultiplied(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r * a / 255) << 16 |
         static_cast<uint32_t>(g * a / 255) << 8 | static_cast<uint32_t>(b * a / 255);
}

// An evening sky with a horizon of hills.
std::vector<uint32_t> Backdrop(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double t = static_cast<double>(y) / h;
      int r = static_cast<int>(40 + 180 * t), g = static_cast<int>(30 + 90 * t), b = static_cast<int>(110 - 60 * t);
      const double hill = h * 0.72 + 30 * std::sin(x * 0.012) + 14 * std::sin(x * 0.047 + 1.0);
      if (y > hill) {
        r = 30 + (y * 7 % 9);
        g = 60 + (x * 3 % 11);
        b = 40;
      }
      px[static_cast<size_t>(y) * w + x] = Premultiplied(255, r, g, b);
    }
  return px;
}

// Four cells of 64 x 64: a disc, a ring, a diamond and a star-like cross, each in its own colour.
std::vector<uint32_t> Sheet() {
  const int w = 128;
  std::vector<uint32_t> px(static_cast<size_t>(w) * w, 0);
  const int colours[4][3] = {{240, 200, 60}, {90, 200, 240}, {230, 90, 140}, {140, 230, 120}};
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x) {
      const int cell = (y / 64) * 2 + x / 64;
      const double dx = x % 64 - 31.5, dy = y % 64 - 31.5, d = std::sqrt(dx * dx + dy * dy);
      bool in = false;
      switch (cell) {
        case 0: in = d < 26; break;
        case 1: in = d < 28 && d > 16; break;
        case 2: in = std::abs(dx) + std::abs(dy) < 28; break;
        default: in = std::min(std::abs(dx), std::abs(dy)) < 7 && d < 30; break;
      }
      if (in) px[static_cast<size_t>(y) * w + x] = Premultiplied(255, colours[cell][0], colours[cell][1], colours[cell][2]);
    }
  return px;
}

// A soft warm glow that fades to nothing at its rim.
std::vector<uint32_t> Light() {
  const int w = 128;
  std::vector<uint32_t> px(static_cast<size_t>(w) * w);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - 63.5, dy = y - 63.5, d = std::sqrt(dx * dx + dy * dy) / 64;
      const int a = static_cast<int>(std::clamp(1.0 - d, 0.0, 1.0) * std::clamp(1.0 - d, 0.0, 1.0) * 255);
      px[static_cast<size_t>(y) * w + x] = Premultiplied(a, 255, 220, 150);
    }
  return px;
}

// Command 150, show from a file: word, number, frames, split x, y, pattern, opacity, x, y, zoom,
// angle, string id, colour, delay.
EventCommand ShowPicture(int word, int number, int frames, int splitX, int splitY, int pattern, int opacity, int x,
                         int y, int zoom, int angle, const std::string& file) {
  EventCommand c;
  c.args = {150, word, number, frames, splitX, splitY, pattern, opacity, x, y, zoom, angle, 0, 0x646464, 0};
  c.strings = {file};
  return c;
}

}  // namespace

EventCommand DemoKeyLineShow(int frames) {
  EventCommand text;
  text.args = {150, 2 << 4, kDemoKeyLinePicture, frames, 0, 0, 1, 255, 24, kKeyLineY, 100, 0, 0, 0x646464, 0};
  // The keys a player needs, always on screen at the foot of it; the sign names the rest. Each line
  // ends short of the lantern in the corner (about 56 characters). A string picture's codes are
  // expanded when it is shown, so the confirm key's name (\sysS[1]) is the one of that moment:
  // whoever changes the key shows the line again.
  text.strings = {"Arrows walk, \\sysS[1] talks. S save, L load, E export, P photo.\n"
                  "\\sysS[1] at the music box: a song. Esc: quit. Sign: all keys."};
  return text;
}

bool DemoPicturesAdd(const std::string& dataFolder, std::vector<Game_CommonEvent>& events, std::string* error) {
  const std::string folder = dataFolder + "Picture/";
  if (!DemoSavePng(folder + "backdrop.png", 640, 480, Backdrop(640, 480), error)) return false;
  if (!DemoSavePng(folder + "sheet.png", 128, 128, Sheet(), error)) return false;
  if (!DemoSavePng(folder + "light.png", 128, 128, Light(), error)) return false;

  Game_CommonEvent pictures;
  pictures.id = static_cast<int>(events.size());
  pictures.name = "Pictures";
  pictures.startByte = 0x21;  // auto start while variable 2,000,090 equals 0; it sets it to 1
  pictures.conditionVariable = 2000090;
  pictures.conditionValue = 0;
  const int centre = 1 << 12, additive = 1 << 8;
  pictures.commands.push_back(ShowPicture(0, 1, 60, 1, 1, 1, 255, 472, 8, 25, 0, "Picture/backdrop.png"));
  pictures.commands.push_back(ShowPicture(centre, 2, 30, 2, 2, 4, 255, 470, 180, 150, 150, "Picture/sheet.png"));
  pictures.commands.push_back(ShowPicture(centre | additive, 3, 90, 1, 1, 1, 220, 180, 150, 250, 0, "Picture/light.png"));
  pictures.commands.push_back(DemoKeyLineShow(60));
  // Messages start at row 8 instead of row 9.5, so that their text and the key-wait cursor below it
  // (137 pixels under the top of the text) end above the key line; choices open higher by as much,
  // so that three rows end above the message that asks.
  EventCommand messageY;
  messageY.args = {121, 9000002, kMessageY, 0, 0};  // system value 2: the message window's Y
  pictures.commands.push_back(messageY);
  EventCommand choiceY;
  choiceY.args = {121, 9000004, kChoiceY, 0, 0};  // system value 4: the choice window's Y
  pictures.commands.push_back(choiceY);
  EventCommand done;
  done.args = {121, 2000090, 1, 0, 0};
  pictures.commands.push_back(done);
  pictures.commands.push_back(EventCommand());
  events.push_back(pictures);

  // A parallel event whose list starts again when it ends, so the cell dances for as long as the game
  // runs: each pass queues one way across the sky and one back, each move waiting for the one before
  // and turning the cell half a turn, then waits for both. The angle then goes back by a whole turn
  // at once, which looks the same, so that the angles stay small however long the dance goes on.
  Game_CommonEvent dance;
  dance.id = static_cast<int>(events.size());
  dance.name = "Picture dance";
  dance.startByte = 0x22;  // parallel while variable 2,000,091 equals 0 (always)
  dance.conditionVariable = 2000091;
  dance.conditionValue = 0;
  constexpr int kWay = 90;  // frames of one way across
  for (int k = 0; k < 2; ++k) {
    EventCommand move;
    const int x = k == 0 ? 170 : 470;
    move.args = {150, 1, 2, kWay, 0, 0, -1000000, -1000000, x, 180, 150, 150 + 1800 * (k + 1), 0, 0x1000000,
                 kWay * k};
    dance.commands.push_back(move);
  }
  EventCommand both;
  both.args = {180, 2 * kWay + 2};
  dance.commands.push_back(both);
  EventCommand turnBack;
  turnBack.args = {150, 1, 2, 0, 0, 0, -1000000, -1000000, 470, 180, 150, 150, 0, 0x1000000, 0};
  dance.commands.push_back(turnBack);
  dance.commands.push_back(EventCommand());
  events.push_back(dance);
  return true;
}

void DemoTextColours(Game_Database& systemDatabase) {
  if (systemDatabase.types.size() <= 12) return;
  DbTypeContent& colours = systemDatabase.types[12];
  colours.itemCodes = {1000, 1001, 1002};
  const int rgb[3][3] = {{255, 255, 255}, {0, 0, 0}, {255, 220, 120}};
  colours.rows.clear();
  for (const auto& c : rgb) {
    DbDataRow row;
    row.numbers = {c[0], c[1], c[2]};
    row.strings.clear();
    colours.rows.push_back(row);
  }
  if (systemDatabase.definitions.size() > 12) {
    DbTypeDef& def = systemDatabase.definitions[12];
    def.typeName = "Text colours";
    def.itemNames = {"Red", "Green", "Blue"};
    def.itemDefaults = {0, 0, 0};
    def.itemTexts.assign(3, std::string());
    def.itemTextLists.assign(3, {});
    def.itemNumberLists.assign(3, {});
    def.dataNames = {"White", "Black", "Yellow"};
  }
}
