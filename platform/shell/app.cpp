#include "platform/shell/app.h"

#include <fmt/format.h>

#include "platform/shell/app_core.h"
#include "platform/shell/wire.h"

namespace mykestrix::shell {

// --- Window ---------------------------------------------------------------------------

ShellResult Window::with_backend(const std::function<ShellResult(WindowBackend&)>& fn) const {
  return core_->with_backend(label_, fn);
}

std::expected<WindowState, std::string> Window::state() const {
  WindowState state;
  auto r = with_backend([&](WindowBackend& b) -> ShellResult {
    state = b.state();
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return state;
}

#define MK_WINDOW_CALL(name, call)                                 \
  ShellResult Window::name const {                                 \
    return with_backend([&](WindowBackend& b) { return b.call; }); \
  }
MK_WINDOW_CALL(show(), show())
MK_WINDOW_CALL(hide(), hide())
MK_WINDOW_CALL(set_focus(), set_focus())
MK_WINDOW_CALL(minimize(), minimize())
MK_WINDOW_CALL(unminimize(), unminimize())
MK_WINDOW_CALL(maximize(), maximize())
MK_WINDOW_CALL(unmaximize(), unmaximize())
MK_WINDOW_CALL(set_fullscreen(bool on), set_fullscreen(on))
MK_WINDOW_CALL(set_size(Size size), set_size(size))
MK_WINDOW_CALL(set_min_size(std::optional<Size> size), set_min_size(size))
MK_WINDOW_CALL(set_position(Position position), set_position(position))
MK_WINDOW_CALL(center(), center())
MK_WINDOW_CALL(set_title(const std::string& title), set_title(title))
MK_WINDOW_CALL(set_decorations(bool on), set_decorations(on))
MK_WINDOW_CALL(set_always_on_top(bool on), set_always_on_top(on))
MK_WINDOW_CALL(set_skip_taskbar(bool on), set_skip_taskbar(on))
MK_WINDOW_CALL(set_resizable(bool on), set_resizable(on))
MK_WINDOW_CALL(set_focusable(bool on), set_focusable(on))
MK_WINDOW_CALL(set_ignore_cursor_events(bool on), set_ignore_cursor_events(on))
MK_WINDOW_CALL(set_physical_size(Size size), set_physical_size(size))
MK_WINDOW_CALL(set_physical_position(Position position), set_physical_position(position))
MK_WINDOW_CALL(start_dragging(), start_dragging())
#undef MK_WINDOW_CALL

ShellResult Window::eval(const std::string& script) const {
  return with_backend([&](WindowBackend& b) -> ShellResult {
    b.evaluate_script(script);
    return {};
  });
}

ShellResult Window::close() const {
  if (!core_->has_window(label_)) return std::unexpected(detail::window_missing(label_));
  core_->emit(label_, "mk://close-requested", nullptr);
  return {};
}

ShellResult Window::destroy() const { return core_->destroy_window(label_); }

ShellResult Window::emit(std::string_view event, const nlohmann::ordered_json& payload) const {
  if (!core_->has_window(label_)) return std::unexpected(detail::window_missing(label_));
  core_->emit(label_, event, payload);
  return {};
}

// --- TrayIcon -------------------------------------------------------------------------

namespace {
ShellResult with_tray(detail::AppCore& core, const std::string& id,
                      const std::function<ShellResult(TrayBackend&)>& fn) {
  ShellResult result = std::unexpected(std::string("the event loop is not running"));
  core.run_sync([&] {
    std::lock_guard lock(core.trays_mutex_);
    auto it = core.trays_.find(id);
    result = it == core.trays_.end() ? ShellResult(std::unexpected(fmt::format("tray icon not found: {}", id)))
                                     : fn(*it->second.backend);
  });
  return result;
}
}  // namespace

ShellResult TrayIcon::set_tooltip(const std::string& tooltip) const {
  return with_tray(*core_, id_, [&](TrayBackend& b) { return b.set_tooltip(tooltip); });
}
ShellResult TrayIcon::set_icon(const Icon& icon) const {
  return with_tray(*core_, id_, [&](TrayBackend& b) { return b.set_icon(icon); });
}
ShellResult TrayIcon::set_visible(bool visible) const {
  return with_tray(*core_, id_, [&](TrayBackend& b) { return b.set_visible(visible); });
}

// --- App ------------------------------------------------------------------------------

const Context& App::context() const { return core_->context_; }
StateRegistry& App::states() const { return core_->states_; }

std::optional<Window> App::get_window(std::string_view label) const {
  if (!core_->has_window(label)) return std::nullopt;
  return Window(core_, std::string(label));
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  for (auto& label : core_->window_labels()) out.push_back(Window(core_, label));
  return out;
}

std::expected<Window, std::string> App::create_window(const WindowConfig& config) const {
  std::expected<std::string, std::string> created = std::unexpected(std::string("the event loop is not running"));
  core_->run_sync([&] { created = core_->create_window_main(config); });
  if (!created) return std::unexpected(created.error());
  return Window(core_, *created);
}

void App::emit(std::string_view event, const nlohmann::ordered_json& payload) const {
  core_->emit(std::nullopt, event, payload);
}

ShellResult App::emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) const {
  if (!core_->has_window(label)) return std::unexpected(detail::window_missing(label));
  core_->emit(std::string(label), event, payload);
  return {};
}

ListenerId App::listen(std::string event, EventHandler handler) const {
  return core_->listen(std::move(event), std::move(handler));
}
void App::unlisten(ListenerId id) const { core_->unlisten(id); }

void App::run_on_main_thread(std::function<void()> task) const { core_->post(std::move(task)); }
bool App::run_on_main_thread_sync(const std::function<void()>& task) const { return core_->run_sync(task); }
bool App::on_main_thread() const { return core_->on_main(); }

void App::exit(int code) const {
  core_->post([core = core_, code] { core->request_exit(code); });
}

CommandTaskRuntime& App::runtime() const { return *core_->runtime_; }
DialogBackend& App::dialogs() const { return core_->host_.dialogs(); }
platform::Clipboard& App::clipboard() const { return core_->host_.clipboard(); }
GlobalShortcutBackend& App::shortcut_backend() const { return core_->host_.global_shortcuts(); }

ShellResult App::add_plugin(std::unique_ptr<Plugin> plugin) const {
  ShellResult result = std::unexpected(std::string("the event loop is not running"));
  core_->run_sync([&] { result = core_->add_plugin(std::move(plugin)); });
  return result;
}

Plugin* App::plugin(std::string_view name) const { return core_->plugin(name); }

std::vector<std::string> App::plugin_names() const {
  std::vector<std::string> names;
  for (const Plugin* p : core_->plugin_list()) names.emplace_back(p->name());
  return names;
}

std::expected<TrayIcon, std::string> App::create_tray(const TrayConfig& config, TrayIconHandler on_icon,
                                                      MenuHandler on_menu) const {
  ShellResult result = std::unexpected(std::string("the event loop is not running"));
  core_->run_sync([&] {
    {
      std::lock_guard lock(core_->trays_mutex_);
      if (core_->trays_.contains(config.id)) {
        result = std::unexpected(fmt::format("a tray icon with the id {} already exists", config.id));
        return;
      }
    }
    auto backend = core_->host_.create_tray(config);
    if (!backend) {
      result = std::unexpected(backend.error());
      return;
    }
    std::lock_guard lock(core_->trays_mutex_);
    core_->trays_.emplace(config.id,
                          detail::AppCore::TrayEntry{std::move(*backend), std::move(on_icon), std::move(on_menu)});
    result = {};
  });
  if (!result) return std::unexpected(result.error());
  return TrayIcon(core_, config.id);
}

std::optional<TrayIcon> App::tray_by_id(std::string_view id) const {
  std::lock_guard lock(core_->trays_mutex_);
  if (!core_->trays_.contains(std::string(id))) return std::nullopt;
  return TrayIcon(core_, std::string(id));
}

int App::run(RunEventHandler handler) const { return core_->run(std::move(handler)); }

// --- Builder --------------------------------------------------------------------------

struct Builder::Parts {
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  InvokeHandler invoke_handler;
  std::unique_ptr<CommandTaskRuntime> runtime;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  parts_->plugins.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  parts_->invoke_handler = std::move(handler);
  return *this;
}
Builder& Builder::runtime(std::unique_ptr<CommandTaskRuntime> runtime) {
  parts_->runtime = std::move(runtime);
  return *this;
}

std::expected<App, std::string> Builder::build(Context context, Host& host) {
  auto runtime = parts_->runtime ? std::move(parts_->runtime) : make_task_runtime();
  auto core = std::make_shared<detail::AppCore>(std::move(context), host, std::move(runtime));
  core->setup_ = std::move(parts_->setup);
  core->invoke_handler_ = std::move(parts_->invoke_handler);
  core->page_scripts_.push_back(bridge_script(host.post_message_expression()));
  for (const auto& p : parts_->plugins)
    for (auto& s : p->page_scripts()) core->page_scripts_.push_back(std::move(s));
  auto plugins = std::move(parts_->plugins);
  for (auto& p : plugins) {
    if (!p) continue;
    std::string name(p->name());
    if (auto r = core->add_plugin(std::move(p)); !r)
      return std::unexpected(fmt::format("plugin {}: {}", name, r.error()));
  }
  return core->handle();
}

}  // namespace mykestrix::shell
