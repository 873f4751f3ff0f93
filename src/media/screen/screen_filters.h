#pragma once

// Installs the filter pass of the system state (Game_System::ApplyFilterEffects, in
// screen_filters.cpp) as the frame's effect stages.
void ScreenFiltersInstall();
