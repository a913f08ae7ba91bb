#pragma once
// Named mutexes as Windows programs use them to keep one instance of a program running:
// creating one succeeds, and already_existed() tells whether another owner (this process
// or another) holds the name. The name is released when its owner closes it or exits,
// crash included.
//
// On this machine the name is a lock file in the machine profile (platform/linux/
// named_mutex_linux.h), so programs running on different profiles never collide.
#include <expected>
#include <memory>
#include <string_view>

#include "platform/sys_error.h"

namespace mykestrix::platform {

class NamedMutex {
 public:
  // What the implementation holds while this object owns the name.
  struct Held;
  // Made by the implementation: `held` is null when the name was held already.
  explicit NamedMutex(std::unique_ptr<Held> held);
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();

  // True when the name was held already (GetLastError() == ERROR_ALREADY_EXISTS after
  // CreateMutexW); this object then holds nothing.
  bool already_existed() const { return !held_; }

 private:
  std::unique_ptr<Held> held_;
};

// CreateMutexW(nullptr, FALSE, name) in the machine profile in use.
std::expected<NamedMutex, SysError> create_named_mutex(std::string_view name);

}  // namespace mykestrix::platform
