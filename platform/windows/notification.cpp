// Desktop notifications on Windows are toast notifications of the Windows Runtime, which this
// build cannot reach (its compiler ships no headers for them); a balloon in the notification
// area needs the tray window of the desktop host. Until one of them is built, showing a
// notification answers ERROR_NOT_SUPPORTED.
#include "platform/notification.h"

namespace mykestrix::platform::notification {

// What Windows gives a desktop application until the user turns its notifications off.
Permission permission_state() { return Permission::Granted; }

std::expected<std::uint32_t, SysError> show(const Notification&) {
  return std::unexpected(sys_error(ERROR_NOT_SUPPORTED));
}

}  // namespace mykestrix::platform::notification
