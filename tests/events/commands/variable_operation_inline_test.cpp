// The dispatcher runs the plainest variable operations of unpreprocessed lists inline. Every command
// of a random table, in the runners of a map event and of common events of old and new data, must
// leave exactly what the general handler leaves: variables, self variables, the one-shot map
// override, the page-refresh request and the reports.
#include <gtest/gtest.h>

#include <random>

#include "core/game_random.h"
#include "events/event_world.h"

using namespace world;

namespace {

struct Outcome {
  std::vector<std::vector<int32_t>> normals;
  std::vector<std::vector<std::vector<int32_t>>> selves;
  int mapOverride;
  bool refresh;
  size_t reports;
  bool operator==(const Outcome&) const = default;
};

struct Context {
  int eventId, commonId, version, pendingOverride;
};

// Ids an operand or a destination may name: literals, normal and spare variables (some past the
// table), self variables of this event and of others on maps with and without tables, refused and
// string ids.
int PickId(std::mt19937& rng) {
  static const int kIds[] = {0,       5,       -7,      999999,  V + 0,   V + 1,   V + 2,   V + 99,  V + 150,
                             2100003, 2100050, 2900000, 1100000, 1100004, 1100009, 1000003, 1000011, 1000029,
                             1000500, 1234567, 1499999, 1500001, 1600001, 1600006, S + 1,   8000000};
  return kIds[std::uniform_int_distribution<int>(0, std::size(kIds) - 1)(rng)];
}

class InlineVariableOperation : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    AddCommon(Program().End());
    SetUpMap(1, {{}, {}, {}});
    gameVariables.variableArrays[1].assign(100, 0);
    // Self tables on map 1 for events 0 and 1 (event 2 has none), on map 2 for event 0; map 3 has
    // none at all.
    gameVariables.selfVariables.resize(3);
    gameVariables.selfVariables[1].resize(2, std::vector<int32_t>(10, 0));
    gameVariables.selfVariables[2].resize(1, std::vector<int32_t>(10, 0));
    std::mt19937 fill(7);
    for (auto& v : gameVariables.variableArrays[0]) v = static_cast<int32_t>(fill()) >> (fill() % 31);
    for (auto& v : gameVariables.variableArrays[1]) v = static_cast<int32_t>(fill() % 2001) - 1000;
    for (auto& map : gameVariables.selfVariables)
      for (auto& slots : map)
        for (auto& v : slots) v = static_cast<int32_t>(fill() % 200001) - 100000;
    pristine_ = gameVariables;
  }

  Outcome Run(const EventCommand& command, const Context& c, bool inlineForm) {
    gameVariables = pristine_;
    gameVariables.mapOverride = c.pendingOverride;
    gameMap.pageRefreshRequest = false;
    dataVersion = c.version;
    reports.clear();
    GameRandom(2, 4321);  // random ids draw the same numbers on both paths
    Game_EventRunner runner;
    runner.Init(false);
    runner.ownList = {command, Program().End().list[0]};
    runner.Start(&runner.ownList, c.eventId, c.commonId);
    runtimeState.stepCounter = 0;
    if (inlineForm) {
      runner.ExecuteCommands();
    } else {
      currentRunner = &runner;
      runner.currentCommand = &runner.ownList[0];
      runner.CommandVariableOperation();
    }
    return {gameVariables.variableArrays, gameVariables.selfVariables, gameVariables.mapOverride,
            gameMap.pageRefreshRequest, reports.size()};
  }

  Game_Variables pristine_;
};

TEST_F(InlineVariableOperation, AgreesWithTheGeneralHandlerOnRandomCommands) {
  const Context contexts[] = {
      {0, -1, 350, -1},  // map event 0
      {1, -1, 350, 2},   // map event 1 with an override pending from a text code
      {2, -1, 350, -1},  // map event 2: no self table
      {-1, -1, 350, -1}, // no event: this-event ids are reported
      {1, -1, 350, 3},   // an override to a map without tables
      {0, 1, 350, 2},    // common event of new data: the pending override is consumed once
      {0, 1, 350, -1},
      {0, 1, 300, 2},    // common event of old data: every access takes the runner's map
  };
  std::mt19937 rng(12345);
  const int kOptionBits[] = {1, 2, 4, 8, 16, 32, 64};
  int inlineTaken = 0;
  for (int n = 0; n < 4000; ++n) {
    int option = 0;
    for (int bit : kOptionBits)
      if (rng() % (bit == 1 || bit == 4 || bit == 8 ? 3 : 12) == 0) option |= bit;
    int calc = static_cast<int>(rng() % 8);
    if (calc == 6) calc = 0;  // random numbers draw from the seeded generator: the general path only
    option |= static_cast<int>(rng() % 16) << 8 | calc << 12;
    EventCommand command;
    command.args = {121, PickId(rng), PickId(rng), PickId(rng), option};
    if (rng() % 2) {  // any int as a literal left operand: the clamps at both ends
      command.args[2] = static_cast<int32_t>(rng()) >> (rng() % 32);
      command.args[4] = option = (option | 4) & ~32;
    }
    const Context& context = contexts[rng() % std::size(contexts)];
    const Outcome general = Run(command, context, false);
    const Outcome inlined = Run(command, context, true);
    ASSERT_TRUE(general == inlined) << "command " << n << ": 121 " << command.args[1] << " " << command.args[2]
                                    << " " << command.args[3] << " option " << option << " event "
                                    << context.eventId << " common " << context.commonId;
    if (general.refresh && general.reports == 0 && !(option & (2 | 16 | 32 | 64))) ++inlineTaken;
  }
  EXPECT_GT(inlineTaken, 500);  // the table reaches the inline form often, not only its refusals
}

}  // namespace
