#pragma once
// A library loaded at run time (LoadLibraryExW / GetProcAddress), with a typed table of
// its exported functions. Load failures are ERROR_MOD_NOT_FOUND (126) with the system's
// text naming the file (on Windows the code is the system's own: 126 for an absent file or
// import, ERROR_BAD_EXE_FORMAT (193) for a file that is no library of this machine); a
// missing export is ERROR_PROC_NOT_FOUND (127) naming the export.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys_error.h"

namespace mykestrix::platform {

// One entry of an export table: the export's name, whether the table fails without it,
// and the function-pointer variable that receives it (left null when an optional export is
// absent). Made by required_export / optional_export below.
struct ExportBinding {
  const char* name;
  bool required;
  void* target;
  void (*assign)(void* target, void* address);
};

template <class Fn>
ExportBinding required_export(const char* name, Fn*& slot) {
  return {name, true, &slot,
          [](void* target, void* address) { *static_cast<Fn**>(target) = reinterpret_cast<Fn*>(address); }};
}

template <class Fn>
ExportBinding optional_export(const char* name, Fn*& slot) {
  return {name, false, &slot,
          [](void* target, void* address) { *static_cast<Fn**>(target) = reinterpret_cast<Fn*>(address); }};
}

// A required export that is absent: its name and the error.
struct MissingExport {
  std::string name;
  SysError error;
};

// What binding an export table found: the optional exports that are absent, in table order.
struct BoundExports {
  std::vector<std::string> missing_optional;
};

class DynamicLibrary {
 public:
  // Loads the library at `path` and resolves all its symbols at once. A path without a
  // folder names a file in the current folder, never one found on a search path. (Windows
  // searches the library's own folder for its dependencies; on this machine the library's
  // own run path, e.g. $ORIGIN, does that.)
  static std::expected<DynamicLibrary, SysError> open(const std::filesystem::path& path);

  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  // Unloads the library; pointers taken from it must not be used afterwards.
  ~DynamicLibrary();

  const std::filesystem::path& path() const { return path_; }

  // The address of one export.
  std::expected<void*, SysError> address(const char* name) const;

  template <class Fn>
  std::expected<Fn*, SysError> symbol(const char* name) const {
    auto found = address(name);
    if (!found) return std::unexpected(found.error());
    return reinterpret_cast<Fn*>(*found);
  }

  // Fills every binding in table order. Fails at the first absent required export, naming
  // it; absent optional ones are listed in the answer and their variables set to null.
  std::expected<BoundExports, MissingExport> bind(std::span<const ExportBinding> table) const;

 private:
  DynamicLibrary(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  void* handle_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace mykestrix::platform
