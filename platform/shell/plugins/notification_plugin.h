#pragma once
// The notification plugin ("notification"): desktop notifications for the pages, shown by
// the platform's notification facility under the product's name.
//   is_permission_granted -> bool
//   request_permission -> "granted" | "denied" (the user's standing choice; nothing is asked)
//   permission_state -> "granted" | "denied"
//   notify {options: {title, body?}} -> null; fails with the system's reason (permission
//     withheld, no notification area, the server's refusal)
// A notification is shown on the blocking pool: the bus may take its time.
#include "platform/shell/plugin.h"

namespace mykestrix::shell::notification_plugin {

class NotificationPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::notification_plugin
