#pragma once

#include <memory>
#include <vector>

#include "events/game_event_runner.h"

// The holder of one parallel common event (start type 2: while its condition holds; 3: always) with
// at most one runner of its own.
class ParallelCommonEvent {
 public:
  explicit ParallelCommonEvent(int index);

  int TriggerKind() const;
  std::vector<EventCommand>* CommandList() const;
  // Re-decides whether the holder is active (at construction and at every page refresh of the map).
  void Update();
  // Once per frame: starts the list again when it ended, then runs one frame of it.
  void Run();
  void DrawStringInput() {}

  int commonIndex = -1;
  std::vector<std::unique_ptr<Game_EventRunner>> runners;
};

bool CommonEventConditionHolds(const ParallelCommonEvent& holder);

// The holders of the current map, in common-event order. The map owns this list; it is built once
// when a map is set up and the list is empty, kept across transfers and emptied with the map.
extern std::vector<ParallelCommonEvent> parallelCommonEvents;
void ParallelCommonEventsBuild();
void ParallelCommonEventsUpdateAll();
void ParallelCommonEventsRun();
