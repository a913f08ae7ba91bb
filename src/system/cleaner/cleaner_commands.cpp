#include "system/cleaner/cleaner_commands.h"

#include "commands/answer.h"
#include "system/cleaner/cleaner.h"

namespace mykestrix::system {
namespace {

// Both work in the command's own task and never fail once their arguments are read.
void clean_directories_command(shell::Invoke& call) {
  auto paths = commands::take_arg<std::vector<std::string>>(call, "paths");
  if (!paths) return;
  call.resolve(clean_directories(*paths));
}

void scan_directory_command(shell::Invoke& call) {
  auto path = commands::take_arg<std::string>(call, "path");
  if (!path) return;
  call.resolve(scan_directory(*path));
}

}  // namespace

shell::ShellResult register_cleaner_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"clean_directories", Mode::Async, clean_directories_command},
      {"scan_directory", Mode::Async, scan_directory_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
