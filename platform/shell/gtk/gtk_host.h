#pragma once
// The desktop host: GTK 3 windows with one WebKitGTK web view each, the pages served from
// the embedded assets on the "mykestrix" scheme (mykestrix://localhost/index.html), the
// pages' messages taken from the script-message handler "mykestrix", a GtkStatusIcon tray,
// global shortcuts through keybinder, native dialogs and the clipboard through GTK.
//
// Threads: create() and run() on the thread that becomes the main thread; wake() from any
// thread; everything else is called by the core on the main thread (host.h).
//
// Under WebDriver (`automation`), the web context allows automation before any view
// exists, and the view of window "main" is created for the automation session and handed
// to it when WebDriver asks for a browsing context; the page it shows is whatever WebDriver
// navigates to.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/host.h"

namespace mykestrix::shell::gtk {

struct GtkHostOptions {
  bool automation = false;
  // The name and version WebDriver sees as the browser's.
  std::string application_name = "MyKestrix";
  std::string application_version = "1.0.0";
  // Where the web views keep local storage, cookies and caches; none: nothing persists.
  std::optional<std::filesystem::path> web_data_dir;
  // Queued dialog answers; none: `<machine profile>/dialogs/` when that folder exists,
  // else real GTK dialogs.
  std::optional<std::filesystem::path> dialog_queue;
};

// The scheme and the address of the embedded pages.
inline constexpr const char* kAssetScheme = "mykestrix";
std::string page_uri(std::string_view page);  // "index.html" -> "mykestrix://localhost/index.html"

// The message handler name: pages post with window.webkit.messageHandlers.mykestrix.
inline constexpr const char* kMessageHandler = "mykestrix";

class GtkHost final : public Host {
 public:
  // Opens the display (fails without one) and prepares the web context.
  static std::expected<std::unique_ptr<GtkHost>, std::string> create(GtkHostOptions options);
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  std::string post_message_expression() const override;
  int run(HostEvents& events) override;
  void wake() override;
  void quit(int code) override;
  std::expected<std::unique_ptr<WindowBackend>, std::string> create_window(
      const WindowConfig& config, const std::vector<std::string>& page_scripts) override;
  std::expected<std::unique_ptr<TrayBackend>, std::string> create_tray(const TrayConfig& config) override;
  GlobalShortcutBackend& global_shortcuts() override;
  DialogBackend& dialogs() override;
  platform::Clipboard& clipboard() override;

  struct Impl;

 private:
  explicit GtkHost(std::shared_ptr<Impl> impl);
  // Shared so that main-loop callbacks queued by wake() can tell that the host is gone.
  std::shared_ptr<Impl> impl_;
};

}  // namespace mykestrix::shell::gtk
