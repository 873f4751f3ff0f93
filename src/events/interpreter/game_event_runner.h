#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "data/fast_codes.h"

class Game_Character;
struct QuickVariableView;

// The interpreter state of one running command list and the per-frame procedure that drives it.
// One main runner lives in Game_System; parallel common events and parallel map-event pages own one
// each; a called event runs as a child runner of its caller.
class Game_EventRunner {
 public:
  static constexpr int kIndents = kBranchIndents;
  static constexpr int kStepLimit = 5000000;
  static constexpr int kMaxCallDepth = 500;

  Game_EventRunner();
  ~Game_EventRunner();
  // Copies are deep (children included); a copy's list still refers to its own copy of `ownList`.
  Game_EventRunner(const Game_EventRunner& other);
  Game_EventRunner& operator=(const Game_EventRunner& other);

  void Init(bool main);
  void Reset();
  void Start(std::vector<EventCommand>* list, int event, int common);
  bool HasCommandList() const { return commandList != nullptr; }
  void Update();
  void StartNextEvent();
  void EndCommandList();
  bool ExecuteCommands();

  // The runner's view of the variable store: ids of this event's own values become absolute.
  int GetNumber(int id);
  void SetNumber(int id, int value);
  std::string GetString(int id);
  void SetString(int id, const std::string& text);

  Game_Character* FindCharacter(int id);
  // The copy of command 201's route that its character receives: every argument replaced by its
  // value in this runner's view, as seen from that character.
  MoveRoute PrepareMoveRoute(const MoveRoute& route);
  bool SkipToSameIndent();

  // Flow control.
  bool CommandConditionNumber();
  bool CommandConditionString();
  bool CommandLoop();
  bool CommandLoopBreak();
  bool CommandStopEvent();
  bool CommandEraseEvent();
  bool CommandReturnToTitle();
  bool CommandEndGame();
  bool CommandLoopContinue();
  bool CommandLoopCount();
  bool CommandCallEvent();
  bool CommandReserveEvent();
  bool CommandJumpToLabel();
  bool CommandCommonFileInsert();
  bool CommandCase();
  bool CommandCaseOther();
  bool CommandLoopEnd();
  bool CommandBranchEnd();
  void LoopContinue();
  void LoopExit();

  // Handlers of the other command families (message and choice windows, variable, string and
  // database operations, input, screen, sound, map and character, save, file and system commands).
  // Each family defines its own; pending_commands.cpp passes over the ones not built yet.
  bool CommandMessage();
  bool CommandChoices();
  bool CommandChoiceClose();
  bool CommandMessageClose();
  bool CommandDebugText();
  bool CommandDebugTextClear();
  // The message command's request: the runner waits for the message window.
  void ShowMessageText(const std::string& text);
  // Fills the choice request from a choice command; false when every row is empty (answered at once).
  bool OpenChoices(const EventCommand& command);
  bool CommandVariableOperation();
  bool CommandStringOperation();
  bool CommandKeyInput();
  bool CommandVariableOperationPlus();
  bool CommandAutoInput();
  bool CommandInputControl();
  bool CommandMoveLocation();
  bool CommandSound();
  bool CommandSynthesizedVoice();
  bool CommandPicture();
  bool CommandScreenColor();
  bool CommandTransitionSetting();
  bool CommandTransitionPrepare();
  bool CommandTransitionExecute();
  bool CommandMapDisplayFreeze();
  bool CommandMapDisplayResume();
  bool CommandWait();
  bool CommandSetMoveRoute();
  bool CommandWaitAllMoves();
  bool CommandSaveLoadGame();
  bool CommandSaveValueRead();
  bool CommandSaveValueWrite();
  bool CommandMoveDuringEventsOn();
  bool CommandMoveDuringEventsOff();
  bool CommandChipSetting();
  bool CommandTilesetChange();
  bool CommandMapChipWrite();
  bool CommandDatabaseOperation();
  bool CommandDatabaseManagement();
  bool CommandDatabaseRowEdit();
  bool CommandInternetAccess();
  bool CommandPartyOperation();
  bool CommandScreenShake();
  bool CommandScrollMap();
  bool CommandEffect();
  bool CommandFileOperation();
  bool CommandRestartGame();
  bool CommandAbortMainEvent();
  bool CommandExtendedSystem();
  void UpdateKeyInput();
  // Draws the keyboard-entry field of the innermost running child, if it has one open.
  void DrawStringInput();

  bool isMain = false;
  int callDepth = 0;
  int pc = 0;
  bool waitWindow = false;
  bool waitAllMoves = false;
  bool waitKey = false;
  int mapId = 0;
  int eventId = -1;
  int commonId = -1;
  int waitFrames = 0;
  std::vector<std::unique_ptr<Game_EventRunner>> children;
  Game_EventRunner* parent = nullptr;
  int32_t branchResults[kIndents] = {};
  std::vector<EventCommand>* commandList = nullptr;
  std::vector<EventCommand> ownList;
  std::vector<Game_CommonEvent> autoStartList;
  std::vector<int32_t> loopIndents;
  std::vector<int32_t> loopCounts;
  bool ready = true;
  int keyInputState[2] = {0, 0};
  int keyInputHandle = 0;
  int stringTarget = 0;
  std::string stringValue;
  int stringInputFlag = 0;
  int keyInputCode = 0;
  int waitRequest = 0;
  int waitCharacter = -1000;
  EventCommand* currentCommand = nullptr;
  int returnTarget = 0;
  int returnSource = 0;
  bool waitScroll = false;
  int isParallel = 0;
  int calledCommon = -1;

  // When the list being run is the one of common event `listCommon` in commonEventList, the runner
  // finds it again by index before every batch: inserting common events may move that storage.
  int listCommon = -1;

 private:
  void RefreshListPointer();
  bool RunFastCode(EventCommand& command, int code);
  bool ResolveFast(EventCommand& command);
  bool FastDatabaseOperation(EventCommand& command, int code);
  bool CallCommonEvent(int index, bool fromInsert);
  int AbsoluteNumberId(int id, bool forWrite);
  // The inline form of the plainest variable operations (events/commands/variable_operation_quick.h).
  QuickVariableView MakeQuickView() const;
  int32_t* QuickCell(int id, const QuickVariableView& view);
  bool QuickVariableOperation(const EventCommand& command, const QuickVariableView& view);
};

// Reports an indent outside 0 .. 49 (a damaged list) and tells the caller to pass over the command.
bool IndentIsValid(const EventCommand& command);
