/*
 * Keeps a runner for each active parallel common event and steps those runners in list order. The
 * build collects kinds 2 and 3 from commonEventList, Update creates or drops a runner by kind and
 * condition, and Run advances it. Run does not test the condition, so a change takes effect only
 * at the next Update.
 */
#include "events/interpreter/parallel_common_event.h"

#include "data/common_event.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "core/runtime_state.h"

ParallelCommonEvent::ParallelCommonEvent(int index) : commonIndex(index) { Update(); }

ParallelCommonEvent::ParallelCommonEvent(const ParallelCommonEvent& other) : commonIndex(other.commonIndex) {
  for (const auto& r : other.runners) runners.push_back(std::make_unique<Game_EventRunner>(*r));
}

ParallelCommonEvent& ParallelCommonEvent::operator=(const ParallelCommonEvent& other) {
  // Without this check, clearing the runners below would destroy the very ones to be copied.
  if (this == &other) return *this;
  commonIndex = other.commonIndex;
  runners.clear();
  for (const auto& r : other.runners) runners.push_back(std::make_unique<Game_EventRunner>(*r));
  return *this;
}

int ParallelCommonEvent::TriggerKind() const {
  // 0 is neither 2 nor 3, so Update drops the runner of a holder whose index is out of range.
  if (commonIndex < 0 || commonIndex >= static_cast<int>(commonEventList.size())) return 0;
  return commonEventList[commonIndex].startByte & 15;
}

std::vector<EventCommand>* ParallelCommonEvent::CommandList() const {
  if (commonIndex < 0 || commonIndex >= static_cast<int>(commonEventList.size())) return nullptr;
  return &commonEventList[commonIndex].commands;
}

bool CommonEventConditionHolds(const ParallelCommonEvent& holder) {
  if (holder.commonIndex < 0 || holder.commonIndex >= static_cast<int>(commonEventList.size())) return false;
  const Game_CommonEvent& common = commonEventList[holder.commonIndex];
  int id = common.conditionVariable;
  // Such an id is relative to the common event: at index 12, 1600005 becomes 15000000 + 1200 + 5 =
  // 15001205.
  if (id >= 1600000 && id <= 1699999) id = 15000000 + 100 * holder.commonIndex + id % 100;
  const int v = gameVariables.GetNumber(id);
  // The operator sits above the four bits of the kind: 18 gives operator 1, kind 2.
  return DataCompareByOperator(common.startByte >> 4, v, common.conditionValue);
}

void ParallelCommonEvent::Update() {
  const int kind = TriggerKind();
  const bool active = kind == 3 || (kind == 2 && CommonEventConditionHolds(*this));
  if (active) {
    // An existing runner is kept, so a refresh does not restart a list in progress.
    if (runners.empty()) {
      auto runner = std::make_unique<Game_EventRunner>();
      runner->Init(false);
      runner->isParallel = 1;
      runners.push_back(std::move(runner));
    }
  } else {
    runners.clear();
  }
}

void ParallelCommonEvent::Run() {
  if (runners.empty()) return;
  Game_EventRunner& runner = *runners.front();
  if (!runner.HasCommandList()) {
    std::vector<EventCommand>* list = CommandList();
    if (!list) return;
    runner.Start(list, -1, commonIndex);
    runner.isParallel = 1;
  }
  runner.Update();
}

void ParallelCommonEventsBuild() {
  auto& parallelCommonEvents = gameMap.parallelCommonEvents;
  if (!parallelCommonEvents.empty()) return;
  for (int i = 0; i < static_cast<int>(commonEventList.size()); ++i) {
    const int kind = commonEventList[i].startByte & 15;
    if (kind == 2 || kind == 3) parallelCommonEvents.emplace_back(i);
  }
}

void ParallelCommonEventsUpdateAll() {
  for (auto& holder : gameMap.parallelCommonEvents) holder.Update();
}

void ParallelCommonEventsRun() {
  // By index: a holder's commands may load a save or return to the title and replace the list.
  auto& list = gameMap.parallelCommonEvents;
  for (size_t i = 0; i < list.size(); ++i) {
    // Tested before each holder, since the one just run may have loaded a save; the rest are then
    // skipped.
    if (loadedThisFrame) return;
    list[i].Run();
  }
}
