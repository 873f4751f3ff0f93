#pragma once

#include <cstdint>
#include <string>

class Game_EventRunner;
class Panorama;
class Fog;

// What a play needs but never saves. Each subsystem adds the fields it owns.
struct RuntimeState {
  int gameState = 0;  // 1 running, 0 back to title, -1 quit

  // Event system.
  int pendingCommonEventId = -1;  // common event reserved by command 211, started by the idle main runner
  bool transferPending = false;   // a map transfer waits for the frame
  int startMapId = 0;             // target map of the start and of every transfer
  int startX = 0;
  int startY = 0;
  int startDirection = 2;         // the player's facing after a transfer
  Game_EventRunner* messageOwner = nullptr;  // runner waiting for the message window
  Game_EventRunner* choiceOwner = nullptr;   // runner waiting for the choice window
  bool abortFlag = false;  // the dispatcher runs no command; the next frame rebuilds
  int64_t updateTimes[5] = {0, 0, 0, 0, 0};  // microseconds; while a frame updates, [0] holds its start
  int textEntryOpen = 0;                     // a text-entry field of the string command is open
  int stepCounter = 0;                       // commands run by the event system in this frame
  bool mainAbortRequest = false;             // command 1002 asks the main runner to drop its event
  bool characterGraphicsChanged = false;     // a character's graphic name was written through a variable id

  // Message and choice requests: the commands fill them, the windows show, answer and clear them.
  std::string messageText;   // encoded text of the pending message; empty = none
  std::string choiceText;    // the choice rows, each followed by a line feed; empty = none
  int messageOwnerKind = -1;  // 1 while a runner owns the message window, -1 none
  int choiceRowCount = 0;     // 0 to 15
  int choiceCancelRow = 0;    // -2 to 13; -1: the cancel key does nothing
  int choiceKeyFlags = 0;     // 1 left gives row 98, 2 right gives 99, 4 a forced close gives 100
  int choiceOwnerIndent = -1;  // indent whose branch result receives the answer; -1 none
  bool windowOpen = false;     // a message or choice window is open: the player and transfers wait
  bool messageWithChoices = false;       // the choice opened together with the message before it
  bool closeMessageAfterChoice = false;  // the choice closed, so the message shown with it closes
  int messageWindowOpen = 0;             // 1 while the message window shows a text
  bool messageTyped = false;             // the message is fully typed
  bool messageCloseRequest = false;
  bool choiceCloseRequest = false;
  int chosenRow = -1;                    // row under the choice cursor, -1 when no choice takes input
  std::string lastMessageText;           // expanded text of the last message command
  std::string choiceRowTexts[10];        // expanded texts of the first ten choice rows
  int messageDelayFrames = 0;            // the message opening delay taken by the message command

  // Runtime frame.
  std::string lastErrorText;  // the last error report's three lines joined by "\n"
  bool graphicsReloadRequest = false;       // reload the tileset graphics in the next frame
  bool eventGraphicsReloadRequest = false;  // reload every map event's sprite graphic when drawing
  bool tileCacheInvalid = true;             // the tile renderer rebuilds its cached layers
  int visibleFirstRow = -1;                 // first row of the tile renderer's last visible span
  bool tileReloadRequest = false;           // re-read the current map's tiles in the next frame
  bool panoramaReload = false;              // apply the panorama's file-name form in the next draw
  bool fogReload = false;                   // apply the fog's file-name form in the next draw
  Panorama* panorama = nullptr;  // the map scene's panorama and fog, linked when its sprites are
  Fog* fog = nullptr;            // rebuilt; the system values change them through these
  int screenClearRequest = 0;               // clear and present the screen once in the next frame
  int infoMode = 0;                         // info overlay mode: 1 in test play, -10 otherwise
  int extraWaitMillis = 0;                  // wait asked for by a command, taken by the frame pacing
  int secondStart = 0;                      // the frame meter's start of the current second (ms)
  int64_t drawTime = 0;                     // microseconds spent drawing the last drawn frame

  // Transitions and the frozen map display (code in media/screen/transition.cpp). The selected transition
  // is copied into the run fields when one starts, so a new selection never disturbs a running one.
  std::string transitionImageName;  // data path + file of the selected rule image; empty: none
  bool transitionRunning = false;   // a transition is being drawn
  bool transitionPrepared = false;  // the screen was grabbed by command 161; no frame is drawn
  bool transitionWait = false;      // the selected transition holds runners and the player while it runs
  bool transitionPlainFade = true;  // no rule image is selected
  int transitionRemaining = 20;     // frames left of the running transition, down to -10
  int transitionFrames = 20;        // length of the selected transition
  int transitionImage = 0;          // rule image of the selection: 0 none, -1 failed load
  int captureBuffer = 0;            // screen-size image holding the grabbed screen
  bool transitionHideScene = false; // first phase of a two-phase transfer: no scene is drawn
  int frozenScreen = 0;             // screen-size image shown instead of the map scene
  int mouseConfinePlayer = 1;       // the player's switch for mouse confinement (0/1)
  int mouseConfineGame = 0;         // the game's switch (system value)
  int runPlainFade = -1;            // the running transition: plain fade (nonzero), rule image,
  int runImage = -1;                // counter (the run ends when it drops below 0) and length
  int runCounter = -1;
  int runFrames = -1;

  // (Re)creates captureBuffer and frozenScreen at the screen size rounded down to the pixel scale.
  void CreateScreenBuffers();
  // number >= 0: rule image of system database type 11, row number; -1 plain fade; -2 reloads the
  // selected image by name (frames and wait then ignored).
  void SetTransitionImage(int number, int frames, bool wait);
  // Copies the current draw target into *image (captureBuffer or frozenScreen), made first if missing.
  void GrabScreen(int* image);
  // The prepare step: grabs the screen and marks it prepared, unless a message or choice window is
  // open or a transition runs (false: nothing grabbed).
  bool PrepareTransition();
  // Starts the selected transition over the grabbed screen.
  void StartTransition();
  void UpdateTransition();
  void DrawTransition();
  // Stops the running transition at once (an aborted main runner).
  void EndTransition();
  // Command 177's still: the current draw target into frozenScreen.
  void FreezeMapDisplay();
  void DrawFrozenScreen() const;
  // mode 0 or 1 sets the player's switch (clamped), -1 keeps it; then applies or lifts confinement.
  void ConfineMouse(int mode);
  // The window closed while the game waited (a report, the screenshot wait) or a restart gave way to
  // a close: the step counter at its limit stops every runner for the rest of the frame, and the game
  // state -1 ends the run.
  void StopForClose() {
    stepCounter = 5000000;
    gameState = -1;
  }

  // Sound (filled by InitSoundSlots of the sound manager): per kind (BGM, BGS, SE) the rows that are
  // the database's own (the 10 after them are spare rows for sounds named by file) and the next spare.
  int usableSoundCount[3] = {0, 0, 0};
  int nextSpareSound[3] = {0, 0, 0};
  int bgmVolumePercent = 0;  // volume percents of the current BGM and BGS; 0 until one plays
  int bgsVolumePercent = 0;
  bool midiPaused = false;
  int fileSoundVolume = 100;  // the volume percent of the last sound named by file
};

extern RuntimeState runtimeState;

// Set when an event command loaded a save into the running game; runners stop at once and the frame
// ends before its remaining updates. The next frame's rebuild and the title point clear it.
extern int loadedThisFrame;
