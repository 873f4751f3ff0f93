#pragma once

// The hook tables through which the shell (the main loop and the title point) reaches the game's
// subsystems, and the loop's clock that those subsystems read. The tables live down here so that the
// subsystems can install their functions without including the shell; each subsystem fills its slots
// from an Install function of its own with InstallIfEmpty, so that a test may put its own first.

// The live values of the loop's clock. FrameMeter and SetFrameSkipLevel copy them into the system
// state (gameSystem) for saves; the rebuild after a loaded save takes the play time back from it. The
// skip level is the program's own: a save's is written but never read back.
struct FrameClock {
  float drawRate = 1.0f;     // 1.0, 0.5 or 0.25 by skip level
  int skipLevel = 0;         // frame-skip level 0..2
  int measuredFps = 0;       // frames counted in the last two half-second windows
  int playTime = 0;          // whole seconds played
  int millisIntoSecond = 0;  // milliseconds into the current play-time second
  int frameCounter = 0;      // frames run, modulo 10,000,000
};
extern FrameClock frameClock;

// The subsystems' steps of the rebuild in the first frame after a save was loaded into the running
// game, in the order the frame runs them.
struct RebuildCalls {
  void (*closeChoiceWindow)() = nullptr;
  void (*clearImageCache)() = nullptr;
  void (*rebuildSprites)() = nullptr;       // the character sprites
  void (*reloadChoiceImages)() = nullptr;
  void (*closeMessageWindow)() = nullptr;   // also reloads its cursor image
  void (*restartSounds)() = nullptr;        // the saved BGM and BGS, sounds played by file name registered again
  void (*reloadCommonEvents)() = nullptr;   // read and preprocessed again
  void (*reloadTiles)() = nullptr;          // only when RuntimeState asks for it
  void (*restartMainRunner)() = nullptr;
  void (*mapUpdateAfterLoad)() = nullptr;   // one map update with the after-load mark
};

// Each subsystem's part of a frame. The later subsystems install their functions here; a null entry
// is skipped, so the loop runs (and draws an empty screen) before they exist.
struct FrameCalls {
  // update
  int (*mapId)() = nullptr;              // the current map's id, -1 before the first transfer
  void (*performTransfer)() = nullptr;  // the pending map transfer
  void (*reloadTilesetGraphics)() = nullptr;
  void (*mapUpdate)() = nullptr;
  void (*playerUpdate)(bool secondHalf, bool firstHalf) = nullptr;
  void (*backgroundsUpdate)() = nullptr;  // panorama and fog
  void (*internetPoll)() = nullptr;
  void (*mainRunnerUpdate)() = nullptr;
  void (*parallelCommonEvents)() = nullptr;
  void (*choiceUpdate)() = nullptr;
  void (*messageUpdate)() = nullptr;
  void (*picturesUpdate)() = nullptr;
  void (*soundUpdate)() = nullptr;
  void (*transitionUpdate)() = nullptr;
  void (*effectsUpdate)() = nullptr;
  void (*flushSaves)() = nullptr;
  RebuildCalls rebuild;                  // the rebuild after a save was loaded
  void (*applyLoadedSave)() = nullptr;    // loads a staged save when the update ended early for it
  void (*mapScroll)(int* x, int* y) = nullptr;  // the map's scroll in quarter pixels
  // input and function keys
  void (*inputPoll)() = nullptr;
  void (*functionKeys)() = nullptr;
  bool (*replayEnded)() = nullptr;  // a replay is playing and has ended (clears its marks)
  void (*closeWindows)() = nullptr;  // closes the message and choice windows
  void (*stopSounds)() = nullptr;    // stops MIDI and sound effects and releases every sound
  // drawing
  void (*effectStage)(int stage) = nullptr;  // screen effects: 0 target, 1 layer A, 2 layer B
  void (*toneDarken)() = nullptr;
  void (*drawMap)() = nullptr;
  void (*toneBrighten)() = nullptr;
  void (*drawPictures)(int layer) = nullptr;
  void (*drawMessage)() = nullptr;
  void (*drawChoice)() = nullptr;
  void (*drawFlash)() = nullptr;
  void (*drawTransition)() = nullptr;
  void (*drawTextEntry)() = nullptr;
  void (*drawOverlay)() = nullptr;
};
extern FrameCalls frameCalls;

// What the title point rebuilds of the later subsystems. They install their functions here; a null
// entry is skipped.
struct TitlePointCalls {
  void (*resetScreenBuffers)() = nullptr;    // transition buffers, picture list with images, mask
  void (*stopSound)() = nullptr;             // stop BGM, BGS and sound effects and let the stop take
  void (*resetSound)() = nullptr;            // delete every sound, a fresh sound manager
  void (*initSoundSlots)() = nullptr;        // the sound rows of the fresh runtime state
  void (*resetReplay)() = nullptr;           // a fresh recorder, or the replay's first seed
  void (*selectFonts)() = nullptr;           // default fonts
  void (*loadIcons)() = nullptr;             // the icon list and the windows' images
  void (*resetGameObjects)() = nullptr;      // fresh variables, system state, player, map, pictures, input
  void (*loadTilesets)() = nullptr;          // the current map's tileset list
  void (*preprocessCommonEvents)() = nullptr;
  void (*startMainRunner)() = nullptr;
  void (*clearImages)() = nullptr;           // the image caches (the kit's images are deleted anyway)
  bool (*loadMidiLibrary)(int deviceSetting) = nullptr;  // loads the MIDI player and opens its device
  void (*exitRelease)() = nullptr;           // at exit: internet request, sounds, MIDI list
};
extern TitlePointCalls titlePointCalls;

template <typename F>
void InstallIfEmpty(F& slot, F function) {
  if (!slot) slot = function;
}
