#pragma once
// The application handle. `App` and `Window` are cheap handles on the one running
// application; copy them freely, use them from any thread (calls that touch windows are
// carried to the main thread and waited for).
//
// Lifecycle: Builder::build() on the main thread, then App::run(), which runs the host's
// loop. When the loop is ready the core creates the configured windows, then runs the
// set-up hook once; a failing hook stops the program with "Failed to setup app: {}".
// Run events: Ready (after set-up), ExitRequested (the last window went away, or exit()
// was called; a handler may prevent it), Exit (the loop is about to end). run() returns
// the exit code.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clipboard.h"
#include "platform/shell/context.h"
#include "platform/shell/dialog.h"
#include "platform/shell/shortcut.h"
#include "platform/shell/state.h"
#include "platform/shell/task_runtime.h"
#include "platform/shell/tray.h"
#include "platform/shell/window.h"

namespace mykestrix::shell {

class App;
class Host;
class Plugin;
struct Invoke;

namespace detail {
class AppCore;
}

class RunEvent {
 public:
  enum class Kind { Ready, ExitRequested, Exit };
  RunEvent(Kind kind, std::optional<int> code) : kind_(kind), code_(code) {}
  Kind kind() const { return kind_; }
  // ExitRequested: the code given to exit(), nullopt when the last window went away.
  std::optional<int> code() const { return code_; }
  // ExitRequested only: keeps the loop running.
  void prevent_exit() { prevented_ = true; }
  bool exit_prevented() const { return prevented_; }

 private:
  Kind kind_;
  std::optional<int> code_;
  bool prevented_ = false;
};

// An event as the back end sees it (pages receive {event, id, payload}).
struct Event {
  std::string name;
  std::uint64_t id = 0;
  nlohmann::ordered_json payload;  // members in the order the emitter built them
};

using ListenerId = std::uint64_t;
using EventHandler = std::function<void(const Event&)>;
using SetupHook = std::function<ShellResult(App&)>;
using InvokeHandler = std::function<bool(Invoke&)>;
using RunEventHandler = std::function<void(App&, RunEvent&)>;
using TrayIconHandler = std::function<void(App&, const TrayIconEvent&)>;
using MenuHandler = std::function<void(App&, const std::string& item_id)>;

class Window {
 public:
  const std::string& label() const { return label_; }
  std::expected<WindowState, std::string> state() const;
  ShellResult show() const;
  ShellResult hide() const;
  ShellResult set_focus() const;
  ShellResult minimize() const;
  ShellResult unminimize() const;
  ShellResult maximize() const;
  ShellResult unmaximize() const;
  ShellResult set_fullscreen(bool on) const;
  ShellResult set_size(Size size) const;
  ShellResult set_min_size(std::optional<Size> size) const;
  ShellResult set_position(Position position) const;
  ShellResult center() const;
  ShellResult set_title(const std::string& title) const;
  ShellResult set_decorations(bool on) const;
  ShellResult set_always_on_top(bool on) const;
  ShellResult set_skip_taskbar(bool on) const;
  ShellResult set_resizable(bool on) const;
  ShellResult set_focusable(bool on) const;
  ShellResult set_ignore_cursor_events(bool on) const;
  ShellResult set_physical_size(Size size) const;
  ShellResult set_physical_position(Position position) const;
  ShellResult start_dragging() const;
  // As if the user closed it: the page gets "mk://close-requested" and decides.
  ShellResult close() const;
  // Ends the window now.
  ShellResult destroy() const;
  ShellResult eval(const std::string& script) const;
  ShellResult emit(std::string_view event, const nlohmann::ordered_json& payload) const;

 private:
  friend class App;
  friend class detail::AppCore;
  Window(std::shared_ptr<detail::AppCore> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}
  ShellResult with_backend(const std::function<ShellResult(WindowBackend&)>& fn) const;
  std::shared_ptr<detail::AppCore> core_;
  std::string label_;
};

class TrayIcon {
 public:
  const std::string& id() const { return id_; }
  ShellResult set_tooltip(const std::string& tooltip) const;
  ShellResult set_icon(const Icon& icon) const;
  ShellResult set_visible(bool visible) const;

 private:
  friend class App;
  TrayIcon(std::shared_ptr<detail::AppCore> core, std::string id) : core_(std::move(core)), id_(std::move(id)) {}
  std::shared_ptr<detail::AppCore> core_;
  std::string id_;
};

class App {
 public:
  const Context& context() const;
  StateRegistry& states() const;
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return states().manage<T>(std::move(value));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return states().try_get<T>();
  }

  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;
  // Creates a window at run time (the configured ones exist before set-up).
  std::expected<Window, std::string> create_window(const WindowConfig& config) const;

  // Sends an event to every window and to the back end's listeners. Listeners run on the
  // emitting thread, before the pages get the event; pages get it on the main thread.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) const;
  // Sends an event to one window (and the back end's listeners).
  ShellResult emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) const;
  ListenerId listen(std::string event, EventHandler handler) const;
  void unlisten(ListenerId id) const;

  // Queues a task for the main thread; any thread.
  void run_on_main_thread(std::function<void()> task) const;
  // Runs `task` on the main thread and waits for it (inline when already there). False
  // when the loop has ended and the task could not run.
  bool run_on_main_thread_sync(const std::function<void()>& task) const;
  bool on_main_thread() const;

  // Asks the application to exit with `code` (ExitRequested, then Exit); any thread.
  void exit(int code) const;

  CommandTaskRuntime& runtime() const;
  DialogBackend& dialogs() const;
  platform::Clipboard& clipboard() const;  // the desktop's clipboard, from the host
  GlobalShortcutBackend& shortcut_backend() const;

  // Adds a plugin to the running application (its setup runs now).
  ShellResult add_plugin(std::unique_ptr<Plugin> plugin) const;
  Plugin* plugin(std::string_view name) const;
  // The names of the registered plugins, in the order they were registered.
  std::vector<std::string> plugin_names() const;
  template <class P>
  P* plugin_as(std::string_view name) const {
    return dynamic_cast<P*>(plugin(name));
  }

  std::expected<TrayIcon, std::string> create_tray(const TrayConfig& config, TrayIconHandler on_icon,
                                                   MenuHandler on_menu) const;
  std::optional<TrayIcon> tray_by_id(std::string_view id) const;

  // Runs the loop (main thread); returns the exit code.
  int run(RunEventHandler handler) const;

 private:
  friend class Builder;
  friend class Window;
  friend class TrayIcon;
  friend class detail::AppCore;
  explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::AppCore> core_;
};

// Build on the thread that will call App::run() (the main thread).
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& runtime(std::unique_ptr<CommandTaskRuntime> runtime);  // default: make_task_runtime()
  // The host must outlive the application. Fails when a plugin name is taken twice.
  std::expected<App, std::string> build(Context context, Host& host);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace mykestrix::shell
