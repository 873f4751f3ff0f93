#pragma once

#include <string>

#include "core/globals.h"

class Game_EventRunner;

// currentMapEventId, currentCommonEventId and currentCommandIndex (core/globals.h) are published
// by the runner before every dispatch.
// The runner that dispatches now; null outside the dispatcher.
extern Game_EventRunner* currentRunner;

// The location text of the command now executing, the third line of every command error:
// "処理地点:【" then "マップEv %d ", "コモンEv %d ", "行 %d 】", and the chain of calling runners.
std::string ErrorLocationText();
void ErrorLocationText(std::string& out);

// The chain of calling events of a runner, one "Ev%d Common%d line%d" line per runner: upward from the
// runner to its callers (joined by " <- \r\n"), or downward from the outermost runner along the
// newest children (joined by " -> \r\n").
std::string EventRunnerChainText(const Game_EventRunner* runner, bool upward);
