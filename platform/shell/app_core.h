#pragma once
// The one running application behind the `App`, `Window` and `TrayIcon` handles (inside the
// shell only). Its parts live one job to a file: the lifetime (app_core.cpp), the main-thread
// queue (app_core_queue.cpp), the windows (app_core_windows.cpp), events and listeners
// (app_core_events.cpp), calls from the pages (app_core_calls.cpp), what the host reports
// (app_core_host_events.cpp), run events and exit (app_core_run.cpp) and the plugins
// (app_core_plugins.cpp).
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/shell/app.h"
#include "platform/shell/grants.h"
#include "platform/shell/host.h"
#include "platform/shell/plugin.h"

namespace mykestrix::shell::detail {

inline constexpr std::string_view IPC_TARGET = "mykestrix_shell::ipc";

std::string window_missing(std::string_view label);

class AppCore final : public HostEvents, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(Context context, Host& host, std::unique_ptr<CommandTaskRuntime> runtime);
  ~AppCore() override;

  App handle() { return App(shared_from_this()); }

  // --- main-thread queue -------------------------------------------------------------
  bool post(std::function<void()> task);
  bool on_main() const { return std::this_thread::get_id() == main_thread_; }
  bool run_sync(const std::function<void()>& task);
  void run_main_tasks() override;
  void stop_queue();

  // --- windows -----------------------------------------------------------------------
  struct WindowEntry {
    WindowConfig config;
    std::unique_ptr<WindowBackend> backend;
  };
  std::expected<std::string, std::string> create_window_main(const WindowConfig& config);
  bool has_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  // Main thread only: the backend of a window (entries are removed only on the main thread).
  WindowBackend* backend(std::string_view label);
  ShellResult with_backend(std::string_view label, const std::function<ShellResult(WindowBackend&)>& fn);
  void window_gone(const std::string& label);
  ShellResult destroy_window(const std::string& label);

  // --- events ------------------------------------------------------------------------
  void emit(std::optional<std::string> target, std::string_view name, const nlohmann::ordered_json& payload);
  ListenerId listen(std::string name, EventHandler handler);
  void unlisten(ListenerId id);

  // --- calls -------------------------------------------------------------------------
  void deliver_answer(const std::string& label, std::uint64_t id, bool ok, nlohmann::ordered_json value);
  void message(std::string_view label, std::string_view text) override;
  void dispatch(Invoke& call);

  // --- host events -------------------------------------------------------------------
  struct TrayEntry {
    std::unique_ptr<TrayBackend> backend;
    TrayIconHandler on_icon;
    MenuHandler on_menu;
  };
  void loop_ready() override;
  void window_event(std::string_view label, const WindowEvent& event) override;
  void tray_icon_event(const TrayIconEvent& event) override;
  void menu_event(std::string_view tray_id, std::string_view item_id) override;
  void shortcut_event(const Shortcut& shortcut, ShortcutState state) override;
  std::expected<ServedAsset, std::string> asset(std::string_view path) const override;

  // --- run events and exit -----------------------------------------------------------
  void send_run_event(RunEvent& event);
  void request_exit(std::optional<int> code);
  // A start that failed stops the program: no run events, the windows go, code 1.
  void stop_start(const std::string& error);
  void finish_exit(int code);
  int run(RunEventHandler handler);

  // --- plugins -----------------------------------------------------------------------
  Plugin* plugin(std::string_view name) const;
  std::vector<Plugin*> plugin_list() const;
  ShellResult add_plugin(std::unique_ptr<Plugin> p);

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

}  // namespace mykestrix::shell::detail
