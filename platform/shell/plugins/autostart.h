#pragma once
// The start-at-login plugin ("autostart"), as on Windows: a value named after the product
// under HKCU\Software\Microsoft\Windows\CurrentVersion\Run in the machine profile's
// registry, holding the quoted program path followed by the extra arguments.
//   plugin:autostart|enable, |disable -> null;  |is_enabled -> bool
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::autostart {

inline constexpr std::string_view RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class AutostartPlugin final : public Plugin {
 public:
  // `program`: the Windows path text of the program to start; empty: the running program.
  explicit AutostartPlugin(std::vector<std::string> args = {}, std::string program = {});
  std::string_view name() const override { return "autostart"; }
  ShellResult setup(App& app) override;
  bool invoke(std::string_view command, Invoke& call) override;

  ShellResult enable() const;
  ShellResult disable() const;  // an absent value is not an error
  std::expected<bool, std::string> is_enabled() const;
  // The Run value's data: "\"<program>\"" plus " <arg>" for each argument.
  std::string command_line() const;

 private:
  std::vector<std::string> args_;
  std::string program_;
  std::string value_name_;
};

}  // namespace mykestrix::shell::autostart
