#pragma once
// What the pieces of the desktop host share. GTK types live only below this folder.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/shell/gtk/gtk_host.h"

namespace mykestrix::shell::gtk {

class WebWindow;

struct GtkHost::Impl {
  GtkHostOptions options;
  WebKitWebContext* context = nullptr;
  HostEvents* events = nullptr;  // set while run() runs
  std::thread::id main_thread;
  std::atomic<bool> running = false;
  bool quit_requested = false;
  int exit_code = 0;
  // The view made for WebDriver, until the automation session takes it.
  WebKitWebView* automation_view = nullptr;
  // The main window's view while it lives (a weak pointer): the views made after it share
  // its web process.
  WebKitWebView* main_view = nullptr;
  std::unique_ptr<GlobalShortcutBackend> shortcuts;
  std::unique_ptr<DialogBackend> dialogs;
  std::unique_ptr<platform::Clipboard> clipboard;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
};

// Runs `work` on the main thread and answers its result: at once when called there; from
// another thread the caller waits while the loop runs it, and gets nothing when the loop is
// not running or ends before the work ran (so `work` must own what it uses). GTK is only
// ever touched on the main thread.
template <class T>
std::optional<T> run_on_main_thread(GtkHost::Impl& host, std::function<T()> work) {
  if (host.on_main_thread()) return work();
  if (!host.running) return std::nullopt;
  struct Call {
    std::function<T()> work;
    std::promise<T> result;
  };
  auto* call = new std::shared_ptr<Call>(std::make_shared<Call>(Call{std::move(work), {}}));
  auto result = (*call)->result.get_future();
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto& c = *static_cast<std::shared_ptr<Call>*>(data);
        c->result.set_value(c->work());
        return G_SOURCE_REMOVE;
      },
      call, [](gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); });
  while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (!host.running) return std::nullopt;
  }
  return result.get();
}

// A window with its web view (web_window.cpp).
std::expected<std::unique_ptr<WindowBackend>, std::string> make_web_window(
    GtkHost::Impl& host, const WindowConfig& config, const std::vector<std::string>& page_scripts);

// The tray icon (tray.cpp), the shortcuts (shortcuts.cpp), the dialogs (dialogs.cpp) and the
// clipboard (clipboard.cpp).
std::expected<std::unique_ptr<TrayBackend>, std::string> make_tray(GtkHost::Impl& host, const TrayConfig& config);
std::unique_ptr<GlobalShortcutBackend> make_keybinder_shortcuts(GtkHost::Impl& host);
std::unique_ptr<DialogBackend> make_gtk_dialogs(GtkHost::Impl& host, std::optional<std::filesystem::path> queue);
std::unique_ptr<platform::Clipboard> make_gtk_clipboard(GtkHost::Impl& host);

// An RGBA icon as a pixbuf (a new reference), or null for an empty icon.
GdkPixbuf* pixbuf_from_icon(const Icon& icon);

}  // namespace mykestrix::shell::gtk
