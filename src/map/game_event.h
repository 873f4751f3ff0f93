#pragma once

#include <vector>

#include "data/map_file.h"
#include "events/interpreter/game_event_runner.h"
#include "map/game_character.h"

// One live map event: a character built from an event definition of the map file, showing the last
// page whose conditions hold, with that page's look, options, trigger and commands.
class Game_Event : public Game_Character {
 public:
  Game_Event() = default;
  Game_Event(int mapId, const MapEventDef& definition);

  void RefreshPage(bool lookOnly) override;
  void EventStep(int dir, bool face) override;
  void Update();
  int RequestStart();
  void ClearStartRequest() { startRequest = 0; }
  void StartEraseFade(int frames);
  int GetTriggerRange(bool vertical) const;
  bool IsSteppable() const;
  void CheckTouchAt(int x, int y);
  void CheckStartAfterMove();
  void StepDownWithTouch(bool face) { StepWithTouch(2, face); }
  void StepLeftWithTouch(bool face) { StepWithTouch(4, face); }
  void StepRightWithTouch(bool face) { StepWithTouch(6, face); }
  void StepUpWithTouch(bool face) { StepWithTouch(8, face); }
  void StepDownLeftWithTouch(bool face) { StepWithTouch(1, face); }
  void StepDownRightWithTouch(bool face) { StepWithTouch(3, face); }
  void StepUpLeftWithTouch(bool face) { StepWithTouch(7, face); }
  void StepUpRightWithTouch(bool face) { StepWithTouch(9, face); }
  void StepWithTouch(int dir, bool face);
  int PageCount() const { return static_cast<int>(definition.pages.size()); }

  int eventMapId = 0;
  // Holds one runner while the active page is parallel. The runner runs its own copy of the page's
  // commands (its ownList), so it never points into this object and survives copies of the event.
  std::vector<Game_EventRunner> pageRunners;
  int pageIndex = -1;
  int appliedPage = -1;
  EventPage page;
  int trigger = 0;
  uint8_t startRequest = 0;
  MapEventDef definition;
  std::vector<EventCommand> commandList;
  int fadeRest = -1;
  int fadeTotal = -1;
  int fadeOpacity = 0;

 private:
  void TakePageCommands();
};
