#pragma once

#include <cstdint>
#include <string>

class Game_EventRunner;

// What a play needs but never saves. Each subsystem adds the fields it owns.
struct RuntimeState {
  int gameState = 0;  // 1 running, 0 back to title, -1 quit

  // Event system.
  int pendingCommonEventId = -1;  // common event reserved by command 211, started by the idle main runner
  bool transferPending = false;   // a map transfer waits for the frame
  bool transitionActive = false;  // a screen transition runs
  int startMapId = 0;             // target map of the start and of every transfer
  int startX = 0;
  int startY = 0;
  int startDirection = 2;         // the player's facing after a transfer
  Game_EventRunner* messageOwner = nullptr;  // runner waiting for the message window
  Game_EventRunner* choiceOwner = nullptr;   // runner waiting for the choice window
  bool screenFrozen = false;                 // the captured screen is drawn instead of the map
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
  bool playerStopMark = false; // the player stands while a transition runs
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
  bool drawingSuspended = false;            // set by the screen-erase command; no frame is drawn
  bool graphicsReloadRequest = false;       // reload the tileset graphics in the next frame
  bool eventGraphicsReloadRequest = false;  // reload every map event's sprite graphic when drawing
  bool tileCacheInvalid = true;             // the tile renderer rebuilds its cached layers
  bool tileReloadRequest = false;           // re-read the current map's tiles in the next frame
  bool panoramaReload = false;              // apply the panorama's file-name form in the next draw
  bool fogReload = false;                   // apply the fog's file-name form in the next draw
  int screenClearRequest = 0;               // clear and present the screen once in the next frame
  int infoMode = 0;                         // info overlay mode: 1 in test play, -10 otherwise
  int extraWaitMillis = 0;                  // wait asked for by a command, taken by the frame pacing
  int secondStart = 0;                      // the frame meter's start of the current second (ms)
  int64_t drawTime = 0;                     // microseconds spent drawing the last drawn frame

  // Sound (filled by InitSoundSlots of the sound manager): per kind (BGM, BGS, SE) the rows that are
  // the database's own (the 10 after them are spare rows for sounds named by file) and the next spare.
  int usableSoundCount[3] = {0, 0, 0};
  int nextSpareSound[3] = {0, 0, 0};
  int bgmVolumePercent = 100;  // volume percents of the current BGM and BGS
  int bgsVolumePercent = 100;
  bool midiPaused = false;
  int fileSoundVolume = 100;  // the volume percent of the last sound named by file
};

extern RuntimeState runtimeState;

// Set when an event command loaded a save into the running game; runners stop at once and the frame
// ends before its remaining updates. The next frame's rebuild and the title point clear it.
extern int loadedThisFrame;
