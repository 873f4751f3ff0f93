/*
 * Adds a wandering villager and a lamp that changes by itself to a map. A clock event counts a
 * variable on a parallel page, and the lamp's second page has a condition on that variable, which
 * is all that links the two.
 */
#include "datawriter/demo_map.h"

namespace {

EventCommand Command(std::vector<int32_t> args) {
  EventCommand c;
  c.args = std::move(args);
  return c;
}

EventCommand End() { return Command({-1}); }

}  // namespace

void DemoMapAddEvents(MapFileRecord& map) {
  MapEventDef walker;
  walker.id = static_cast<int32_t>(map.events.size());
  walker.name = "Villager";
  walker.x = 12;
  walker.y = 8;
  EventPage& walk = walker.pages[0];
  walk.graphicFile = "CharaChip/villager.png";
  walk.route.moveType = 2;       // random walk
  walk.route.moveFrequency = 2;  // often
  walk.route.moveSpeed = 3;
  walk.route.optionFlags = 0x02;  // walking animation
  walk.commands = {End()};
  map.events.push_back(walker);

  MapEventDef clock;
  clock.id = static_cast<int32_t>(map.events.size());
  clock.name = "Clock";
  clock.x = 1;
  clock.y = 1;
  EventPage& tick = clock.pages[0];
  tick.conditions.trigger = 2;  // parallel
  // count := (count + 1) mod 120, once a frame (the page starts again when its list has ended).
  tick.commands = {Command({121, kDemoLampVariable, 1, 0, 1 << 8}), Command({121, kDemoLampVariable, 120, 0, 5 << 8}),
                   End()};
  map.events.push_back(clock);

  MapEventDef lamp;
  lamp.id = static_cast<int32_t>(map.events.size());
  lamp.name = "Lamp";
  lamp.x = 7;
  lamp.y = 4;
  lamp.pages.resize(2);
  lamp.pages[0].graphicFile = "CharaChip/lamp.png";
  lamp.pages[0].direction = 2;
  lamp.pages[0].commands = {End()};
  // Copied once the first page is complete, so the graphic and the end command carry over and only
  // the direction and the condition differ.
  lamp.pages[1] = lamp.pages[0];
  lamp.pages[1].direction = 8;  // the lit row
  PageCondition& lit = lamp.pages[1].conditions;
  lit.ops[0] = 1 | 1 << 4;  // in use, ">="
  lit.left[0] = kDemoLampVariable;
  // The count runs from 0 to 119, so the lamp is unlit for 60 counts (0 to 59) and lit for 60 (60
  // to 119).
  lit.right[0] = 60;
  // Kept equal to the size given to pages above.
  lamp.pageCount = 2;
  map.events.push_back(lamp);
  map.eventCount = static_cast<int32_t>(map.events.size());
}
