#include "platform/shell/app.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/shell/base_dirs.h"
#include "platform/shell/host.h"
#include "platform/shell/invoke.h"
#include "platform/shell/plugin.h"
#include "platform/shell/plugins/global_shortcut.h"
#include "platform/shell/wire.h"

namespace mykestrix::shell {
namespace detail {

namespace {
constexpr std::string_view IPC_TARGET = "mykestrix_shell::ipc";

std::string window_missing(std::string_view label) { return fmt::format("window not found: {}", label); }
}  // namespace

class AppCore final : public HostEvents, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(Context context, Host& host, std::unique_ptr<CommandTaskRuntime> runtime)
      : context_(std::move(context)),
        host_(host),
        runtime_(std::move(runtime)),
        main_thread_(std::this_thread::get_id()),
        scope_vars_(base_directories()) {}

  ~AppCore() override {
    states_.clear();
    // Timers of plugins (the store's delayed saves) point at their plugin: the runtime
    // ends first, then the plugins go.
    auto teardown = [rt = std::move(runtime_), plugins = std::move(plugins_)]() mutable {
      rt->shutdown();
      plugins.clear();
      rt.reset();
    };
    if (on_runtime_thread()) {
      // The last handle died inside a task: the pools cannot be joined from their own
      // thread, so another thread does it.
      std::thread(std::move(teardown)).detach();
    } else {
      teardown();
    }
  }

  App handle() { return App(shared_from_this()); }

  // --- main-thread queue -------------------------------------------------------------
  bool post(std::function<void()> task) {
    // The host is woken under the queue's lock: once the loop has ended, stop_queue() takes
    // that lock, so no post still on its way can reach a host that is being destroyed. No
    // host calls back into the core from wake(), so the lock order stays one way.
    std::lock_guard lock(queue_mutex_);
    if (!accepting_) return false;
    queue_.push_back(std::move(task));
    host_.wake();
    return true;
  }

  bool on_main() const { return std::this_thread::get_id() == main_thread_; }

  bool run_sync(const std::function<void()>& task) {
    if (on_main()) {
      task();
      return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    // Only the task holds the promise: a task dropped unrun breaks it and ends the wait.
    if (!post([&task, done = std::move(done)] {
          task();
          done->set_value();
        }))
      return false;
    try {
      future.get();
      return true;
    } catch (const std::future_error&) {
      return false;  // the loop ended before the task ran
    }
  }

  void run_main_tasks() override {
    for (;;) {
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard lock(queue_mutex_);
        batch.swap(queue_);
      }
      if (batch.empty()) return;
      for (auto& task : batch) {
        try {
          task();
        } catch (const std::exception& e) {
          log::error(IPC_TARGET, fmt::format("a main-thread task failed: {}", e.what()));
        }
      }
    }
  }

  void stop_queue() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(queue_mutex_);
      accepting_ = false;
      dropped.swap(queue_);
    }
  }

  // --- windows -----------------------------------------------------------------------
  struct WindowEntry {
    WindowConfig config;
    std::unique_ptr<WindowBackend> backend;
  };

  std::expected<std::string, std::string> create_window_main(const WindowConfig& config) {
    if (config.label.empty()) return std::unexpected(std::string("a window needs a label"));
    {
      std::lock_guard lock(windows_mutex_);
      if (windows_.contains(config.label))
        return std::unexpected(fmt::format("a window with the label {} already exists", config.label));
    }
    auto backend = host_.create_window(config, page_scripts_);
    if (!backend) return std::unexpected(backend.error());
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(config.label, WindowEntry{config, std::move(*backend)});
    window_order_.push_back(config.label);
    return config.label;
  }

  bool has_window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    return windows_.find(std::string(label)) != windows_.end();
  }

  std::vector<std::string> window_labels() const {
    std::lock_guard lock(windows_mutex_);
    return window_order_;
  }

  // Main thread only: the backend of a window (entries are removed only on the main thread).
  WindowBackend* backend(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.backend.get();
  }

  ShellResult with_backend(std::string_view label, const std::function<ShellResult(WindowBackend&)>& fn) {
    ShellResult result = std::unexpected(std::string("the event loop is not running"));
    run_sync([&] {
      WindowBackend* b = backend(label);
      result = b ? fn(*b) : ShellResult(std::unexpected(window_missing(label)));
    });
    return result;
  }

  void window_gone(const std::string& label) {
    std::unique_ptr<WindowBackend> released;
    {
      std::lock_guard lock(windows_mutex_);
      auto it = windows_.find(label);
      if (it == windows_.end()) return;
      released = std::move(it->second.backend);
      windows_.erase(it);
      std::erase(window_order_, label);
    }
    released.reset();
    if (!exiting_ && window_labels().empty()) request_exit(std::nullopt);
  }

  ShellResult destroy_window(const std::string& label) {
    ShellResult result = std::unexpected(std::string("the event loop is not running"));
    run_sync([&] {
      WindowBackend* b = backend(label);
      if (!b) {
        result = std::unexpected(window_missing(label));
        return;
      }
      result = b->destroy();
      if (result) window_gone(label);
    });
    return result;
  }

  // --- events ------------------------------------------------------------------------
  void emit(std::optional<std::string> target, std::string_view name, const nlohmann::ordered_json& payload) {
    Event event{std::string(name), ++event_counter_, payload};
    std::vector<EventHandler> handlers;
    {
      std::lock_guard lock(listeners_mutex_);
      for (const auto& [id, l] : listeners_)
        if (l.first == event.name) handlers.push_back(l.second);
    }
    for (const auto& h : handlers) h(event);
    auto deliver = [self = shared_from_this(), target = std::move(target), event] {
      for (const auto& label : self->window_labels()) {
        if (target && *target != label) continue;
        if (WindowBackend* b = self->backend(label)) b->deliver_event(event.name, event.id, event.payload);
      }
    };
    if (on_main())
      deliver();
    else
      post(std::move(deliver));
  }

  ListenerId listen(std::string name, EventHandler handler) {
    std::lock_guard lock(listeners_mutex_);
    ListenerId id = ++listener_counter_;
    listeners_.emplace(id, std::make_pair(std::move(name), std::move(handler)));
    return id;
  }

  void unlisten(ListenerId id) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(id);
  }

  // --- calls -------------------------------------------------------------------------
  void deliver_answer(const std::string& label, std::uint64_t id, bool ok, nlohmann::ordered_json value) {
    auto task = [self = shared_from_this(), label, id, ok, value = std::move(value)] {
      if (WindowBackend* b = self->backend(label)) b->deliver_answer(id, ok, value);
    };
    if (on_main())
      task();
    else
      post(std::move(task));
  }

  void message(std::string_view label, std::string_view text) override {
    auto parsed = parse_wire_call(text);
    if (!parsed) {
      log::warn(IPC_TARGET, fmt::format("message from window {} dropped: {}", label, parsed.error()));
      return;
    }
    std::weak_ptr<AppCore> weak = shared_from_this();
    const std::string window(label);
    const std::uint64_t id = parsed->id;
    Invoke call{parsed->cmd, std::move(parsed->args), window, handle(),
                Responder(parsed->cmd, [weak, window, id](bool ok, nlohmann::ordered_json value) {
                  if (auto self = weak.lock()) self->deliver_answer(window, id, ok, std::move(value));
                })};
    dispatch(call);
  }

  void dispatch(Invoke& call) {
    try {
      if (auto pc = split_plugin_command(call.command)) {
        AccessDecision decision =
            check_access(context_.grants, scope_vars_, call.window_label, pc->plugin, pc->command, call.args);
        if (decision.access != Access::Allowed) {
          call.reject(decision.message);
          return;
        }
        Plugin* p = plugin(pc->plugin);
        if (!p || !p->invoke(pc->command, call)) call.reject(command_not_found_text(call.command));
        return;
      }
      if (!invoke_handler_ || !invoke_handler_(call)) call.reject(command_not_found_text(call.command));
    } catch (const std::exception& e) {
      call.reject(fmt::format("command {} failed: {}", call.command, e.what()));
    } catch (...) {
      call.reject(fmt::format("command {} failed", call.command));
    }
  }

  // --- host events -------------------------------------------------------------------
  void loop_ready() override {
    for (const auto& config : context_.config.windows) {
      auto created = create_window_main(config);
      if (!created) {
        stop_start(created.error());
        return;
      }
    }
    if (setup_) {
      App app = handle();
      ShellResult result = [&]() -> ShellResult {
        try {
          return setup_(app);
        } catch (const std::exception& e) {
          return std::unexpected(std::string(e.what()));
        }
      }();
      if (!result) {
        stop_start(result.error());
        return;
      }
    }
    RunEvent ready(RunEvent::Kind::Ready, std::nullopt);
    send_run_event(ready);
  }

  void window_event(std::string_view label, const WindowEvent& event) override {
    const std::string l(label);
    switch (event.kind) {
      case WindowEvent::Kind::CloseRequested:
        emit(l, "mk://close-requested", nullptr);
        break;
      case WindowEvent::Kind::Destroyed:
        window_gone(l);
        break;
      case WindowEvent::Kind::Focused:
        emit(l, "mk://focus", nullptr);
        break;
      case WindowEvent::Kind::Blurred:
        emit(l, "mk://blur", nullptr);
        break;
      case WindowEvent::Kind::Resized:
        emit(l, "mk://resize", {{"width", event.size.width}, {"height", event.size.height}});
        break;
      case WindowEvent::Kind::Moved:
        emit(l, "mk://move", {{"x", event.position.x}, {"y", event.position.y}});
        break;
    }
  }

  struct TrayEntry {
    std::unique_ptr<TrayBackend> backend;
    TrayIconHandler on_icon;
    MenuHandler on_menu;
  };

  void tray_icon_event(const TrayIconEvent& event) override {
    TrayIconHandler handler;
    {
      std::lock_guard lock(trays_mutex_);
      auto it = trays_.find(event.id);
      if (it == trays_.end()) return;
      handler = it->second.on_icon;
    }
    App app = handle();
    if (handler) handler(app, event);
  }

  void menu_event(std::string_view tray_id, std::string_view item_id) override {
    MenuHandler handler;
    {
      std::lock_guard lock(trays_mutex_);
      auto it = trays_.find(std::string(tray_id));
      if (it == trays_.end()) return;
      handler = it->second.on_menu;
    }
    App app = handle();
    if (handler) handler(app, std::string(item_id));
  }

  void shortcut_event(const Shortcut& shortcut, ShortcutState state) override {
    if (auto* p = dynamic_cast<global_shortcut::GlobalShortcutPlugin*>(plugin("global-shortcut"))) {
      App app = handle();
      p->deliver(app, shortcut, state);
    }
  }

  std::expected<ServedAsset, std::string> asset(std::string_view path) const override {
    return serve_asset(context_.assets, path);
  }

  // --- run events and exit -----------------------------------------------------------
  void send_run_event(RunEvent& event) {
    App app = handle();
    for (const auto& p : plugin_list()) p->run_event(app, event);
    if (run_handler_) run_handler_(app, event);
  }

  void request_exit(std::optional<int> code) {
    if (exiting_) return;
    RunEvent requested(RunEvent::Kind::ExitRequested, code);
    send_run_event(requested);
    if (requested.exit_prevented()) return;
    finish_exit(code.value_or(0));
  }

  // A start that failed stops the program: no run events, the windows go, code 1.
  void stop_start(const std::string& error) {
    std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
    std::fflush(stderr);
    exiting_ = true;
    for (const auto& label : window_labels()) {
      if (WindowBackend* b = backend(label)) (void)b->destroy();
      window_gone(label);
    }
    host_.quit(1);
  }

  void finish_exit(int code) {
    if (exiting_) return;
    exiting_ = true;
    RunEvent exit_event(RunEvent::Kind::Exit, code);
    send_run_event(exit_event);
    for (const auto& label : window_labels()) {
      if (WindowBackend* b = backend(label)) (void)b->destroy();
      window_gone(label);
    }
    host_.quit(code);
  }

  int run(RunEventHandler handler) {
    run_handler_ = std::move(handler);
    main_thread_ = std::this_thread::get_id();
    int code = host_.run(*this);
    stop_queue();
    return code;
  }

  // --- plugins -----------------------------------------------------------------------
  Plugin* plugin(std::string_view name) const {
    std::lock_guard lock(plugins_mutex_);
    for (const auto& p : plugins_)
      if (p->name() == name) return p.get();
    return nullptr;
  }

  std::vector<Plugin*> plugin_list() const {
    std::lock_guard lock(plugins_mutex_);
    std::vector<Plugin*> out;
    for (const auto& p : plugins_) out.push_back(p.get());
    return out;
  }

  ShellResult add_plugin(std::unique_ptr<Plugin> p) {
    if (!p) return std::unexpected(std::string("no plugin given"));
    if (plugin(p->name())) return std::unexpected(fmt::format("plugin {} is registered already", p->name()));
    App app = handle();
    Plugin* raw = p.get();
    {
      std::lock_guard lock(plugins_mutex_);
      plugins_.push_back(std::move(p));
    }
    ShellResult result = raw->setup(app);
    if (!result) {
      std::lock_guard lock(plugins_mutex_);
      std::erase_if(plugins_, [raw](const auto& q) { return q.get() == raw; });
      return std::unexpected(result.error());
    }
    return {};
  }

  // --- members (public inside the detail class, reached by the handles) ---------------
  Context context_;
  Host& host_;
  std::unique_ptr<CommandTaskRuntime> runtime_;
  std::thread::id main_thread_;
  ScopeVariables scope_vars_;
  StateRegistry states_;
  std::vector<std::string> page_scripts_;
  SetupHook setup_;
  InvokeHandler invoke_handler_;
  RunEventHandler run_handler_;
  std::atomic<bool> exiting_{false};

  mutable std::mutex plugins_mutex_;
  std::vector<std::unique_ptr<Plugin>> plugins_;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool accepting_ = true;

  mutable std::mutex windows_mutex_;
  std::map<std::string, WindowEntry> windows_;
  std::vector<std::string> window_order_;

  std::mutex trays_mutex_;
  std::map<std::string, TrayEntry> trays_;

  std::mutex listeners_mutex_;
  std::map<ListenerId, std::pair<std::string, EventHandler>> listeners_;
  std::atomic<ListenerId> listener_counter_{0};
  std::atomic<std::uint64_t> event_counter_{0};
};

}  // namespace detail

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
