// Named mutexes are the system's own: the name ("Global\..." for every session) belongs to
// whoever holds a handle to it, and the system closes the handle when its owner exits.
#include "platform/windows/win32.h"

#include <memory>
#include <utility>

#include "platform/named_mutex.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

struct NamedMutex::Held {
  explicit Held(HANDLE h) : handle(h) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { ::CloseHandle(handle); }
  HANDLE handle;
};

NamedMutex::NamedMutex(std::unique_ptr<Held> held) : held_(std::move(held)) {}
NamedMutex::NamedMutex(NamedMutex&& other) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept = default;
NamedMutex::~NamedMutex() = default;

std::expected<NamedMutex, SysError> create_named_mutex(std::string_view name) {
  // An empty name would make an unnamed mutex, which keeps no instance out; Windows limits
  // object names to MAX_PATH characters.
  if (name.empty() || name.size() > MAX_PATH) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  HANDLE handle = ::CreateMutexW(nullptr, FALSE, windows::to_wide(name).c_str());
  if (!handle) return std::unexpected(windows::last_error("mutex " + std::string(name)));
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(handle);
    return NamedMutex(nullptr);
  }
  return NamedMutex(std::make_unique<NamedMutex::Held>(handle));
}

}  // namespace mykestrix::platform
