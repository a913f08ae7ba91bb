// Game controllers through the system's XInput, and XInput's slots and readings turned into
// pad events. Wine has no pad plugged in: every slot is empty, so the slots are also driven by
// a stand-in of XInputGetState that answers what each case plugs in.
#include <gtest/gtest.h>

#include <array>
#include <map>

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

// The stand-in's slots: a reading, or the code XInputGetState answers; every question counted.
struct FakeXInput {
  std::array<std::uint32_t, xinput::SLOTS> codes{1167, 1167, 1167, 1167};
  std::array<xinput::PadReading, xinput::SLOTS> readings{};
  std::array<int, xinput::SLOTS> asked{};
  xinput::ReadSlot reader() {
    return [this](std::uint32_t slot, xinput::PadReading& reading) {
      ++asked[slot];
      if (codes[slot] == 0) reading = readings[slot];
      return codes[slot];
    };
  }
};

std::vector<EventKind> kinds(const std::deque<PadEvent>& events) {
  std::vector<EventKind> out;
  for (const auto& e : events) out.push_back(e.kind);
  return out;
}

TEST(WindowsGamepadSlots, PadsComeAndGoWithTheirHeldButtonsAndEmptySlotsAreAskedOncePerSecond) {
  using namespace std::chrono_literals;
  FakeXInput fake;
  xinput::Slots slots(fake.reader());
  const auto start = std::chrono::steady_clock::time_point{} + 10s;
  std::deque<PadEvent> events;

  fake.codes[1] = 0;
  fake.readings[1].buttons = 0x1000;  // held while plugged in
  slots.poll(start, events);
  EXPECT_EQ(fake.asked, (std::array<int, 4>{1, 1, 1, 1})) << "the first reading asks every slot";
  ASSERT_EQ(kinds(events), (std::vector{EventKind::Connected, EventKind::ButtonPressed}));
  EXPECT_EQ(events[0].pad, 1);
  EXPECT_EQ(events[1].button, Button::South);
  EXPECT_EQ(slots.connected_pads(), std::vector<PadId>{1});
  events.clear();

  fake.codes[3] = 0;  // plugged in, but its slot is not asked again yet
  slots.poll(start + 999ms, events);
  EXPECT_EQ(fake.asked, (std::array<int, 4>{1, 2, 1, 1})) << "only the pad's slot is asked";
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(slots.connected(3));

  slots.poll(start + 1000ms, events);
  EXPECT_EQ(fake.asked, (std::array<int, 4>{2, 3, 2, 2}));
  ASSERT_EQ(kinds(events), std::vector{EventKind::Connected});
  EXPECT_EQ(events[0].pad, 3);
  EXPECT_EQ(slots.connected_pads(), (std::vector<PadId>{1, 3}));
  events.clear();

  fake.codes[1] = 5;  // a failed reading keeps the pad
  fake.readings[3].left_trigger = 255;
  slots.poll(start + 1001ms, events);
  ASSERT_EQ(kinds(events), std::vector{EventKind::AxisChanged});
  EXPECT_EQ(events[0].pad, 3);
  EXPECT_TRUE(slots.connected(1));
  events.clear();

  fake.codes[1] = 1167;  // unplugged
  slots.poll(start + 1002ms, events);
  ASSERT_EQ(kinds(events), std::vector{EventKind::Disconnected});
  EXPECT_EQ(events[0].pad, 1);
  EXPECT_EQ(slots.connected_pads(), std::vector<PadId>{3});
  const int asked_when_unplugged = fake.asked[1];
  events.clear();

  fake.codes[1] = 0;
  fake.readings[1] = {};
  slots.poll(start + 1500ms, events);
  EXPECT_EQ(fake.asked[1], asked_when_unplugged) << "a slot just emptied waits its second too";
  slots.poll(start + 2002ms, events);
  ASSERT_EQ(kinds(events), std::vector{EventKind::Connected});
  EXPECT_EQ(events[0].pad, 1);
}

TEST(WindowsGamepadSlots, IdentifiersOutsideTheFourSlotsAreNeverConnected) {
  FakeXInput fake;
  fake.codes = {0, 0, 0, 0};
  xinput::Slots slots(fake.reader());
  std::deque<PadEvent> events;
  slots.poll(std::chrono::steady_clock::now(), events);
  EXPECT_EQ(slots.connected_pads(), (std::vector<PadId>{0, 1, 2, 3}));
  for (const PadId pad : {-1, 4, 1000}) EXPECT_FALSE(slots.connected(pad)) << pad;
}

}  // namespace
}  // namespace mykestrix::platform::gamepad
