/*
 * Runs event command lists frame by frame and keeps track of where each run stands. Update serves
 * an abort first, then hands the frame to the last child if there is one, then goes through the
 * waits; when nothing holds the runner, ExecuteCommands runs a batch at pc. A top-level main
 * runner without a list gets one from StartNextEvent, which copies commands into ownList and calls
 * Start. The number and string accessors turn ids relative to the running event into absolute
 * store ids, so they depend on eventId and commonId.
 */
#include "events/interpreter/game_event_runner.h"

#include "events/commands/message_commands.h"
#include "text/message_window.h"
#include "events/commands/string_operation.h"

#include "catalogue/message_catalogue.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "events/store/db_link.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "core/globals.h"
#include "core/http_request.h"
#include "core/runtime_state.h"
#include "platform/base/kit_clock.h"
#include "platform/system/kit_system.h"

// branchResults has kIndents entries, so an indent that passes here can index it.
bool IndentIsValid(const EventCommand& command) {
  if (command.indent >= 0 && command.indent < Game_EventRunner::kIndents) return true;
  EventErrorReport(MessageFormat("indent %d", static_cast<int>(command.indent)), ErrorLocationText(), "");
  return false;
}

Game_EventRunner::Game_EventRunner() = default;
// The shared state holds plain pointers to runners; each one that names this runner must go with
// it, or it would dangle. Unlike Reset, this closes no window.
Game_EventRunner::~Game_EventRunner() {
  if (currentRunner == this) currentRunner = nullptr;
  if (runtimeState.messageOwner == this) runtimeState.messageOwner = nullptr;
  if (runtimeState.choiceOwner == this) runtimeState.choiceOwner = nullptr;
}

Game_EventRunner::Game_EventRunner(const Game_EventRunner& other) { *this = other; }

Game_EventRunner& Game_EventRunner::operator=(const Game_EventRunner& other) {
  // Without this test children.clear() below would empty the source as well.
  if (this == &other) return *this;
  isMain = other.isMain;
  callDepth = other.callDepth;
  pc = other.pc;
  waitWindow = other.waitWindow;
  waitAllMoves = other.waitAllMoves;
  waitKey = other.waitKey;
  mapId = other.mapId;
  eventId = other.eventId;
  commonId = other.commonId;
  waitFrames = other.waitFrames;
  children.clear();
  for (const auto& child : other.children) {
    children.push_back(std::make_unique<Game_EventRunner>(*child));
    children.back()->parent = this;
  }
  // parent is kept: a copy stays where it is in its own tree.
  for (int i = 0; i < kIndents; ++i) branchResults[i] = other.branchResults[i];
  ownList = other.ownList;
  // A list inside the other runner's ownList is redirected to this copy's ownList, otherwise the
  // copy would run commands that the other runner owns. A list stored elsewhere stays shared.
  commandList = other.commandList == &other.ownList ? &ownList : other.commandList;
  autoStartList = other.autoStartList;
  loopIndents = other.loopIndents;
  loopCounts = other.loopCounts;
  ready = other.ready;
  keyInputState[0] = other.keyInputState[0];
  keyInputState[1] = other.keyInputState[1];
  keyInputHandle = other.keyInputHandle;
  stringTarget = other.stringTarget;
  stringValue = other.stringValue;
  stringInputFlag = other.stringInputFlag;
  keyInputCode = other.keyInputCode;
  waitRequest = other.waitRequest;
  waitCharacter = other.waitCharacter;
  // With no current command, SkipToSameIndent leaves pc alone until the copy has one of its own.
  currentCommand = nullptr;
  returnTarget = other.returnTarget;
  returnSource = other.returnSource;
  waitScroll = other.waitScroll;
  isParallel = other.isParallel;
  calledCommon = other.calledCommon;
  listCommon = other.listCommon;
  return *this;
}

void Game_EventRunner::Init(bool main) {
  isMain = main;
  callDepth = 0;
  keyInputHandle = 0;
  // Holds copies of the common events with start type 1, taken at this moment. Reset leaves the
  // list alone, so it lasts from one Start to the next.
  autoStartList.clear();
  if (isMain)
    for (const auto& common : commonEventList)
      if (common.GetStartType() == 1) autoStartList.push_back(common);
  Reset();
}

// Leaves ownList untouched, and must: StartNextEvent fills it before calling Start, which resets
// first.
void Game_EventRunner::Reset() {
  mapId = 0;
  eventId = -1;
  commonId = -1;
  waitWindow = waitAllMoves = waitKey = false;
  waitFrames = 0;
  commandList = nullptr;
  listCommon = -1;
  currentCommand = nullptr;
  children.clear();
  for (auto& r : branchResults) r = 0;
  loopIndents.clear();
  loopCounts.clear();
  keyInputState[0] = keyInputState[1] = 0;
  returnTarget = returnSource = 0;
  // A runner reset while it waits closes the windows it owns: no window is left whose answer has no
  // receiver.
  if (runtimeState.messageOwner == this || runtimeState.choiceOwner == this) WindowsClose();
  if (runtimeState.messageOwner == this) runtimeState.messageOwner = nullptr;
  if (runtimeState.choiceOwner == this) runtimeState.choiceOwner = nullptr;
  if (currentRunner == this) currentRunner = nullptr;
}

// Only points the runner at the list; the commands run in a later pass of Update. The list is not
// copied, so its storage must last as long as the run.
void Game_EventRunner::Start(std::vector<EventCommand>* list, int event, int common) {
  Reset();
  mapId = gameMap.mapId;
  eventId = event;
  commonId = common;
  commandList = list;
  listCommon = -1;
  // Compares addresses, not contents: a copy in ownList keeps listCommon at -1, since changes to
  // commonEventList do not move it.
  if (common >= 0 && common < static_cast<int>(commonEventList.size()) && list == &commonEventList[common].commands)
    listCommon = common;
  pc = 0;
  for (auto& r : branchResults) r = 0;
}

void Game_EventRunner::RefreshListPointer() {
  if (listCommon < 0) return;
  if (listCommon < static_cast<int>(commonEventList.size())) {
    commandList = &commonEventList[listCommon].commands;
  } else {
    commandList = nullptr;  // the list is gone (data reloaded smaller): the runner stops
    listCommon = -1;
  }
}

// Leaves pc at -1, so a step forward after it gives 0. commonId is kept. With abortFlag set,
// eventId is kept too and the event's direction is not restored.
void Game_EventRunner::EndCommandList() {
  commandList = nullptr;
  listCommon = -1;
  pc = -1;
  loopIndents.clear();
  loopCounts.clear();
  if (runtimeState.abortFlag) return;
  if (isMain && callDepth == 0) {
    if (eventId >= 0)
      if (Game_Event* e = gameMap.FindEvent(eventId)) e->RestoreDirectionAfterTalk();
  }
  eventId = -1;
}

// Starts at most one list, in this order: the reserved common event, the first map event with a
// start request, the first auto-start common event whose condition holds. Pages are refreshed
// first, so the search sees their current state.
void Game_EventRunner::StartNextEvent() {
  if (gameMap.pageRefreshRequest) gameMap.RefreshAllPages();
  const int reserved = runtimeState.pendingCommonEventId;
  if (reserved >= 0) {
    // Cleared before the range check: an index past the end of the list is dropped, and the search
    // goes on to the map events.
    runtimeState.pendingCommonEventId = -1;
    if (reserved < static_cast<int>(commonEventList.size())) {
      const int event = eventId;
      ownList = commonEventList[reserved].commands;
      Start(&ownList, event, reserved);
      return;
    }
  }
  for (size_t i = 0; i < gameMap.events.size(); ++i) {
    Game_Event& e = gameMap.events[i];
    // An event whose fadeTotal is not -1 is passed over but keeps its request, so a later search
    // can still start it.
    if (!e.startRequest || e.fadeTotal != -1) continue;
    // With trigger 1 the request stays set here and the event does not turn to the player.
    if (e.trigger != 1) {
      e.startRequest = 0;
      e.FaceTowardPlayerForTalk();
    }
    ownList = e.commandList;
    // The comma keeps both steps under the if: an empty page gets a single command, so there is
    // one at pc 0.
    if (ownList.empty()) ownList.emplace_back(), ownList.back().args = {-1};
    Start(&ownList, e.id, -1);
    return;
  }
  // Each search begins at the front, so an early entry whose condition stays met is chosen ahead
  // of the later ones again and again.
  for (const auto& common : autoStartList) {
    if (!common.IsConditionMet()) continue;
    ownList = common.commands;
    Start(&ownList, -1, common.id);
    return;
  }
}

// ---- the runner's view of the variable store ----

int Game_EventRunner::AbsoluteNumberId(int id, bool forWrite) {
  if (id >= 1100000 && id <= 1199999) {
    if (forWrite && eventId == -1) return -1;
    return 1000000 + 10 * eventId + id % 10;
  }
  if (id >= 1600000 && id <= 1699999) return 15000000 + 100 * commonId + id % 100;
  if (id >= 9190000 && id <= 9199999) return 9100000 + 10 * eventId + id % 10;
  return id;
}

int Game_EventRunner::GetNumber(int id) {
  // Anything below 1000000, negatives included, is a literal value and not a variable: 25 reads as
  // 25.
  if (id < 1000000) return id;
  // "This event" with no map event reads 0 with the report a missing event gets.
  if (eventId == -1 && ((id >= 1100000 && id <= 1199999) || (id >= 9190000 && id <= 9199999))) {
    EventErrorReport(TranslateFormat("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", {id}),
                     ErrorLocationText(), "");
    return 0;
  }
  const int absolute = AbsoluteNumberId(id, false);
  // The map must be set before the store is asked. From data version 317 on, a runner with a
  // commonId leaves the override as it is.
  if (commonId == -1 || dataVersion < 317) gameVariables.mapOverride = mapId;
  return gameVariables.GetNumber(absolute);
}

// Has no literal case, unlike GetNumber: a small id goes to the store as an id. Without a map
// event, a write to one of its own values is reported and dropped.
void Game_EventRunner::SetNumber(int id, int value) {
  if ((id >= 1100000 && id <= 1199999) || (id >= 9190000 && id <= 9199999)) {
    if (eventId == -1) {
      EventErrorReport(
          TranslateFormat("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", {id}),
          ErrorLocationText(), "");
      return;
    }
  }
  const int absolute = AbsoluteNumberId(id, true);
  if (!valueWatchIds.empty()) ValueWatchLine(absolute, std::to_string(value));
  if (commonId == -1 || dataVersion < 317) gameVariables.mapOverride = mapId;
  gameVariables.SetNumber(absolute, value);
}

// Uses the same offsets as AbsoluteNumberId for the two ranges it translates. A missing map event
// gives a visible error text instead of an empty string.
std::string Game_EventRunner::GetString(int id) {
  int absolute = id;
  if (id >= 1600000 && id <= 1699999) absolute = 15000000 + 100 * commonId + id % 100;
  if (id >= 9190000 && id <= 9199999) {
    if (eventId == -1) {
      EventErrorReport(
          TranslateFormat("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", {id}),
          ErrorLocationText(), "");
      return "<<ERROR>>";
    }
    absolute = 9100000 + 10 * eventId + id % 10;
  }
  if (commonId == -1 || dataVersion < 317) gameVariables.mapOverride = mapId;
  return gameVariables.GetString(absolute);
}

void Game_EventRunner::SetString(int id, const std::string& text) {
  int absolute = id;
  if (id >= 1600000 && id <= 1699999) absolute = 15000000 + 100 * commonId + id % 100;
  if (id >= 9190000 && id <= 9199999) {
    if (eventId == -1) {
      EventErrorReport(
          TranslateFormat("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", {id}),
          ErrorLocationText(), "");
      return;
    }
    absolute = 9100000 + 10 * eventId + id % 10;
  }
  // The watch gets the absolute id, so one slot shows the same id whichever event writes it.
  if (!valueWatchIds.empty()) ValueWatchLine(absolute, text);
  if (commonId == -1 || dataVersion < 317) gameVariables.mapOverride = mapId;
  gameVariables.SetString(absolute, nullptr, text);
}

// The id itself goes through GetNumber, so it may be a literal or a variable. -1 means this
// runner's own map event, and gives null when there is none.
Game_Character* Game_EventRunner::FindCharacter(int id) {
  const int who = GetNumber(id);
  if (who == -1) return eventId < 0 ? nullptr : MapCharacter(eventId);
  return MapCharacter(who);
}

// Stops one short of the next command with the same indent, so that the usual step forward lands
// on it: from pc 4 with the match at 8, pc ends at 7. Without a match it ends on the last command.
bool Game_EventRunner::SkipToSameIndent() {
  if (!commandList || !currentCommand) return true;
  const int size = static_cast<int>(commandList->size());
  const int8_t indent = currentCommand->indent;
  while (pc + 1 < size && (*commandList)[pc + 1].indent != indent) ++pc;
  return true;
}

// ---- one frame ----

void Game_EventRunner::Update() {
  if (loadedThisFrame) return;
  currentMapEventId = eventId;
  currentCommonEventId = commonId;
  currentCommandIndex = pc;
  for (;;) {
    // Step guard.
    if (++runtimeState.stepCounter > kStepLimit) {
      // The frame loop stamps the frame's start with the kit's clock, so the same clock measures it.
      const int64_t start = runtimeState.updateTimes[0];
      const int64_t elapsed = start > 0 ? (KitTimeGetMicros() - start) / 1000 : 0;
      // The limit grows with the frame step: at 2, the second line appears from 34 ms and names 32
      // ms as the goal.
      const int ticks = frameStep > 0 ? frameStep : 1;
      std::string second;
      if (elapsed >= 17 * ticks)
        second = TranslateFormat("1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください",
                                 {static_cast<int>(elapsed), 16 * ticks});
      EventErrorReport(MessageTranslate("1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"), second,
                       ErrorLocationText());
      // The list is not ended, only paused. With a frame step of 1, this call and the next two
      // return at the waitFrames test, and the fourth goes on at the same pc.
      waitFrames = 3;
      // A game that is ending (a close during a wait, or a restart that gave way to one) keeps the
      // counter at the limit: every later runner of the frame stops at its guard as well, instead of
      // the first one taking the whole count back to 0 for the rest.
      runtimeState.stepCounter = runtimeState.gameState == -1 ? kStepLimit : 0;
    }
    // Abort request of the main event.
    if (runtimeState.mainAbortRequest && isMain) {
      // Taken back at once so it is served a single time. Every wait is then undone here, because
      // one left set would hold the next event.
      runtimeState.mainAbortRequest = false;
      while (!children.empty()) children.pop_back();
      if (keyInputHandle != 0) {
        StringEntryClose();
        keyInputHandle = 0;
        stringInputFlag = 0;
        runtimeState.textEntryOpen = 0;
        gameSystem.textInputState = -1;
        // Must come before EndCommandList, which sets eventId to -1: a target among the map
        // event's own values would then be refused.
        SetString(stringTarget, stringValue);
      }
      waitRequest = 0;
      if (waitWindow) {
        WindowsClose();  // the message first, then the choice
        if (runtimeState.messageOwner == this) runtimeState.messageOwner = nullptr;
        if (runtimeState.choiceOwner == this) runtimeState.choiceOwner = nullptr;
        waitWindow = false;
        // Marks the branches that enclose the waiting command: indent 2 sets entries 0 and 1 to
        // -100, and indent 0 sets none.
        const int indent = currentCommand && currentCommand->indent >= 0 ? currentCommand->indent : 0;
        for (int i = 0; i < indent && i < kIndents; ++i) branchResults[i] = -100;
      }
      ready = true;
      if (runtimeState.transitionRunning && (runtimeState.transitionWait || runtimeState.transitionHideScene))
        runtimeState.EndTransition();
      waitCharacter = -1000;
      if (waitAllMoves) {
        StopAllCharacterRoutes();
        waitAllMoves = false;
      }
      waitScroll = false;
      waitKey = false;
      waitFrames = 0;
      EndCommandList();
    }
    // Children.
    if (!children.empty()) {
      children.back()->Update();
      if (loadedThisFrame || runtimeState.gameState <= 0) return;
      // A child without a list has ended. Its result is copied through this runner's own ids, then
      // the child is removed; if others remain, they wait for the next frame, otherwise this
      // runner goes on in the same one.
      if (!children.back()->HasCommandList()) {
        if (returnTarget != 0) {
          // The last two digits decide the type: a source ending in 07 is copied as a string, one
          // ending in 12 as a number.
          const int slot = returnSource % 100;
          if (slot >= 5 && slot <= 9) {
            SetString(returnTarget, GetString(returnSource));
          } else {
            SetNumber(returnTarget, GetNumber(returnSource));
          }
          // Cleared so that a later child without a result does not repeat this copy.
          returnTarget = returnSource = 0;
        }
        children.pop_back();
      }
      if (!children.empty()) return;
    }
    // An open keyboard entry holds the runner until it ends.
    if (keyInputHandle != 0 && !StringEntryFinish(*this)) return;
    // Waits.
    if (waitRequest != 0) {
      // The token of a request that is still running; any other value is a wait that has ended.
      if (httpRequest.Holds(waitRequest)) return;
      waitRequest = 0;
    }
    if (waitWindow) return;
    // Steps past the command that waited and gives up the rest of the frame. It stands after the
    // window test, so pc moves only once the window wait is over.
    if (!ready) {
      ++pc;
      ready = true;
      return;
    }
    if (runtimeState.transitionRunning && (runtimeState.transitionWait || runtimeState.transitionHideScene)) return;
    // -1000 means no wait and -1 this runner's own event. A character that no longer exists ends
    // the wait just as a finished route does.
    if (waitCharacter != -1000) {
      const Game_Character* c = waitCharacter == -1 ? (eventId < 0 ? nullptr : MapCharacter(eventId)) : MapCharacter(waitCharacter);
      if (c && c->routeRunning) return;
      waitCharacter = -1000;
    }
    if (waitAllMoves) {
      if (AnyCharacterRouteRunning()) return;
      waitAllMoves = false;
    }
    if (waitScroll) {
      if (gameMap.IsScrolling()) return;
      waitScroll = false;
    }
    if (waitKey) {
      UpdateKeyInput();
      return;
    }
    if (waitFrames > 0) {
      // May fall below zero, hence the test for > 0: 5 frames at a step of 2 go 3, 1, -1 and hold
      // the runner for three calls.
      waitFrames -= frameStep > 0 ? frameStep : 1;
      return;
    }
    if (runtimeState.transferPending && runtimeState.startMapId != gameMap.mapId) return;
    if (runtimeState.gameState == 0) return;

    if (!commandList) {
      // Other runners do not look for work: they stay without a list, which a parent reads through
      // HasCommandList as the end of the child.
      if (isMain && callDepth == 0) StartNextEvent();
      if (!commandList) return;
    }
    // Set again because a child's Update writes its own values here and StartNextEvent may just
    // have changed all three.
    currentMapEventId = eventId;
    currentCommonEventId = commonId;
    currentCommandIndex = pc;
    // Asks for a page refresh after every batch; StartNextEvent carries it out before its next
    // search.
    gameMap.pageRefreshRequest = true;
    currentRunner = this;
    const bool done = ExecuteCommands();
    // False ends the frame with pc where the batch left it; true steps pc and loops on within the
    // same frame.
    if (!done) return;
    if (runtimeState.gameState <= 0) return;
    if (DbMissFlag() >= 1) {
      EventErrorReport(TranslateFormat("Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました", {eventId, commonId, pc}), "",
                       "");
      // Lowered after the report, so one miss is not reported again after the next batch.
      DbMissFlag() = 0;
    }
    if (loadedThisFrame) return;
    ++pc;
  }
}
