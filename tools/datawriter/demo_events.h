#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "data/map_file.h"

// An event command of the given arguments and strings.
EventCommand DemoCommand(std::vector<int32_t> args, std::vector<std::string> strings = {});

// The next common event for `events` (numbered after the last one), started as startByte says (its
// low four bits: 0 called, 1 auto, 2 parallel) while variable conditionVariable equals
// conditionValue. The caller adds the commands and appends it.
Game_CommonEvent DemoCommonEvent(const std::vector<Game_CommonEvent>& events, const std::string& name, int startByte,
                                 int conditionVariable, int conditionValue);

// A person for `map` (the next event id) at tile (x, y), showing `graphic` turned to `direction`, whose
// first page runs when the player presses the confirm key in front of it. The caller adds the commands
// and puts the event on the map.
MapEventDef DemoPerson(const MapFileRecord& map, const std::string& name, int x, int y, const std::string& graphic,
                       int direction);
