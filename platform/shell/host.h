#pragma once
// The boundary between the portable core and a host (the headless host, the GTK/WebKit
// desktop host). A host renders windows, runs the main loop and hands the core everything
// that happens, raw; the core does the rest: parsing the pages' messages, grants,
// dispatch, answers, events, the main-thread task queue.
//
// Threads: the thread that calls Host::run() is the main thread. Every HostEvents call is
// made on it, except asset(), which any thread may call. Host::wake() may be called from
// any thread; every other Host call is made by the core on the main thread.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/shell/assets.h"
#include "platform/shell/dialog.h"
#include "platform/shell/shortcut.h"
#include "platform/shell/tray.h"
#include "platform/shell/window.h"

namespace mykestrix::shell {

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Focused, Blurred, Resized, Moved };
  Kind kind = Kind::CloseRequested;
  Size size;          // Resized
  Position position;  // Moved
};

// Implemented by the core; called by the host.
class HostEvents {
 public:
  virtual ~HostEvents() = default;
  // The loop runs: the core creates the configured windows and runs the set-up hook.
  virtual void loop_ready() = 0;
  // Runs the tasks queued for the main thread (the host calls it after a wake()).
  virtual void run_main_tasks() = 0;
  // One raw message text of the page in window `label` (see wire.h).
  virtual void message(std::string_view label, std::string_view text) = 0;
  virtual void window_event(std::string_view label, const WindowEvent& event) = 0;
  virtual void tray_icon_event(const TrayIconEvent& event) = 0;
  virtual void menu_event(std::string_view tray_id, std::string_view item_id) = 0;
  virtual void shortcut_event(const Shortcut& shortcut, ShortcutState state) = 0;
  // An embedded asset for a page request; any thread.
  virtual std::expected<ServedAsset, std::string> asset(std::string_view path) const = 0;
};

// Implemented by each host; called by the core.
class Host {
 public:
  virtual ~Host() = default;
  // The JavaScript expression that posts the string `message` to this host; the core puts
  // it into the page side of the bridge.
  virtual std::string post_message_expression() const = 0;
  // Runs the main loop on the calling thread until quit(); calls events.loop_ready() once
  // the loop runs, and events.run_main_tasks() soon after every wake().
  virtual int run(HostEvents& events) = 0;
  virtual void wake() = 0;  // any thread
  virtual void quit(int code) = 0;
  // `page_scripts` are injected at document start of every page of the window, in order.
  virtual std::expected<std::unique_ptr<WindowBackend>, std::string> create_window(
      const WindowConfig& config, const std::vector<std::string>& page_scripts) = 0;
  virtual std::expected<std::unique_ptr<TrayBackend>, std::string> create_tray(const TrayConfig& config) = 0;
  virtual GlobalShortcutBackend& global_shortcuts() = 0;
  virtual DialogBackend& dialogs() = 0;
  // The desktop's clipboard (any thread, unlike the calls above).
  virtual platform::Clipboard& clipboard() = 0;
};

}  // namespace mykestrix::shell
