// The demo played through as a player would, headless, over the real game loop in test play: scripted
// keys walk the hero to every corner in turn, and each corner is checked for what it must do. The
// steps wait on the game's state (a window open, the hero arrived), not on frame numbers, so a
// slower or faster corner does not upset the ones after it; a step that never finishes shows in the
// report as the step the play stopped at. The play ends as a player leaves: Esc on the map, and
// "Quit" ends the game. The kit's manual clock paces the loop, so the play's 2,000-odd frames run as
// fast as they are drawn, with no real-time waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "datawriter/demo_evening.h"
#include "datawriter/demo_pictures.h"
#include "datawriter/demo_quit.h"
#include "datawriter/demo_saves.h"
#include "datawriter/demo_sound.h"
#include "datawriter/demo_talk.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "events/store/system_values.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "media/pictures/game_picture_list.h"
#include "media/sound/game_sound.h"
#include "media/screen/screen_mask.h"
#include "platform/system/kit_input.h"
#include "platform/movie/kit_movie.h"
#include "platform/sound/kit_sound.h"
#include "platform/system/kit_system.h"
#include "runtime/function_keys.h"
#include "runtime/function_keys/demo_play.h"
#include "support/sound_fixtures.h"
#include "text/message_window.h"

namespace {

// Scan codes.
constexpr int kZ = 0x2C, kA = 0x1E, kS = 0x1F, kL = 0x26, kE = 0x12, kP = 0x19, kEnter = 0x1C, kEscape = 0x01;
constexpr int kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kPrintScreen = 0xB7, kX = 0x2D, kF4 = 0x3E;
// Keyboard codes as the key configuration holds them.
constexpr int kCodeZ = 100 + kZ, kCodeA = 100 + kA;

// Keys the demo already uses, pressed at the key keeper's prompt, with what her refusal must say.
// F11 is left out: in test play it reloads the game's data.
struct UsedKey {
  int scan;
  const char* name;
  const char* reason;
};
constexpr UsedKey kUsedKeys[] = {
    {kS, "S", "S already saves in slot 1"},
    {kL, "L", "L already loads slot 1"},
    {kE, "E", "E already exports the party"},
    {kP, "P", "P already saves the screen"},
    {kX, "X", "X already cancels"},
    {kLeft, "Left", "The arrows already walk"},
    {kF4, "F4", "F4 already changes the window size"},
    {kPrintScreen, "Print Screen", "Print Screen already takes a screenshot"},
};

constexpr int kFrameLimit = 5000;  // about 2,100 frames make the whole play; it stops here whatever step it is at

// What the play saw; checked after the window closed.
struct Seen {
  int melodyNumber = -1;
  double melodyRms = 0;
  bool nothingSavedSaid = false;
  bool savedSaid = false;
  bool slot1Written = false;
  std::string guideQuestion, guideRow0, guideRow1;
  int answerAfterTalk = -1;
  int answerAfterLoad = -1;
  int loadRequestAfterLoad = -1;
  int songBefore = -1, songAfter = -1, bgmAfter = -1, songAfterTalks = -1;
  bool bgmMidiAfter = false;
  double toggledRms = 0;
  bool promptShown = false;
  int keeperWaitX = -1, keeperWaitXAfterArrows = -2;
  // Her answer to each of kUsedKeys, in order.
  struct Refusal {
    std::string said;
    int confirmKey = 0;
    bool promptGone = false;
    bool askedAgain = false;
    bool loadAsked = true;
  };
  std::vector<Refusal> refusals;
  std::vector<std::string> messages;  // the text of each message command as it ran
  int confirmAfterChoice = 0, confirmAfterUndo = 0;
  std::string newKeyMessage;
  bool zIgnoredWhileA = false;
  bool maskOn = false, maskOff = false;
  int picturesAtStart = 0;
  double danceXEarly = 0;
  bool danceMoved = false;  // the cell's target was seen away from where it was at the start
  size_t danceMostQueued = 0;  // the most moves the cell had waiting at once
  int danceLargestAngle = 0;   // its largest angle target, tenths of a degree
  double danceXLate = 0;
  bool danceMovedLate = false;  // moving still at the end of the play
  bool framedWhileOpen = true;  // the message frame stood behind every open message after its first frame
  int framedMessages = 0;
  bool frameGoneWhenClosed = false;
  int heroYAtGuide = -1, heroYAtMusicBox = -1, heroYAtLamplighter = -1;
  int heroYAtWall = -1;  // walking up into the brick wall's row
  std::string keyLineAtStart, keyLineAfterChoice, keyLineAfterUndo, keyLineAfterLoad;
  std::string signText;  // every page of the sign
  bool quitAskedDuringTalk = true;  // Esc that ended the key keeper's wait also asked to quit
  std::string escapeMessage;
  int confirmAfterEscape = 0;
  bool keeperWaitEndedByEscape = false;
  std::string exportSaid, shotSaid;
  int doorPage = -1;
  std::string doorGraphic;
  // The lamplighter's corner.
  bool flashSeen = false;  // in the lamplighter's corner
  int duskRed = 1, duskGreen = 1, duskBlue = 1;  // the darkest tone seen while the lamps were lit
  int postsLit = 0;                              // posts on their lit page at once, at most
  int glowsUp = 0;                               // glow pictures above opacity 200 at once, at most
  int toneBeforeEvening[3] = {1, 1, 1};
  int toneAfterEvening[3] = {1, 1, 1};
  int postsLitAfter = -1, glowsAfter = -1;
  int movieHandle = -1;
  int64_t moviePositionEarly = -1, moviePositionLater = -1;
  int movieStateAfterSeer = -1;
  int64_t moviePositionAfterSeer = -1, moviePositionAfterSeerLater = -1;
  int mapAfterDoor = -1, doorsOnSecond = -1, secondX = -1;
  int mapAfterReturn = -1, doorsAtEnd = -1;
  std::string exported;
  bool shotWritten = false;
  // The way out.
  std::string quitQuestion, quitRow0, quitRow1;
  bool playsOnAfterCancel = false;
  bool quitChosen = false;
  std::vector<std::string> reports;
  std::string errorLog;
};

struct Play;
using Step = std::function<bool(Play&, KitInputFrame&)>;

struct Play {
  std::filesystem::path folder;
  std::vector<std::pair<std::string, Step>> steps;
  size_t step = 0;
  int frame = 0;
  int stepFrame = 0;
  int64_t lastRealX = -1, lastRealY = -1;
  int stillFrames = 0;
  bool closeRequested = false;  // the test closed the window (all steps done, or the frame limit)
  Seen seen;
};
Play* play = nullptr;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool MessageOpen() { return messageWindow != nullptr && messageWindow->open; }
bool ChoiceOpen() { return choiceWindow != nullptr && choiceWindow->open; }
// A mask image is painted on the mask screen (fills alone leave it open or shut).
bool MaskImageDrawn() {
  for (const Game_ScreenMask::Op& op : screenMask.recordedOps)
    if (op.x != Game_ScreenMask::kFillMarker) return true;
  return false;
}

// The choice takes keys once its rows and the message it came with are typed.
bool ChoiceReady() {
  return ChoiceOpen() && choiceWindow->waitCountdown == 0 && choiceWindow->textObject.IsTypingDone() &&
         runtimeState.messageWithChoices == runtimeState.messageTyped;
}
bool MainRunnerIdle() { return !gameSystem.mainRunner.HasCommandList(); }
// The picture of that number while it is shown, else null.
const Game_Picture* Picture(int number) {
  const size_t i = static_cast<size_t>(pictureList.FindIndex(number));
  if (i >= pictureList.pictures.size()) return nullptr;
  const Game_Picture& picture = pictureList.pictures[i];
  return picture.number == number && !picture.erased ? &picture : nullptr;
}
bool FileExists(const Play& p, const char* name) { return std::filesystem::exists(p.folder / name); }
std::string FileText(const Play& p, const char* name) {
  std::ifstream in(p.folder / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of the key line at the foot of the screen.
std::string KeyLine() {
  const Game_Picture* line = Picture(kDemoKeyLinePicture);
  return line != nullptr ? line->textObject.sourceText : "";
}

// ---- Steps ----

// A key held for two frames and let go for two.
Step Tap(int key) {
  return [key](Play& p, KitInputFrame& f) {
    if (p.stepFrame <= 2) f.keys = {key};
    return p.stepFrame >= 4;
  };
}

Step WaitFor(std::function<bool()> condition) {
  return [condition](Play&, KitInputFrame&) { return condition(); };
}

// The hero has stood still for a few frames: a step that has begun is finished.
Step WaitStill() {
  return [](Play& p, KitInputFrame&) { return p.stillFrames >= 3; };
}

Step WaitFrames(int frames) {
  return [frames](Play& p, KitInputFrame&) { return p.stepFrame >= frames; };
}

Step Do(std::function<void(Seen&)> action) {
  return [action](Play& p, KitInputFrame&) {
    action(p.seen);
    return true;
  };
}

// Closes every message with the given confirm key, a press each time the key-wait cursor shows; done
// when a choice opens, or when no message has been open for a few frames and (with untilIdle) the
// main runner has finished its event.
Step CloseMessages(int key, bool untilIdle = true) {
  return [key, untilIdle, closedFor = 0](Play& p, KitInputFrame& f) mutable {
    if (p.stepFrame == 1) closedFor = 0;
    if (ChoiceOpen()) return true;
    if (MessageOpen() || !runtimeState.messageText.empty()) {
      closedFor = 0;
      if (MessageOpen() && messageWindow->cursorShown && p.stepFrame % 4 < 2) f.keys = {key};
      return false;
    }
    return ++closedFor >= 4 && (!untilIdle || MainRunnerIdle());
  };
}

// Walks along the current row until the hero's column (in half tiles) is x, then waits until he
// stands still.
Step WalkTo(int x) {
  return [x](Play& p, KitInputFrame& f) {
    if (static_cast<int>(gamePlayer.x) != x) {
      f.keys = {static_cast<int>(gamePlayer.x) < x ? kRight : kLeft};
      return false;
    }
    return p.stillFrames >= 3;
  };
}

// Steps up or down to the row y (in half tiles), as WalkTo does along a row.
Step WalkToRow(int y) {
  return [y](Play& p, KitInputFrame& f) {
    if (gamePlayer.y != y) {
      f.keys = {gamePlayer.y < y ? kDown : kUp};
      return false;
    }
    return p.stillFrames >= 3;
  };
}

// Walks toward a person until they block the way: the key is held until the hero has stood still
// for a few frames with it held, and then let go.
Step Approach(int key) {
  return [key](Play& p, KitInputFrame& f) {
    if (p.stepFrame > 2 && p.stillFrames >= 4) return true;
    f.keys = {key};
    return false;
  };
}

// Holds a direction until the condition holds (a door took the hero to another map).
Step WalkUntil(int key, std::function<bool()> arrived) {
  return [key, arrived](Play&, KitInputFrame& f) {
    if (arrived()) return true;
    f.keys = {key};
    return false;
  };
}

// ---- The play ----

std::vector<std::pair<std::string, Step>> Script() {
  std::vector<std::pair<std::string, Step>> s;
  // The start: the pictures, the lantern movie and the melody.
  s.push_back({"the lantern lights", WaitFrames(3)});
  s.push_back({"its first frames", Do([](Seen& seen) {
                 if (const Game_Picture* movie = Picture(9)) seen.movieHandle = movie->imageHandle;
                 seen.moviePositionEarly = DxMovieGetInfo(seen.movieHandle);
               })});
  s.push_back({"start", WaitFrames(67)});
  s.push_back({"pictures and music at the start", Do([](Seen& seen) {
                 for (int n : {1, 2, 3, 5, 9}) seen.picturesAtStart += Picture(n) != nullptr ? 1 : 0;
                 seen.keyLineAtStart = KeyLine();
                 for (const Game_Event& e : gameMap.events)
                   if (e.definition.name == "Sign")
                     for (const EventCommand& c : e.definition.pages[0].commands)
                       for (const std::string& text : c.strings) seen.signText += text + "\n";
                 if (const Game_Picture* dance = Picture(2)) seen.danceXEarly = dance->xTarget;
                 seen.moviePositionLater = DxMovieGetInfo(seen.movieHandle);
                 seen.melodyNumber = gameSystem.bgmNumber;
                 seen.melodyRms = pyrel_test::Rms(pyrel_test::RenderFrames(4410));
               })});
  // The save corner: L before any save explains itself, S saves and says so.
  s.push_back({"L before a save", Tap(kL)});
  s.push_back({"the corner says nothing is saved", WaitFor([] { return MessageOpen(); })});
  s.push_back({"nothing saved said", Do([](Seen& seen) {
                 seen.nothingSavedSaid = Has(runtimeState.lastMessageText, "Nothing is saved in slot 1");
               })});
  s.push_back({"close it", CloseMessages(kZ)});
  s.push_back({"S", Tap(kS)});
  s.push_back({"the corner says it saved", WaitFor([] { return MessageOpen(); })});
  s.push_back({"saved said", Do([](Seen& seen) {
                 seen.savedSaid = Has(runtimeState.lastMessageText, "Saved in slot 1");
                 seen.slot1Written = FileExists(*play, "Save/SaveData01.sav");
               })});
  s.push_back({"close it", CloseMessages(kZ)});
  // The Guide, right below the start: Z where the hero starts talks to him. Three pages of talk, a
  // question and the second answer.
  s.push_back({"talk to the Guide", Tap(kZ)});
  s.push_back({"the Guide talks", CloseMessages(kZ)});
  s.push_back({"the Guide asks", WaitFor(ChoiceReady)});
  s.push_back({"question seen", Do([](Seen& seen) {
                 seen.guideQuestion = SystemStringGet(25);
                 seen.guideRow0 = SystemStringGet(40);
                 seen.guideRow1 = SystemStringGet(41);
               })});
  s.push_back({"down to the second answer", Tap(kDown)});
  s.push_back({"answer", Tap(kZ)});
  s.push_back({"the Guide's reply", CloseMessages(kZ)});
  s.push_back({"the Guide is done", WaitFor([] { return MainRunnerIdle(); })});
  s.push_back({"answer kept", Do([](Seen& seen) { seen.answerAfterTalk = gameVariables.GetNumber(2000030); })});
  s.push_back({"walk into the Guide", Approach(kDown)});
  s.push_back({"still before him", Do([](Seen& seen) { seen.heroYAtGuide = gamePlayer.y; })});
  // L loads the save made before the talk: the answer is undone.
  s.push_back({"L", Tap(kL)});
  s.push_back({"loaded", WaitFor([] { return gameVariables.GetNumber(2000030) == 0; })});
  s.push_back({"after the load", WaitFrames(40)});
  s.push_back({"load seen", Do([](Seen& seen) {
                 seen.answerAfterLoad = gameVariables.GetNumber(2000030);
                 seen.loadRequestAfterLoad = gameVariables.GetNumber(2000026);
               })});
  // The sound corner: a step east of the start, the music box before the brick wall changes the song
  // when the hero faces it and confirms.
  s.push_back({"walk to the music box", WalkTo(2 * kDemoMusicBoxX)});
  s.push_back({"face it", Approach(kUp)});
  s.push_back({"stand", WaitStill()});
  s.push_back({"song before", Do([](Seen& seen) {
                 seen.songBefore = gameVariables.GetNumber(2000012);
                 seen.heroYAtMusicBox = gamePlayer.y;
               })});
  s.push_back({"confirm at the music box", Tap(kEnter)});
  s.push_back({"the cross-fade", WaitFrames(100)});
  s.push_back({"song after", Do([](Seen& seen) {
                 seen.songAfter = gameVariables.GetNumber(2000012);
                 seen.bgmAfter = gameSystem.bgmNumber;
                 seen.bgmMidiAfter = gameSound.bgmIsMidi;
                 seen.toggledRms = pyrel_test::Rms(pyrel_test::RenderFrames(4410));
               })});
  // The brick wall behind the music box: a step east and up, and the wall stops the hero in front
  // of it.
  s.push_back({"beside the music box", WalkTo(2 * (kDemoMusicBoxX + 1))});
  s.push_back({"up to the wall", Approach(kUp)});
  s.push_back({"stopped by the wall", Do([](Seen& seen) { seen.heroYAtWall = gamePlayer.y; })});
  s.push_back({"back down", WalkToRow(2 * 7)});
  // The key keeper: a new confirm key, chosen, announced, and put back.
  s.push_back({"walk to the key keeper", WalkTo(2 * 6)});
  s.push_back({"face her", Approach(kUp)});
  s.push_back({"stand", WaitStill()});
  s.push_back({"talk", Tap(kZ)});
  s.push_back({"she explains", CloseMessages(kZ)});
  s.push_back({"her question", WaitFor(ChoiceReady)});
  s.push_back({"choose a new key", Tap(kZ)});
  s.push_back({"she shows what to press", WaitFor([] { return Picture(21) != nullptr; })});
  s.push_back({"prompt seen", Do([](Seen& seen) {
                 seen.promptShown = Picture(21)->isString;
                 seen.keeperWaitX = gamePlayer.x;
               })});
  // Each key the demo already uses is refused with her reason, and she asks again; the arrows do not
  // walk the hero meanwhile, and the corners leave the keys to her.
  for (const UsedKey& key : kUsedKeys) {
    const std::string name = key.name;
    s.push_back({"press " + name, Tap(key.scan)});
    s.push_back({"she refuses " + name, WaitFor(MessageOpen)});
    s.push_back({"refusal of " + name, Do([](Seen& seen) {
                   seen.refusals.push_back({runtimeState.lastMessageText, gameSystem.confirmKeyCode,
                                            Picture(21) == nullptr});
                 })});
    s.push_back({"close her refusal of " + name, CloseMessages(kZ, false)});
    s.push_back({"she asks again after " + name, WaitFor([] { return Picture(21) != nullptr; })});
    s.push_back({"asked again after " + name, Do([](Seen& seen) {
                   seen.refusals.back().askedAgain = !MessageOpen();
                   seen.refusals.back().loadAsked = gameVariables.GetNumber(kDemoLoadRequestVariable) != 0;
                 })});
  }
  s.push_back({"arrows seen", Do([](Seen& seen) {
                 seen.keeperWaitXAfterArrows = Picture(21) != nullptr ? static_cast<int>(gamePlayer.x) : -1;
               })});
  s.push_back({"A", Tap(kA)});
  s.push_back({"she names it", WaitFor([] { return MessageOpen(); })});
  s.push_back({"named", Do([](Seen& seen) {
                 seen.confirmAfterChoice = gameSystem.confirmKeyCode;
                 seen.newKeyMessage = runtimeState.lastMessageText;
                 seen.keyLineAfterChoice = KeyLine();
               })});
  s.push_back({"A closes it", CloseMessages(kA)});
  // Saved while A confirms: the load below brings A back after Z was put back.
  s.push_back({"S while A confirms", Tap(kS)});
  s.push_back({"saved with A", WaitFor([] { return MessageOpen(); })});
  s.push_back({"A closes the save's line", CloseMessages(kA)});
  s.push_back({"Z talks no more", Tap(kZ)});
  s.push_back({"nothing opens", WaitFrames(20)});
  s.push_back({"Z seen", Do([](Seen& seen) { seen.zIgnoredWhileA = !MessageOpen() && MainRunnerIdle(); })});
  s.push_back({"talk with A", Tap(kA)});
  s.push_back({"she explains again", CloseMessages(kA)});
  s.push_back({"her question", WaitFor(ChoiceReady)});
  s.push_back({"down to put Z back", Tap(kDown)});
  s.push_back({"put Z back", Tap(kA)});
  s.push_back({"she says so", WaitFor([] { return MessageOpen(); })});
  s.push_back({"undone", Do([](Seen& seen) {
                 seen.confirmAfterUndo = gameSystem.confirmKeyCode;
                 seen.keyLineAfterUndo = KeyLine();
               })});
  s.push_back({"Z closes it", CloseMessages(kZ)});
  // L loads the play saved while A confirmed: A confirms again, and the key line says so.
  s.push_back({"L with Z back", Tap(kL)});
  s.push_back({"A is back", WaitFor([] { return gameSystem.confirmKeyCode == kCodeA; })});
  s.push_back({"after that load", WaitFrames(10)});
  s.push_back({"A loaded", Do([](Seen& seen) { seen.keyLineAfterLoad = KeyLine(); })});
  s.push_back({"talk with A once more", Tap(kA)});
  s.push_back({"she explains with A", CloseMessages(kA)});
  s.push_back({"her question with A", WaitFor(ChoiceReady)});
  s.push_back({"down to put Z back again", Tap(kDown)});
  s.push_back({"put Z back again", Tap(kA)});
  s.push_back({"Z is back again", CloseMessages(kZ)});
  // Once more, and Esc leaves the wait with Z kept.
  s.push_back({"talk again", Tap(kZ)});
  s.push_back({"she explains once more", CloseMessages(kZ)});
  s.push_back({"her question again", WaitFor(ChoiceReady)});
  s.push_back({"choose a new key again", Tap(kZ)});
  s.push_back({"she waits", WaitFor([] { return Picture(21) != nullptr; })});
  s.push_back({"Esc", Tap(kEscape)});
  s.push_back({"she answers Esc", WaitFor([] { return MessageOpen(); })});
  s.push_back({"Esc seen", Do([](Seen& seen) {
                 seen.keeperWaitEndedByEscape = Picture(21) == nullptr;
                 seen.escapeMessage = runtimeState.lastMessageText;
                 seen.confirmAfterEscape = gameSystem.confirmKeyCode;
               })});
  s.push_back({"Z closes that", CloseMessages(kZ)});
  s.push_back({"her Esc was hers", WaitFrames(10)});
  s.push_back({"no question to quit", Do([](Seen& seen) {
                 seen.quitAskedDuringTalk = ChoiceOpen() || gameVariables.GetNumber(kDemoQuitRequestVariable) != 0;
               })});
  s.push_back({"the song after the talks", Do([](Seen& seen) { seen.songAfterTalks = gameVariables.GetNumber(2000012); })});
  // The seer's mask, and meanwhile the file corner and the screenshot key.
  s.push_back({"onto the path", WalkToRow(2 * 7)});
  s.push_back({"walk to the seer", WalkTo(2 * 3)});
  s.push_back({"face him", Approach(kDown)});
  s.push_back({"stand", WaitStill()});
  s.push_back({"talk", Tap(kZ)});
  s.push_back({"he speaks", CloseMessages(kZ, false)});
  s.push_back({"the mask goes on", WaitFor([] { return Picture(20) != nullptr && MaskImageDrawn(); })});
  s.push_back({"mask on", Do([](Seen& seen) { seen.maskOn = true; })});
  s.push_back({"E", Tap(kE)});
  s.push_back({"E says what it wrote", WaitFor([] { return MessageOpen(); })});
  s.push_back({"E said", Do([](Seen& seen) { seen.exportSaid = runtimeState.lastMessageText; })});
  s.push_back({"close it", CloseMessages(kZ, false)});
  s.push_back({"P", Tap(kP)});
  s.push_back({"P says what it wrote", WaitFor([] { return MessageOpen(); })});
  s.push_back({"P said", Do([](Seen& seen) { seen.shotSaid = runtimeState.lastMessageText; })});
  s.push_back({"close that", CloseMessages(kZ, false)});
  s.push_back({"the screenshot key", Tap(kPrintScreen)});
  s.push_back({"the mask goes off", WaitFor([] { return MainRunnerIdle(); })});
  s.push_back({"mask off", Do([](Seen& seen) {
                 seen.maskOff = Picture(20) == nullptr && !MaskImageDrawn() && screenMask.maskImages.empty();
                 seen.exported = FileText(*play, "Export/Party.csv");
                 seen.shotWritten = FileExists(*play, "Shot.png");
                 // The lantern's movie is two seconds long and named to loop: long after its end
                 // it still plays.
                 seen.movieStateAfterSeer = DxMovieGetState(seen.movieHandle);
                 seen.moviePositionAfterSeer = DxMovieGetInfo(seen.movieHandle);
               })});
  s.push_back({"the lantern goes on", WaitFrames(10)});
  s.push_back({"later", Do([](Seen& seen) { seen.moviePositionAfterSeerLater = DxMovieGetInfo(seen.movieHandle); })});
  // East along the path through the door to the looping map, and back through its door.
  s.push_back({"back onto the path", WalkToRow(2 * 7)});
  s.push_back({"the door seen", Do([](Seen& seen) {
                 const auto id = gameMap.eventNameIndex.find("Door");
                 if (id == gameMap.eventNameIndex.end()) return;
                 if (const Game_Event* door = gameMap.FindEvent(id->second)) {
                   seen.doorPage = door->pageIndex;
                   seen.doorGraphic = door->graphicName;
                 }
               })});
  s.push_back({"walk to the door", WalkUntil(kRight, [] { return gameMap.mapId == 1; })});
  s.push_back({"the wipe", WaitFor([] { return !runtimeState.transitionRunning; })});
  s.push_back({"second map", Do([](Seen& seen) {
                 seen.mapAfterDoor = gameMap.mapId;
                 seen.doorsOnSecond = gameVariables.GetNumber(2000031);
                 seen.secondX = gamePlayer.x;
               })});
  s.push_back({"walk back", WalkUntil(kLeft, [] { return gameMap.mapId == 0; })});
  s.push_back({"the way back", WaitFor([] { return !runtimeState.transitionRunning; })});
  s.push_back({"first map", Do([](Seen& seen) {
                 seen.mapAfterReturn = gameMap.mapId;
                 seen.doorsAtEnd = gameVariables.GetNumber(2000031);
               })});
  // South of the door, east below the lamplighter and up to him: the evening and the lamps.
  s.push_back({"off the path", WalkToRow(2 * 8)});
  s.push_back({"below the lamplighter", WalkTo(2 * 17)});
  s.push_back({"face him", Approach(kUp)});
  s.push_back({"stand", WaitStill()});
  s.push_back({"in front of him", Do([](Seen& seen) {
                 seen.heroYAtLamplighter = gamePlayer.y;
                 for (int c = 0; c < 3; ++c) seen.toneBeforeEvening[c] = gameSystem.toneCurrent[c];
               })});
  s.push_back({"talk", Tap(kZ)});
  s.push_back({"he speaks", CloseMessages(kZ, false)});
  s.push_back({"the evening passes", WaitFor(MainRunnerIdle)});
  s.push_back({"morning", Do([](Seen& seen) {
                 for (int c = 0; c < 3; ++c) seen.toneAfterEvening[c] = gameSystem.toneCurrent[c];
                 seen.postsLitAfter = gameVariables.GetNumber(kDemoLampsLitVariable);
                 seen.glowsAfter = 0;
                 for (int k = 0; k < 4; ++k) seen.glowsAfter += Picture(kDemoFirstGlowPicture + k) != nullptr ? 1 : 0;
               })});
  // The way out: Esc on the map asks; cancel plays on, and "Quit" ends the game from inside.
  s.push_back({"Esc on the map", Tap(kEscape)});
  s.push_back({"it asks", WaitFor(ChoiceReady)});
  s.push_back({"question seen", Do([](Seen& seen) {
                 seen.quitQuestion = runtimeState.lastMessageText;
                 seen.quitRow0 = SystemStringGet(40);
                 seen.quitRow1 = SystemStringGet(41);
               })});
  s.push_back({"Esc cancels", Tap(kEscape)});
  s.push_back({"and the play goes on", WaitFrames(20)});
  s.push_back({"played on", Do([](Seen& seen) {
                 seen.playsOnAfterCancel = !ChoiceOpen() && !MessageOpen() && MainRunnerIdle() &&
                                           gameVariables.GetNumber(kDemoQuitRequestVariable) == 0;
               })});
  s.push_back({"Esc again", Tap(kEscape)});
  s.push_back({"it asks again", WaitFor(ChoiceReady)});
  s.push_back({"down to Quit", Tap(kDown)});
  s.push_back({"the log before the end", Do([](Seen& seen) {
                 seen.errorLog = FileText(*play, "Game_ErrorLog.txt");
                 seen.quitChosen = true;
               })});
  // Z picks "Quit" and the game ends by itself: this step never finishes, and the test never closes
  // the window.
  s.push_back({"Quit ends the game", [](Play& p, KitInputFrame& f) {
                 if (p.stepFrame <= 2) f.keys = {kZ};
                 return false;
               }});
  return s;
}

// A report raised by a command: kept, written to the log as the game does, and its wait answered.
void RecordReport(const std::string& a, const std::string& b, const std::string& c) {
  play->seen.reports.push_back(a + " / " + b + " / " + c);
  KitInputFrame enter;
  enter.keys = {kEnter};
  KitTestInputSetFrame(enter);
  eventErrorSink = nullptr;
  ErrorReport(true, a, b, c);
  eventErrorSink = &RecordReport;
  KitTestInputSetFrame(KitInputFrame());
}

void FrameEnd() {
  Play& p = *play;
  ++p.frame;
  ++p.stepFrame;
  p.stillFrames = gamePlayer.realX == p.lastRealX && gamePlayer.realY == p.lastRealY ? p.stillFrames + 1 : 0;
  p.lastRealX = gamePlayer.realX;
  p.lastRealY = gamePlayer.realY;
  // The cell's target swings across the sky every 90 frames; any frame after the start may see it.
  if (const Game_Picture* dance = Picture(2); dance != nullptr && p.seen.picturesAtStart > 0) {
    p.seen.danceMoved = p.seen.danceMoved || dance->xTarget != p.seen.danceXEarly;
    p.seen.danceMostQueued = std::max(p.seen.danceMostQueued, dance->delayedCommands.size());
    p.seen.danceLargestAngle = std::max(p.seen.danceLargestAngle, dance->angleTarget);
    // Back from the second map, the lamplighter's corner takes more than two ways of the cell.
    if (p.seen.mapAfterReturn == 0) {
      if (p.seen.danceXLate == 0) p.seen.danceXLate = dance->xTarget;
      p.seen.danceMovedLate = p.seen.danceMovedLate || dance->xTarget != p.seen.danceXLate;
    }
  }
  if (runtimeState.lastMessageText != (p.seen.messages.empty() ? "" : p.seen.messages.back()))
    p.seen.messages.push_back(runtimeState.lastMessageText);
  // Every message has the frame behind it from its second frame on (the frame follows the window a
  // frame late), and the frame goes a few frames after the last message closed.
  static int openFor = 0, closedFor = 0;
  if (MessageOpen()) {
    closedFor = 0;
    if (++openFor == 3) {
      ++p.seen.framedMessages;
      p.seen.framedWhileOpen = p.seen.framedWhileOpen && Picture(kDemoMessageFramePicture) != nullptr;
    }
  } else {
    openFor = 0;
    if (++closedFor == 20 && p.seen.framedMessages > 0)
      p.seen.frameGoneWhenClosed = Picture(kDemoMessageFramePicture) == nullptr;
  }
  // The lamplighter's evening.
  if (p.seen.heroYAtLamplighter >= 0)  // the music box flashes; the lamplighter must not
    p.seen.flashSeen = p.seen.flashSeen || gameSystem.screenFlashRemaining > 0;
  int lit = 0, glows = 0;
  for (const Game_Event& e : gameMap.events) lit += e.definition.name == "Lamp post" && e.pageIndex == 1 ? 1 : 0;
  for (int k = 0; k < 4; ++k) {
    const Game_Picture* glow = Picture(kDemoFirstGlowPicture + k);
    glows += glow != nullptr && glow->opacityTarget > 200 ? 1 : 0;
  }
  if (lit == 4) {
    p.seen.duskRed = std::min<int>(p.seen.duskRed, gameSystem.toneCurrent[0]);
    p.seen.duskGreen = std::min<int>(p.seen.duskGreen, gameSystem.toneCurrent[1]);
    p.seen.duskBlue = std::min<int>(p.seen.duskBlue, gameSystem.toneCurrent[2]);
  }
  p.seen.postsLit = std::max(p.seen.postsLit, lit);
  p.seen.glowsUp = std::max(p.seen.glowsUp, glows);
  // The screenshot key's notice waits for a click before the play goes on.
  if (inputState.shotKeyPressed) {
    KitInputFrame click;
    click.mouseButtons = 1;
    KitTestInputStart({KitInputFrame(), click});
  }
  FunctionKeysHandle();
  KitInputFrame next;
  if (p.step < p.steps.size() && p.steps[p.step].second(p, next)) {
    ++p.step;
    p.stepFrame = 0;
  }
  if (p.step == p.steps.size() || p.frame >= kFrameLimit) {
    p.seen.errorLog = FileText(p, "Game_ErrorLog.txt");
    p.closeRequested = true;
    KitTestRequestClose();
  }
  KitTestInputSetFrame(next);
}

TEST(DemoPlayThrough, EveryCornerDoesWhatItMust) {
  Play p;
  p.steps = Script();
  play = &p;
  eventErrorSink = &RecordReport;
  const int screenshots = demo_play::Run(&FrameEnd, [&p](const std::filesystem::path& folder) {
    p.folder = folder;
    KitSoundSetOffline(true);  // the music is rendered here, not by a device
  });
  eventErrorSink = nullptr;
  KitSoundSetOffline(false);
  play = nullptr;
  const Seen& seen = p.seen;
  // The last step waits for the end that "Quit" brings; the game, not the test, closes.
  ASSERT_EQ(p.step + 1, p.steps.size()) << "the play stopped at: " << p.steps[p.step].first << " (frame "
                                         << p.frame << ")";
  EXPECT_FALSE(p.closeRequested) << "Quit ends the game";

  EXPECT_EQ(seen.picturesAtStart, 5) << "the backdrop, the cell, the light, the key line and the lantern";
  EXPECT_TRUE(seen.danceMoved) << "the cell dances across the sky";
  EXPECT_TRUE(seen.danceMovedLate) << "and goes on dancing";
  EXPECT_LE(seen.danceMostQueued, 2u) << "one way and back at a time, not a journey that ends";
  EXPECT_LE(seen.danceLargestAngle, 150 + 3600) << "the angle goes back by a whole turn after each pass";
  EXPECT_GT(seen.framedMessages, 10);
  EXPECT_TRUE(seen.framedWhileOpen) << "every message has its frame";
  EXPECT_TRUE(seen.frameGoneWhenClosed) << "and the frame goes with the last message";
  EXPECT_GT(seen.movieHandle, 0);
  EXPECT_GE(seen.moviePositionEarly, 0) << "the lantern picture holds a movie";
  EXPECT_GT(seen.moviePositionLater, seen.moviePositionEarly) << "the lantern's frames advance";
  EXPECT_EQ(seen.movieStateAfterSeer, 1) << "the lantern loops instead of stopping at its end";
  EXPECT_NE(seen.moviePositionAfterSeerLater, seen.moviePositionAfterSeer) << "and its frames still move";
  EXPECT_EQ(seen.melodyNumber, 0);
  EXPECT_GT(seen.melodyRms, 0.001) << "the melody is heard";

  EXPECT_TRUE(seen.nothingSavedSaid);
  EXPECT_TRUE(seen.savedSaid);
  EXPECT_TRUE(seen.slot1Written);
  EXPECT_EQ(seen.guideQuestion, "Shall I show you around?");
  EXPECT_EQ(seen.guideRow0, "Yes, please!");
  EXPECT_EQ(seen.guideRow1, "Maybe later.");
  EXPECT_EQ(seen.answerAfterTalk, 2) << "the second answer";
  // Whole-tile steps: the people stop the hero a tile before them, where confirm reaches them.
  EXPECT_EQ(seen.heroYAtGuide, 2 * 7) << "the hero does not step onto the Guide";
  EXPECT_EQ(seen.heroYAtMusicBox, 2 * 7) << "nor onto the music box";
  EXPECT_EQ(seen.heroYAtLamplighter, 2 * 7) << "nor onto the lamplighter";
  EXPECT_EQ(seen.heroYAtWall, 2 * 6) << "nor into the brick wall's row";
  EXPECT_EQ(seen.answerAfterLoad, 0) << "the load undid the answer";
  EXPECT_EQ(seen.loadRequestAfterLoad, 0);

  EXPECT_EQ(seen.songAfter, 1 - seen.songBefore);
  EXPECT_EQ(seen.bgmAfter, seen.songAfter);
  EXPECT_EQ(seen.bgmMidiAfter, seen.songAfter == 1) << "the waltz is the MIDI song";
  EXPECT_GT(seen.toggledRms, 0.001) << "the song after the cross-fade is heard";
  EXPECT_EQ(seen.songAfterTalks, seen.songAfter) << "confirm pressed to talk to the key keeper leaves the song";

  EXPECT_TRUE(seen.promptShown) << "what to press is on screen while she waits";
  EXPECT_EQ(seen.keeperWaitXAfterArrows, seen.keeperWaitX) << "arrows do not walk while she waits";
  ASSERT_EQ(seen.refusals.size(), std::size(kUsedKeys));
  for (size_t k = 0; k < std::size(kUsedKeys); ++k) {
    SCOPED_TRACE(kUsedKeys[k].name);
    const Seen::Refusal& r = seen.refusals[k];
    EXPECT_TRUE(Has(r.said, kUsedKeys[k].reason)) << r.said;
    EXPECT_TRUE(Has(r.said, "choose another key")) << r.said;
    EXPECT_EQ(r.confirmKey, kCodeZ) << "a refused key is not made the confirm key";
    EXPECT_TRUE(r.promptGone) << "her line replaces the prompt";
    EXPECT_TRUE(r.askedAgain) << "and the prompt comes back, with no other message";
    EXPECT_FALSE(r.loadAsked) << "L at her prompt asks for no load";
  }
  // The corners said their lines once for each press the play made on the map (S twice), and nothing
  // for the same keys pressed at her prompt.
  const std::pair<const char*, int> lines[] = {
      {"Nothing is saved in slot 1", 1}, {"Saved in slot 1", 2}, {"E: the party was written", 1}, {"P: the screen was saved", 1}};
  for (const auto& [line, times] : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(std::count_if(seen.messages.begin(), seen.messages.end(), [line = line](const std::string& m) { return Has(m, line); }), times);
  }
  EXPECT_EQ(seen.confirmAfterChoice, kCodeA);
  EXPECT_TRUE(Has(seen.newKeyMessage, "Now A confirms")) << seen.newKeyMessage;
  EXPECT_TRUE(seen.zIgnoredWhileA) << "Z no longer confirms";
  EXPECT_EQ(seen.confirmAfterUndo, kCodeZ);
  EXPECT_TRUE(seen.keeperWaitEndedByEscape) << "Esc leaves her wait";
  EXPECT_TRUE(Has(seen.escapeMessage, "all stays as it is: Z confirms")) << seen.escapeMessage;
  EXPECT_EQ(seen.confirmAfterEscape, kCodeZ);
  EXPECT_FALSE(seen.quitAskedDuringTalk) << "Esc in her wait does not ask to quit";
  // The key line names the confirm key of the moment.
  EXPECT_TRUE(Has(seen.keyLineAtStart, "Arrows walk, Z talks.")) << seen.keyLineAtStart;
  EXPECT_TRUE(Has(seen.keyLineAtStart, "Esc: quit")) << seen.keyLineAtStart;
  EXPECT_TRUE(Has(seen.keyLineAfterChoice, "Arrows walk, A talks.")) << seen.keyLineAfterChoice;
  EXPECT_TRUE(Has(seen.keyLineAfterChoice, "A at the music box")) << seen.keyLineAfterChoice;
  EXPECT_FALSE(Has(seen.keyLineAfterChoice, "Z")) << seen.keyLineAfterChoice;
  EXPECT_EQ(seen.keyLineAfterUndo, seen.keyLineAtStart);
  EXPECT_EQ(seen.keyLineAfterLoad, seen.keyLineAfterChoice) << "the load brought A back; the line must name it";

  EXPECT_TRUE(seen.maskOn);
  EXPECT_TRUE(seen.maskOff);
  EXPECT_TRUE(Has(seen.exported, "Hero")) << seen.exported;
  EXPECT_TRUE(seen.shotWritten);
  EXPECT_TRUE(Has(seen.exportSaid, "Export/Party.csv")) << seen.exportSaid;
  EXPECT_TRUE(Has(seen.shotSaid, "Shot.png")) << seen.shotSaid;
  EXPECT_EQ(screenshots, 2) << "the screenshot key, on the map and at the key keeper's prompt";

  EXPECT_EQ(seen.doorPage, 0);
  EXPECT_EQ(seen.doorGraphic, "CharaChip/door.png") << "the door can be seen";
  EXPECT_EQ(seen.mapAfterDoor, 1);
  EXPECT_EQ(seen.doorsOnSecond, 1);
  EXPECT_EQ(seen.secondX, 2 * 3);
  EXPECT_EQ(seen.mapAfterReturn, 0);
  EXPECT_EQ(seen.doorsAtEnd, 2);

  // The lamplighter: the evening comes, the four posts light up with their glows, and the tone the
  // music box left comes back with the lamps out: with the waltz its blue dusk (60 % red and green,
  // full blue), exactly as it was before the evening. No flash: the lamps are the light.
  EXPECT_FALSE(seen.flashSeen);
  EXPECT_EQ(seen.postsLit, 4);
  EXPECT_EQ(seen.glowsUp, 4);
  EXPECT_EQ(seen.duskRed, -102) << "60 % red under the lamps";
  EXPECT_EQ(seen.duskGreen, -127);
  EXPECT_EQ(seen.duskBlue, -38);
  const int dusk = seen.songAfter == 1 ? -102 : 0;
  const int dayTone[3] = {dusk, dusk, 0};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(seen.toneBeforeEvening[c], dayTone[c]) << c;
    EXPECT_EQ(seen.toneAfterEvening[c], seen.toneBeforeEvening[c]) << c;
  }
  EXPECT_EQ(seen.postsLitAfter, 0);
  EXPECT_EQ(seen.glowsAfter, 0);

  EXPECT_TRUE(Has(seen.signText, "To leave the demo, press Esc on the map")) << seen.signText;
  EXPECT_EQ(seen.quitQuestion, "Quit the demo?");
  EXPECT_EQ(seen.quitRow0, "Play on") << "the row the cursor starts on, and what cancel picks";
  EXPECT_EQ(seen.quitRow1, "Quit");
  EXPECT_TRUE(seen.playsOnAfterCancel) << "cancel plays on, and the Esc that cancelled does not ask again";
  EXPECT_TRUE(seen.quitChosen);

  EXPECT_TRUE(seen.reports.empty()) << seen.reports.front();
  EXPECT_EQ(seen.errorLog, "");
}

}  // namespace
