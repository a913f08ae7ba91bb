// Libraries loaded with dlopen.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace mykestrix::platform {
namespace {

std::string last_dl_error() {
  const char* text = ::dlerror();
  return text ? text : "unknown dynamic loader error";
}

}  // namespace

std::expected<DynamicLibrary, SysError> DynamicLibrary::open(const std::filesystem::path& path) {
  // A bare file name would make dlopen search the system's library folders; the callers
  // name a file, so a name without a folder means one in the current folder.
  const std::filesystem::path target = path.has_parent_path() ? path : std::filesystem::path(".") / path;
  ::dlerror();
  void* handle = ::dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::string why = last_dl_error();
    if (why.find(path.string()) == std::string::npos) why = path.string() + ": " + why;
    return std::unexpected(SysError{ERROR_MOD_NOT_FOUND, why});
  }
  return DynamicLibrary(handle, path);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) ::dlclose(handle_);
}

std::expected<void*, SysError> DynamicLibrary::address(const char* name) const {
  if (!handle_) return std::unexpected(sys_error(ERROR_INVALID_HANDLE));
  ::dlerror();
  void* found = ::dlsym(handle_, name);
  // dlsym may legitimately answer null for a symbol whose value is null; only an error text
  // means "absent". An export table has no use for a null function, so that is absent too.
  if (!found) {
    const char* error = ::dlerror();
    return std::unexpected(SysError{
        ERROR_PROC_NOT_FOUND,
        "missing export " + std::string(name) + " in " + path_.string() + (error ? std::string(": ") + error : "")});
  }
  return found;
}

}  // namespace mykestrix::platform
