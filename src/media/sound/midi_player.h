#pragma once

// The MIDI player: a thin layer over the kit's MIDI synthesizer (platform/sound/kit_midi.h). Every call
// does nothing (or returns 15) until LoadMidiLibrary has succeeded, so the sound manager can call it
// unconditionally. A MIDI BGM of system-database row n is registered under list id n + 1.

constexpr int kMidiNotLoaded = 15;

// Loads the synthesizer's soundfont (on a worker thread; songs played before it is ready wait for
// it). 0 when loaded or loading (or already was), 1 when no soundfont is installed.
int LoadMidiLibrary();
bool MidiLibraryLoaded();
int MidiOpenDevice(int device);
int MidiPlay(int listId, int startPos, int keyShift);
void MidiStop();
void MidiPause();
void MidiRestart();
void MidiSetTempo(float tempo);
void MidiSetVolume(int volume);
// Status record of 20 bytes; the int at byte 8 is the position in milliseconds.
void MidiGetPlayerStatus(void* status);
int MidiAddListFromMemory(const void* image, int size, int listId);
void MidiDeleteListItem(int listId);
void MidiClearList();
// Information record of 36 bytes; the int at byte 4 is the length in milliseconds.
int MidiGetSmfInformation(void* info, int listId);
