#pragma once
// Named mutexes as Windows programs use them to keep one instance of a program running:
// creating one succeeds, and already_existed() tells whether another owner (this process
// or another) holds the name. The name is released when its owner closes it or exits,
// crash included.
//
// On this machine the name is a lock file in the machine profile,
// `<profile>/mutexes/<name>.lock` (characters other than letters, digits, '.', '-' and '_'
// written as %XX), so programs running on different profiles never collide.
#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/sys_error.h"

namespace mykestrix::platform {

class NamedMutex {
 public:
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();

  // True when the name was held already (GetLastError() == ERROR_ALREADY_EXISTS after
  // CreateMutexW); this object then holds nothing.
  bool already_existed() const { return already_existed_; }

 private:
  friend std::expected<NamedMutex, SysError> create_named_mutex_in(const std::filesystem::path&, std::string_view);
  NamedMutex(int fd, bool already_existed) : fd_(fd), already_existed_(already_existed) {}
  int fd_ = -1;
  bool already_existed_ = false;
};

// CreateMutexW(nullptr, FALSE, name) in the machine profile in use.
std::expected<NamedMutex, SysError> create_named_mutex(std::string_view name);
// The same in the profile folder `profile_root`.
std::expected<NamedMutex, SysError> create_named_mutex_in(const std::filesystem::path& profile_root,
                                                          std::string_view name);

// The lock file's name for a mutex name, e.g. "Global%5CMyKestrixServiceSidecar.lock".
std::string mutex_file_name(std::string_view name);

}  // namespace mykestrix::platform
