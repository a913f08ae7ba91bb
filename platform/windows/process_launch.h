#pragma once
// Starting a child with CreateProcessW: the program resolved, the command line quoted, the
// environment block changed as asked, and exactly the three standard handles passed on.
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "platform/process.h"
#include "platform/windows/win32.h"

namespace mykestrix::platform::windows {

// A handle closed when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// The handles the child gets as stdin, stdout and stderr (null: the NUL device).
struct ChildStdio {
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
};

struct Launched {
  Handle process;
  Handle job;  // set when asked for: the child and every process it starts are in it
  std::uint32_t pid = 0;
};

std::expected<Launched, SysError> launch(const ProcessOptions& options, const ChildStdio& stdio, bool in_job);

// A pipe whose one end (the child's) is made inheritable when it is passed on.
struct PipeEnds {
  Handle read;
  Handle write;
};
std::expected<PipeEnds, SysError> make_pipe();

// The creation time of an open process, the value process_start_time answers.
std::uint64_t creation_time(HANDLE process);

// The full path of an open process's program (QueryFullProcessImageNameW); empty when it
// cannot be read.
std::string image_path(HANDLE process);

}  // namespace mykestrix::platform::windows
