// Game controllers through XInput, loaded from the system folder when a context is made:
// xinput1_4 (Windows 8 and later), else xinput9_1_0 (every system since Vista). XInput has
// four fixed slots (xinput_pad.h). XInput offers no way to plug in a pad of our own.
#include "platform/windows/win32.h"

#include <xinput.h>

#include <deque>
#include <utility>

#include "platform/dynamic_library.h"
#include "platform/gamepad.h"
#include "platform/paths.h"
#include "platform/windows/xinput_pad.h"

namespace mykestrix::platform::gamepad {
namespace {

using GetState = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

static_assert(XUSER_MAX_COUNT == xinput::SLOTS);

xinput::PadReading reading_of(const XINPUT_GAMEPAD& g) {
  return {g.wButtons, g.bLeftTrigger, g.bRightTrigger, g.sThumbLX, g.sThumbLY, g.sThumbRX, g.sThumbRY};
}

}  // namespace

struct Context::Impl {
  DynamicLibrary library;
  xinput::Slots slots;
  std::deque<PadEvent> pending;

  Impl(DynamicLibrary loaded, GetState get_state)
      : library(std::move(loaded)), slots([get_state](std::uint32_t slot, xinput::PadReading& reading) {
          XINPUT_STATE state{};
          const DWORD result = get_state(slot, &state);
          if (result == 0) reading = reading_of(state.Gamepad);
          return static_cast<std::uint32_t>(result);
        }) {}
};

std::expected<Context, std::string> Context::create() {
  const std::filesystem::path system = known_folder(KnownFolder::System32);
  std::string why;
  for (const char* name : {"xinput1_4.dll", "xinput9_1_0.dll"}) {
    auto library = DynamicLibrary::open(system / name);
    if (!library) {
      why = library.error().display();
      continue;
    }
    GetState get_state = nullptr;
    const ExportBinding table[] = {required_export("XInputGetState", get_state)};
    if (auto bound = library->bind(table); !bound) {
      why = bound.error().error.display();
      continue;
    }
    return Context(std::make_unique<Impl>(std::move(*library), get_state));
  }
  return std::unexpected("XInput is not available: " + why);
}

Context::Context(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;
Context::~Context() = default;

std::optional<PadEvent> Context::next_event() {
  if (impl_->pending.empty()) impl_->slots.poll(std::chrono::steady_clock::now(), impl_->pending);
  if (impl_->pending.empty()) return std::nullopt;
  PadEvent event = impl_->pending.front();
  impl_->pending.pop_front();
  return event;
}

bool Context::is_connected(PadId pad) const { return impl_->slots.connected(pad); }

std::vector<PadId> Context::connected_pads() const { return impl_->slots.connected_pads(); }

// XInput names no controller; every one it serves is an Xbox-layout pad.
std::optional<std::string> Context::name(PadId pad) const {
  if (!is_connected(pad)) return std::nullopt;
  return std::string("XInput Controller");
}

std::expected<VirtualPad, std::string> VirtualPad::attach(const std::string&) {
  return std::unexpected(std::string("Virtual pads are not available through XInput"));
}

VirtualPad::VirtualPad(void* joystick) : joystick_(joystick) {}
VirtualPad::VirtualPad(VirtualPad&& other) noexcept : joystick_(std::exchange(other.joystick_, nullptr)) {}
VirtualPad& VirtualPad::operator=(VirtualPad&& other) noexcept {
  joystick_ = std::exchange(other.joystick_, nullptr);
  return *this;
}
VirtualPad::~VirtualPad() = default;
bool VirtualPad::set_button(Button, bool) { return false; }
bool VirtualPad::set_axis(Axis, float) { return false; }
void VirtualPad::detach() { joystick_ = nullptr; }

}  // namespace mykestrix::platform::gamepad
