#include "platform/shell/plugins/shell_plugin.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/elevation.h"
#include "platform/shell/invoke.h"
#include "platform/shell/lowercase.h"

namespace mykestrix::shell::shell_plugin {
namespace {

// Pages may only open links: a path or a file:// URL could start a program.
bool openable(std::string_view target) {
  const std::string lower = lowercase(target.substr(0, std::min<std::size_t>(target.size(), 10)));
  return lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("mailto:") ||
         lower.starts_with("tel:");
}

}  // namespace

std::expected<Output, std::string> run(const std::string& program, const std::vector<std::string>& args) {
  platform::ProcessOptions options;
  options.program = program;
  options.args = args;
  options.creation_flags = platform::CREATE_NO_WINDOW;
  auto out = platform::run_process(options);
  if (!out) return std::unexpected(out.error().display());
  return Output{out->exit_code, std::move(out->stdout_text), std::move(out->stderr_text)};
}

bool ShellPlugin::invoke(std::string_view command, Invoke& call) {
  if (command != "open") return false;
  auto path = call.arg<std::string>("path");
  if (!path) return call.reject(path.error()), true;
  if (!openable(*path))
    return call.reject(fmt::format("opening {} is not allowed: only web, mail and phone links", *path)), true;
  auto r = platform::shell_execute(platform::ShellExecuteRequest{"open", *path, {}, {}, false});
  if (!r) return call.reject(fmt::format("cannot open {}: {}", *path, r.error().message)), true;
  call.resolve(nullptr);
  return true;
}

}  // namespace mykestrix::shell::shell_plugin
