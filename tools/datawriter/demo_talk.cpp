#include "datawriter/demo_talk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "datawriter/demo_events.h"
#include "datawriter/demo_png.h"

namespace {

EventCommand Command(std::vector<int32_t> args, std::vector<std::string> strings = {}, int indent = 0) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  c.indent = static_cast<int8_t>(indent);
  return c;
}

// A 24 x 24 icon: a disc of one colour with a light rim on a transparent ground.
std::vector<uint32_t> Icon(uint32_t rgb) {
  std::vector<uint32_t> px(24 * 24, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const int dx = 2 * x - 23, dy = 2 * y - 23, d = dx * dx + dy * dy;
      if (d <= 22 * 22) px[static_cast<size_t>(y * 24 + x)] = 0xFF000000u | (d >= 18 * 18 ? 0xF0F0F0u : rgb);
    }
  return px;
}

// The key-wait cursor: four cells of 16 x 12 stacked, a small arrow bobbing down.
std::vector<uint32_t> KeyCursor() {
  std::vector<uint32_t> px(16 * 48, 0);
  for (int cell = 0; cell < 4; ++cell) {
    const int drop = cell < 3 ? cell : 1;
    for (int row = 0; row < 6; ++row)
      for (int x = 2 + row; x < 14 - row; ++x) px[static_cast<size_t>((cell * 12 + 3 + drop + row) * 16 + x)] = 0xFFFFE080u;
  }
  return px;
}

// The choice frame: 3 x 3 cells of 8 pixels, a dark blue body with a light border.
std::vector<uint32_t> Frame() {
  std::vector<uint32_t> px(24 * 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool border = x < 2 || y < 2 || x > 21 || y > 21;
      px[static_cast<size_t>(y * 24 + x)] = border ? 0xFFD8D8F0u : 0xE0182848u;
    }
  return px;
}

// The message backdrop: 3 x 3 cells of 16 pixels. A light rim with rounded corners and a dark line
// inside it, around a deep blue body that lets a little of the map show through.
std::vector<uint32_t> MessageFrame() {
  constexpr int kSize = 48;
  std::vector<uint32_t> px(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Distance inward from the nearest edge, with the corners rounded off (radius 6).
      const int ex = std::min(x, kSize - 1 - x), ey = std::min(y, kSize - 1 - y);
      int inward = std::min(ex, ey);
      if (ex < 6 && ey < 6) {
        const int dx = 6 - ex, dy = 6 - ey;
        inward = 6 - static_cast<int>(std::lround(std::sqrt(dx * dx + dy * dy)));
      }
      uint32_t c = 0xE0141E3Cu;                 // the body, deep blue at seven eighths
      if (inward < 0) c = 0;                     // outside the rounded corner
      else if (inward == 0) c = 0xFF303850u;     // a dark outline, so the rim shows on light ground
      else if (inward <= 2) c = 0xFFE8ECF8u;     // the light rim
      else if (inward == 3) c = 0xFF283060u;
      px[static_cast<size_t>(y * kSize + x)] = c;
    }
  return px;
}

// The choice cursor: two animation cells, each 3 x 3 cells of 8 pixels, a translucent bar.
std::vector<uint32_t> ChoiceCursor() {
  std::vector<uint32_t> px(24 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 24; ++x) {
      const uint32_t body = y < 24 ? 0xB0705020u : 0xB0806030u;  // premultiplied
      const bool edge = x == 0 || x == 23 || y % 24 == 0 || y % 24 == 23;
      px[static_cast<size_t>(y * 24 + x)] = edge ? 0xFFFFD080u : body;
    }
  return px;
}

void SetStringItemType(Game_Database& db, int type, const std::string& name, const std::vector<std::string>& rows,
                       const std::vector<std::string>& files, const std::vector<int>& cells) {
  DbTypeContent& content = db.types[static_cast<size_t>(type)];
  content.itemCodes = {2000, 1000};
  content.rows.clear();
  for (size_t i = 0; i < rows.size(); ++i) {
    DbDataRow row;
    row.strings = {files[i]};
    row.numbers = {cells[i]};
    content.rows.push_back(row);
  }
  DbTypeDef& def = db.definitions[static_cast<size_t>(type)];
  def.typeName = name;
  def.itemNames = {"File", "Cells"};
  def.itemDefaults = {0, 0};
  def.itemTexts.assign(2, std::string());
  def.itemTextLists.assign(2, {});
  def.itemNumberLists.assign(2, {});
  def.dataNames = rows;
}

}  // namespace

bool DemoTalkImages(const std::string& dataFolder, std::string* error) {
  const std::string basic = dataFolder + "BasicData/";
  const uint32_t colours[4] = {0xD04040u, 0x40A040u, 0x4060D0u, 0xE0C040u};
  for (int i = 0; i < 4; ++i)
    if (!DemoSavePng(basic + "icon00" + std::to_string(i + 1) + ".png", 24, 24, Icon(colours[i]), error)) return false;
  return DemoSavePng(dataFolder + "System/keycursor.png", 16, 48, KeyCursor(), error) &&
         DemoSavePng(dataFolder + "System/frame.png", 24, 24, Frame(), error) &&
         DemoSavePng(dataFolder + "System/choice.png", 24, 48, ChoiceCursor(), error) &&
         DemoSavePng(dataFolder + "System/message_frame.png", 48, 48, MessageFrame(), error);
}

void DemoTalkDatabase(Game_Database& systemDatabase) {
  if (systemDatabase.types.size() <= 12 || systemDatabase.definitions.size() <= 12) return;
  SetStringItemType(systemDatabase, 10, "Window images", {"Key-wait cursor", "Choice frame", "Choice cursor"},
                    {"System/keycursor.png", "System/frame.png", "System/choice.png"}, {4, 0, 2});
  // Text colours 3 to 13 after the ones the demo already has; 13 is the colour of ruby.
  DbTypeContent& colours = systemDatabase.types[12];
  DbTypeDef& def = systemDatabase.definitions[12];
  const int rgb[][3] = {{255, 96, 96},  {96, 224, 96},  {112, 160, 255}, {255, 160, 64}, {200, 120, 255}, {96, 224, 224},
                        {255, 128, 192}, {160, 160, 160}, {255, 255, 160}, {128, 255, 192}, {255, 210, 150}};
  size_t next = 0;
  while (colours.rows.size() < 14 && next < sizeof(rgb) / sizeof(rgb[0])) {
    DbDataRow row;
    row.numbers = {rgb[next][0], rgb[next][1], rgb[next][2]};
    row.strings.clear();
    colours.rows.push_back(row);
    def.dataNames.push_back("Colour " + std::to_string(colours.rows.size() - 1));
    ++next;
  }
}

int DemoTalkAdd(std::vector<Game_CommonEvent>& events) {
  constexpr int kAnswer = kDemoTalkVariable;
  const int c = 2;  // indent inside a case
  Game_CommonEvent talk;
  talk.id = static_cast<int>(events.size());
  talk.name = "Talk";
  talk.startByte = 0x20;  // only when called
  talk.commands = {
      // Another greeting once the player has answered.
      Command({111, 1, kAnswer, 0, 2 | 16}),  // answer = 0
      Command({401, 1}, {}, 0),
      Command({101}, {"\\c[3]Welcome\\c[0], traveller! I keep this \\i[1] little town.\n"
                      "My name is \\r[名前,なまえ] \\c[4]Guide\\c[0]; see my \\i[2] and \\i[3]."},
              1),
      Command({101}, {"Texts here come in \\c[5]colours\\c[0], with \\r[吾輩,わがはい] ruby and icons \\i[4].\n"
                      "Press confirm: the little arrow below waits for you."},
              1),
      Command({101}, {"Shall I show you around?"}, 1),
      Command({102, 3 | (-1 + 2) << 4}, {"Yes, please!", "Maybe later.", "No, thank you."}, 1),
      Command({401, 2}, {}, 1),
      Command({121, kAnswer, 1, 0, 0}, {}, c),
      Command({101}, {"\\c[4]Splendid!\\c[0] Follow the lamp \\i[4] to the square."}, c),
      Command({401, 3}, {}, 1),
      Command({121, kAnswer, 2, 0, 0}, {}, c),
      Command({101}, {"Come back whenever you like \\i[2]."}, c),
      Command({401, 4}, {}, 1),
      Command({121, kAnswer, 3, 0, 0}, {}, c),
      Command({101}, {"\\c[3]Very well.\\c[0] Safe travels!"}, c),
      Command({499}, {}, 1),
      Command({420, 0}, {}, 0),
      Command({101}, {"Back again? Last time you chose answer \\c[5]\\v[30]\\c[0].\nThe town is still here \\i[1]."}, 1),
      Command({499}, {}, 0),
      EventCommand(),
  };
  events.push_back(talk);
  return talk.id;
}

void DemoTalkAddMessageFrame(std::vector<Game_CommonEvent>& events) {
  constexpr int kOpen = 2000060, kWasOpen = 2000061, kNever = 2000062;
  constexpr int kWindowOpen = 9000012;  // system value: 1 while the message window shows a text
  constexpr int kEquals = 2 | 16, kDiffers = 5;
  // The frame's box: a little wider than the text, from above the ruby of its first line to below
  // the key-wait cursor (the messages' top is at 256, the cursor ends at 405), clear of the key line
  // at 420.
  constexpr int kX = 6, kY = 236, kW = 628, kH = 178;
  // Parallel while variable 2,000,062 equals 0 (always).
  Game_CommonEvent frame = DemoCommonEvent(events, "Message frame", 0x22, kNever, 0);
  frame.commands = {
      Command({121, kOpen, kWindowOpen, 0, 0}),
      Command({111, 1, kOpen, kWasOpen, kDiffers}),
      Command({401, 1}),
      Command({111, 1, kOpen, 1, kEquals}, {}, 1),
      Command({401, 1}, {}, 1),
      // Shown at once; an erase still waiting from the message before is dropped, so that messages
      // one after another keep one frame without a gap.
      Command({150, 3, kDemoMessageFramePicture}, {}, 2),
      Command({150, 3 << 4, kDemoMessageFramePicture, 0, kW, kH, 1, 255, kX, kY, 100, 0, 0, 0x646464, 0},
              {"System/message_frame.png"}, 2),
      Command({420, 0}, {}, 1),
      // Gone a few frames after the window closes, unless the next message opens first.
      Command({150, 2, kDemoMessageFramePicture, 0, 4}, {}, 2),
      Command({499}, {}, 1),
      Command({121, kWasOpen, kOpen, 0, 0}, {}, 1),
      Command({499}),
      EventCommand(),
  };
  events.push_back(frame);
}

void DemoTalkAddGuide(MapFileRecord& map, int talkCommonEvent) {
  // Right below the player's start, facing up.
  MapEventDef guide = DemoPerson(map, "Guide", 9, 8, "CharaChip/villager.png", 8);
  // A call names a common event by 500,000 + its number; a smaller id would name a map event.
  guide.pages[0].commands = {Command({210, 500000 + talkCommonEvent, 0}, {""}), Command({-1})};
  map.events.push_back(guide);
}
