// Game controllers through the system's XInput, and XInput readings turned into pad events.
// Wine has no pad plugged in: every slot is empty.
#include <gtest/gtest.h>

#include "platform/gamepad.h"
#include "platform/windows/xinput_pad.h"

namespace mykestrix::platform::gamepad {
namespace {

TEST(WindowsGamepad, XInputLoadsAndNoPadIsConnected_WineHasNoPad) {
  auto context = Context::create();
  ASSERT_TRUE(context) << context.error();
  EXPECT_FALSE(context->next_event().has_value());
  EXPECT_TRUE(context->connected_pads().empty());
  for (const PadId pad : {-1, 0, 1, 2, 3, 4}) {
    SCOPED_TRACE(pad);
    EXPECT_FALSE(context->is_connected(pad));
    EXPECT_FALSE(context->name(pad).has_value());
  }
}

TEST(WindowsGamepad, APadOfOurOwnCannotBePluggedIn) {
  auto pad = VirtualPad::attach("MyKestrix Test Pad");
  ASSERT_FALSE(pad);
  EXPECT_NE(pad.error().find("XInput"), std::string::npos) << pad.error();
}

struct Change {
  const char* what;
  xinput::PadReading before;
  xinput::PadReading after;
  std::vector<PadEvent> events;
};

PadEvent pressed(Button b) { return {2, EventKind::ButtonPressed, b}; }
PadEvent released(Button b) { return {2, EventKind::ButtonReleased, b}; }
PadEvent moved(Axis a, float v) { return {2, EventKind::AxisChanged, Button::Other, a, v}; }

TEST(WindowsGamepad, ReadingsBecomeButtonAndAxisEvents) {
  const Change cases[] = {
      {"nothing changed", {0x1000}, {0x1000}, {}},
      {"A is the bottom face button", {}, {0x1000}, {pressed(Button::South)}},
      {"released", {0x1000}, {}, {released(Button::South)}},
      {"B X Y", {}, {0xE000}, {pressed(Button::East), pressed(Button::West), pressed(Button::North)}},
      {"the d-pad, back and start",
       {},
       {0x003F},
       {pressed(Button::DpadUp), pressed(Button::DpadDown), pressed(Button::DpadLeft), pressed(Button::DpadRight),
        pressed(Button::Start), pressed(Button::Select)}},
      {"sticks and shoulders",
       {},
       {0x03C0},
       {pressed(Button::LeftStick), pressed(Button::RightStick), pressed(Button::LeftShoulder),
        pressed(Button::RightShoulder)}},
      {"one pressed while another is released", {0x0100}, {0x0200},
       {released(Button::LeftShoulder), pressed(Button::RightShoulder)}},
      {"inside the dead zones", {}, {0, 30, 0, 7849, -7849, 8689, -8689}, {}},
      {"the left stick right and up: up reads negative",
       {},
       {0, 0, 0, 32767, 32767, 0, 0},
       {moved(Axis::LeftStickX, 1.0F), moved(Axis::LeftStickY, -1.0F)}},
      {"the right stick left and down",
       {},
       {0, 0, 0, 0, 0, -32768, -32768},
       {moved(Axis::RightStickX, -1.0F), moved(Axis::RightStickY, 1.0F)}},
      {"back to rest", {0, 0, 0, 16384, 0, 0, 0}, {}, {moved(Axis::LeftStickX, 0.0F)}},
      {"the triggers are the Z axes", {}, {0, 255, 51}, {moved(Axis::LeftZ, 1.0F), moved(Axis::RightZ, 0.2F)}},
      {"a button and an axis: buttons first",
       {},
       {0x1000, 0, 0, 0, 0, 32767, 0},
       {pressed(Button::South), moved(Axis::RightStickX, 1.0F)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto events = xinput::changes(2, c.before, c.after);
    ASSERT_EQ(events.size(), c.events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(events[i].pad, 2);
      EXPECT_EQ(events[i].kind, c.events[i].kind);
      EXPECT_EQ(events[i].button, c.events[i].button);
      EXPECT_EQ(events[i].axis, c.events[i].axis);
      EXPECT_NEAR(events[i].value, c.events[i].value, 1e-6);
    }
  }
}

TEST(WindowsGamepad, AStickJustPastTheDeadZoneMovesLittle) {
  const auto events = xinput::changes(0, {}, {0, 0, 0, 7850, 0, 0, 0});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].axis, Axis::LeftStickX);
  EXPECT_NEAR(events[0].value, 7850.0F / 32767.0F, 1e-6);
}

}  // namespace
}  // namespace mykestrix::platform::gamepad
