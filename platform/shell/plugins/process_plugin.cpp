#include "platform/shell/plugins/process_plugin.h"

#include <fmt/format.h>

#include "platform/process.h"
#include "platform/shell/invoke.h"

namespace mykestrix::shell::process_plugin {

ProcessPlugin::ProcessPlugin(std::string program, std::vector<std::string> args)
    : program_(std::move(program)), args_(std::move(args)) {}

bool ProcessPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "exit") {
    auto code = call.arg<std::optional<std::int32_t>>("code");
    if (!code) return call.reject(code.error()), true;
    call.resolve(nullptr);
    call.app.exit(code->value_or(0));
    return true;
  }
  if (command == "restart") {
    platform::ProcessOptions options;
    options.program = program_.empty() ? platform::current_executable().string() : program_;
    options.args = args_;
    auto started = platform::spawn_detached(options);
    if (!started) return call.reject(fmt::format("cannot start a new instance: {}", started.error().display())), true;
    call.resolve(nullptr);
    call.app.exit(0);
    return true;
  }
  return false;
}

}  // namespace mykestrix::shell::process_plugin
