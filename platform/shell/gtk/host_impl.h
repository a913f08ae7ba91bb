#pragma once
// What the pieces of the desktop host share. GTK types live only below this folder.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
};

// A window with its web view (web_window.cpp).
std::expected<std::unique_ptr<WindowBackend>, std::string> make_web_window(
    GtkHost::Impl& host, const WindowConfig& config, const std::vector<std::string>& page_scripts);

// The tray icon (tray.cpp), the shortcuts (shortcuts.cpp) and the dialogs (dialogs.cpp).
std::expected<std::unique_ptr<TrayBackend>, std::string> make_tray(GtkHost::Impl& host, const TrayConfig& config);
std::unique_ptr<GlobalShortcutBackend> make_keybinder_shortcuts(GtkHost::Impl& host);
std::unique_ptr<DialogBackend> make_gtk_dialogs(GtkHost::Impl& host, std::optional<std::filesystem::path> queue);

// An RGBA icon as a pixbuf (a new reference), or null for an empty icon.
GdkPixbuf* pixbuf_from_icon(const Icon& icon);

}  // namespace mykestrix::shell::gtk
