// Running a program to its end with its output captured, starting one detached, and the
// 32-bit exit code that Linux exit statuses cannot carry.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <algorithm>

#include "platform/linux/process_spawn.h"
#include "platform/linux/sys_error_linux.h"
#include "platform/process.h"

namespace mykestrix::platform {

namespace {

class Pipe {
 public:
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool open(int flags) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | flags) != 0) return false;
    read_ = fds[0];
    write_ = fds[1];
    return true;
  }
  int read_end() const { return read_; }
  int write_end() const { return write_; }
  void close_read() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }
  void close_write() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes without letting a reader that went away raise SIGPIPE in this process: the signal
// is blocked for this thread and a pending one is taken back.
ssize_t write_no_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n = ::write(fd, data, size);
  if (n < 0 && errno == EPIPE) {
    const int saved = errno;
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) == SIGPIPE) {}
    errno = saved;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left for poll(): -1 without a deadline, 0 once it has passed.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Feeds stdin and drains stdout and stderr together until both outputs end, or until the
// deadline passes (ERROR_TIMEOUT).
std::expected<void, SysError> pump(Pipe& in, const std::string& input, Pipe& out, Pipe& err, ProcessOutput& result,
                                   const std::optional<Clock::time_point>& deadline) {
  std::size_t written = 0;
  if (in.write_end() >= 0) {
    if (input.empty()) {
      in.close_write();
    } else {
      set_nonblocking(in.write_end());
    }
  }
  char buffer[65536];
  while (out.read_end() >= 0 || err.read_end() >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
    };
    add(out.read_end(), POLLIN);
    add(err.read_end(), POLLIN);
    add(in.write_end(), POLLOUT);
    const int ready = ::poll(fds, count, poll_timeout(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(sys_error_from_errno(errno));
    }
    if (ready == 0 && deadline && Clock::now() >= *deadline) return std::unexpected(sys_error(ERROR_TIMEOUT));
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.write_end()) {
        ssize_t n = write_no_sigpipe(in.write_end(), input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in.close_write();
        continue;
      }
      Pipe& source = fds[i].fd == out.read_end() ? out : err;
      std::string& sink = fds[i].fd == out.read_end() ? result.stdout_text : result.stderr_text;
      ssize_t n = ::read(source.read_end(), buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        source.close_read();
      }
    }
  }
  in.close_write();
  return {};
}

std::uint32_t exit_code_of(int status, int exit_code_fd) {
  if (WIFSIGNALED(status)) return EXIT_CODE_SIGNALED | static_cast<std::uint32_t>(WTERMSIG(status));
  const auto low = static_cast<std::uint32_t>(WEXITSTATUS(status));
  char text[32] = {};
  ssize_t n = ::read(exit_code_fd, text, sizeof text - 1);
  if (n <= 0) return low;
  std::uint32_t full = 0;
  auto [end, ec] = std::from_chars(text, text + n, full);
  if (ec != std::errc() || (full & 0xFFu) != low) return low;
  return full;
}

}  // namespace

std::expected<ProcessOutput, SysError> run_process(const ProcessOptions& options) {
  auto plan = detail::make_spawn_plan(options);
  if (!plan) return std::unexpected(plan.error());

  Pipe in, out, err, exit_code;
  if ((options.stdin_text && !in.open(0)) || !out.open(0) || !err.open(0) || !exit_code.open(O_NONBLOCK)) {
    return std::unexpected(sys_error_from_errno(errno));
  }
  detail::ChildFds fds{in.read_end(), out.write_end(), err.write_end(), exit_code.write_end()};
  auto pid = detail::spawn_child(*plan, fds);
  in.close_read();
  out.close_write();
  err.close_write();
  exit_code.close_write();
  if (!pid) return std::unexpected(pid.error());

  ProcessOutput result;
  std::optional<Clock::time_point> deadline;
  if (options.time_limit) deadline = Clock::now() + *options.time_limit;
  auto pumped = pump(in, options.stdin_text.value_or(std::string()), out, err, result, deadline);
  if (!pumped && pumped.error().code == ERROR_TIMEOUT) {
    // The whole tree goes, as a job object's would: a grandchild holding the output pipes
    // would otherwise outlive the run.
    detail::kill_tree(static_cast<std::uint32_t>(*pid));
    in.close_write();
    out.close_read();
    err.close_read();
  }
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(sys_error_from_errno(errno));
  }
  if (!pumped) return std::unexpected(pumped.error());
  result.exit_code = exit_code_of(status, exit_code.read_end());
  return result;
}

std::expected<WatchedStart, SysError> spawn_watched(const ProcessOptions& options,
                                                    std::function<void(const WatchedExit&)> on_exit) {
  auto plan = detail::make_spawn_plan(options);
  if (!plan) return std::unexpected(plan.error());
  auto err = std::make_shared<Pipe>();
  auto exit_code = std::make_shared<Pipe>();
  if (!err->open(0) || !exit_code->open(O_NONBLOCK)) return std::unexpected(sys_error_from_errno(errno));
  auto pid = detail::spawn_child(*plan, detail::ChildFds{-1, STDOUT_FILENO, err->write_end(), exit_code->write_end()});
  err->close_write();
  exit_code->close_write();
  if (!pid) return std::unexpected(pid.error());
  // Read before the watcher can reap the child, so even one that ended at once has its time.
  WatchedStart start{static_cast<std::uint32_t>(*pid),
                     detail::any_start_time(static_cast<std::uint32_t>(*pid)).value_or(0)};

  // One thread per watched child passes its stderr on and reaps it. It checks for the exit
  // between reads, as a grandchild can keep the pipe open after the child has gone.
  std::thread([child = *pid, err, exit_code, on_exit = std::move(on_exit)] {
    constexpr std::size_t TAIL = 4096;
    std::string tail;
    char buffer[4096];
    auto take = [&](ssize_t n) {
      [[maybe_unused]] auto w = ::write(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
      tail.append(buffer, static_cast<std::size_t>(n));
      if (tail.size() > TAIL) tail.erase(0, tail.size() - TAIL);
    };
    int status = 0;
    for (;;) {
      if (err->read_end() >= 0) {
        pollfd fd{err->read_end(), POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
          ssize_t n = ::read(err->read_end(), buffer, sizeof buffer);
          if (n > 0) {
            take(n);
            continue;
          }
          if (n == 0 || (errno != EINTR && errno != EAGAIN)) err->close_read();
        }
      }
      const pid_t done = ::waitpid(child, &status, err->read_end() >= 0 ? WNOHANG : 0);
      if (done == child) break;
      if (done < 0 && errno != EINTR) return;  // reaped elsewhere: nothing to report
    }
    if (err->read_end() >= 0) {
      set_nonblocking(err->read_end());
      for (ssize_t n; (n = ::read(err->read_end(), buffer, sizeof buffer)) > 0;) take(n);
      err->close_read();
    }
    WatchedExit ended{exit_code_of(status, exit_code->read_end()), std::move(tail)};
    if (on_exit) on_exit(ended);
  }).detach();
  return start;
}

std::expected<std::uint32_t, SysError> spawn_detached(const ProcessOptions& options) {
  auto plan = detail::make_spawn_plan(options);
  if (!plan) return std::unexpected(plan.error());
  auto pid = detail::spawn_orphan(*plan, detail::ChildFds{-1, STDOUT_FILENO, STDERR_FILENO, -1});
  if (!pid) return std::unexpected(pid.error());
  return static_cast<std::uint32_t>(*pid);
}

void exit_process(std::uint32_t code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // "fd,parent-pid": the parent check keeps a value inherited by some unrelated
  // grandchild from being written into whatever its descriptor 3 is.
  if (const char* spec = std::getenv("MYKESTRIX_EXIT_CODE_FD")) {
    std::string_view text(spec);
    const auto comma = text.find(',');
    int fd = -1;
    long long parent = -1;
    if (comma != std::string_view::npos) {
      std::from_chars(text.data(), text.data() + comma, fd);
      std::from_chars(text.data() + comma + 1, text.data() + text.size(), parent);
    }
    if (fd >= 0 && parent == static_cast<long long>(::getppid())) {
      const std::string value = std::to_string(code);
      [[maybe_unused]] auto n = ::write(fd, value.data(), value.size());
    }
  }
  std::exit(static_cast<int>(code & 0xFFu));
}

}  // namespace mykestrix::platform
