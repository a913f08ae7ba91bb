#include "platform/shell/plugins/autostart.h"

#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell/invoke.h"

namespace mykestrix::shell::autostart {
namespace {

platform::RegKeyPath run_key() { return {platform::RegRoot::CurrentUser, std::string(RUN_KEY)}; }

}  // namespace

AutostartPlugin::AutostartPlugin(std::vector<std::string> args, std::string program)
    : args_(std::move(args)), program_(std::move(program)) {}

ShellResult AutostartPlugin::setup(App& app) {
  value_name_ = app.context().config.product_name;
  if (value_name_.empty()) return std::unexpected(std::string("the configuration names no product"));
  if (program_.empty()) {
    auto exe = platform::current_executable();
    program_ = platform::to_windows(exe).value_or(exe.string());
  }
  return {};
}

std::string AutostartPlugin::command_line() const {
  std::string line = fmt::format("\"{}\"", program_);
  for (const auto& a : args_) line += " " + platform::quote_windows_arg(a);
  return line;
}

ShellResult AutostartPlugin::enable() const {
  auto r = platform::Registry::machine().set(run_key(), value_name_, platform::RegValue::sz(command_line()));
  if (!r) return std::unexpected(r.error().display());
  return {};
}

ShellResult AutostartPlugin::disable() const {
  auto r = platform::Registry::machine().delete_value(run_key(), value_name_);
  if (!r && r.error().code != platform::ERROR_FILE_NOT_FOUND) return std::unexpected(r.error().display());
  return {};
}

std::expected<bool, std::string> AutostartPlugin::is_enabled() const {
  auto v = platform::Registry::machine().query(run_key(), value_name_);
  if (v) return true;
  if (v.error().code == platform::ERROR_FILE_NOT_FOUND) return false;
  return std::unexpected(v.error().display());
}

bool AutostartPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "enable" || command == "disable") {
    auto r = command == "enable" ? enable() : disable();
    if (r)
      call.resolve(nullptr);
    else
      call.reject(r.error());
    return true;
  }
  if (command == "is_enabled") {
    auto r = is_enabled();
    if (r)
      call.resolve(*r);
    else
      call.reject(r.error());
    return true;
  }
  return false;
}

}  // namespace mykestrix::shell::autostart
