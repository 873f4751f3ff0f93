// The cost of one input poll: the kit started headless, a virtual standard controller attached and
// pressed, keyboard and mouse live (the real devices, not a script).
#include <benchmark/benchmark.h>

#include "core/input.h"
#include "platform/system/kit_input.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"

namespace {

void BM_InputPoll(benchmark::State& state) {
  KitScreenSetMode(640, 480, 32, 60);
  if (KitSystemInit() != 0) {
    state.SkipWithError("no window");
    return;
  }
  const int pad = KitTestPadAttach(true);
  if (pad < 0) {
    state.SkipWithError("no virtual pad");
    DxSystemEnd();
    return;
  }
  DxProcessMessages();
  KitTestPadSetButton(pad, 0, true);
  KitTestPadSetAxis(pad, 0, 20000);
  KitTestPadSetAxis(pad, 4, 32767);
  KitTestMouseMoveInWindow(100, 100);
  DxProcessMessages();
  InputReset();
  for (auto _ : state) {
    InputPoll();
    benchmark::DoNotOptimize(inputState.padButtons);
  }
  KitTestPadDetach(pad);
  DxSystemEnd();
}
BENCHMARK(BM_InputPoll);

}  // namespace
