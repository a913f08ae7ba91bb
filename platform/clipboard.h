#pragma once
// The system clipboard's text, shaped as the Windows clipboard is: putting text on it
// replaces whatever it held (OpenClipboard, EmptyClipboard, SetClipboardData with
// CF_UNICODETEXT, CloseClipboard), and reading answers its CF_UNICODETEXT text, if it holds
// any. Texts are UTF-8 here; a Windows implementation converts to and from UTF-16.
//
// The clipboard is the desktop's: the one instance a program has comes from the desktop host
// (platform/shell/host.h, Host::clipboard), which owns the windows and the main loop that a
// clipboard needs. Any thread may call it.
//
// On this machine the desktop host's clipboard is the X display's CLIPBOARD selection through
// GTK: text put on it stays readable by every program of the display while the application
// runs, and after it ends when a clipboard manager takes it over. The headless host keeps a
// clipboard of its own in memory, for back-end tests.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace mykestrix::platform {

// The clipboard could not be opened: no desktop to hold it, or the application's desktop
// loop has ended (SetClipboardData without an open clipboard answers this code on Windows).
inline constexpr std::uint32_t ERROR_CLIPBOARD_NOT_OPEN = 1418;

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with the text.
  virtual std::expected<void, SysError> set_text(std::string_view text) = 0;
  // The text it holds; empty when it holds no text.
  virtual std::expected<std::string, SysError> text() = 0;
};

}  // namespace mykestrix::platform
