#include "osd/osd_commands.h"

#include "commands/answer.h"
#include "osd/osd_window.h"

namespace mykestrix::osd {
namespace {

std::shared_ptr<OsdState> take_osd_state(const shell::Invoke& call) {
  return commands::take_state<OsdState>(call, "state", "OsdState");
}

void answer_text(const shell::Invoke& call, const AppResult<std::string>& result) {
  if (!result) {
    commands::answer(call, std::unexpected(result.error()));
    return;
  }
  call.resolve(*result);
}

void show_osd(shell::Invoke& call) {
  auto state = take_osd_state(call);
  if (!state) return;
  auto osd_type = commands::take_arg<std::string>(call, "osdType");
  if (!osd_type) return;
  auto value = commands::take_arg<std::string>(call, "value");
  if (!value) return;
  auto display_index = commands::take_arg<std::optional<std::int32_t>>(call, "displayIndex");
  if (!display_index) return;
  auto theme = commands::take_arg<std::optional<std::string>>(call, "theme");
  if (!theme) return;
  auto opacity = commands::take_arg<std::optional<std::uint8_t>>(call, "opacity");
  if (!opacity) return;
  auto bg_opacity = commands::take_arg<std::optional<std::uint8_t>>(call, "bgOpacity");
  if (!bg_opacity) return;
  auto size = commands::take_arg<std::optional<std::uint8_t>>(call, "size");
  if (!size) return;
  auto position = commands::take_arg<std::optional<std::string>>(call, "position");
  if (!position) return;
  const OsdPayload payload{*osd_type, *value, *theme, *opacity, *bg_opacity, *size, *position};
  answer_text(call, show_osd_window(call.app, *state, payload, *display_index));
}

void create_osd_window(shell::Invoke& call) {
  auto state = take_osd_state(call);
  if (!state) return;
  answer_text(call, show_osd_window(call.app, *state, OsdPayload{"legacy", "", {}, {}, {}, {}, {}}, std::nullopt));
}

void prewarm(shell::Invoke& call) {
  auto state = take_osd_state(call);
  if (!state) return;
  answer_text(call, prewarm_osd_window(call.app, *state));
}

void hide_osd_window(shell::Invoke& call) { answer_text(call, hide_osd_window_inner(call.app)); }

void get_latest_osd_data(shell::Invoke& call) {
  auto state = take_osd_state(call);
  if (!state) return;
  auto latest = state->latest();
  call.resolve(latest ? serialize_osd_payload(*latest) : nlohmann::ordered_json(nullptr));
}

// Shows the window whose page asked.
void show_window(shell::Invoke& call) {
  auto window = call.window();
  shell::ShellResult shown =
      window ? window->show() : shell::ShellResult(std::unexpected("window " + call.window_label + " not found"));
  if (!shown) {
    answer_text(call, std::unexpected(AppError::app_shell("Failed to show window", ErrorSource::text(shown.error()))));
    return;
  }
  call.resolve(nullptr);
}

}  // namespace

shell::ShellResult register_osd_commands(commands::CommandRegistry& registry) {
  registry.add_state([](const shell::App& app) { app.manage(std::make_shared<OsdState>()); });
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"create_osd_window", Mode::Async, create_osd_window},
      {"prewarm_osd_window", Mode::Async, prewarm},
      {"show_osd", Mode::Async, show_osd},
      {"hide_osd_window", Mode::Async, hide_osd_window},
      {"close_osd_window", Mode::Async, hide_osd_window},  // hidden, not destroyed: the next show is quick
      {"get_latest_osd_data", Mode::Sync, get_latest_osd_data},
      {"show_window", Mode::Sync, show_window},
  };
  return registry.add(table);
}

}  // namespace mykestrix::osd
