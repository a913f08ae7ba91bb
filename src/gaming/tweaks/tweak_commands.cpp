#include "gaming/tweaks/tweak_commands.h"

#include "commands/answer.h"
#include "gaming/tweaks/game_tweaks.h"
#include "privileged/client/helper_answers.h"
#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"

namespace mykestrix::shell {

template <>
struct ArgReader<gaming::GameTweaks> {
  static std::expected<gaming::GameTweaks, std::string> read(const nlohmann::json& v) {
    return gaming::read_game_tweaks(v);
  }
};

}  // namespace mykestrix::shell

namespace mykestrix::gaming {

namespace {

using commands::Mode;
using commands::take_arg;
using commands::take_state;

void get_current_power_plan_command(shell::Invoke& call) {
  auto guid = get_current_power_plan();
  if (!guid) {
    call.reject(guid.error().to_string());
    return;
  }
  call.resolve(*guid);
}

void apply_game_tweaks_command(shell::Invoke& call) {
  auto tweaks = take_arg<GameTweaks>(call, "tweaks");
  if (!tweaks) return;
  apply_game_tweaks(*tweaks);
  call.resolve(nullptr);
}

void revert_game_tweaks_command(shell::Invoke& call) {
  auto plan = take_arg<std::optional<std::string>>(call, "originalPowerPlan");
  if (!plan) return;
  revert_game_tweaks(*plan);
  call.resolve(nullptr);
}

template <typename Request>
void forward_tweak(shell::Invoke& call) {
  auto helper = take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
  if (!helper) return;
  auto id = take_arg<std::string>(call, "tweakId");
  if (!id) return;
  privileged::answer_text_reply(call, helper->request(Request{std::move(*id)}));
}

void revert_all_game_boost_tweaks_command(shell::Invoke& call) {
  auto helper = take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
  if (!helper) return;
  privileged::answer_text_reply(call, helper->request(privileged::request::RevertAllGameBoostTweaks{}));
}

void check_game_boost_state_command(shell::Invoke& call) { call.resolve(check_game_boost_state()); }

}  // namespace

shell::ShellResult register_tweak_commands(commands::CommandRegistry& registry) {
  const commands::CommandEntry table[] = {
      {"get_current_power_plan", Mode::Async, get_current_power_plan_command},
      {"apply_game_tweaks", Mode::Async, apply_game_tweaks_command},
      {"revert_game_tweaks", Mode::Async, revert_game_tweaks_command},
      {"apply_game_boost_tweak", Mode::Sync, forward_tweak<privileged::request::ApplyGameBoostTweak>},
      {"revert_game_boost_tweak", Mode::Sync, forward_tweak<privileged::request::RevertGameBoostTweak>},
      {"check_game_boost_state", Mode::Sync, check_game_boost_state_command},
      {"revert_all_game_boost_tweaks", Mode::Sync, revert_all_game_boost_tweaks_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::gaming
