#pragma once

#include "data/map_file.h"

// The demo map's moving events: a villager who wanders at random and a lamp whose page follows
// variable 2,000,020, which a parallel page counts round from 0 to 119 (the lamp shows its second page
// while the count is 60 or more).
void DemoMapAddEvents(MapFileRecord& map);

// The variable the lamp's page follows.
inline constexpr int kDemoLampVariable = 2000040;  // apart from the save corner's count (2,000,020)
