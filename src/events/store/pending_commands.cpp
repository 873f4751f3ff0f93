// Handlers of command families that are built elsewhere and have not landed yet. Each passes its
// command over, as the dispatcher does for a code without a handler: continuing ones return false
// (the dispatcher ignores it), yielding ones return true ("done": the runner moves on in the same
// frame). A family that lands deletes its lines here and defines the real handler in its own file.
#include "events/interpreter/game_event_runner.h"
#include "events/store/pending_commands.h"

