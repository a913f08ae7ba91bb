// Libraries loaded with LoadLibraryExW. LOAD_WITH_ALTERED_SEARCH_PATH makes the system look
// for the library's own dependencies in the library's folder first, not the program's; it
// needs a full path, so the path is made absolute before the call.
#include "platform/windows/win32.h"

#include <system_error>
#include <utility>

#include "platform/dynamic_library.h"
#include "platform/windows/sys_error_windows.h"

namespace mykestrix::platform {

std::expected<DynamicLibrary, SysError> DynamicLibrary::open(const std::filesystem::path& path) {
  // A bare file name would make the system search its folders and PATH; the callers name a
  // file, so a name without a folder means one in the current folder.
  std::error_code ec;
  std::filesystem::path target = std::filesystem::absolute(path, ec);
  if (ec) return std::unexpected(SysError{ERROR_MOD_NOT_FOUND, path.string() + ": " + ec.message()});
  target.make_preferred();
  HMODULE handle = ::LoadLibraryExW(target.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!handle) return std::unexpected(windows::last_error(target.string()));
  return DynamicLibrary(reinterpret_cast<void*>(handle), path);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

std::expected<void*, SysError> DynamicLibrary::address(const char* name) const {
  if (!handle_) return std::unexpected(sys_error(ERROR_INVALID_HANDLE));
  FARPROC found = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (!found) {
    return std::unexpected(windows::last_error("missing export " + std::string(name) + " in " + path_.string()));
  }
  return reinterpret_cast<void*>(found);
}

}  // namespace mykestrix::platform
