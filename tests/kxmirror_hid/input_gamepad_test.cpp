// Gamepad events through the real input manager to a recording gamepad processor, with a
// virtual joystick as the pad: the guards, the id translation and the pad opened once.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "events.h"
#include "input/input_manager.h"
#include "screen.h"
#include "support/log_capture.h"

namespace kxmirror {
namespace {

struct recorder {
  vl_gamepad_processor gp;  // first
  std::vector<std::string> calls;
};

recorder* rec(vl_gamepad_processor* gp) { return reinterpret_cast<recorder*>(gp); }
void added(vl_gamepad_processor* gp, const vl_gamepad_device_event* e) {
  rec(gp)->calls.push_back("added " + std::to_string(e->gamepad_id));
}
void removed(vl_gamepad_processor* gp, const vl_gamepad_device_event* e) {
  rec(gp)->calls.push_back("removed " + std::to_string(e->gamepad_id));
}
void axis(vl_gamepad_processor* gp, const vl_gamepad_axis_event* e) {
  rec(gp)->calls.push_back("axis " + std::to_string(e->gamepad_id) + " " + std::to_string(e->axis) + " " +
                           std::to_string(e->value));
}
void button(vl_gamepad_processor* gp, const vl_gamepad_button_event* e) {
  rec(gp)->calls.push_back("button " + std::to_string(e->gamepad_id) + " " + std::to_string(e->action) + " " +
                           std::to_string(e->button));
}
const vl_gamepad_processor_ops OPS = {added, removed, axis, button};

class InputGamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.button_mask = (1u << desc.nbuttons) - 1u;
    desc.axis_mask = (1u << desc.naxes) - 1u;
    desc.name = "Test Pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index_, 0) << SDL_GetError();
    instance_ = SDL_JoystickGetDeviceInstanceID(index_);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    rec_.gp.ops = &OPS;
    vl_input_manager_params params;
    params.screen = &screen_;
    params.gp = &rec_.gp;
    vl_input_manager_init(&im_, params);
  }
  void TearDown() override {
    if (SDL_GameController* open = SDL_GameControllerFromInstanceID(instance_)) {
      SDL_GameControllerClose(open);
    }
    SDL_JoystickDetachVirtual(index_);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  void send(const SDL_Event& e) { vl_input_manager_handle_event(&im_, &e); }
  SDL_Event device(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.cdevice.which = type == SDL_CONTROLLERDEVICEADDED ? index_ : instance_;  // as SDL2 gives them
    return e;
  }
  SDL_Event axis_event(Uint8 a, Sint16 v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = instance_;
    e.caxis.axis = a;
    e.caxis.value = v;
    return e;
  }
  SDL_Event button_event(bool down, Uint8 b) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = instance_;
    e.cbutton.button = b;
    return e;
  }
  std::string id() const { return std::to_string(instance_ + 1); }

  int index_ = -1;
  SDL_JoystickID instance_ = -1;
  vl_screen screen_;
  recorder rec_;
  vl_input_manager im_;
};

TEST_F(InputGamepadTest, EventsReachTheProcessorWithTheClientsIds) {
  send(device(SDL_CONTROLLERDEVICEADDED));
  send(device(SDL_CONTROLLERDEVICEADDED));  // announced again (SDL2 does at start): opened once
  EXPECT_NE(SDL_GameControllerFromInstanceID(instance_), nullptr) << "the pad stays open while connected";
  send(axis_event(SDL_CONTROLLER_AXIS_LEFTX, -32768));
  send(axis_event(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 100));
  send(axis_event(6, 1));  // no such axis
  send(button_event(true, SDL_CONTROLLER_BUTTON_A));
  send(button_event(false, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
  send(button_event(true, 15));  // beyond the d-pad
  send(device(SDL_CONTROLLERDEVICEREMOVED));
  EXPECT_EQ(SDL_GameControllerFromInstanceID(instance_), nullptr) << "closed on removal";
  EXPECT_EQ(rec_.calls,
            (std::vector<std::string>{"added " + id(), "axis " + id() + " 0 -32768", "axis " + id() + " 5 100",
                                      "button " + id() + " 0 0", "button " + id() + " 1 14", "removed " + id()}));
}

TEST_F(InputGamepadTest, GuardsOfPauseCameraAndDisconnection) {
  screen_.paused = true;
  send(device(SDL_CONTROLLERDEVICEADDED));  // not ignored while paused
  send(axis_event(0, 1));
  send(button_event(true, 0));
  screen_.paused = false;
  testing::log_capture logs(VL_LOG_LEVEL_WARN);
  send(device(SDL_CONTROLLERDEVICEREMOVED));
  send(device(SDL_CONTROLLERDEVICEREMOVED));  // unknown now: warned, still handed on
  EXPECT_EQ(logs.texts(), (std::vector<std::string>{"Unknown gamepad device removed"}));
  SDL_Event gone{};
  gone.type = VL_EVENT_DEVICE_DISCONNECTED;
  send(gone);
  send(device(SDL_CONTROLLERDEVICEADDED));
  send(axis_event(0, 1));
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"added " + id(), "removed " + id(), "removed " + id()}));
}

TEST_F(InputGamepadTest, TheCameraSourceIgnoresPads) {
  vl_input_manager_params params;
  params.screen = &screen_;
  params.gp = &rec_.gp;
  params.camera = true;
  vl_input_manager_init(&im_, params);
  send(device(SDL_CONTROLLERDEVICEADDED));
  send(axis_event(0, 1));
  EXPECT_TRUE(rec_.calls.empty());
}

}  // namespace
}  // namespace kxmirror
