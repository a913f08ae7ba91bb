#pragma once
// Desktop notifications: the permission the user gave the application, and showing one
// notification (title and body) in the system's notification area.
//
// On this machine the notification area is the desktop's notification server on the session
// bus (org.freedesktop.Notifications, reached at the session bus of the process's
// environment, asked anew for each notification). The permission is the machine profile's
// "notifications" switch (machine.json): "denied" withholds it; anything else grants it, as
// Windows does for a desktop application until the user turns its notifications off.
#include <cstdint>
#include <expected>
#include <string>

#include "platform/sys_error.h"

namespace mykestrix::platform::notification {

// Codes beyond the shared ones of sys_error.h that only this facility answers.
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;

enum class Permission { Granted, Denied };

// The user's choice, read on every call (it can change while the program runs).
Permission permission_state();

struct Notification {
  std::string app_name;  // the sender as the notification area names it
  std::string title;
  std::string body;
};

// Shows the notification and answers the id the system gave it. A withheld permission is
// ERROR_ACCESS_DENIED; no notification area (no session bus, no server) ERROR_NOT_SUPPORTED;
// a server that refuses it ERROR_GEN_FAILURE with the server's text.
std::expected<std::uint32_t, SysError> show(const Notification& notification);

}  // namespace mykestrix::platform::notification
