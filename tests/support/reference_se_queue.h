#pragma once

// The sound-effect queue as it was kept before its passes were made single: every stopped or finished
// entry erased where it stands, and each untagged one's release asking whether the handle is still
// queued by searching the whole queue. The tests run random queues through both and compare.

class Game_Sound;

// Game_Sound::StopSe, one erase per stopped entry.
void ReferenceStopSe(Game_Sound& sound, int tag);
// Game_Sound::UpdateSe, one erase per finished entry; its stop entries stop through ReferenceStopSe.
void ReferenceUpdateSe(Game_Sound& sound, int step);
