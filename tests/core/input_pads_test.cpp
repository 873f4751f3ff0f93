// The poll over virtual pads that go through the kit's real device path: a standard controller and a
// plain joystick.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/globals.h"
#include "core/input.h"
#include "core/replay.h"
#include "platform/system/kit_input.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"

namespace {

class InputPads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KitScreenSetMode(640, 480, 32, 60), 0);
    ASSERT_EQ(KitSystemInit(), 0);
    inputSettingsSource = nullptr;
    replayPlaying = replayEnded = 0;
    InputReset();
  }
  void TearDown() override {
    if (pad_ >= 0) KitTestPadDetach(pad_);
    DxProcessMessages();
    InputReset();
    DxSystemEnd();
  }
  // Attaches the pad, then lets the kit see it with everything released.
  void Attach(bool standard) {
    pad_ = KitTestPadAttach(standard);
    ASSERT_GE(pad_, 0);
    Poll();
    ASSERT_EQ(KitPadGetCount(), 1);
  }
  static const InputState& Poll() {
    DxProcessMessages();
    InputPoll();
    return inputState;
  }
  int pad_ = -1;
};

TEST_F(InputPads, StandardControllerButtonsTriggersSticksAndPad) {
  Attach(true);
  KitTestPadSetButton(pad_, 0, true);  // A: button 1, confirm by default
  KitTestPadSetButton(pad_, 5, true);  // guide: no bit of its own
  const InputState& in = Poll();
  EXPECT_EQ(in.padButtons, 0x10);
  EXPECT_TRUE(in.buttonsPressed[kInputConfirm]);
  EXPECT_FALSE(in.buttons[3]) << "the guide button is not the fourth button";
  int last = 0;
  EXPECT_EQ(GetPressedPadButton(false, false, &last, -1), 301);
  EXPECT_EQ(in.triggerLeft, 0);
  EXPECT_EQ(in.triggerRight, 0);

  KitTestPadSetButton(pad_, 0, false);
  KitTestPadSetButton(pad_, 5, false);
  // The virtual triggers span the whole axis: -32768 released, 32767 full.
  KitTestPadSetAxis(pad_, 4, 32767);   // left trigger
  KitTestPadSetAxis(pad_, 5, -32000);  // right trigger, below the threshold of 10
  Poll();
  EXPECT_EQ(in.padButtons, 0x4000);
  EXPECT_TRUE(in.buttons[3]) << "the left trigger is the fourth button";
  EXPECT_EQ(in.triggerLeft, 255);
  EXPECT_EQ(in.triggerRight, 2);
  KitTestPadSetAxis(pad_, 5, 32767);
  EXPECT_EQ(Poll().padButtons, 0x4000 | 0x8000);

  KitTestPadSetAxis(pad_, 4, -32768);
  KitTestPadSetAxis(pad_, 5, -32768);
  KitTestPadSetAxis(pad_, 0, 32767);  // left stick right
  Poll();
  EXPECT_EQ(in.stickX, 1000);
  EXPECT_TRUE(in.right);
  KitTestPadSetAxis(pad_, 0, 0);
  KitTestPadSetButton(pad_, 11, true);  // d-pad up reads as the hat
  Poll();
  EXPECT_EQ(in.povRaw, 0);
  EXPECT_EQ(in.pov4, 0);
  EXPECT_TRUE(in.up && !in.right);
  KitTestPadSetButton(pad_, 14, true);  // and right: a diagonal after up gives right
  Poll();
  EXPECT_EQ(in.povRaw, 4500);
  EXPECT_EQ(in.pov4, 9000);
}

TEST_F(InputPads, PlainJoystickHatAndSixteenButtons) {
  Attach(false);
  KitTestPadSetHat(pad_, 0, 27000);
  KitTestPadSetButton(pad_, 10, true);  // button 11
  KitTestPadSetButton(pad_, 15, true);  // button 16, beyond the pad codes
  const InputState& in = Poll();
  EXPECT_TRUE(in.left);
  EXPECT_EQ(in.povRaw, 27000);
  EXPECT_EQ(in.triggerLeft, -1) << "no triggers without a standard controller";
  EXPECT_EQ(in.padButtons & 0x4000, 0x4000);
  EXPECT_EQ(in.padButtons & 0x80000, 0x80000);
  int last = 0;
  EXPECT_EQ(GetPressedPadButton(false, false, &last, -1), 311);
  EXPECT_EQ(GetPressedPadButton(false, false, &last, 316), 0);
}

TEST_F(InputPads, AHatNotCentredAtTheLoopsEntryIsIgnoredUntilCentred) {
  Attach(false);
  KitTestPadSetHat(pad_, 0, 9000);
  PadPovCheck();
  EXPECT_EQ(inputState.povTrusted, 0);
  EXPECT_FALSE(Poll().right);
  KitTestPadSetHat(pad_, 0, -1);
  Poll();
  KitTestPadSetHat(pad_, 0, 9000);
  EXPECT_TRUE(Poll().right);
}

// A joystick that the player's environment maps: SDL reads SDL_GAMECONTROLLERCONFIG when the kit
// starts, and the poll then reads the joystick as a standard controller through that mapping. The
// GUID names the virtual joystick by its vendor 0x1234 and product 0x5678.
class MappedPad : public InputPads {
 protected:
  void SetUp() override {
    setenv("SDL_GAMECONTROLLERCONFIG",
           "ff000000341200007856000000007600,Mapped pad,a:b3,b:b2,x:b1,y:b0,leftx:a2,lefty:a3,"
           "lefttrigger:+a4,righttrigger:+a5,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,",
           1);
    InputPads::SetUp();
  }
  void TearDown() override {
    InputPads::TearDown();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
  }
};

TEST_F(MappedPad, TheEnvironmentsMappingMakesAJoystickAController) {
  pad_ = KitTestPadAttach(false, 0x1234, 0x5678);
  ASSERT_GE(pad_, 0);
  const InputState& in = Poll();
  ASSERT_EQ(KitPadGetCount(), 1);
  EXPECT_EQ(in.triggerLeft, 0) << "read as a controller: it has triggers";

  KitTestPadSetButton(pad_, 3, true);   // mapped to A: button 1, confirm
  KitTestPadSetButton(pad_, 15, true);  // not in the mapping: not seen
  Poll();
  EXPECT_EQ(in.padButtons, 0x10);
  EXPECT_TRUE(in.buttonsPressed[kInputConfirm]);
  KitTestPadSetButton(pad_, 3, false);

  KitTestPadSetAxis(pad_, 2, 32767);  // mapped to the left stick's x
  Poll();
  EXPECT_EQ(in.stickX, 1000);
  EXPECT_TRUE(in.right);
  KitTestPadSetAxis(pad_, 2, 0);

  KitTestPadSetHat(pad_, 0, 0);  // the hat's up is the d-pad's up
  Poll();
  EXPECT_EQ(in.povRaw, 0);
  EXPECT_TRUE(in.up && !in.right);
}

}  // namespace
