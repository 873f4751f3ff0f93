#pragma once

class Game_Character;

// The two move-route interpreters: the custom route of a map event's page (move type 1) and a route
// given to any character by command 201. Each run carries out the steps that take no frame and then at
// most one step that does (a move, a turn or a facing). MoveRoutesInstall puts them into the
// characters' route hooks.
void RunPageMoveRoute(Game_Character& event);
void RunCommandMoveRoute(Game_Character& character);
void MoveRoutesInstall();
