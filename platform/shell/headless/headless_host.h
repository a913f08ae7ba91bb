#pragma once
// The headless host: windows, tray and global shortcuts as models, for back-end tests and
// the command harness. Nothing is rendered; what a desktop would show is kept as state
// that tests read ("is the window visible?") and drive ("click the tray", "press the
// shortcut", "the page sends this message").
//
// Threads: run() is the main loop; everything else may be called from any thread, and the
// drive calls (send, click_tray, press_shortcut, close_window) are carried to the main
// thread. A test typically builds the app, starts app.run() on a thread of its own (which
// becomes the main thread), drives it, then calls exit.
//
// For a one-shot harness, HeadlessSession runs the loop on its own thread and offers
// invoke(label, cmd, args) -> Answer, waiting for the answer, and the events recorded.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/app.h"
#include "platform/shell/host.h"

namespace mykestrix::shell::headless {

// What one page received: answers of its calls and events, in order.
struct Delivery {
  enum class Kind { Answer, Event, Script };
  Kind kind = Kind::Answer;
  std::uint64_t id = 0;  // call id (Answer) or event id (Event)
  bool ok = false;       // Answer
  std::string event;     // Event
  nlohmann::json value;  // Answer: the value; Event: the payload
  std::string script;    // Script: any other script evaluated in the page
  // The value or payload as the page receives it, members in their order.
  nlohmann::ordered_json as_received;
};

struct TrayModel {
  TrayConfig config;
  bool visible = true;
};

// How building the window of one label goes: how long it takes (the main thread is held
// meanwhile) and, with a failure text, that it fails with it.
struct WindowBuild {
  std::chrono::milliseconds delay{0};
  std::optional<std::string> failure;
};

// The clipboard of the headless host: the text in memory. A test can make it fail as a
// clipboard another program holds open does (Windows answers ERROR_ACCESS_DENIED then).
class ClipboardModel final : public platform::Clipboard {
 public:
  std::expected<void, platform::SysError> set_text(std::string_view text) override;
  std::expected<std::string, platform::SysError> text() override;
  void set_failure(std::optional<platform::SysError> failure);

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::optional<platform::SysError> failure_;
};

class HeadlessHost final : public Host {
 public:
  // `dialog_folder`: the queue of dialog answers (by default `default_dialog_folder()`).
  explicit HeadlessHost(std::optional<std::filesystem::path> dialog_folder = std::nullopt);
  ~HeadlessHost() override;

  // Host
  std::string post_message_expression() const override;
  int run(HostEvents& events) override;
  void wake() override;
  void quit(int code) override;
  std::expected<std::unique_ptr<WindowBackend>, std::string> create_window(
      const WindowConfig& config, const std::vector<std::string>& page_scripts) override;
  std::expected<std::unique_ptr<TrayBackend>, std::string> create_tray(const TrayConfig& config) override;
  GlobalShortcutBackend& global_shortcuts() override;
  DialogBackend& dialogs() override;
  ClipboardModel& clipboard() override;

  // Driving, from any thread while run() runs (queued for the main thread):
  void send(const std::string& label, std::string text);  // a page's raw message
  // Several raw messages of one page, handed to the core in one go (one main-loop turn).
  void send_all(const std::string& label, std::vector<std::string> texts);
  void click_tray(const TrayIconEvent& event);
  void click_menu(const std::string& tray_id, const std::string& item_id);
  // False when the shortcut is not registered (nothing is delivered then).
  bool press_shortcut(const Shortcut& shortcut, ShortcutState state);
  void close_window(const std::string& label);  // the user's close button
  // Runs `fn` on the main thread and waits (for reads consistent with the loop).
  void on_main(const std::function<void()>& fn);

  // Reading the models (any thread):
  std::optional<WindowState> window_state(const std::string& label) const;
  std::optional<WindowConfig> window_config(const std::string& label) const;
  std::vector<std::string> window_labels() const;  // open windows, creation order
  std::vector<Delivery> deliveries(const std::string& label) const;
  std::size_t delivery_count(const std::string& label) const;
  // The events every window received, from the `first`-th on, in delivery order with the
  // window's label (an event sent to several windows is there once for each). A window
  // closed since keeps its events here.
  std::vector<std::pair<std::string, Delivery>> events_from(std::size_t first) const;
  std::vector<std::string> page_scripts(const std::string& label) const;
  std::optional<TrayModel> tray(const std::string& id) const;
  // Later builds of windows labelled `label` take `build.delay` and fail with `build.failure`.
  void set_window_build(const std::string& label, WindowBuild build);
  // Marks a shortcut as held by another program: registering it then fails.
  void hold_shortcut_elsewhere(const Shortcut& shortcut);
  // Waits until `pred` holds for the deliveries of `label`; false after the timeout or as
  // soon as the window is gone.
  bool wait_for(const std::string& label, const std::function<bool(const std::vector<Delivery>&)>& pred,
                std::chrono::milliseconds timeout) const;
  bool running() const;

 private:
  struct Models;
  class Window;
  class Tray;
  class Shortcuts;
  void post(std::function<void()> fn);
  std::shared_ptr<Models> models_;
  std::unique_ptr<Shortcuts> shortcuts_;
  std::unique_ptr<DialogBackend> dialogs_;
  ClipboardModel clipboard_;
};

// The answer of one call.
struct Answer {
  bool ok = false;
  nlohmann::json value;
  nlohmann::ordered_json as_received;  // the value as the page receives it, members in their order
};

// An application running on the headless host on a thread of its own: the quickest way
// to run commands as the pages would. The thread that constructs it is not the main thread;
// the session's own thread is.
class HeadlessSession {
 public:
  // `make` builds the application on the session's main thread (from a Builder and the
  // host it is given). Fails with the build or set-up error.
  using Make = std::function<std::expected<App, std::string>(HeadlessHost& host)>;
  static std::expected<std::unique_ptr<HeadlessSession>, std::string> start(
      Make make, RunEventHandler on_run_event = {}, std::optional<std::filesystem::path> dialog_folder = std::nullopt);
  ~HeadlessSession();  // exits the app (code 0) if it still runs, joins the thread

  // Sends {"id", "cmd", "args"} from window `label` and waits for its answer; nullopt when
  // none came within `timeout` or the window went away (a page that destroys its own
  // window gets no answer).
  std::optional<Answer> invoke(const std::string& label, const std::string& cmd,
                               const nlohmann::json& args = nlohmann::json::object(),
                               std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Sends the calls in one main-loop turn, so that none is answered before all are
  // dispatched, and waits for every answer (nullopt for a call without one in `timeout`).
  std::vector<std::optional<Answer>> invoke_together(const std::string& label,
                                                     const std::vector<std::pair<std::string, nlohmann::json>>& calls,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Every event every window received so far (HeadlessHost::events_from(0)).
  std::vector<std::pair<std::string, Delivery>> events() const { return events_from(0); }
  // HeadlessHost::events_from: a caller that counts what it has read gets only what is new.
  std::vector<std::pair<std::string, Delivery>> events_from(std::size_t first) const;
  HeadlessHost& host() { return *host_; }
  App& app() { return *app_; }
  // Asks the app to exit and waits for the loop to end; answers the exit code.
  int exit(int code = 0);

 private:
  HeadlessSession() = default;
  std::unique_ptr<HeadlessHost> host_;
  std::optional<App> app_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool started_ = false;
  std::optional<std::string> start_error_;
  std::optional<int> exit_code_;
  std::uint64_t next_id_ = 1;
};

}  // namespace mykestrix::shell::headless
