// Running a program to its end with its output captured, watching one, starting one
// detached, and this process's own exit.
#include "platform/windows/win32.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <thread>

#include "platform/process.h"
#include "platform/windows/process_launch.h"
#include "platform/windows/sys_error_windows.h"

namespace mykestrix::platform {

using windows::Handle;

namespace {

using Clock = std::chrono::steady_clock;

// Reads a pipe to its end on a thread of its own; the text is ready once done() is.
class PipeReader {
 public:
  explicit PipeReader(Handle pipe)
      : task_(std::async(std::launch::async, [pipe = std::move(pipe)] {
          std::string text;
          char buffer[4096];
          DWORD got = 0;
          while (::ReadFile(pipe.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
          return text;
        })) {}
  // Whether the pipe reached its end (every writer closed it) before the deadline.
  bool wait_until(std::optional<Clock::time_point> deadline) {
    if (!deadline) {
      task_.wait();
      return true;
    }
    return task_.wait_until(*deadline) == std::future_status::ready;
  }
  std::string take() { return task_.get(); }

 private:
  std::future<std::string> task_;
};

DWORD wait_ms(std::optional<Clock::time_point> deadline) {
  if (!deadline) return INFINITE;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
}

// Ends the child with everything it started: its job when it has one.
void end_tree(const windows::Launched& child) {
  if (child.job) ::TerminateJobObject(child.job.get(), 1);
  ::TerminateProcess(child.process.get(), 1);
  ::WaitForSingleObject(child.process.get(), 30000);
}

}  // namespace

std::expected<ProcessOutput, SysError> run_process(const ProcessOptions& options) {
  const std::optional<Clock::time_point> deadline =
      options.time_limit ? std::optional(Clock::now() + *options.time_limit) : std::nullopt;
  auto out = windows::make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = windows::make_pipe();
  if (!err) return std::unexpected(err.error());
  std::optional<windows::PipeEnds> in;
  if (options.stdin_text) {
    auto pipe = windows::make_pipe();
    if (!pipe) return std::unexpected(pipe.error());
    in = std::move(*pipe);
  }
  auto child = windows::launch(options, {in ? in->read.get() : nullptr, out->write.get(), err->write.get()}, true);
  // The child holds its own copies now: with ours closed, its exit ends the pipes.
  out->write.reset();
  err->write.reset();
  if (in) in->read.reset();
  if (!child) return std::unexpected(child.error());

  PipeReader out_reader(std::move(out->read));
  PipeReader err_reader(std::move(err->read));
  std::thread writer;
  if (in) {
    writer = std::thread([pipe = std::move(in->write), text = *options.stdin_text] {
      std::size_t done = 0;
      while (done < text.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 16));
        // A child that stops reading (or has ended) breaks the pipe: the rest is dropped.
        if (!::WriteFile(pipe.get(), text.data() + done, chunk, &wrote, nullptr)) break;
        done += wrote;
      }
    });
  }
  const DWORD waited = ::WaitForSingleObject(child->process.get(), wait_ms(deadline));
  // A descendant may hold the pipes after the child ended: within a time limit it is ended too.
  bool in_time = waited == WAIT_OBJECT_0 && out_reader.wait_until(deadline) && err_reader.wait_until(deadline);
  if (!in_time) end_tree(*child);
  out_reader.wait_until(std::nullopt);
  err_reader.wait_until(std::nullopt);
  if (writer.joinable()) writer.join();
  if (!in_time) return std::unexpected(sys_error(ERROR_TIMEOUT));

  DWORD code = 0;
  if (!::GetExitCodeProcess(child->process.get(), &code)) return std::unexpected(windows::last_error("GetExitCodeProcess"));
  return ProcessOutput{code, out_reader.take(), err_reader.take()};
}

std::expected<WatchedStart, SysError> spawn_watched(const ProcessOptions& options,
                                                    std::function<void(const WatchedExit&)> on_exit) {
  auto err = windows::make_pipe();
  if (!err) return std::unexpected(err.error());
  auto child = windows::launch(options, {nullptr, ::GetStdHandle(STD_OUTPUT_HANDLE), err->write.get()}, false);
  err->write.reset();
  if (!child) return std::unexpected(child.error());
  const WatchedStart start{child->pid, windows::creation_time(child->process.get())};
  std::thread([process = std::move(child->process), pipe = std::move(err->read), on_exit = std::move(on_exit)] {
    constexpr std::size_t TAIL = 4096;
    std::string tail;
    char buffer[4096];
    DWORD got = 0;
    const HANDLE own_stderr = ::GetStdHandle(STD_ERROR_HANDLE);
    while (::ReadFile(pipe.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      DWORD wrote = 0;
      if (own_stderr && own_stderr != INVALID_HANDLE_VALUE) ::WriteFile(own_stderr, buffer, got, &wrote, nullptr);
      tail.append(buffer, got);
      if (tail.size() > TAIL) tail.erase(0, tail.size() - TAIL);
    }
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    if (on_exit) on_exit(WatchedExit{code, std::move(tail)});
  }).detach();
  return start;
}

std::expected<std::uint32_t, SysError> spawn_detached(const ProcessOptions& options) {
  auto child = windows::launch(options, {nullptr, ::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)},
                               false);
  if (!child) return std::unexpected(child.error());
  return child->pid;
}

void exit_process(std::uint32_t code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::ExitProcess(code);
}

std::filesystem::path current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::uint32_t current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace mykestrix::platform
