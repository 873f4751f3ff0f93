// The demo in test play gives the author's tool screens something to show: the variable listing
// names its variables, string variables and system values, and the picture watch lists its pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "media/pictures/game_picture_list.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "runtime/function_keys.h"
#include "runtime/watch_screens.h"
#include "demo_play.h"

namespace {

struct Seen {
  int frame = 0;
  std::vector<std::string> listing;
  std::vector<std::string> pictureRows;
  int listingPresents = 0, watchPresents = 0;
} seen;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

void FrameEnd() {
  if (++seen.frame == 150) {
    for (const ListingLine& line : VariableListingLayout().lines) seen.listing.push_back(line.text);
    for (Game_Picture& picture : pictureList.pictures)
      for (const std::string& row : PictureWatchRows(picture)) seen.pictureRows.push_back(row);
    // Both screens through the keys: Ctrl leaves the watch, a held click pages through the listing.
    KitInputFrame ctrl, click;
    ctrl.keys = {0x1D};
    click.mouseButtons = 1;
    int before = KitTestGetPresentCount();
    KitTestInputStart({KitInputFrame(), ctrl});
    inputState.fKeyPressed[InputFKeyIndex(7)] = 1;
    FunctionKeysHandle();
    seen.watchPresents = KitTestGetPresentCount() - before;
    before = KitTestGetPresentCount();
    std::vector<KitInputFrame> held(40, click);
    held[0] = KitInputFrame();
    KitTestInputStart(held);
    inputState.fKeyPressed[InputFKeyIndex(9)] = 1;
    FunctionKeysHandle();
    seen.listingPresents = KitTestGetPresentCount() - before;
    KitTestRequestClose();
  } else {
    FunctionKeysHandle();
  }
  KitTestInputSetFrame(KitInputFrame());
}

TEST(DemoTools, ListingNamesAndPictureWatchShowTheDemosOwn) {
  seen = Seen();
  demo_play::Run(&FrameEnd);
  ASSERT_EQ(seen.frame, 150);
  // Types 14 (variables), 4 (string variables) and 6 (system values) of the demo's system database.
  for (const char* name : {"(Demo started)", "(Key read)", "(Player name)", "(Face number)"})
    EXPECT_TRUE(Has(seen.listing, name)) << name;
  EXPECT_TRUE(Has(seen.pictureRows, "Picture/light.png")) << "the pictures the demo shows at its start";
  EXPECT_GE(seen.watchPresents, 1);
  EXPECT_GE(seen.listingPresents, 1);
}

}  // namespace
