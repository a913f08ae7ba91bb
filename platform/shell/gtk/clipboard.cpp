// The desktop clipboard: the display's CLIPBOARD selection through GTK. The application owns
// the selection after it puts text on it and answers other programs' requests from its main
// loop, so every GTK call runs there.
#include <string>

#include "platform/shell/gtk/host_impl.h"

namespace mykestrix::shell::gtk {
namespace {

platform::SysError not_open() {
  return platform::SysError{platform::ERROR_CLIPBOARD_NOT_OPEN, "Thread does not have a clipboard open."};
}

class DesktopClipboard final : public platform::Clipboard {
 public:
  explicit DesktopClipboard(GtkHost::Impl& host) : host_(host) {}

  std::expected<void, platform::SysError> set_text(std::string_view text) override {
    auto done = run_on_main_thread<bool>(host_, [owned = std::string(text)] {
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(clipboard, owned.data(), static_cast<gint>(owned.size()));
      // A clipboard manager, where the desktop runs one, keeps the text after the
      // application ends, as the Windows clipboard does.
      gtk_clipboard_set_can_store(clipboard, nullptr, 0);
      return true;
    });
    if (!done) return std::unexpected(not_open());
    return {};
  }

  std::expected<std::string, platform::SysError> text() override {
    // GTK asks the owner and waits in a nested loop (its own request time limit bounds a
    // silent owner); text the application put there itself is answered at once.
    auto text = run_on_main_thread<std::string>(host_, [] {
      gchar* held = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
      std::string out = held ? held : "";
      g_free(held);
      return out;
    });
    if (!text) return std::unexpected(not_open());
    return std::move(*text);
  }

 private:
  GtkHost::Impl& host_;
};

}  // namespace

std::unique_ptr<platform::Clipboard> make_gtk_clipboard(GtkHost::Impl& host) {
  return std::make_unique<DesktopClipboard>(host);
}

}  // namespace mykestrix::shell::gtk
