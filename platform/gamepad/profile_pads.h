#pragma once

// The machine profile's pads (`<profile>/gamepad/`): virtual pads attached for as long as a
// controller session lives, driven by input files that another process drops into the
// profile, so a test can play a pad in front of the real application. README.md in this
// folder gives the format.
#include <functional>
#include <memory>

namespace mykestrix::platform::gamepad {

class ProfilePads {
 public:
  virtual ~ProfilePads() = default;
  // Applies the dropped input files in name order and removes them; `pump` runs after each
  // change, so that a press and its release in one file stay two events. Answers whether
  // anything was applied.
  virtual bool apply_dropped(const std::function<void()>& pump) = 0;
};

// The profile's pads, attached now; null when the profile has no `gamepad/` folder (then
// only the system's own pads are seen).
std::unique_ptr<ProfilePads> open_profile_pads();

}  // namespace mykestrix::platform::gamepad
