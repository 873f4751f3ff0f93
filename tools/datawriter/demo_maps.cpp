#include "datawriter/demo_maps.h"

#include <vector>

#include "datawriter/demo_png.h"

namespace {

// A player-touch event at tile (x, y) that transfers the player to (tx, ty) of map `target`. It shows
// a door, which stops the hero: walking into it takes him through.
MapEventDef Door(int id, int x, int y, int target, int tx, int ty) {
  MapEventDef door;
  door.id = id;
  door.name = "Door";
  door.x = x;
  door.y = y;
  EventPage& page = door.pages[0];
  page.conditions.trigger = 3;
  page.graphicFile = "CharaChip/door.png";
  page.direction = 2;
  page.route.optionFlags = 0x04;  // never turns
  EventCommand count;
  count.args = {121, 2000031, 1, 0, 0x100};  // doors passed: variable 2,000,031 += 1
  EventCommand transfer;
  transfer.args = {130, -1, tx, ty, target};
  EventCommand end;
  end.args = {-1};
  page.commands = {count, transfer, end};
  return door;
}

RouteCommand Step(int code) {
  RouteCommand c;
  c.code = code;
  return c;
}

// A character sheet of 3 x 4 cells of 32 x 32: a round body in one colour, a darker head, and the
// feet shifted per column so that walking shows.
bool WriteSheet(const std::string& path, uint32_t body, uint32_t head, std::string* error) {
  const int w = 96, h = 128;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cx = x % 32 - 16, cy = y % 32 - 16, column = x / 32;
      uint32_t c = 0;
      if (cx * cx + (cy - 4) * (cy - 4) < 100) c = body;
      if (cx * cx + (cy + 8) * (cy + 8) < 36) c = head;
      if (cy >= 12 && cy < 15 && (cx == -4 + column * 2 || cx == 4 - column * 2)) c = head;
      px[static_cast<size_t>(y) * w + x] = c;
    }
  return DemoSavePng(path, w, h, px, error);
}

// A door in every cell of a 3 x 4 sheet of 32 x 32: planks of wood with a dark seam between them, iron
// bands and a brass ring, in a grey stone arch.
uint32_t DoorPixel(int x, int y) {
  const int cx = x % 32, cy = y % 32;
  const int dx = cx - 16, dy = cy - 12;
  const bool insideArch = cy >= 12 ? (cx >= 7 && cx <= 24) : dx * dx + dy * dy <= 81;
  const bool arch = cy >= 12 ? (cx >= 3 && cx <= 28) : dx * dx + dy * dy <= 169;
  if (!arch) return 0;
  if (!insideArch) return (cx + cy) % 7 == 0 ? 0xFF707078u : 0xFFA0A0A8u;  // the stones
  if (cx == 13 || cx == 19) return 0xFF4A2A10u;                              // seams between planks
  if (cy == 15 || cy == 26) return 0xFF303034u;                              // iron bands
  const int rx = cx - 21, ry = cy - 20;
  if (rx * rx + ry * ry <= 4 && rx * rx + ry * ry >= 1) return 0xFFE0B040u;  // the ring
  return cx % 6 == 0 ? 0xFF8A5A2Au : 0xFFA06A34u;
}

}  // namespace

bool DemoMapsWriteGraphics(const std::string& dataFolder, std::string* error) {
  return WriteSheet(dataFolder + "CharaChip/villager.png", 0xFF3060C0u, 0xFF203050u, error) &&
         WriteSheet(dataFolder + "CharaChip/lamp.png", 0xFFE0C040u, 0xFF604010u, error) &&
         DemoSaveImage(dataFolder + "CharaChip/door.png", 96, 128, &DoorPixel, error);
}

void DemoMapsRegister(Game_Database& sys) {
  DbTypeContent& maps = sys.types[0];
  DbDataRow row = maps.rows[0];
  row.strings[0] = kDemoSecondMapFile;
  row.numbers[2] = 3;  // the second map loops both ways
  maps.rows.push_back(row);
  if (!sys.definitions.empty()) sys.definitions[0].dataNames.push_back("Second map");
}

void DemoMapsDecorateFirst(MapFileRecord& first) {
  const int next = static_cast<int>(first.events.size());
  first.events.push_back(Door(next, 15, 7, 1, 3, 7));
  MapEventDef walker;
  walker.id = next + 1;
  walker.name = "Walker";
  walker.x = 5;
  walker.y = 10;
  MoveRoute& route = walker.pages[0].route;
  route.moveType = 1;       // a custom route
  route.moveFrequency = 5;
  route.routeFlags = 0x03;  // repeat, pass over blocked steps
  route.steps = {Step(1), Step(1), Step(23), Step(2), Step(2), Step(22)};
  first.events.push_back(walker);
}

MapFileRecord DemoSecondMap() {
  MapFileRecord map;
  map.name = "Second map";
  map.width = 20;
  map.height = 15;
  for (size_t layer = 0; layer < 3; ++layer) map.layers[layer].assign(20, std::vector<int32_t>(15, layer == 0 ? 0 : 100000));
  for (int y = 0; y < 15; ++y) {
    map.layers[0][0][static_cast<size_t>(y)] = 1;
    map.layers[0][19][static_cast<size_t>(y)] = 1;
  }
  map.events.push_back(Door(0, 2, 7, 0, 14, 7));
  return map;
}
