#pragma once

// The transitions and the frozen map display (RuntimeState's transition part, in transition.cpp):
// TransitionInstall puts their update and drawing into the frame and their rebuilds into the save
// load and the graphics restore.
void TransitionInstall();
