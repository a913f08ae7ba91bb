#include "system/restore_point/restore_point_commands.h"

#include "commands/answer.h"
#include "privileged/client/helper_answers.h"
#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "system/restore_point/restore_point.h"

namespace mykestrix::system {
namespace {

void is_system_restore_enabled(shell::Invoke& call) {
  auto enabled = system_restore_enabled();
  if (!enabled) {
    call.reject(enabled.error().to_string());
    return;
  }
  call.resolve(*enabled);
}

void get_restore_points(shell::Invoke& call) {
  auto points = list_restore_points();
  if (!points) {
    call.reject(points.error().to_string());
    return;
  }
  call.resolve(to_json(*points));
}

// One request to the helper; an ok or Boolean reply is success.
void forward(shell::Invoke& call, privileged::PrivilegedHelperManager& helper,
             const privileged::PrivilegedRequest& request) {
  auto reply = helper.request(request);
  if (!reply) {
    privileged::reject(call, reply.error());
    return;
  }
  auto done = privileged::expect_bool_response(*reply);
  if (!done) {
    privileged::reject(call, done.error());
    return;
  }
  call.resolve(nullptr);
}

std::shared_ptr<privileged::PrivilegedHelperManager> helper_of(shell::Invoke& call) {
  return commands::take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
}

void enable_system_restore(shell::Invoke& call) {
  auto helper = helper_of(call);
  if (!helper) return;
  forward(call, *helper, privileged::request::EnableSystemRestore{});
}

void create_restore_point(shell::Invoke& call) {
  auto helper = helper_of(call);
  if (!helper) return;
  auto description = commands::take_arg<std::string>(call, "description");
  if (!description) return;
  forward(call, *helper, privileged::request::CreateRestorePoint{std::move(*description)});
}

void restore_restore_point(shell::Invoke& call) {
  auto helper = helper_of(call);
  if (!helper) return;
  auto sequence = commands::take_arg<std::uint32_t>(call, "sequenceNumber");
  if (!sequence) return;
  forward(call, *helper, privileged::request::RestoreRestorePoint{*sequence});
}

void delete_all_restore_point(shell::Invoke& call) {
  auto helper = helper_of(call);
  if (!helper) return;
  forward(call, *helper, privileged::request::DeleteAllRestorePoint{});
}

}  // namespace

shell::ShellResult register_restore_point_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"is_system_restore_enabled", Mode::Async, is_system_restore_enabled},
      {"get_restore_points", Mode::Async, get_restore_points},
      {"enable_system_restore", Mode::Async, enable_system_restore},
      {"create_restore_point", Mode::Async, create_restore_point},
      {"restore_restore_point", Mode::Async, restore_restore_point},
      {"delete_all_restore_point", Mode::Async, delete_all_restore_point},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
