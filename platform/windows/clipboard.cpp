// The clipboard's CF_UNICODETEXT. The owner is a message-only window on a thread of its own:
// a program that empties the clipboard sends its owner WM_DESTROYCLIPBOARD and waits for the
// answer, so the owner's thread must always be pumping messages, whatever the callers do.
#include "platform/windows/win32.h"

#include <cwchar>
#include <future>
#include <mutex>
#include <thread>

#include "platform/windows/clipboard_windows.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform::windows {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"MyKestrixClipboardOwner";

LRESULT CALLBACK owner_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    ::DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, w, l);
}

// Opened for one call; closed when destroyed.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) : open_(::OpenClipboard(owner) != FALSE) {}
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  ~OpenedClipboard() {
    if (open_) ::CloseClipboard();
  }
  bool open() const { return open_; }

 private:
  bool open_;
};

class WindowsClipboard final : public Clipboard {
 public:
  WindowsClipboard() {
    std::promise<HWND> made;
    auto window = made.get_future();
    thread_ = std::thread([this, &made] { run(made); });
    owner_ = window.get();
  }
  WindowsClipboard(const WindowsClipboard&) = delete;
  WindowsClipboard& operator=(const WindowsClipboard&) = delete;
  ~WindowsClipboard() override {
    if (owner_ != nullptr) ::PostMessageW(owner_, WM_CLOSE, 0, 0);
    thread_.join();
  }

  std::expected<void, SysError> set_text(std::string_view text) override {
    if (owner_ == nullptr) return std::unexpected(sys_error(ERROR_CLIPBOARD_NOT_OPEN));
    // The clipboard's text ends at its first NUL: a text holding one would lose its rest.
    if (text.find('\0') != std::string_view::npos)
      return std::unexpected(error_from(ERROR_INVALID_PARAMETER, "The clipboard cannot hold a text with a NUL character"));
    std::lock_guard one_at_a_time(calls_);
    const std::wstring wide = to_wide(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return std::unexpected(last_error("Failed to allocate the clipboard text"));
    auto* target = static_cast<wchar_t*>(::GlobalLock(memory));
    if (target == nullptr) {
      auto error = last_error("Failed to allocate the clipboard text");
      ::GlobalFree(memory);
      return std::unexpected(error);
    }
    std::wmemcpy(target, wide.c_str(), wide.size() + 1);
    ::GlobalUnlock(memory);
    OpenedClipboard clipboard(owner_);
    if (!clipboard.open()) {
      auto error = last_error();
      ::GlobalFree(memory);
      return std::unexpected(error);
    }
    if (!::EmptyClipboard() || ::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
      auto error = last_error();
      ::GlobalFree(memory);  // still ours: the system takes it only when SetClipboardData succeeds
      return std::unexpected(error);
    }
    return {};
  }

  std::expected<std::string, SysError> text() override {
    if (owner_ == nullptr) return std::unexpected(sys_error(ERROR_CLIPBOARD_NOT_OPEN));
    std::lock_guard one_at_a_time(calls_);
    OpenedClipboard clipboard(owner_);
    if (!clipboard.open()) return std::unexpected(last_error());
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::string();
    HANDLE memory = ::GetClipboardData(CF_UNICODETEXT);
    if (memory == nullptr) return std::unexpected(last_error());
    const auto* held = static_cast<const wchar_t*>(::GlobalLock(memory));
    if (held == nullptr) return std::unexpected(last_error());
    // Another program's text need not end where its memory does: read no further than that.
    const std::size_t units = ::GlobalSize(memory) / sizeof(wchar_t);
    std::string out = from_wide(std::wstring_view(held, ::wcsnlen(held, units)));
    ::GlobalUnlock(memory);
    return out;
  }

 private:
  void run(std::promise<HWND>& made) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW type{};
    type.lpfnWndProc = owner_procedure;
    type.hInstance = instance;
    type.lpszClassName = WINDOW_CLASS;
    // A second clipboard in the same process finds the class already there.
    ::RegisterClassW(&type);
    HWND window = ::CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    made.set_value(window);
    if (window == nullptr) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  std::thread thread_;
  HWND owner_ = nullptr;
  // The system lets one thread at a time have the clipboard open; a second caller of ours
  // waits for the first instead of being refused.
  std::mutex calls_;
};

}  // namespace

std::unique_ptr<Clipboard> make_clipboard() { return std::make_unique<WindowsClipboard>(); }

}  // namespace mykestrix::platform::windows
