#include "platform/shell/plugins/log_plugin.h"

#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/shell/invoke.h"

namespace mykestrix::shell::log_plugin {

LogPlugin::LogPlugin(log::Settings settings) : settings_(std::move(settings)) {}

LogPlugin::~LogPlugin() { log::close(this); }

ShellResult LogPlugin::setup(App&) {
  auto opened = log::open(settings_, this);
  if (!opened) return std::unexpected(opened.error());
  file_ = *opened;
  return {};
}

std::optional<std::filesystem::path> LogPlugin::file_path() const { return file_; }

bool LogPlugin::invoke(std::string_view command, Invoke& call) {
  if (command != "log") return false;
  auto level = call.arg<std::uint8_t>("level");
  if (!level) return call.reject(level.error()), true;
  auto message = call.arg<std::string>("message");
  if (!message) return call.reject(message.error()), true;
  auto location = call.arg<std::optional<std::string>>("location");
  if (!location) return call.reject(location.error()), true;
  static constexpr log::Level levels[] = {log::Level::Trace, log::Level::Trace, log::Level::Debug,
                                          log::Level::Info,  log::Level::Warn,  log::Level::Error};
  log::Level l = *level < 6 ? levels[*level] : log::Level::Error;
  log::write(l, location->value_or(fmt::format("webview:{}", call.window_label)), *message);
  call.resolve(nullptr);
  return true;
}

}  // namespace mykestrix::shell::log_plugin
