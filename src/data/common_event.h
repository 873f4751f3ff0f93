#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/event_command.h"

// One common event.
struct Game_CommonEvent {
  int32_t id = 0;  // always its index in commonEventList
  std::string name;
  uint8_t startByte = 0x20;  // low nibble start type (0 call, 1 auto, 2 parallel on condition, 3 parallel),
                             // high nibble the comparison of the start condition
  int32_t conditionVariable = 2000000;
  int32_t conditionValue = 0;
  uint8_t optionByteA = 0;
  uint8_t optionByteB = 0;
  int32_t commandCount = 0;  // as stored
  std::vector<EventCommand> commands{EventCommand()};
  std::vector<uint8_t> byteList{0};
  std::string memo;
  std::vector<std::string> argNames = std::vector<std::string>(11);
  std::vector<uint8_t> argKinds = std::vector<uint8_t>(10, 0);
  std::vector<std::vector<std::string>> argChoiceTexts = std::vector<std::vector<std::string>>(10);
  std::vector<std::vector<int32_t>> argChoiceValues = std::vector<std::vector<int32_t>>(10);
  std::vector<int32_t> argDefaults = std::vector<int32_t>(5, 0);
  int32_t sectionBValue = 0;
  std::vector<std::string> selfVarNames = std::vector<std::string>(100);
  std::string sectionCText;
  std::string returnText;
  int32_t returnSelfVariable = -1;  // 0..99, or -1: a call returns nothing

  int GetStartType() const { return startByte & 0x0F; }
  // The variable-call id the start condition reads (a self-variable id 1,600,000..1,699,999 becomes
  // this event's own common self variable).
  int GetConditionVariableId() const;
  bool IsConditionMet() const;
};

// The comparison by operator code shared by common-event and page conditions: 0 a > b, 1 a >= b,
// 2 a == b, 3 a <= b, 4 a < b, 5 a != b, 6 (a AND b) == b, others never hold.
bool DataCompareByOperator(int op, int a, int b);

extern std::vector<Game_CommonEvent> commonEventList;            // never empty
extern std::unordered_map<std::string, int> commonEventNameIndex;  // name -> index
// The ".common" files that events inserted into commonEventList: file name -> index of its first
// record. Emptied whenever the list is read anew, whose indexes it would otherwise name wrongly.
extern std::unordered_map<std::string, int> insertedCommonFiles;

// Reads dataFolder + fileName (callers pass "BasicData/CommonEvent.dat").
bool CommonEventLoad(const std::string& fileName);
// The same from bytes in memory; path names the file in messages and in the damaged-file rename.
bool CommonEventLoadBytes(std::vector<uint8_t> bytes, const std::string& path);
// One stored record from dataReader; false when malformed.
bool CommonEventRead(Game_CommonEvent& record);
// A ".common" file inserted from firstIndex on; the number of records read, or -1.
int CommonEventInsertFromFile(const std::string& path, int firstIndex);
int CommonEventInsertFromBytes(std::vector<uint8_t> bytes, int firstIndex);
void CommonEventListInit(std::vector<Game_CommonEvent>& list);
// Before the common events are read anew: the list holds one empty event, and neither the name index
// nor the inserted files name any index of the old list.
void CommonEventListClear();
void CommonEventListEnsureOne(std::vector<Game_CommonEvent>& list);
void CommonEventListResize(int count);
// Clears commonEventNameIndex and enters every named record, later records winning.
void CommonEventBuildNameIndex();
