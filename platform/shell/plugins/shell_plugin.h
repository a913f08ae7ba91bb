#pragma once
// The shell plugin ("shell"): runs programs through the platform's process facility,
// without a console window, and opens paths and URLs with the system's handler.
//   plugin:shell|open {path} -> null   (URLs "http(s)://", "mailto:", "tel:" only)
#include <expected>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/shell/plugin.h"

namespace mykestrix::shell::shell_plugin {

struct Output {
  std::uint32_t code = 0;
  std::string stdout_text;
  std::string stderr_text;
};

// Runs `program` with `args` (argv, never one command string) and waits for it to end.
std::expected<Output, std::string> run(const std::string& program, const std::vector<std::string>& args);

class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::shell_plugin
