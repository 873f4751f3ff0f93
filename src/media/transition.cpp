// The transition part of the runtime state: the grabbed screen that fades or wipes away over the
// newly drawn scene, the frozen map display and the mouse confinement.
#include "core/runtime_state.h"

#include "platform/kit_graphics.h"

void RuntimeState::EndTransition() {
  transitionHideScene = false;
  transitionRunning = false;
  runPlainFade = -1;
  if (runImage != transitionImage) {
    if (runImage >= 1) DxHandleDelete(runImage, 0);
    runImage = -1;
  }
}
