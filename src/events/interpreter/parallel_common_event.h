#pragma once

#include <memory>
#include <vector>

#include "events/interpreter/game_event_runner.h"

// The holder of one parallel common event (start type 2: while its condition holds; 3: always) with
// at most one runner of its own.
class ParallelCommonEvent {
 public:
  explicit ParallelCommonEvent(int index);
  // Copies are deep: each copy owns a copy of the runner (game-state sets copy the map).
  ParallelCommonEvent(const ParallelCommonEvent& other);
  ParallelCommonEvent& operator=(const ParallelCommonEvent& other);
  ParallelCommonEvent(ParallelCommonEvent&&) noexcept = default;
  ParallelCommonEvent& operator=(ParallelCommonEvent&&) noexcept = default;

  int TriggerKind() const;
  std::vector<EventCommand>* CommandList() const;
  // Re-decides whether the holder is active (at construction and at every page refresh of the map).
  void Update();
  // Once per frame: starts the list again when it ended, then runs one frame of it.
  void Run();
  void DrawStringInput();  // the fields of its runners

  int commonIndex = -1;
  std::vector<std::unique_ptr<Game_EventRunner>> runners;
};

bool CommonEventConditionHolds(const ParallelCommonEvent& holder);

// The holders of the current map (Game_Map::parallelCommonEvents), in common-event order: built once
// when a map is set up and the list is empty, kept across transfers and emptied with the map.
void ParallelCommonEventsBuild();
void ParallelCommonEventsUpdateAll();
void ParallelCommonEventsRun();
