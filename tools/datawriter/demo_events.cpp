/*
 * Small builders shared by the demo's writers: each fills a fresh record and hands it back, adding
 * nothing to the event list or the map itself.
 */
#include "datawriter/demo_events.h"

EventCommand DemoCommand(std::vector<int32_t> args, std::vector<std::string> strings) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  return c;
}

Game_CommonEvent DemoCommonEvent(const std::vector<Game_CommonEvent>& events, const std::string& name, int startByte,
                                 int conditionVariable, int conditionValue) {
  Game_CommonEvent e;
  // The id is the list's present length (2 for a list of two), so append this event before
  // building the next, or both get the same number.
  e.id = static_cast<int>(events.size());
  e.name = name;
  e.startByte = static_cast<uint8_t>(startByte);
  e.conditionVariable = conditionVariable;
  e.conditionValue = conditionValue;
  return e;
}

MapEventDef DemoPerson(const MapFileRecord& map, const std::string& name, int x, int y, const std::string& graphic,
                       int direction) {
  MapEventDef person;
  // Taken from the event count like a common event's id: the person must be pushed onto the same
  // map before another is made.
  person.id = static_cast<int32_t>(map.events.size());
  person.name = name;
  person.x = x;
  person.y = y;
  EventPage& page = person.pages[0];
  page.graphicFile = graphic;
  page.direction = static_cast<uint8_t>(direction);
  page.conditions.trigger = 0;  // the confirm key
  return person;
}
