/*
 * Forwards music calls to the kit's GGS4 synthesizer, but only once LoadMidiLibrary has set the
 * shared loaded flag; nothing here clears it again, so the guards stay open for the rest of the
 * run.
 */
#include "media/sound/midi_player.h"

#include "platform/sound/kit_midi.h"

namespace {
bool loaded = false;
}

int LoadMidiLibrary() {
  if (loaded) return 0;
  // On failure the flag stays unset, so a later call tries again.
  if (KitMidiLoadSoundFont() != 0) return 1;
  loaded = true;
  return 0;
}

bool MidiLibraryLoaded() { return loaded; }

int MidiOpenDevice(int device) { return loaded ? GGS4OpenDevice(device, 0) : kMidiNotLoaded; }

int MidiPlay(int listId, int startPos, int keyShift) {
  return loaded ? GGS4Play(1, listId, startPos, 0, keyShift) : kMidiNotLoaded;
}

void MidiStop() {
  if (loaded) GGS4Stop(0);
}

void MidiPause() {
  if (loaded) GGS4Pause();
}

void MidiRestart() {
  if (loaded) GGS4Restart();
}

void MidiSetTempo(float tempo) {
  if (loaded) GGS4SetMasterTempo(tempo);
}

void MidiSetVolume(int volume) {
  if (loaded) GGS4SetMasterVolume(volume);
}

// Before loading, the caller's 20 bytes are left untouched, so they need a value beforehand.
void MidiGetPlayerStatus(void* status) {
  if (loaded) GGS4GetPlayerStatus(status, 20);
}

int MidiAddListFromMemory(const void* image, int size, int listId) {
  return loaded ? GGS4AddListFromMemory(image, size, 1, listId) : kMidiNotLoaded;
}

void MidiDeleteListItem(int listId) {
  if (loaded) GGS4DeleteListItem(listId);
}

void MidiClearList() {
  if (loaded) GGS4ClearList();
}

int MidiGetSmfInformation(void* info, int listId) {
  return loaded ? GGS4GetSmfInformation(info, 36, listId) : kMidiNotLoaded;
}
