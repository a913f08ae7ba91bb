#pragma once
// Switching a web view's own autofill and password saving off, through its profile
// settings. A web view that keeps no such store offers no profile interface; the switch
// then logs a warning and the web view works as before.
#include <expected>
#include <string>

#include "platform/shell/app.h"

namespace mykestrix::webview_autofill {

inline constexpr std::string_view AUTOFILL_LOG_TARGET = "mykestrix_lib::webview_autofill";

// The profile settings of a web view that has an autofill and password store.
class AutofillProfile {
 public:
  virtual ~AutofillProfile() = default;
  virtual shell::ShellResult set_general_autofill_enabled(bool enabled) = 0;
  virtual shell::ShellResult set_password_autosave_enabled(bool enabled) = 0;
};

// The text of a missing interface, as the system words it.
inline constexpr std::string_view NO_INTERFACE_TEXT = "No such interface supported (0x80004002)";

// The profile settings of the window's web view, or the error text of why there are none.
// The shell's web views (WebKitGTK here) keep no autofill or password store and offer none.
std::expected<AutofillProfile*, std::string> autofill_profile(const shell::Window& window);

// General autofill off, then (only if that worked) password saving off; logs the outcome.
void disable_webview_autofill(const std::expected<AutofillProfile*, std::string>& profile);

}  // namespace mykestrix::webview_autofill
