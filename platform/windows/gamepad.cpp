// Game controllers through XInput, loaded from the system folder when a context is made:
// xinput1_4 (Windows 8 and later), else xinput9_1_0 (every system since Vista). XInput has
// four fixed slots; a slot's number is its pad's identifier, and events are the differences
// between two readings of the slots. XInput offers no way to plug in a pad of our own.
#include "platform/windows/win32.h"

#include <xinput.h>

#include <array>
#include <deque>
#include <utility>

#include "platform/gamepad.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/xinput_pad.h"

namespace mykestrix::platform::gamepad {
namespace {

constexpr DWORD SLOTS = XUSER_MAX_COUNT;
// ERROR_DEVICE_NOT_CONNECTED: the slot holds no pad.
constexpr DWORD NOT_CONNECTED = 1167;

using GetState = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

xinput::PadReading reading_of(const XINPUT_GAMEPAD& g) {
  return {g.wButtons, g.bLeftTrigger, g.bRightTrigger, g.sThumbLX, g.sThumbLY, g.sThumbRX, g.sThumbRY};
}

struct Slot {
  bool connected = false;
  xinput::PadReading last;
};

}  // namespace

struct Context::Impl {
  HMODULE library = nullptr;
  GetState get_state = nullptr;
  std::array<Slot, SLOTS> slots{};
  std::deque<PadEvent> pending;

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(HMODULE library, GetState get_state) : library(library), get_state(get_state) {}
  ~Impl() { ::FreeLibrary(library); }

  // One reading of every slot, queued as events. A pad that appears starts from rest, so the
  // buttons it already holds are reported as pressed.
  void poll() {
    for (DWORD i = 0; i < SLOTS; ++i) {
      XINPUT_STATE state{};
      const DWORD result = get_state(i, &state);
      Slot& slot = slots[i];
      const auto pad = static_cast<PadId>(i);
      if (result != 0) {
        if (slot.connected && result == NOT_CONNECTED) {
          slot = Slot{};
          pending.push_back(PadEvent{pad, EventKind::Disconnected});
        }
        continue;
      }
      if (!slot.connected) {
        slot.connected = true;
        pending.push_back(PadEvent{pad, EventKind::Connected});
      }
      const auto now = reading_of(state.Gamepad);
      for (const auto& event : xinput::changes(pad, slot.last, now)) pending.push_back(event);
      slot.last = now;
    }
  }
};

std::expected<Context, std::string> Context::create() {
  const wchar_t* const libraries[] = {L"xinput1_4.dll", L"xinput9_1_0.dll"};
  std::string why;
  for (const wchar_t* name : libraries) {
    HMODULE library = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
      why = windows::last_error().message;
      continue;
    }
    auto get_state = reinterpret_cast<GetState>(reinterpret_cast<void*>(::GetProcAddress(library, "XInputGetState")));
    if (get_state == nullptr) {
      why = windows::last_error().message;
      ::FreeLibrary(library);
      continue;
    }
    return Context(std::make_unique<Impl>(library, get_state));
  }
  return std::unexpected("XInput is not available: " + why);
}

Context::Context(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;
Context::~Context() = default;

std::optional<PadEvent> Context::next_event() {
  if (impl_->pending.empty()) impl_->poll();
  if (impl_->pending.empty()) return std::nullopt;
  PadEvent event = impl_->pending.front();
  impl_->pending.pop_front();
  return event;
}

bool Context::is_connected(PadId pad) const {
  return pad >= 0 && pad < static_cast<PadId>(SLOTS) && impl_->slots[static_cast<std::size_t>(pad)].connected;
}

std::vector<PadId> Context::connected_pads() const {
  std::vector<PadId> out;
  for (DWORD i = 0; i < SLOTS; ++i)
    if (impl_->slots[i].connected) out.push_back(static_cast<PadId>(i));
  return out;
}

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
