// The drawn keyboard-entry field of the string command, in the system database's colours.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "data/game_database.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_system.h"
#include "events/interpreter/parallel_common_event.h"
#include "events/commands/string_operation.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "platform/fonts/kit_font.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_key_input.h"

namespace {

// The colour of data row `data` of system type 12 (items 0, 1, 2: red, green, blue; below 0 is 0).
// A missing cell reads 0 without a report: the field is drawn every frame, and drawing reports nothing.
int DatabaseColor(int data) {
  int rgb = 0;
  for (int item = 0; item < 3; ++item) {
    const int32_t* cell = systemDatabase.GetNumberCell(12, data, item);
    const int value = std::clamp(cell ? *cell : 0, 0, 255);
    rgb = rgb << 8 | value;
  }
  return rgb;
}

void DrawTextEntries() {
  gameSystem.mainRunner.DrawStringInput();
  for (ParallelCommonEvent& holder : gameMap.parallelCommonEvents) holder.DrawStringInput();
  for (Game_Event& event : gameMap.events)
    for (Game_EventRunner& runner : event.pageRunners) runner.DrawStringInput();
}

}  // namespace

void Game_EventRunner::DrawStringInput() {
  Game_EventRunner* runner = this;
  while (!runner->children.empty()) runner = runner->children.back().get();
  if (runner->keyInputHandle == 0 || runner->keyInputHandle != stringEntryField.handle) return;
  const int text = DatabaseColor(10), back = DatabaseColor(11), accent = DatabaseColor(12);
  int colors[kKeyInputColorCount];
  std::fill(std::begin(colors), std::end(colors), -1);
  colors[kKeyInputNormalText] = text;
  colors[kKeyInputNormalCursor] = text;
  colors[kKeyInputImeTextBack] = back;
  colors[kKeyInputImeCursor] = text;
  colors[kKeyInputImeUnderline] = accent;
  colors[kKeyInputImeSelectedText] = text;
  colors[kKeyInputImeModeText] = accent;
  colors[kKeyInputNormalEdge] = colors[kKeyInputImeEdge] = colors[kKeyInputImeSelectedEdge] = 0;
  DxKeyInputSetColors(colors, kKeyInputColorCount);
  static const int kFontTypes[4] = {0, 34, 1, 35};  // normal, anti-aliased, edged, both
  if (gameSystem.textInputAntialias >= 0 && gameSystem.textInputAntialias <= 3)
    DxFontSetDefaultType(kFontTypes[gameSystem.textInputAntialias]);
  int compositionCursor = 0;
  const std::string composition = KitTextInputGetComposition(&compositionCursor);
  // The entry only ever appends, so the cursor stands after the text.
  const std::string& typed = stringEntryField.text;
  DxKeyInputDraw(gameSystem.textInputX * screenScale, gameSystem.textInputY * screenScale, typed,
                 static_cast<int>(typed.size()), composition, compositionCursor, true);
}

void ParallelCommonEvent::DrawStringInput() {
  for (auto& runner : runners)
    if (runner) runner->DrawStringInput();
}

void StringInputDrawInstall() { InstallIfEmpty(frameCalls.drawTextEntry, &DrawTextEntries); }
