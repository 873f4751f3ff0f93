#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"

// The start conditions of a map event page.
struct PageCondition {
  uint8_t trigger = 0;  // 0 confirm key, 1 auto, 2 parallel, 3 player touch, 4 event touch
  std::array<uint8_t, 4> ops{0x20, 0x20, 0x20, 0x20};  // bit 0 in use; high nibble the comparison
  std::array<int32_t, 4> left{0, 0, 0, 0};
  std::array<int32_t, 4> right{0, 0, 0, 0};

  // Whether the conditions hold for the map event eventId (its self variables are taken relative to it).
  bool IsMet(int eventId) const;
};

struct EventPage {
  int32_t tileGraphic = -1;
  std::string graphicFile;
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t opacity = 255;
  uint8_t blendType = 0;
  PageCondition conditions;
  MoveRoute route;
  int32_t commandCount = 0;
  std::vector<EventCommand> commands{EventCommand()};
  std::vector<uint8_t> pageOptions{0, 0, 0};  // shadow number, horizontal and vertical trigger range
};

struct MapEventDef {
  int32_t id = -1;
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  int32_t pageCount = 1;  // as stored
  std::vector<uint8_t> extraBytes;
  std::vector<EventPage> pages{EventPage()};
};

// One map file.
struct MapFileRecord {
  std::string name = kDefaultName;  // translated on load; the source text until then
  int32_t tilesetId = 0;
  int32_t width = 20;
  int32_t height = 15;
  int32_t eventCount = 0;
  // [layer][x][y]; new cells hold 100000.
  std::array<std::vector<std::vector<int32_t>>, 3> layers;
  std::vector<MapEventDef> events;  // sorted by id

  int FindEventIndex(int id) const;
  // Resets the header to its defaults and empties the layers and events.
  void Reset();

  static constexpr const char* kDefaultName = "なし";
};

// Reads dataPath + fileName into record; false after a message box.
bool MapFileLoad(MapFileRecord& record, const std::string& fileName);
bool MapFileLoadBytes(MapFileRecord& record, std::vector<uint8_t> bytes, const std::string& fileName);
