#pragma once
// The command table of the application: every named command the pages may invoke, added
// by the module that owns it, and the shared states those modules register at set-up.
//
// A module adds its commands in a function of its own (see README.md for how a module's
// function is picked up by the build) and never touches another module's names: adding a
// name twice fails. A name that no built module added is not in the table; the shell then
// answers "Command {} not found".
#include <functional>
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/shell/app.h"
#include "platform/shell/invoke.h"

namespace mykestrix::commands {

inline constexpr std::string_view COMMANDS_LOG_TARGET = "mykestrix_lib::commands";

using Mode = shell::CommandTable::Mode;
using Body = shell::CommandTable::Body;

// One row of a module's command table.
struct CommandEntry {
  std::string_view name;
  Mode mode;
  Body body;
};

struct CommandInfo {
  std::string name;
  Mode mode;
  bool operator==(const CommandInfo&) const = default;
};

// The one answer to a command body that threw, sync or async alike: "command {name} failed:
// {why}" ("command {name} failed" when nothing says why), logged as an error and rejected.
// A call answered before keeps its answer.
void answer_failed_command(const shell::Invoke& call, std::optional<std::string_view> why);

class CommandRegistry {
 public:
  using StateSetup = std::function<void(const shell::App&)>;

  // A module's whole table, in its order. Synchronous bodies run on the delivering (main)
  // thread, asynchronous ones as a task; either kind that throws is answered by
  // answer_failed_command. A name already in the table (or twice in this one) fails with
  // "command {name} is registered twice" and adds nothing of this table.
  shell::ShellResult add(std::span<const CommandEntry> commands);
  // A shared state the module's commands take by type, registered by the set-up hook
  // (before the helper manager) with its initial value.
  void add_state(StateSetup setup);

  // True when the name is in the table (answered, or to be answered by its task).
  bool dispatch(shell::Invoke& call) const;
  bool contains(std::string_view name) const { return table_.contains(name); }
  // In the order they were added.
  const std::vector<CommandInfo>& registered() const { return infos_; }
  void manage_states(const shell::App& app) const;

 private:
  shell::CommandTable table_;
  std::vector<CommandInfo> infos_;
  std::vector<StateSetup> states_;
};

}  // namespace mykestrix::commands
