#include "webview_autofill/webview_autofill.h"

#include <fmt/format.h>

#include "platform/log/log.h"

namespace mykestrix::webview_autofill {

std::expected<AutofillProfile*, std::string> autofill_profile(const shell::Window& window) {
  (void)window;  // no shell web view has profile settings to hand out
  return std::unexpected(std::string(NO_INTERFACE_TEXT));
}

void disable_webview_autofill(const std::expected<AutofillProfile*, std::string>& profile) {
  auto warn = [](std::string_view why) {
    log::warn(AUTOFILL_LOG_TARGET,
                     fmt::format("[autofill] could not disable WebView2 autofill ({}); relying on browser flags", why));
  };
  if (!profile) return warn(profile.error());
  if (*profile == nullptr) return warn("Invalid pointer (0x80004003)");
  if (auto r = (*profile)->set_general_autofill_enabled(false); !r) return warn(r.error());
  if (auto r = (*profile)->set_password_autosave_enabled(false); !r) return warn(r.error());
  log::info(AUTOFILL_LOG_TARGET, "[autofill] WebView2 native autofill disabled");
}

}  // namespace mykestrix::webview_autofill
