#include "platform/shell/plugins/clipboard_plugin.h"

#include <fmt/format.h>

#include "platform/process.h"
#include "platform/shell/invoke.h"

namespace mykestrix::shell::clipboard_plugin {
namespace {

std::expected<std::string, std::string> run_tool(const std::string& program, std::vector<std::string> args,
                                                 std::optional<std::string> input) {
  platform::ProcessOptions options;
  options.program = program;
  options.args = std::move(args);
  options.creation_flags = platform::CREATE_NO_WINDOW;
  options.stdin_text = std::move(input);
  auto out = platform::run_process(options);
  if (!out) return std::unexpected(fmt::format("failed to run {}: {}", program, out.error().display()));
  if (out->exit_code != 0) return std::unexpected(fmt::format("{} failed with exit code {}", program, out->exit_code));
  return std::move(out->stdout_text);
}

}  // namespace

bool ClipboardPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "write_text") {
    auto text = call.arg<std::string>("text");
    if (!text) return call.reject(text.error()), true;
    auto r = run_tool("clip.exe", {}, *text);
    if (!r) return call.reject(r.error()), true;
    call.resolve(nullptr);
    return true;
  }
  if (command == "read_text") {
    auto r =
        run_tool("powershell.exe", {"-NoProfile", "-NonInteractive", "-Command", "Get-Clipboard -Raw"}, std::nullopt);
    if (!r) return call.reject(r.error()), true;
    // Get-Clipboard ends its output with a line break of its own.
    auto text = std::move(*r);
    if (text.ends_with("\r\n"))
      text.resize(text.size() - 2);
    else if (text.ends_with("\n"))
      text.pop_back();
    call.resolve(text);
    return true;
  }
  return false;
}

}  // namespace mykestrix::shell::clipboard_plugin
